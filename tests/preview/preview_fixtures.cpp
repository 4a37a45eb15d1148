// Fixtures for the player's tests: a small BMP encoder of its own (so that
// the decoder is checked against independent bytes) and the .p2v writer's
// own header and layout functions.
#include "preview/preview_fixtures.h"

#include <algorithm>
#include <cassert>
#include <variant>

#include "analysis/wav_header.h"
#include "p2v/p2v_header.h"
#include "p2v/p2v_layout.h"
#include "platform/little_endian.h"

namespace kelvaro::preview::testing {

namespace {

using little_endian::putLe16;
using little_endian::putLe32;

// Repeats the top three bits in the low three, so 0 stays 0 and 31 becomes 255: 5 gives 40 | 1 =
// 41. Shifting the result right by 3 gives the 5-bit value back, which is why 5-5-5 pixels lose
// nothing.
std::uint32_t widen5(std::uint32_t v) { return (v << 3) | (v >> 2); }

// The channels before widening, each 0 to 31.
struct Parts {
  std::uint32_t r5, g5, b5;
};

// Frame 0 gives 3, 5, 29 and frame 1 gives 10, 5, 0; at frame 32 red is back at 3 but green has
// moved on to 18. Casting to 32 bits before the remainder is harmless, since 32 divides 2^32.
Parts partsOf(std::uint64_t k) {
  // Red walks all 32 values in a scrambled order, green counts the rounds:
  // the first 1024 frames all differ.
  return {static_cast<std::uint32_t>(k * 7 + 3) % 32, static_cast<std::uint32_t>(k / 32 * 13 + 5) % 32,
          static_cast<std::uint32_t>(k * 3 + 29) % 32};
}

// At 8 bits only paletteIndex counts and colour is ignored; at the other depths it is the reverse.
void putPixel(const BmpSpec& form, std::uint8_t* at, std::uint32_t colour, std::uint8_t paletteIndex) {
  const std::uint8_t r = static_cast<std::uint8_t>(colour >> 16);
  const std::uint8_t g = static_cast<std::uint8_t>(colour >> 8);
  const std::uint8_t b = static_cast<std::uint8_t>(colour);
  switch (form.bitsPerPixel) {
    case 8:
      at[0] = paletteIndex;
      break;
    case 16:
      if (form.bitfields565) {
        putLe16(at, static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)));
      } else {
        putLe16(at, static_cast<std::uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)));
      }
      break;
    case 24:
      at[0] = b;
      at[1] = g;
      at[2] = r;
      break;
    default:
      // The fourth byte of a 32-bit pixel is stored as zero, so the alpha of colour never reaches
      // the file.
      putLe32(at, colour & 0x00FFFFFF);
      break;
  }
}

// Seven bars (white, yellow, cyan, green, magenta, red, blue) over the top
// two thirds; below them the frame's colour, as wide as k frames of 4 pixels.
std::uint32_t barsPixel(const BmpSpec& form, std::int32_t x, std::int32_t y, std::uint64_t k) {
  constexpr std::uint32_t kBars[] = {0xFFC0C0C0, 0xFFC0C000, 0xFF00C0C0, 0xFF00C000,
                                     0xFFC000C0, 0xFFC00000, 0xFF0000C0};
  // Since x is below width the index stays within 0 to 6. At width 80, x = 11 gives 77 / 80 = 0
  // and x = 12 gives 84 / 80 = 1.
  if (y < form.height * 2 / 3) return kBars[static_cast<std::size_t>(x) * 7 / static_cast<std::size_t>(form.width)];
  // The band is empty at frame 0, 316 pixels long at frame 79, and empty again at frame 80.
  const auto filled = static_cast<std::int64_t>(k % 80) * 4;
  return x < filled ? frameColour(k) : 0xFF101010;
}

}  // namespace

