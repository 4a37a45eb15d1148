// The BMP header writer: golden bytes, row padding, the 32-bit limit, the
// palettes, and that the .p2v reader's decoder reads back what it writes.
#include "analysis/bmp_header.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "p2v/p2v_reader.h"
#include "platform/little_endian.h"

namespace kelvaro {
namespace {

using little_endian::loadLe16;
using little_endian::loadLe32;

// A row of 3 pixels takes 9 bytes and is padded to 12, so two rows take 24 and the file 54 + 24 =
// 78.
TEST(BmpHeader, GoldenBytesOfASmall24BitBitmap) {
  const std::optional<BmpLayout> l = bmpLayout(3, 2, 24);
  ASSERT_TRUE(l);
  // The 0xEE filling shows which bytes are written: a zero field the writer skipped would still
  // hold 0xEE, and the first pixel byte must keep it.
  std::vector<std::uint8_t> file(l->fileSize, 0xEE);
  putBmpHeaders(file, *l);
  const std::array<std::uint8_t, kBmpHeadersSize> expected = {
      'B', 'M', 78, 0, 0, 0,  // bfType, bfSize = 54 + 2 rows x 12 (9 bytes and 3 of padding)
      0, 0, 0, 0,             // bfReserved1, bfReserved2
      54, 0, 0, 0,            // bfOffBits
      40, 0, 0, 0,            // biSize
      3, 0, 0, 0,             // biWidth
      2, 0, 0, 0,             // biHeight: bottom-up
      1, 0, 24, 0,            // biPlanes, biBitCount
      0, 0, 0, 0,             // biCompression
      24, 0, 0, 0,            // biSizeImage
      0x13, 0x0B, 0, 0,       // biXPelsPerMeter 2835
      0x13, 0x0B, 0, 0,       // biYPelsPerMeter
      0, 0, 0, 0,             // biClrUsed
      0, 0, 0, 0,             // biClrImportant
  };
  EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + kBmpHeadersSize),
            std::vector<std::uint8_t>(expected.begin(), expected.end()));
  // the pixel rows are left to the caller
  EXPECT_EQ(file[54], 0xEE);
}

// The stride is the row's bytes rounded up to a multiple of 4: 17 pixels at 24 bits are 51 bytes,
// stored as 52. At 8 bits a palette of 256 entries x 4 bytes moves the pixels to 54 + 1024 = 1078.
TEST(BmpHeader, RowsArePaddedToWholeWords) {
  struct Case {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    std::uint16_t bits;
    std::uint32_t stride;
    std::uint32_t pixelOffset;
  } cases[] = {
      {"24 bits, 1 pixel", 1, 1, 24, 4, 54},      {"24 bits, odd width", 17, 3, 24, 52, 54},
      {"24 bits, exact", 4, 2, 24, 12, 54},       {"16 bits, odd width", 3, 2, 16, 8, 54},
      {"16 bits, exact", 2, 2, 16, 4, 54},        {"8 bits, odd width", 17, 5, 8, 20, 54 + 1024},
      {"8 bits, exact", 320, 240, 8, 320, 54 + 1024}, {"32 bits", 5, 1, 32, 20, 54},
      {"320 x 240 x 24", 320, 240, 24, 960, 54},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<BmpLayout> l = bmpLayout(c.width, c.height, c.bits);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->stride, c.stride);
    EXPECT_EQ(l->pixelOffset, c.pixelOffset);
    EXPECT_EQ(l->fileSize, c.pixelOffset + c.stride * c.height);
    std::vector<std::uint8_t> file(l->fileSize);
    putBmpHeaders(file, *l);
    // The info header follows the 14-byte file header, so its field offsets are shifted by 14:
    // biSizeImage, at 20 in its own structure, is read at 34.
    EXPECT_EQ(loadLe32(file.data() + 2), l->fileSize);       // bfSize
    EXPECT_EQ(loadLe32(file.data() + 10), c.pixelOffset);   // bfOffBits
    EXPECT_EQ(loadLe32(file.data() + 34), c.stride * c.height);  // biSizeImage
    EXPECT_EQ(loadLe16(file.data() + 28), c.bits);          // biBitCount
    EXPECT_EQ(loadLe32(file.data() + 46), c.bits == 8 ? 256u : 0u);  // biClrUsed
  }
}

// 40000 x 3 x 40000 is 4800000000 bytes, past the 32-bit limit of 4294967295. The one-row bitmap
// would fit in size, but its width does not fit the signed biWidth. The accepted one needs 65532 x
// 65535 + 1078 = 4294640698 bytes.
TEST(BmpHeader, RefusesFilesPastThe32BitSizes) {
  EXPECT_FALSE(bmpLayout(40000, 40000, 24));
  EXPECT_FALSE(bmpLayout(0x80000000u, 1, 8));
  // the largest that fits: 54 + 65535 x 65535 x 1 rounded per row
  EXPECT_TRUE(bmpLayout(65532, 65535, 8));
}

TEST(BmpHeader, TopDownStoresANegativeHeight) {
  const std::optional<BmpLayout> l = bmpLayout(8, 4, 24);
  ASSERT_TRUE(l);
  std::vector<std::uint8_t> file(l->fileSize);
  // The palette argument is there to reach the row order behind it; a 24-bit layout has no
  // palette.
  putBmpHeaders(file, *l, BmpPalette::kGrey, BmpRows::kTopDown);
  EXPECT_EQ(static_cast<std::int32_t>(loadLe32(file.data() + 22)), -4);
  EXPECT_EQ(loadLe32(file.data() + 34), 96u);  // biSizeImage counts the rows all the same
}

