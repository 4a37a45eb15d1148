// decodeBmp against bitmaps that an independent encoder (preview_fixtures)
// writes: every depth, both row orders, padded rows, and the ways bytes
// fail to be a picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "platform/little_endian.h"
#include "preview/bmp_image.h"
#include "preview/preview_fixtures.h"

namespace kelvaro::preview {
namespace {

using testing::BmpSpec;
using testing::Bytes;

struct DepthCase {
  std::string_view name;
  BmpSpec form;
};

class DecodeBmpDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(DecodeBmpDepth, ShowsTheStoredPixelsTopRowFirst) {
  const BmpSpec& form = GetParam().form;
  constexpr std::uint64_t kFrame = 11;
  const Bytes bytes = testing::makeFrameBmp(form, kFrame);
  const BmpDecodeResult result = decodeBmp(bytes);
  ASSERT_TRUE(std::holds_alternative<RgbImage>(result)) << std::get<BmpProblem>(result).text;
  const RgbImage& image = std::get<RgbImage>(result);
  ASSERT_EQ(image.width, form.width);
  ASSERT_EQ(image.height, form.height);
  for (std::int32_t y = 0; y < form.height; ++y) {
    for (std::int32_t x = 0; x < form.width; ++x) {
      SCOPED_TRACE("x " + std::to_string(x) + " y " + std::to_string(y));
      EXPECT_EQ(image.at(x, y), y == 0 ? testing::kTopRowColour : testing::shownColour(form, kFrame));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Depths, DecodeBmpDepth,
    ::testing::ValuesIn(std::vector<DepthCase>{
        {"Palette8BottomUp", {.bitsPerPixel = 8}},
        {"Palette8TopDown", {.bitsPerPixel = 8, .topDown = true}},
        {"Rgb555BottomUp", {.bitsPerPixel = 16}},
        {"Rgb555TopDown", {.bitsPerPixel = 16, .topDown = true}},
        {"Bitfields565", {.bitsPerPixel = 16, .bitfields565 = true}},
        {"Bgr24BottomUp", {.bitsPerPixel = 24}},
        {"Bgr24TopDown", {.bitsPerPixel = 24, .topDown = true}},
        {"Bgr24FourWide", {.width = 4, .bitsPerPixel = 24}},
        {"Bgrx32BottomUp", {.bitsPerPixel = 32}},
        {"Bgrx32TopDown", {.bitsPerPixel = 32, .topDown = true}},
        {"OneRow", {.width = 7, .height = 1, .bitsPerPixel = 24}},
    }),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Bytes behind the pixel rows (a video area's padding) change nothing.
TEST(DecodeBmp, IgnoresBytesBehindTheRows) {
  Bytes bytes = testing::makeFrameBmp({}, 3);
  const Bytes alone = bytes;
  bytes.resize(bytes.size() + 512, 0xAB);
  const auto a = std::get<RgbImage>(decodeBmp(alone));
  const auto b = std::get<RgbImage>(decodeBmp(bytes));
  EXPECT_EQ(a.pixels, b.pixels);
}

// A palette shorter than its indices shows black for the missing entries.
TEST(DecodeBmp, MissingPaletteEntriesShowBlack) {
  Bytes bytes = testing::makeFrameBmp({.bitsPerPixel = 8}, 3);
  little_endian::putLe32(bytes.data() + 46, 1);  // only the top row's entry
  const auto image = std::get<RgbImage>(decodeBmp(bytes));
  EXPECT_EQ(image.at(0, 0), testing::kTopRowColour);
  EXPECT_EQ(image.at(0, 1), 0xFF000000u);
}

// ---- bytes that are not a picture: each is reported, nothing is read past the bytes.

struct BadCase {
  std::string_view name;
  std::size_t offset;  // where to patch the BMP (or the size to cut it to, when cut)
  std::uint32_t value;
  bool cut;
  std::string_view expected;
};

TEST(DecodeBmp, ReportsBytesThatAreNoPicture) {
  const BadCase cases[] = {
      {"TooShortForTheHeaders", 53, 0, true, "holds 53 bytes, fewer than a BMP file's two headers"},
      {"RowsCutShort", 54 + 16 * 2 + 5, 0, true, "needs 102 bytes for its pixel rows, and 91 are stored"},
      {"NotBm", 0, 0x4D41, false, "does not start with \"BM\""},
      {"ZeroWidth", 18, 0, false, "is 0 x 3 pixels"},
      {"HugeHeight", 22, 0x7FFFFFFF, false, "is 5 x 2147483647 pixels"},
      {"OddDepth", 28, 0x00010000 | 12, false, "has 12 bits per pixel"},
      {"RunLength", 30, 1, false, "is compressed (type 1)"},
      {"CoreHeader", 14, 12, false, "has an info header of 12 bytes"},
      {"OffsetBeyondTheBytes", 10, 0xFFFFFFF0u, false, "needs 4294967328 bytes for its pixel rows, and 102 are stored"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = testing::makeFrameBmp({}, 1);  // 5 x 3 x 24: rows of 16 bytes, 102 bytes in all
    ASSERT_EQ(bytes.size(), 102u);
    if (c.cut) {
      bytes.resize(c.offset);
    } else if (c.offset == 0) {
      little_endian::putLe16(bytes.data(), static_cast<std::uint16_t>(c.value));
    } else if (c.offset == 28) {
      little_endian::putLe16(bytes.data() + 28, static_cast<std::uint16_t>(c.value));
    } else {
      little_endian::putLe32(bytes.data() + c.offset, c.value);
    }
    const BmpDecodeResult result = decodeBmp(bytes);
    ASSERT_TRUE(std::holds_alternative<BmpProblem>(result));
    EXPECT_EQ(std::get<BmpProblem>(result).text, c.expected);
  }
}

// ---- headers whose counts reach past what they describe: the decode keeps to
// the palette's 2^bits entries, to the bytes there are, and to masks that are
// stored. (Each would read or write out of bounds otherwise; the sanitizer
// stage runs these cases too.)

// A BMP by hand: the file and info headers (40 bytes), then extra (palette
// entries, masks), then the rows at pixelOffset (54 + extra's size when 0).
Bytes handBmp(std::uint16_t bits, std::int32_t width, std::uint32_t compression, std::uint32_t paletteUsed,
              const Bytes& extra, const Bytes& rows) {
  const auto pixelOffset = static_cast<std::uint32_t>(54 + extra.size());
  Bytes b(pixelOffset + rows.size(), 0);
  b[0] = 'B', b[1] = 'M';
  little_endian::putLe32(b.data() + 2, static_cast<std::uint32_t>(pixelOffset + rows.size()));
  little_endian::putLe32(b.data() + 10, pixelOffset);
  little_endian::putLe32(b.data() + 14, 40);
  little_endian::putLe32(b.data() + 18, static_cast<std::uint32_t>(width));
  little_endian::putLe32(b.data() + 22, 1);  // one row
  little_endian::putLe16(b.data() + 26, 1);
  little_endian::putLe16(b.data() + 28, bits);
  little_endian::putLe32(b.data() + 30, compression);
  little_endian::putLe32(b.data() + 46, paletteUsed);
  std::copy(extra.begin(), extra.end(), b.begin() + 54);
  std::copy(rows.begin(), rows.end(), b.begin() + pixelOffset);
  return b;
}

TEST(DecodeBmp, KeepsToWhatTheHeadersDescribe) {
  constexpr std::uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlack = 0xFF000000u;
  const Bytes redThenGreen = {0, 0, 255, 0, 0, 255, 0, 0};  // two entries: blue, green, red, reserved
  struct Case {
    std::string_view name;
    Bytes bytes;
    std::vector<std::uint32_t> row;  // the pixels; empty: a problem
    std::string_view problem;
  };
  const Case cases[] = {
      // 1 bit, 300 entries claimed: only the 2 a 1-bit index reaches are taken
      // (the row's bytes would be the third).
      {"PaletteCountAboveTwoToTheBits", handBmp(1, 4, 0, 300, redThenGreen, {0b1010'0000, 0, 0, 0}),
       {kGreen, kRed, kGreen, kRed}, ""},
      // 8 bits, all 256 entries claimed, 2 stored before the rows: the third
      // is read from the row itself, the rest lie past the bytes and are black.
      {"PaletteOverlapsThePixels", handBmp(8, 3, 0, 0, redThenGreen, {1, 2, 200, 0}),
       {kGreen, 0xFFC80201u, kBlack}, ""},
      // BI_BITFIELDS with a 40-byte header: its masks would follow it, and the
      // file ends with the row.
      {"BitfieldsWithoutItsMasks", handBmp(16, 1, 3, 0, {}, {0xFF, 0xFF, 0, 0}), {}, "lacks its colour masks"},
      {"BitfieldsWithItsMasks", handBmp(16, 1, 3, 0, {0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0}, {0x00, 0xF8, 0, 0}),
       {kRed}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BmpDecodeResult result = decodeBmp(c.bytes);
    if (c.row.empty()) {
      ASSERT_TRUE(std::holds_alternative<BmpProblem>(result));
      EXPECT_EQ(std::get<BmpProblem>(result).text, c.problem);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<RgbImage>(result)) << std::get<BmpProblem>(result).text;
    const RgbImage& image = std::get<RgbImage>(result);
    ASSERT_EQ(image.width, static_cast<std::int32_t>(c.row.size()));
    for (std::size_t x = 0; x < c.row.size(); ++x) {
      EXPECT_EQ(image.at(static_cast<std::int32_t>(x), 0), c.row[x]) << "x " << x;
    }
  }
}

}  // namespace
}  // namespace kelvaro::preview
