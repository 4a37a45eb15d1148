/*
 * Imports a clip into memory and looks up single frames in the result, so tests can compare
 * pictures and sound. importClip writes through a byte sink and then reads the layout back from
 * those same bytes. bitmap and audio slice the bytes by that layout, pixel decodes one point of a
 * bitmap, and shownNumber turns the centre pixel into a frame number. That last step needs a clip
 * coloured by numberedColourFilter, whose inverse is numberOfColour. The slices point into the
 * Imported's bytes and are valid only as long as these stay in place.
 */
#include "import/clips.h"

#include <gtest/gtest.h>


#include "analysis/bmp_header.h"
#include "commands/import_video.h"
#include "platform/byte_vector_sink.h"
#include "platform/little_endian.h"
#include "support/fixtures.h"

namespace kelvaro::import_test {

namespace fs = std::filesystem;

std::string numberedColourFilter() {
  return "format=rgb24,geq=r='16*mod(N\\,16)+8':g='16*mod(floor(N/16)\\,16)+8':b=128";
}

int numberOfColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  if (blue < 96 || blue > 160) return -1;
  // Each step is 16 wide with its colour in the middle, so small rounding errors do no harm: frame
  // 35 has red 56 and green 40, giving 3 and 2, and 2 x 16 + 3 = 35.
  const int low = (red - 8 + 8) / 16;
  const int high = (green - 8 + 8) / 16;
  return high * 16 + std::min(low, 15);
}

std::span<const std::uint8_t> Imported::bitmap(std::uint64_t k) const {
  return std::span(bytes).subspan(info.recordOffset(k), info.bmp.fileSize);
}

std::span<const std::uint8_t> Imported::audio(std::uint64_t k) const {
  return std::span(bytes).subspan(info.recordOffset(k) + info.videoAreaSize(),
                                  static_cast<std::size_t>(*info.audioBytesPerFrame));
}

Rgb Imported::pixel(std::uint64_t k, int x, int y) const {
  const std::span<const std::uint8_t> file = bitmap(k);
  const BmpLayout& l = facts.bitmap;
  // Bitmap rows are stored bottom up: with 12 rows, y = 0 is stored row 11.
  const std::size_t row = l.height - 1 - static_cast<std::size_t>(y);
  const std::uint8_t* p = file.data() + l.pixelOffset + row * l.stride + static_cast<std::size_t>(x) * (l.bitsPerPixel / 8u);
  switch (l.bitsPerPixel) {
    case 8: {
      const BmpColour c = bmpPaletteEntry(BmpPalette::kRgb332, p[0]);
      return Rgb{c.red, c.green, c.blue};
    }
    case 16: {
      const std::uint16_t v = little_endian::loadLe16(p);
      // Repeating the top bits in the low ones maps 31 to 255, where a plain shift would stop at
      // 248.
      const auto widen = [](unsigned five) { return static_cast<std::uint8_t>((five << 3) | (five >> 2)); };
      return Rgb{widen((v >> 10) & 31u), widen((v >> 5) & 31u), widen(v & 31u)};
    }
    default:
      return Rgb{p[2], p[1], p[0]};
  }
}

int Imported::shownNumber(std::uint64_t k) const {
  const Rgb c = pixel(k, static_cast<int>(facts.bitmap.width / 2), static_cast<int>(facts.bitmap.height / 2));
  return numberOfColour(c.r, c.g, c.b);
}

Imported importClip(const fs::path& clip, const import::ImportSettings& settings) {
  Imported result;
  import::VideoSource source(testing::u16(clip), settings,
                             [&](const std::u16string& note) { result.notes.push_back(note); });
  result.facts = source.importFacts();
  ByteVectorSink sink;
  import::writeImportedVideo(source, sink);
  result.deinterlaced = source.deinterlacing();
  result.bytes = sink.bytes();
  result.info = examineP2v(result.bytes, result.bytes.size());
  return result;
}

}  // namespace kelvaro::import_test