// In a 3-3-2 index red has the top three bits, green the next three and blue the low two. 0x25 is
// 001 001 01, so red and green are 255 / 7 = 36 and blue is 255 / 3 = 85. BmpColour lists blue
// first.
TEST(BmpHeader, Palettes) {
  struct Case {
    const char* name;
    BmpPalette palette;
    std::uint8_t index;
    BmpColour colour;
  } cases[] = {
      {"grey 0", BmpPalette::kGrey, 0, {0, 0, 0}},
      {"grey 200", BmpPalette::kGrey, 200, {200, 200, 200}},
      {"3-3-2 black", BmpPalette::kRgb332, 0x00, {0, 0, 0}},
      {"3-3-2 white", BmpPalette::kRgb332, 0xFF, {255, 255, 255}},
      {"3-3-2 red", BmpPalette::kRgb332, 0xE0, {0, 0, 255}},
      {"3-3-2 green", BmpPalette::kRgb332, 0x1C, {0, 255, 0}},
      {"3-3-2 blue", BmpPalette::kRgb332, 0x03, {255, 0, 0}},
      {"3-3-2 levels", BmpPalette::kRgb332, 0x25, {85, 36, 36}},  // red 1, green 1, blue 1
  };
  const std::optional<BmpLayout> l = bmpLayout(2, 2, 8);
  ASSERT_TRUE(l);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bmpPaletteEntry(c.palette, c.index), c.colour);
    std::vector<std::uint8_t> file(l->fileSize);
    putBmpHeaders(file, *l, c.palette);
    // Entries take four bytes, so grey 200 is found at 54 + 800 = 854.
    const std::uint8_t* entry = file.data() + kBmpHeadersSize + 4 * c.index;
    EXPECT_EQ(entry[0], c.colour.blue);
    EXPECT_EQ(entry[1], c.colour.green);
    EXPECT_EQ(entry[2], c.colour.red);
    EXPECT_EQ(entry[3], 0);
  }
}

// Width and height differ, so swapped fields would show. A row of 642 bytes is padded to 644,
// which makes the file 54 + 644 x 181 = 116618 bytes.
TEST(BmpHeader, TheP2vReaderDecodesWhatItWrites) {
  const std::optional<BmpLayout> l = bmpLayout(321, 181, 16);
  ASSERT_TRUE(l);
  std::vector<std::uint8_t> file(l->fileSize);
  putBmpHeaders(file, *l);
  std::array<std::uint8_t, p2v::kBmpHeaderCopySize> copy{};
  std::copy_n(file.begin(), copy.size(), copy.begin());
  const BmpHeaderCopy decoded = decodeBmpHeaderCopy(copy);
  EXPECT_EQ(decoded.fileSize, l->fileSize);
  EXPECT_EQ(decoded.width, 321);
  EXPECT_EQ(decoded.height, 181);
  EXPECT_EQ(decoded.planes, 1);
  EXPECT_EQ(decoded.bitsPerPixel, 16);
  EXPECT_EQ(decoded.compression, 0u);
}

// readBmpInfo reads back what putBmpHeaders writes, for every depth and both
// row orders, and from bytes cut short only the fields they hold whole.
TEST(BmpHeader, ReadBmpInfoReadsWhatTheWriterWrote) {
  struct Case {
    const char* name;
    std::uint32_t width, height;
    std::uint16_t bits;
    BmpRows rows;
  };
  const std::vector<Case> cases = {
      {"8 bits", 5, 3, 8, BmpRows::kBottomUp},     {"16 bits", 7, 2, 16, BmpRows::kBottomUp},
      {"24 bits", 320, 240, 24, BmpRows::kBottomUp}, {"32 bits", 1, 1, 32, BmpRows::kBottomUp},
      {"top-down", 4, 6, 24, BmpRows::kTopDown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<BmpLayout> layout = bmpLayout(c.width, c.height, c.bits);
    ASSERT_TRUE(layout.has_value());
    std::vector<std::uint8_t> file(layout->fileSize);
    putBmpHeaders(file, *layout, BmpPalette::kGrey, c.rows);
    const BmpInfo info = readBmpInfo(file);
    const auto height = static_cast<std::int32_t>(c.height);
    EXPECT_EQ(info, (BmpInfo{layout->fileSize, layout->pixelOffset, 40, static_cast<std::int32_t>(c.width),
                             c.rows == BmpRows::kTopDown ? -height : height, 1, c.bits, 0,
                             c.bits == 8 ? 256u : 0u}));
    // the bytes a frame's check reads (30): the shape, and nothing past it
    const BmpInfo shape = readBmpInfo(std::span(file).first(30));
    EXPECT_EQ(shape.width, info.width);
    EXPECT_EQ(shape.height, info.height);
    EXPECT_EQ(shape.bitsPerPixel, c.bits);
    EXPECT_EQ(shape.compression, 0u);
    EXPECT_EQ(shape.coloursUsed, 0u);
  }
  // a field cut in two is 0; no bytes give no fields
  std::array<std::uint8_t, 21> cut{};
  cut.fill(0xFF);
  EXPECT_EQ(readBmpInfo(cut).width, 0);
  EXPECT_EQ(readBmpInfo(cut).infoSize, 0xFFFFFFFFu);
  EXPECT_EQ(readBmpInfo({}), BmpInfo{});
}

}  // namespace
}  // namespace kelvaro