// Frame 0 has the parts 3, 5, 29, which widen to 0x18, 0x29, 0xEF: the colour is 0xFF1829EF.
std::uint32_t frameColour(std::uint64_t k) {
  const Parts p = partsOf(k);
  return 0xFF000000u | widen5(p.r5) << 16 | widen5(p.g5) << 8 | widen5(p.b5);
}

std::uint32_t shownColour(const BmpSpec& form, std::uint64_t k) {
  const std::uint32_t colour = frameColour(k);
  if (!form.bitfields565) return colour;
  // Green 41 of frame 0 is cut to 10 and widened to 40, so a decoder shows 0xFF1828EF instead of
  // 0xFF1829EF.
  const std::uint32_t g6 = ((colour >> 8) & 0xFF) >> 2;
  return (colour & 0xFFFF00FFu) | ((g6 << 2) | (g6 >> 4)) << 8;
}

Bytes makeFrameBmp(const BmpSpec& form, std::uint64_t k) {
  const std::uint32_t colour = frameColour(k);
  // Palette: index 0 the top row's colour, index 1 the frame's; 5-6-5 masks
  // keep the green of both exact too (5-bit values widened, then cut to 6).
  const bool indexed = form.bitsPerPixel == 8;
  const std::size_t extra = indexed ? 2 * 4 : form.bitfields565 ? 3 * 4 : 0;
  const std::size_t offset = 54 + extra;
  // Rows are rounded up to whole 4-byte units: 5 pixels at 24 bits take 15 bytes and are stored in
  // 16.
  const std::size_t stride = (static_cast<std::size_t>(form.width) * form.bitsPerPixel + 31) / 32 * 4;
  // The zero fill also supplies the row padding and the header fields not set below.
  Bytes b(offset + stride * static_cast<std::size_t>(form.height), 0);
  b[0] = 'B';
  b[1] = 'M';
  putLe32(b.data() + 2, static_cast<std::uint32_t>(b.size()));
  putLe32(b.data() + 10, static_cast<std::uint32_t>(offset));
  putLe32(b.data() + 14, 40);
  putLe32(b.data() + 18, static_cast<std::uint32_t>(form.width));
  // A negative height is how a BMP says that its first stored row is the top one.
  putLe32(b.data() + 22, static_cast<std::uint32_t>(form.topDown ? -form.height : form.height));
  putLe16(b.data() + 26, 1);
  putLe16(b.data() + 28, form.bitsPerPixel);
  putLe32(b.data() + 30, form.bitfields565 ? 3 : 0);
  putLe32(b.data() + 34, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(form.height)));
  if (indexed) {
    // The palette's length must be stated, as a zero here would mean the full 256 entries.
    putLe32(b.data() + 46, 2);
    putLe32(b.data() + 54, kTopRowColour & 0x00FFFFFF);
    putLe32(b.data() + 58, colour & 0x00FFFFFF);
  }
  if (form.bitfields565) {
    putLe32(b.data() + 54, 0xF800);
    putLe32(b.data() + 58, 0x07E0);
    putLe32(b.data() + 62, 0x001F);
  }
  const std::size_t bytesPerPixel = form.bitsPerPixel / 8u;
  for (std::int32_t y = 0; y < form.height; ++y) {
    // y counts from the top of the picture; in a bottom-up bitmap of height 3, row 0 is stored as
    // row 2.
    const std::int32_t storedRow = form.topDown ? y : form.height - 1 - y;
    std::uint8_t* row = b.data() + offset + static_cast<std::size_t>(storedRow) * stride;
    for (std::int32_t x = 0; x < form.width; ++x) {
      const bool top = y == 0;
      std::uint32_t pixel = top ? kTopRowColour : colour;
      if (form.bars) pixel = barsPixel(form, x, y, k);
      putPixel(form, row + static_cast<std::size_t>(x) * bytesPerPixel, pixel, top ? 0 : 1);
    }
  }
  return b;
}

