// BMP files as the tool writes them: the 14-byte file header, the 40-byte
// info header, a palette for 8 bits per pixel, then uncompressed rows, each
// padded to a multiple of 4 bytes. Video import and kelvaro-samples write
// their bitmaps through these; the analysis reads such a header back as the
// 54 bytes of bitmapHeaderBytes, and P2vReader decodes that copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kelvaro {

inline constexpr std::size_t kBmpFileHeaderSize = 2 + 4 + 2 + 2 + 4;
inline constexpr std::size_t kBmpInfoHeaderSize = 4 + 4 + 4 + 2 + 2 + 4 + 4 + 4 + 4 + 4 + 4;
inline constexpr std::size_t kBmpHeadersSize = kBmpFileHeaderSize + kBmpInfoHeaderSize;
inline constexpr std::size_t kBmpPaletteEntries = 256;
inline constexpr std::size_t kBmpPaletteSize = kBmpPaletteEntries * 4;
static_assert(kBmpFileHeaderSize == 14 && kBmpInfoHeaderSize == 40 && kBmpHeadersSize == 54);

// The 256 colours of an 8-bit bitmap.
enum class BmpPalette {
  kGrey,    // entry i is grey level i
  kRgb332,  // entry i is 3 bits of red (bits 7-5), 3 of green (4-2), 2 of blue (1-0)
};

// Which way the rows are stored. Bottom-up is the usual form (positive
// height); top-down stores the top row first and a negative height.
enum class BmpRows { kBottomUp, kTopDown };

// The sizes of one bitmap file.
struct BmpLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;         // rows, whichever way they are stored
  std::uint16_t bitsPerPixel = 0;   // 8, 16 (RGB555), 24 (BGR) or 32 (BGRX)
  std::uint32_t stride = 0;         // bytes per row, padding included
  std::uint32_t pixelOffset = 0;    // headers and palette
  std::uint32_t fileSize = 0;
};

// The layout of a width x height bitmap of bitsPerPixel bits; nothing when
// the file would not fit the 32-bit sizes of a BMP file.
// Requires: bitsPerPixel is 8, 16, 24 or 32.
std::optional<BmpLayout> bmpLayout(std::uint32_t width, std::uint32_t height, std::uint16_t bitsPerPixel);

// Writes the file header, the info header and, for 8 bits per pixel, the
// palette into the first layout.pixelOffset bytes of file. The pixel rows
// are the caller's. Requires: file holds at least layout.pixelOffset bytes.
void putBmpHeaders(std::span<std::uint8_t> file, const BmpLayout& layout, BmpPalette palette = BmpPalette::kGrey,
                   BmpRows rows = BmpRows::kBottomUp);

// The fields of a BMP header as stored, read back by readBmpInfo: the
// offsets of the table above putBmpHeaders (bmp_header.cpp).
inline constexpr std::size_t kBmpFileSizeOffset = 2;
inline constexpr std::size_t kBmpPixelOffsetOffset = 10;
inline constexpr std::size_t kBmpInfoSizeOffset = 14;
inline constexpr std::size_t kBmpWidthOffset = 18;
inline constexpr std::size_t kBmpHeightOffset = 22;
inline constexpr std::size_t kBmpPlanesOffset = 26;
inline constexpr std::size_t kBmpBitsPerPixelOffset = 28;
inline constexpr std::size_t kBmpCompressionOffset = 30;
inline constexpr std::size_t kBmpColoursUsedOffset = 46;

struct BmpInfo {
  std::uint32_t fileSize = 0;      // bfSize: the file's length as it records it
  std::uint32_t pixelOffset = 0;   // bfOffBits
  std::uint32_t infoSize = 0;      // biSize
  std::int32_t width = 0;          // biWidth
  std::int32_t height = 0;         // biHeight: negative for a top-down bitmap
  std::uint16_t planes = 0;        // biPlanes
  std::uint16_t bitsPerPixel = 0;  // biBitCount
  std::uint32_t compression = 0;   // biCompression
  std::uint32_t coloursUsed = 0;   // biClrUsed
  friend bool operator==(const BmpInfo&, const BmpInfo&) = default;
};

// The fields of the headers at the start of bytes, as stored (nothing is
// checked, "BM" neither); a field that bytes do not hold whole is 0, so the
// first 30 bytes give the width, the height and the bit count. The one
// reader of these fields: the analysis, create's report, check, the .p2v
// header and reader, and the preview's decoder call it.
BmpInfo readBmpInfo(std::span<const std::uint8_t> bytes);

// The blue, green and red of entry index of a palette.
struct BmpColour {
  std::uint8_t blue = 0;
  std::uint8_t green = 0;
  std::uint8_t red = 0;
  friend bool operator==(const BmpColour&, const BmpColour&) = default;
};
BmpColour bmpPaletteEntry(BmpPalette palette, std::uint8_t index);

}  // namespace kelvaro
