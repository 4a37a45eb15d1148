// decodeBmp against bitmaps that an independent encoder (preview_fixtures)
// writes: every depth, both row orders, padded rows, and the ways bytes
// fail to be a picture.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kelvaro::preview
