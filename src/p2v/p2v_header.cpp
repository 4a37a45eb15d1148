// buildP2vHeader: one 512-byte sector; the bytes no field fills are zero.
#include "p2v/p2v_header.h"

#include <algorithm>

#include "p2v/header_text.h"
#include "platform/little_endian.h"

namespace kelvaro {

namespace {

void putText(P2vHeader& h, std::size_t offset, std::u16string_view text) {
  const std::string bytes = toHeaderText(text);
  std::copy(bytes.begin(), bytes.end(), h.begin() + static_cast<std::ptrdiff_t>(offset));
  h[offset + bytes.size()] = 0;  // the terminating zero byte
}

// A signed field as the header stores it: its two's-complement bits.
std::uint32_t storedBits(std::int32_t value) { return static_cast<std::uint32_t>(value); }

}  // namespace

// Header sector: 512 bytes, little-endian.
//   offset  size  field                 content
//   0       4     magic                 "P2VF"
//   4       4     version               1
//   8       4     frameRate             as entered, at least 1
//   12      4     frameCount            lastIndex - firstIndex + 1
//   16      4     width                 the bitmap's width (its BMP bytes 18-21)
//   20      4     height                the bitmap's height (bytes 22-25)
//   24      4     bitsPerPixel          the bitmap's bit count (bytes 28-29), sign-extended
//   28      4     audioChannels         the sound's channels, zero-extended
//   32      4     audioSampleRate       the sound's sample rate
//   36      4     samplesPerFrame
//   40      4     videoSectorsPerFrame
//   44      4     audioSectorsPerFrame
//   48      4     wavHeaderOffset       100
//   52      4     bmpHeaderOffset       200
//   56      4     titleOffset           300
//   60      4     descriptionOffset     400
//   100     44    wavHeaderCopy         the sound's WAV header, bytes 0-43 as the source gives them
//   200     54    bmpHeaderCopy         the bitmap's header, bytes 0-53 as the source gives them
//   300     100   title                 up to 99 bytes of 8-bit text, then a zero byte
//   400     100   description           the same
// The reader in p2v_reader.h decodes this table.
P2vHeader buildP2vHeader(const FrameSourceFacts& source, std::int32_t frameRate, const P2vLayout& layout,
                         std::u16string_view title, std::u16string_view description) {
  using little_endian::putLe32;
  P2vHeader h{};
  std::uint8_t* p = h.data();
  const BitmapSize& bmp = source.bitmap;
  const AudioFormat& audio = source.audio;
  const auto bitsPerPixel = static_cast<std::int16_t>(bmp.bitsPerPixel);
  putLe32(p + p2v::kMagicOffset, p2v::kMagic);                                   // magic
  putLe32(p + p2v::kVersionOffset, storedBits(p2v::kVersion));                         // version
  putLe32(p + p2v::kFrameRateOffset, storedBits(frameRate));                           // frameRate
  putLe32(p + p2v::kFrameCountOffset, storedBits(layout.frameCount));                  // frameCount
  putLe32(p + p2v::kWidthOffset, storedBits(bmp.width));                               // width
  putLe32(p + p2v::kHeightOffset, storedBits(bmp.height));                             // height
  putLe32(p + p2v::kBitsPerPixelOffset, storedBits(bitsPerPixel));                     // bitsPerPixel
  putLe32(p + p2v::kAudioChannelsOffset, audio.channels);                       // audioChannels
  putLe32(p + p2v::kAudioSampleRateOffset, audio.sampleRate);                  // audioSampleRate
  putLe32(p + p2v::kSamplesPerFrameOffset, layout.samplesPerFrame);              // samplesPerFrame
  putLe32(p + p2v::kVideoSectorsOffset, storedBits(layout.videoSectorsPerFrame));      // videoSectorsPerFrame
  putLe32(p + p2v::kAudioSectorsOffset, storedBits(layout.audioSectorsPerFrame));      // audioSectorsPerFrame
  putLe32(p + p2v::kWavHeaderOffsetField, p2v::kWavHeaderCopyOffset);            // wavHeaderOffset
  putLe32(p + p2v::kBmpHeaderOffsetField, p2v::kBmpHeaderCopyOffset);            // bmpHeaderOffset
  putLe32(p + p2v::kTitleOffsetField, p2v::kTitleOffset);                        // titleOffset
  putLe32(p + p2v::kDescriptionOffsetField, p2v::kDescriptionOffset);            // descriptionOffset
  std::copy(source.wavHeaderBytes.begin(), source.wavHeaderBytes.end(), p + p2v::kWavHeaderCopyOffset);  // wavHeaderCopy
  std::copy(source.bitmapHeaderBytes.begin(), source.bitmapHeaderBytes.end(),
            p + p2v::kBmpHeaderCopyOffset);                                      // bmpHeaderCopy
  putText(h, p2v::kTitleOffset, title);                                          // title
  putText(h, p2v::kDescriptionOffset, description);                              // description
  return h;
}

}  // namespace kelvaro
