// Writing BMP headers. The reader of what this writes is the analysis (the
// 54 bytes of bitmapHeaderBytes) and decodeBmpHeaderCopy in p2v_reader.cpp.
#include "analysis/bmp_header.h"

#include <cassert>
#include <limits>

#include "platform/little_endian.h"

namespace kelvaro {

namespace {

// 2835 pixels per metre is 72 dots per inch.
constexpr std::uint32_t kPixelsPerMetre = 2835;
constexpr std::uint32_t kBiRgb = 0;  // uncompressed; at 16 bits this means RGB555

}  // namespace

std::optional<BmpLayout> bmpLayout(std::uint32_t width, std::uint32_t height, std::uint16_t bitsPerPixel) {
  assert(bitsPerPixel == 8 || bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32);
  // rows are padded to whole 32-bit words
  const std::uint64_t stride = (std::uint64_t{width} * bitsPerPixel + 31) / 32 * 4;
  const std::uint64_t pixelOffset = kBmpHeadersSize + (bitsPerPixel == 8 ? kBmpPaletteSize : 0);
  const std::uint64_t fileSize = pixelOffset + stride * height;
  if (fileSize > std::numeric_limits<std::uint32_t>::max() ||
      width > std::uint32_t{std::numeric_limits<std::int32_t>::max()} ||
      height > std::uint32_t{std::numeric_limits<std::int32_t>::max()}) {
    return std::nullopt;
  }
  BmpLayout l;
  l.width = width;
  l.height = height;
  l.bitsPerPixel = bitsPerPixel;
  l.stride = static_cast<std::uint32_t>(stride);
  l.pixelOffset = static_cast<std::uint32_t>(pixelOffset);
  l.fileSize = static_cast<std::uint32_t>(fileSize);
  return l;
}

BmpInfo readBmpInfo(std::span<const std::uint8_t> bytes) {
  using little_endian::loadLe16;
  using little_endian::loadLe32;
  const auto has = [&](std::size_t offset, std::size_t size) { return bytes.size() >= offset + size; };
  const std::uint8_t* p = bytes.data();
  BmpInfo info;
  if (has(kBmpFileSizeOffset, 4)) info.fileSize = loadLe32(p + kBmpFileSizeOffset);
  if (has(kBmpPixelOffsetOffset, 4)) info.pixelOffset = loadLe32(p + kBmpPixelOffsetOffset);
  if (has(kBmpInfoSizeOffset, 4)) info.infoSize = loadLe32(p + kBmpInfoSizeOffset);
  if (has(kBmpWidthOffset, 4)) info.width = static_cast<std::int32_t>(loadLe32(p + kBmpWidthOffset));
  if (has(kBmpHeightOffset, 4)) info.height = static_cast<std::int32_t>(loadLe32(p + kBmpHeightOffset));
  if (has(kBmpPlanesOffset, 2)) info.planes = loadLe16(p + kBmpPlanesOffset);
  if (has(kBmpBitsPerPixelOffset, 2)) info.bitsPerPixel = loadLe16(p + kBmpBitsPerPixelOffset);
  if (has(kBmpCompressionOffset, 4)) info.compression = loadLe32(p + kBmpCompressionOffset);
  if (has(kBmpColoursUsedOffset, 4)) info.coloursUsed = loadLe32(p + kBmpColoursUsedOffset);
  return info;
}

BmpColour bmpPaletteEntry(BmpPalette palette, std::uint8_t index) {
  if (palette == BmpPalette::kGrey) return BmpColour{index, index, index};
  // each field's levels spread evenly over 0..255, rounded
  const auto level3 = [](unsigned v) { return static_cast<std::uint8_t>((v * 255 + 3) / 7); };
  return BmpColour{static_cast<std::uint8_t>((index & 3u) * 85), level3((index >> 2) & 7u), level3(index >> 5)};
}

// BMP file: file header, info header, palette (8 bits per pixel only), rows.
//   offset  size  field            meaning
//   0       2     bfType           "BM"
//   2       4     bfSize           length of the whole file
//   6       2     bfReserved1      0
//   8       2     bfReserved2      0
//   10      4     bfOffBits        offset of the first pixel row
//   14      4     biSize           40
//   18      4     biWidth          pixels per row
//   22      4     biHeight         rows; negative when the first row is the top one
//   26      2     biPlanes         1
//   28      2     biBitCount       8, 16, 24 or 32
//   30      4     biCompression    0 (BI_RGB: uncompressed, RGB555 at 16 bits)
//   34      4     biSizeImage      stride x rows
//   38      4     biXPelsPerMeter  2835 (72 dpi)
//   42      4     biYPelsPerMeter  2835
//   46      4     biClrUsed        256 for 8 bits per pixel, else 0
//   50      4     biClrImportant   0
//   54      1024  palette          8 bits per pixel only: blue, green, red, 0 per entry
void putBmpHeaders(std::span<std::uint8_t> file, const BmpLayout& layout, BmpPalette palette, BmpRows rows) {
  using little_endian::putLe16;
  using little_endian::putLe32;
  assert(file.size() >= layout.pixelOffset);
  const bool paletted = layout.bitsPerPixel == 8;
  const auto storedHeight = rows == BmpRows::kTopDown ? static_cast<std::uint32_t>(-std::int64_t{layout.height})
                                                      : layout.height;
  std::uint8_t* p = file.data();
  // file header
  p[0] = 'B';
  p[1] = 'M';                                             // bfType
  putLe32(p + 2, layout.fileSize);                        // bfSize
  putLe16(p + 6, 0);                                      // bfReserved1
  putLe16(p + 8, 0);                                      // bfReserved2
  putLe32(p + 10, layout.pixelOffset);                    // bfOffBits
  // bitmap header
  putLe32(p + 14, kBmpInfoHeaderSize);                    // biSize
  putLe32(p + 18, layout.width);                          // biWidth
  putLe32(p + 22, storedHeight);                          // biHeight
  putLe16(p + 26, 1);                                     // biPlanes
  putLe16(p + 28, layout.bitsPerPixel);                   // biBitCount
  putLe32(p + 30, kBiRgb);                                // biCompression
  putLe32(p + 34, layout.stride * layout.height);         // biSizeImage
  putLe32(p + 38, kPixelsPerMetre);                       // biXPelsPerMeter
  putLe32(p + 42, kPixelsPerMetre);                       // biYPelsPerMeter
  putLe32(p + 46, paletted ? std::uint32_t{kBmpPaletteEntries} : 0);  // biClrUsed
  putLe32(p + 50, 0);                                     // biClrImportant
  if (!paletted) return;
  for (std::size_t i = 0; i < kBmpPaletteEntries; ++i) {
    const BmpColour c = bmpPaletteEntry(palette, static_cast<std::uint8_t>(i));
    std::uint8_t* entry = p + kBmpHeadersSize + 4 * i;
    entry[0] = c.blue;
    entry[1] = c.green;
    entry[2] = c.red;
    entry[3] = 0;
  }
}

}  // namespace kelvaro
