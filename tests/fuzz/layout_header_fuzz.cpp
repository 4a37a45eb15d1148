// Fuzz target: factsOfHeaders, computeP2vLayout and buildP2vHeader on
// arbitrary WAV header bytes, bitmap header bytes and length, frame rate,
// indices, title and description (the BMP series' road from its headers to
// the header sector). Each layout is checked against the same rules worked out in
// 64-bit arithmetic, and each header is decoded field by field.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "analysis/wav_header.h"
#include "p2v/frame_source.h"
#include "p2v/header_text.h"
#include "p2v/p2v_format.h"
#include "p2v/p2v_header.h"
#include "p2v/p2v_layout.h"
#include "platform/little_endian.h"

namespace {

namespace p2v = kelvaro::p2v;
using kelvaro::little_endian::loadLe16;
using kelvaro::little_endian::loadLe32;

// Aborting is what turns a broken rule into a finding: libFuzzer treats the abort as a crash and
// saves the input that led to it.
void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "layout_header_fuzz: check failed: %s\n", what);
  std::abort();
}

// Held in 64 bits so that the range tests below compare without narrowing the values they judge.
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();

// Pairs bytes low byte first and drops an odd last byte, so lone surrogates and zero units can
// occur. The casts to unsigned char matter where char is signed: byte 0xE9 would otherwise extend
// to 0xFFE9 and swamp the high byte.
std::u16string consumeUtf16(FuzzedDataProvider& in, std::size_t maxUnits) {
  const std::string bytes = in.ConsumeRandomLengthString(maxUnits * 2);
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return text;
}

// The expected bytes come from toHeaderText itself, so this tests where the text lands and how it
// ends, not the conversion. The longest text, 99 bytes, puts its zero byte at offset + 99, so a
// text field needs 100 bytes.
void checkText(const kelvaro::P2vHeader& h, std::size_t offset, const std::u16string& text) {
  const std::string bytes = kelvaro::toHeaderText(text);
  check(bytes.size() <= p2v::kHeaderTextLimit, "header text of at most 99 bytes");
  for (std::size_t i = 0; i < bytes.size(); ++i) check(h[offset + i] == static_cast<std::uint8_t>(bytes[i]), "text bytes");
  check(h[offset + bytes.size()] == 0, "the zero byte behind the text");
}

}  // namespace

