// Fuzz target: the preview's decodeBmp, which reads the bitmap a .p2v frame
// stores (bytes the board and the player trust). On arbitrary bytes it
// either refuses with a reason or gives an image whose pixel count is its
// width x height, and it never reads past the bytes (ASan). And a bitmap
// that the BMP writer makes (putBmpHeaders: 24 bits, 16 bits RGB555 or 8
// bits with the 3-3-2 palette, bottom-up or top-down) from the input's bytes
// decodes to exactly the colours the writer stored, padding and trailing
// bytes notwithstanding.
//
// Input: arbitrary BMP bytes. The same bytes also make the written bitmap:
//   byte 0  width: 1 + value % 24        byte 1  height: 1 + value % 24
//   byte 2  bits 0-1 depth (24, 16, 8, 24), bit 2 top-down rows
//   then the pixel bytes, row by row (zero where the input runs out)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <variant>
#include <vector>

#include "analysis/bmp_header.h"
#include "platform/little_endian.h"
#include "preview/bmp_image.h"

namespace {

using kelvaro::little_endian::loadLe16;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "bmp_decode_fuzz: check failed: %s\n", what);
  std::abort();
}

// A 5-bit channel widened as a decoder repeats its bits: 31 becomes 255.
std::uint32_t widen5(std::uint32_t five) { return (five << 3) | (five >> 2); }

void checkArbitrary(std::span<const std::uint8_t> bytes) {
  const kelvaro::preview::BmpDecodeResult result = kelvaro::preview::decodeBmp(bytes);
  if (const auto* problem = std::get_if<kelvaro::preview::BmpProblem>(&result)) {
    check(!problem->text.empty(), "a refusal says why");
    return;
  }
  const auto& image = std::get<kelvaro::preview::RgbImage>(result);
  check(image.width > 0 && image.height > 0, "an image has pixels");
  check(image.pixels.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height),
        "width x height pixels");
  // Rows of at least one bit per pixel lie within the bytes.
  check(static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height) <= bytes.size() * 8,
        "no more pixels than the bytes can hold");
}

void checkWritten(std::span<const std::uint8_t> input) {
  std::uint8_t head[3] = {};
  for (std::size_t i = 0; i < 3 && i < input.size(); ++i) head[i] = input[i];
  const std::uint32_t width = 1 + head[0] % 24;
  const std::uint32_t height = 1 + head[1] % 24;
  static constexpr std::uint16_t kDepths[] = {24, 16, 8, 24};
  const std::uint16_t bits = kDepths[head[2] & 3];
  const bool topDown = (head[2] & 4) != 0;
  const std::optional<kelvaro::BmpLayout> layout = kelvaro::bmpLayout(width, height, bits);
  check(layout.has_value(), "a small bitmap has a layout");

  // The file as the writer makes it, pixel bytes from the input, and a few
  // bytes behind it as a video area's padding would be.
  std::vector<std::uint8_t> file(layout->fileSize + 7, 0xA5);
  kelvaro::putBmpHeaders(file, *layout, kelvaro::BmpPalette::kRgb332,
                         topDown ? kelvaro::BmpRows::kTopDown : kelvaro::BmpRows::kBottomUp);
  std::size_t from = 3;
  const std::uint32_t rowBytes = width * bits / 8;
  for (std::uint32_t row = 0; row < height; ++row) {
    std::uint8_t* p = file.data() + layout->pixelOffset + static_cast<std::size_t>(row) * layout->stride;
    for (std::uint32_t i = 0; i < layout->stride; ++i) p[i] = i < rowBytes && from < input.size() ? input[from++] : 0;
  }

  const kelvaro::preview::BmpDecodeResult result = kelvaro::preview::decodeBmp(file);
  check(std::holds_alternative<kelvaro::preview::RgbImage>(result), "a written bitmap decodes");
  const auto& image = std::get<kelvaro::preview::RgbImage>(result);
  check(image.width == static_cast<std::int32_t>(width) && image.height == static_cast<std::int32_t>(height),
        "the written size");
  for (std::uint32_t y = 0; y < height; ++y) {
    // Row y from the top is stored at row y (top-down) or height-1-y (bottom-up).
    const std::uint32_t stored = topDown ? y : height - 1 - y;
    const std::uint8_t* row = file.data() + layout->pixelOffset + static_cast<std::size_t>(stored) * layout->stride;
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint32_t r = 0, g = 0, b = 0;
      if (bits == 24) {
        b = row[x * 3];
        g = row[x * 3 + 1];
        r = row[x * 3 + 2];
      } else if (bits == 16) {
        const std::uint32_t v = loadLe16(row + x * 2);
        r = widen5((v >> 10) & 31);
        g = widen5((v >> 5) & 31);
        b = widen5(v & 31);
      } else {
        const kelvaro::BmpColour c = kelvaro::bmpPaletteEntry(kelvaro::BmpPalette::kRgb332, row[x]);
        r = c.red;
        g = c.green;
        b = c.blue;
      }
      const std::uint32_t want = 0xFF000000u | r << 16 | g << 8 | b;
      check(image.at(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)) == want,
            "every pixel the colour the writer stored");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  checkArbitrary(bytes);
  checkWritten(bytes);
  return 0;
}