namespace {

struct Made {
  Bytes wav;
  P2vLayout layout;
  std::size_t bitmapSize = 0;
};

// Frame 0 can stand for every frame here, because a bitmap's size depends on form and not on k.
Made layoutFor(const P2vSpec& form) {
  Made m;
  m.bitmapSize = makeFrameBmp(form.bmp, 0).size();
  kelvaro::testing::WavSpec wav = form.wav;
  wav.audioBytes = 1u << 20;  // more than any test's frames use
  m.wav = kelvaro::testing::makeWav(wav);
  std::array<std::uint8_t, kWavHeaderSize> header{};
  std::copy_n(m.wav.begin(), header.size(), header.begin());
  // The layout takes the sound's format and the bitmap's length alone.
  const FrameSourceFacts facts = factsOfHeaders(parseWavHeader(header), {}, m.bitmapSize);
  // std::get throws if no layout could be computed, so a bad form ends the test here.
  m.layout = std::get<P2vLayout>(computeP2vLayout(facts.audio, facts.bitmap, form.frameRate, 0, form.frames - 1));
  return m;
}

}  // namespace

Bytes frameAudio(const P2vSpec& form, std::uint64_t k) {
  const Made m = layoutFor(form);
  const auto n = static_cast<std::size_t>(m.layout.audioBytesPerFrame);
  Bytes out;
  // The index runs on across frames: with 532 bytes a frame, frame 1 takes bytes 532 to 1063 of
  // the sound.
  for (std::size_t i = 0; i < n; ++i) out.push_back(kelvaro::testing::audioByte(static_cast<std::size_t>(k) * n + i));
  return out;
}

std::uint64_t recordOffset(const P2vSpec& form, std::uint64_t k) {
  // All records have the same size, and each begins with its video area.
  return p2v::kHeaderSize + k * layoutFor(form).layout.frameRecordSize();
}

Bytes makeP2v(const P2vSpec& form) {
  const Made m = layoutFor(form);
  std::array<std::uint8_t, p2v::kWavHeaderCopySize> wavHeader{};
  std::copy_n(m.wav.begin(), wavHeader.size(), wavHeader.begin());
  // The max keeps a form without frames from turning -1 into a huge frame number.
  const Bytes lastBmp = makeFrameBmp(form.bmp, static_cast<std::uint64_t>(std::max(form.frames - 1, 0)));
  std::array<std::uint8_t, p2v::kBmpHeaderCopySize> bmpHeader{};
  // The bitmap must be at least as long as the header copy, since copy_n checks nothing.
  std::copy_n(lastBmp.begin(), bmpHeader.size(), bmpHeader.begin());
  const FrameSourceFacts facts = factsOfHeaders(parseWavHeader(wavHeader), bmpHeader, m.bitmapSize);
  const P2vHeader header = buildP2vHeader(facts, form.frameRate, m.layout, form.title, form.description);
  Bytes file(header.begin(), header.end());
  const std::size_t videoArea = static_cast<std::size_t>(m.layout.videoSectorsPerFrame) * p2v::kSectorSize;
  const std::size_t audioArea = static_cast<std::size_t>(m.layout.audioSectorsPerFrame) * p2v::kSectorSize;
  for (std::int32_t k = 0; k < form.frames; ++k) {
    Bytes video = makeFrameBmp(form.bmp, static_cast<std::uint64_t>(k));
    // Has to come before the resize, which would silently cut a bitmap that is too long.
    assert(video.size() <= videoArea);
    video.resize(videoArea, 0);
    Bytes audio = frameAudio(form, static_cast<std::uint64_t>(k));
    // Zeros fill the rest of the last sector; frameAudio itself returns the sound without them, so
    // tests can compare against it directly.
    audio.resize(audioArea, 0);
    file.insert(file.end(), video.begin(), video.end());
    file.insert(file.end(), audio.begin(), audio.end());
  }
  return file;
}

}  // namespace kelvaro::preview::testing