// The order of the Consume calls is the input format: reordering them changes what every saved
// input means. Short inputs are fine: header bytes that are not supplied stay zero, and an integer
// drawn from exhausted data is the minimum of its type, so an empty input ends at the frame rate
// refusal.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::array<std::uint8_t, kelvaro::kWavHeaderSize> wavBytes{};
  std::array<std::uint8_t, p2v::kBmpHeaderCopySize> bmpBytes{};
  in.ConsumeData(wavBytes.data(), wavBytes.size());
  in.ConsumeData(bmpBytes.data(), bmpBytes.size());
  const auto frameRate = in.ConsumeIntegral<std::int32_t>();
  const auto firstIndex = in.ConsumeIntegral<std::int32_t>();
  const auto lastIndex = in.ConsumeIntegral<std::int32_t>();
  // Mostly small lengths, sometimes any 64-bit length.
  const auto bitmapLength = in.ConsumeBool() ? in.ConsumeIntegral<std::uint64_t>()
                                             : std::uint64_t{in.ConsumeIntegral<std::uint32_t>()};
  // 160 units is above the 99-byte limit of a header text, so cut texts are reached as well as
  // whole ones.
  const std::u16string title = consumeUtf16(in, 160);
  const std::u16string description = consumeUtf16(in, 160);

  const kelvaro::WavHeader wav = kelvaro::parseWavHeader(wavBytes);
  const kelvaro::FrameSourceFacts facts = kelvaro::factsOfHeaders(wav, bmpBytes, bitmapLength);
  // Compared in 64 bits: a length beyond the 32-bit range must reach computeP2vLayout unshortened,
  // or it could pass as a small bitmap.
  check(facts.bitmap.fileSize == bitmapLength, "the bitmap's length as given");
  const kelvaro::LayoutResult result =
      kelvaro::computeP2vLayout(facts.audio, facts.bitmap, frameRate, firstIndex, lastIndex);

  // A bad frame rate must win over any other reason for refusal. Returning here also keeps zero
  // out of the division below.
  if (frameRate < 1) {
    check(std::holds_alternative<kelvaro::InvalidFrameRate>(result), "a frame rate below 1 is refused");
    return 0;
  }
  check(!std::holds_alternative<kelvaro::InvalidFrameRate>(result), "a frame rate of 1 or more is accepted");

  // The rules in 64-bit arithmetic: nothing wraps here.
  const std::int64_t frames = std::int64_t{lastIndex} - firstIndex + 1;
  const std::uint64_t samples = wav.sampleRate / static_cast<std::uint32_t>(frameRate);
  // Even 65535 channels x 65535 bits x the largest 32-bit sample count stays below 2^64. Typical
  // case: 44100 / 30 = 1470 samples, x 2 channels x 16 bits = 47040 bits = 5880 bytes.
  const std::uint64_t audioBits = std::uint64_t{wav.channels} * wav.bitsPerSample * samples;
  const std::uint64_t audioBytes = audioBits / 8;
  // The audio limit applies to the bit count, before the division by 8. The 511 is room for
  // rounding up to sectors: 2147483136 + 511 is exactly the 32-bit maximum. A zero or negative
  // frame count (last index before the first) is still a valid layout; indices 0 to 2147483647
  // give one frame too many.
  const bool fits = frames >= kInt32Min && frames <= kInt32Max && audioBits <= static_cast<std::uint64_t>(kInt32Max) &&
                    audioBytes <= static_cast<std::uint64_t>(kInt32Max - 511) &&
                    bitmapLength <= static_cast<std::uint64_t>(kInt32Max - 511);
  const auto* layout = std::get_if<kelvaro::P2vLayout>(&result);
  // check prints only a fixed text, so the values behind a disagreement are printed before one of
  // the checks below aborts.
  if ((layout != nullptr) == !fits) {
    std::fprintf(stderr, "layout_header_fuzz: channels %u bits %u rate %u frameRate %d first %d last %d bitmap %llu\n",
                 unsigned{wav.channels}, unsigned{wav.bitsPerSample}, unsigned{wav.sampleRate}, frameRate, firstIndex,
                 lastIndex, static_cast<unsigned long long>(bitmapLength));
  }
  if (!fits) {
    check(layout == nullptr, "a layout outside the 32-bit range is refused");
    const auto& outOfRange = std::get<kelvaro::LayoutOutOfRange>(result);
    check(!outOfRange.text.empty(), "the refusal says why");
    return 0;
  }
  check(layout != nullptr, "a layout inside the 32-bit range is accepted");
  check(layout->frameCount == frames, "frameCount");
  check(layout->samplesPerFrame == samples, "samplesPerFrame");
  check(layout->audioBytesPerFrame == static_cast<std::int64_t>(audioBytes), "audioBytesPerFrame");
  // Rounded up to whole sectors: 5880 bytes take 12, and 0 bytes take none.
  check(layout->audioSectorsPerFrame == static_cast<std::int64_t>((audioBytes + 511) / 512), "audioSectorsPerFrame");
  check(layout->videoSectorsPerFrame == static_cast<std::int64_t>((bitmapLength + 511) / 512), "videoSectorsPerFrame");
  // Widened before adding, since the bitmap alone can take 4194303 sectors and the record with its
  // sound can then pass the signed 32-bit range.
  check(layout->frameRecordSize() ==
            (std::uint64_t(layout->videoSectorsPerFrame) + std::uint64_t(layout->audioSectorsPerFrame)) * 512,
        "frameRecordSize");
  // Without the branch a negative count would turn into a huge unsigned number; such a file is the
  // header sector alone.
  check(layout->fileSize() == (frames <= 0 ? 512 : 512 + std::uint64_t(frames) * layout->frameRecordSize()), "fileSize");

  const kelvaro::P2vHeader h = kelvaro::buildP2vHeader(facts, frameRate, *layout, title, description);
  const std::uint8_t* p = h.data();
  check(loadLe32(p + 0) == p2v::kMagic, "magic");
  // Spelled out as bytes too, which pins the order in the file independently of the constant.
  check(p[0] == 'P' && p[1] == '2' && p[2] == 'V' && p[3] == 'F', "magic bytes");
  check(loadLe32(p + 4) == 1, "version");
  check(loadLe32(p + 8) == static_cast<std::uint32_t>(frameRate), "frameRate");
  // Compared as a bit pattern, because the count may be negative: -1 is stored as 0xFFFFFFFF.
  check(loadLe32(p + 12) == static_cast<std::uint32_t>(layout->frameCount), "frameCount field");
  // Width and height are carried over as raw 32-bit values from the bitmap header, so a negative
  // height keeps its sign bits.
  check(loadLe32(p + 16) == loadLe32(bmpBytes.data() + 18), "width");
  check(loadLe32(p + 20) == loadLe32(bmpBytes.data() + 22), "height");
  // The 16-bit source field is signed here: 0xFFFF must arrive as -1, not 65535.
  check(static_cast<std::int32_t>(loadLe32(p + 24)) == static_cast<std::int16_t>(loadLe16(bmpBytes.data() + 28)),
        "bitsPerPixel sign-extended");
  check(loadLe32(p + 28) == wav.channels, "audioChannels");
  check(loadLe32(p + 32) == wav.sampleRate, "audioSampleRate");
  check(loadLe32(p + 36) == layout->samplesPerFrame, "samplesPerFrame field");
  check(loadLe32(p + 40) == static_cast<std::uint32_t>(layout->videoSectorsPerFrame), "videoSectorsPerFrame field");
  check(loadLe32(p + 44) == static_cast<std::uint32_t>(layout->audioSectorsPerFrame), "audioSectorsPerFrame field");
  check(loadLe32(p + 48) == 100 && loadLe32(p + 52) == 200 && loadLe32(p + 56) == 300 && loadLe32(p + 60) == 400,
        "the four offsets");
  // Both copies must match byte for byte, whatever the headers contain, including values that make
  // no sense as sound or picture.
  for (std::size_t i = 0; i < wavBytes.size(); ++i) check(p[100 + i] == wavBytes[i], "wavHeaderCopy");
  for (std::size_t i = 0; i < bmpBytes.size(); ++i) check(p[200 + i] == bmpBytes[i], "bmpHeaderCopy");
  checkText(h, p2v::kTitleOffset, title);
  checkText(h, p2v::kDescriptionOffset, description);
  // The bytes without meaning are zero.
  for (std::size_t i = 64; i < 100; ++i) check(p[i] == 0, "unused 64-99");
  // This gap and the next start where the copies end, 100 + 44 and 200 + 54, so they move if a
  // copied header changes size.
  for (std::size_t i = 144; i < 200; ++i) check(p[i] == 0, "unused 144-199");
  for (std::size_t i = 254; i < 300; ++i) check(p[i] == 0, "unused 254-299");
  for (std::size_t i = 500; i < 512; ++i) check(p[i] == 0, "unused 500-511");
  return 0;
}
