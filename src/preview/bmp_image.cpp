// decodeBmp. The bitmaps come from the user's series unchanged (createVideo
// copies each file's first bytes into its video area), so this reads what
// common BMP writers produce.
#include "preview/bmp_image.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "analysis/bmp_header.h"
#include "platform/little_endian.h"

namespace kelvaro::preview {

namespace {

using little_endian::loadLe16;
using little_endian::loadLe32;

// BMP file header (14 bytes) and the start of the info header.
//   offset  size  field
//   0       2     "BM"
//   10      4     offset of the pixel rows
//   14      4     info header size (40, 52, 56, 108 or 124)
//   18      4     width
//   22      4     height, negative for top-down rows
//   28      2     bits per pixel
//   30      4     compression (0 BI_RGB, 3 BI_BITFIELDS)
//   46      4     palette entries used (0: all 2^bits)
//   54      12    red, green, blue masks (BI_BITFIELDS; inside the header from size 52 on)
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kMasksOffset = kFileHeaderSize + kInfoHeaderSize;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
// A picture larger than this on either side is not a frame for the board.
constexpr std::int64_t kMaxSide = 1 << 15;

// One colour channel taken out by its mask and widened to 8 bits.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  explicit Channel(std::uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    bits = std::min(std::popcount(m >> shift), 8);  // a wider mask keeps its top 8 bits
  }
  std::uint32_t value(std::uint32_t pixel) const {
    if (mask == 0) return 0;
    const int width = std::popcount(mask >> shift);
    const std::uint32_t v = ((pixel & mask) >> shift) >> (width - bits);
    // Repeat the bits until there are 8 of them: 5-bit 31 becomes 255, not 248.
    std::uint32_t out = 0;
    int filled = 0;
    for (; filled < 8; filled += bits) out = (out << bits) | v;
    return out >> (filled - 8);
  }
};

struct Masks {
  Channel red, green, blue;
  std::uint32_t rgb(std::uint32_t pixel) const {
    return 0xFF000000u | red.value(pixel) << 16 | green.value(pixel) << 8 | blue.value(pixel);
  }
};

BmpProblem problem(std::string text) { return BmpProblem{std::move(text)}; }

}  // namespace

BmpDecodeResult decodeBmp(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kFileHeaderSize + kInfoHeaderSize) {
    return problem("holds " + std::to_string(bytes.size()) + " bytes, fewer than a BMP file's two headers");
  }
  const std::uint8_t* p = bytes.data();
  if (p[0] != 'B' || p[1] != 'M') return problem("does not start with \"BM\"");
  const BmpInfo info = readBmpInfo(bytes);
  const std::uint32_t pixelOffset = info.pixelOffset;
  const std::uint32_t infoSize = info.infoSize;
  const std::int32_t width = info.width;
  const std::int32_t storedHeight = info.height;
  const std::uint16_t bits = info.bitsPerPixel;
  const std::uint32_t compression = info.compression;
  const std::uint32_t paletteUsed = info.coloursUsed;

  if (infoSize < kInfoHeaderSize) return problem("has an info header of " + std::to_string(infoSize) + " bytes");
  const std::int64_t height = storedHeight < 0 ? -static_cast<std::int64_t>(storedHeight) : storedHeight;
  if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) {
    return problem("is " + std::to_string(width) + " x " + std::to_string(storedHeight) + " pixels");
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return problem("has " + std::to_string(bits) + " bits per pixel");
  }
  const bool bitfields = compression == kBiBitfields && (bits == 16 || bits == 32);
  if (compression != kBiRgb && !bitfields) {
    return problem("is compressed (type " + std::to_string(compression) + ")");
  }

  // Rows are padded to 4 bytes; they must all lie within the bytes.
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
  const std::uint64_t rowsEnd = pixelOffset + stride * static_cast<std::uint64_t>(height);
  if (rowsEnd > bytes.size()) {
    return problem("needs " + std::to_string(rowsEnd) + " bytes for its pixel rows, and " +
                   std::to_string(bytes.size()) + " are stored");
  }

  Masks masks{Channel(0x7C00), Channel(0x03E0), Channel(0x001F)};  // 16 bits BI_RGB: 5-5-5
  if (bits == 32) masks = Masks{Channel(0x00FF0000), Channel(0x0000FF00), Channel(0x000000FF)};
  if (bitfields) {
    if (bytes.size() < kMasksOffset + 12) return problem("lacks its colour masks");
    masks = Masks{Channel(loadLe32(p + kMasksOffset)), Channel(loadLe32(p + kMasksOffset + 4)),
                  Channel(loadLe32(p + kMasksOffset + 8))};
  }

  // The palette follows the info header (and the masks of a 40-byte header).
  std::vector<std::uint32_t> palette;
  if (bits <= 8) {
    const std::uint32_t full = 1u << bits;
    const std::uint32_t count = paletteUsed == 0 || paletteUsed > full ? full : paletteUsed;
    palette.assign(full, 0xFF000000u);
    const std::uint64_t start = kFileHeaderSize + static_cast<std::uint64_t>(infoSize);
    for (std::uint32_t i = 0; i < count && start + 4 * (i + 1) <= bytes.size(); ++i) {
      const std::uint8_t* e = p + start + 4 * i;  // blue, green, red, reserved
      palette[i] = 0xFF000000u | std::uint32_t{e[2]} << 16 | std::uint32_t{e[1]} << 8 | e[0];
    }
  }

  RgbImage image;
  image.width = width;
  image.height = static_cast<std::int32_t>(height);
  image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (std::int64_t y = 0; y < height; ++y) {
    // Bottom-up rows store the lowest row first.
    const std::int64_t storedRow = storedHeight < 0 ? y : height - 1 - y;
    const std::uint8_t* row = p + pixelOffset + static_cast<std::uint64_t>(storedRow) * stride;
    std::uint32_t* out = image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (std::int32_t x = 0; x < width; ++x) {
      const auto ux = static_cast<std::size_t>(x);
      switch (bits) {
        case 1:
        case 4:
        case 8: {
          const std::size_t bitPos = ux * bits;
          // The leftmost pixel of a byte sits in its high bits.
          const std::size_t shift = 8 - bits - bitPos % 8;
          out[x] = palette[(row[bitPos / 8] >> shift) & ((1u << bits) - 1)];
          break;
        }
        case 16:
          out[x] = masks.rgb(loadLe16(row + 2 * ux));
          break;
        case 24:
          out[x] = 0xFF000000u | std::uint32_t{row[3 * ux + 2]} << 16 | std::uint32_t{row[3 * ux + 1]} << 8 |
                   row[3 * ux];
          break;
        default:
          out[x] = masks.rgb(loadLe32(row + 4 * ux));
          break;
      }
    }
  }
  return image;
}

}  // namespace kelvaro::preview
