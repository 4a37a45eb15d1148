// factsOfHeaders: a source's facts from the two headers it starts from.
#include "p2v/frame_source.h"

#include "analysis/bmp_header.h"

namespace kelvaro {

// Combines the sound format taken from the parsed WAV header with the shape read from the BMP
// header, and keeps both headers' raw bytes beside them.
FrameSourceFacts factsOfHeaders(const WavHeader& wav,
                                const std::array<std::uint8_t, p2v::kBmpHeaderCopySize>& bitmapHeader,
                                std::uint64_t bitmapFileLength) {
  // The header bytes are copied whole below, so both sizes must agree.
  static_assert(p2v::kWavHeaderCopySize == kWavHeaderSize);
  const BmpInfo bmp = readBmpInfo(bitmapHeader);
  FrameSourceFacts facts;
  facts.audio = AudioFormat{wav.channels, wav.sampleRate, wav.bitsPerSample};
  facts.bitmap = BitmapSize{bmp.width, bmp.height, bmp.bitsPerPixel, bitmapFileLength};
  facts.wavHeaderBytes = wav.bytes;
  facts.bitmapHeaderBytes = bitmapHeader;
  return facts;
}

}  // namespace kelvaro
