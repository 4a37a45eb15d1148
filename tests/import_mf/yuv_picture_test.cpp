// PicturePlacer on pictures built in code: colours by matrix and range, the
// three layouts alike, the bitmap depths, the quarter turns and the fit.
#include "import_mf/yuv_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/bmp_header.h"
#include "support/fixtures.h"
#include "support/process.h"

namespace kelvaro::import_mf {
namespace {

struct Yuv {
  std::uint8_t y, u, v;
};

// A width x height picture of layout whose pixel (x, y) is colour(x, y);
// chroma from the top-left pixel of each pair or block.
template <typename Colour>
std::vector<std::uint8_t> makePicture(YuvLayout layout, int width, int height, Colour colour) {
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  std::vector<std::uint8_t> bytes(yuvPictureBytes(layout, layout == YuvLayout::kYuy2 ? 2 * w : w, h, height));
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      const Yuv c = colour(static_cast<int>(x), static_cast<int>(y));
      switch (layout) {
        case YuvLayout::kNv12:
          bytes[y * w + x] = c.y;
          if (x % 2 == 0 && y % 2 == 0) {
            bytes[w * h + (y / 2) * w + x] = c.u;
            bytes[w * h + (y / 2) * w + x + 1] = c.v;
          }
          break;
        case YuvLayout::kI420:
          bytes[y * w + x] = c.y;
          if (x % 2 == 0 && y % 2 == 0) {
            bytes[w * h + (y / 2) * (w / 2) + x / 2] = c.u;
            bytes[w * h + (w / 2) * (h / 2) + (y / 2) * (w / 2) + x / 2] = c.v;
          }
          break;
        case YuvLayout::kYuy2:
          bytes[y * 2 * w + 2 * x] = c.y;
          if (x % 2 == 0) {
            bytes[y * 2 * w + 2 * x + 1] = c.u;
            bytes[y * 2 * w + 2 * x + 3] = c.v;
          }
          break;
      }
    }
  }
  return bytes;
}

struct Placed {
  BmpLayout layout;
  std::vector<std::uint8_t> file;
  // the colour at (x, y), y = 0 the top row, widened to 8 bits
  std::array<int, 3> rgb(int x, int y) const {
    const std::uint8_t* p = file.data() + layout.pixelOffset +
                            (layout.height - 1 - static_cast<std::size_t>(y)) * layout.stride +
                            static_cast<std::size_t>(x) * (layout.bitsPerPixel / 8u);
    if (layout.bitsPerPixel == 24) return {p[2], p[1], p[0]};
    if (layout.bitsPerPixel == 16) {
      const int v = p[0] | p[1] << 8;
      return {(v >> 10 & 31) << 3, (v >> 5 & 31) << 3, (v & 31) << 3};
    }
    return {p[0] & 0xE0, (p[0] << 3) & 0xE0, (p[0] << 6) & 0xC0};
  }
};

template <typename Colour>
Placed place(YuvLayout layout, int width, int height, Colour colour, int outWidth, int outHeight,
             std::uint16_t bits = 24, import::Fit fit = import::Fit::kLetterbox, int turns = 0, bool fullRange = false,
             YuvMatrix matrix = YuvMatrix::kBt601, import::AspectRatio aspect = {1, 1}) {
  Placed p;
  p.layout = *bmpLayout(static_cast<std::uint32_t>(outWidth), static_cast<std::uint32_t>(outHeight), bits);
  p.file.assign(p.layout.fileSize, 0xEE);
  const std::vector<std::uint8_t> bytes = makePicture(layout, width, height, colour);
  YuvPicture picture;
  picture.layout = layout;
  picture.width = width;
  picture.height = height;
  picture.stride = static_cast<std::size_t>(width) * (layout == YuvLayout::kYuy2 ? 2 : 1);
  picture.planeRows = static_cast<std::size_t>(height);
  picture.bytes = bytes;
  picture.fullRange = fullRange;
  picture.matrix = matrix;
  PicturePlacer placer(p.layout, fit, turns);
  placer.place(picture, aspect, false, true, p.file);
  return p;
}

void expectNear(const std::array<int, 3>& got, const std::array<int, 3>& want, int tolerance) {
  for (std::size_t i = 0; i < 3; ++i) EXPECT_LE(std::abs(got[i] - want[i]), tolerance) << "channel " << i;
}

// Flat colours through each matrix and range, in every layout.
TEST(PicturePlacer, FlatColoursByMatrixAndRange) {
  struct Case {
    const char* name;
    Yuv yuv;
    bool fullRange;
    YuvMatrix matrix;
    std::array<int, 3> rgb;
  };
  const Case cases[] = {
      {"limited black", {16, 128, 128}, false, YuvMatrix::kBt601, {0, 0, 0}},
      {"limited white", {235, 128, 128}, false, YuvMatrix::kBt601, {255, 255, 255}},
      {"full-range white (JPEG)", {255, 128, 128}, true, YuvMatrix::kBt601, {255, 255, 255}},
      {"full-range mid grey", {128, 128, 128}, true, YuvMatrix::kBt601, {128, 128, 128}},
      {"BT.601 limited red", {81, 90, 240}, false, YuvMatrix::kBt601, {255, 0, 0}},
      {"BT.709 limited red", {63, 102, 240}, false, YuvMatrix::kBt709, {255, 0, 0}},
      {"BT.601 full-range blue", {29, 255, 107}, true, YuvMatrix::kBt601, {0, 0, 255}},
  };
  for (const Case& c : cases) {
    for (const YuvLayout layout : {YuvLayout::kNv12, YuvLayout::kI420, YuvLayout::kYuy2}) {
      SCOPED_TRACE(std::string(c.name) + ", layout " + std::to_string(static_cast<int>(layout)));
      const Placed p = place(
          layout, 16, 12, [&](int, int) { return c.yuv; }, 16, 12, 24, import::Fit::kLetterbox, 0, c.fullRange,
          c.matrix);
      expectNear(p.rgb(0, 0), c.rgb, 3);
      expectNear(p.rgb(15, 11), c.rgb, 3);
    }
  }
}

// Each depth stores red as its own pixel format.
TEST(PicturePlacer, RedAtEachDepth) {
  for (const std::uint16_t bits : {std::uint16_t{24}, std::uint16_t{16}, std::uint16_t{8}}) {
    SCOPED_TRACE(bits);
    const Placed p = place(
        YuvLayout::kNv12, 8, 8,
        [](int, int) {
          return Yuv{81, 90, 240};
        },
        8, 8, bits);
    const std::array<int, 3> red = p.rgb(4, 4);
    EXPECT_GE(red[0], 224);
    EXPECT_LE(red[1], 8);
    EXPECT_LE(red[2], 8);
  }
}

// A white top-left quadrant on black, turned clockwise by quarters: where it lands.
TEST(PicturePlacer, QuarterTurnsMoveTheCorner) {
  const auto corner = [](int x, int y) { return x < 8 && y < 8 ? Yuv{235, 128, 128} : Yuv{16, 128, 128}; };
  struct Case {
    int turns;
    int x, y;  // the centre of the white quadrant after turning, in a 16 x 16 bitmap
  };
  for (const Case c : {Case{0, 4, 4}, Case{1, 11, 4}, Case{2, 11, 11}, Case{3, 4, 11}}) {
    SCOPED_TRACE(c.turns);
    const Placed p = place(YuvLayout::kI420, 16, 16, corner, 16, 16, 24, import::Fit::kStretch, c.turns);
    EXPECT_GT(p.rgb(c.x, c.y)[1], 240);
    EXPECT_LT(p.rgb(15 - c.x, 15 - c.y)[1], 16);
  }
}

// A 2:1 picture in a 4:3 bitmap: black bars above and below with letterbox,
// none with crop or stretch; non-square pixels widen it the same way.
TEST(PicturePlacer, FitAndPixelShape) {
  const auto grey = [](int, int) { return Yuv{180, 128, 128}; };
  struct Case {
    const char* name;
    int width, height;
    import::AspectRatio aspect;
    import::Fit fit;
    bool bars;
  };
  const Case cases[] = {
      {"2:1 letterboxed", 32, 16, {1, 1}, import::Fit::kLetterbox, true},
      {"2:1 cropped", 32, 16, {1, 1}, import::Fit::kCrop, false},
      {"2:1 stretched", 32, 16, {1, 1}, import::Fit::kStretch, false},
      {"square picture of 2:1 pixels letterboxed", 16, 16, {2, 1}, import::Fit::kLetterbox, true},
      {"4:3 picture of square pixels", 32, 24, {1, 1}, import::Fit::kLetterbox, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Placed p =
        place(YuvLayout::kNv12, c.width, c.height, grey, 32, 24, 24, c.fit, 0, false, YuvMatrix::kBt601, c.aspect);
    EXPECT_EQ(p.rgb(16, 0) == (std::array<int, 3>{0, 0, 0}), c.bars);
    EXPECT_GT(p.rgb(16, 12)[0], 150);
  }
}

// A picture shown at its own size, of samples that change at every pixel
// (colour edges everywhere), against what the ffmpeg program's swscale (the
// Linux import's converter, with its bicubic flag) makes of the same samples
// in 4:2:0 or 4:2:2 planes: each matrix and range, each layout, a width
// that is no multiple of 8, and crops at an even and an odd column.
TEST(PicturePlacer, AtItsOwnSizeMatchesSwscale) {
  const std::string ffmpeg = testing::programOnPath("ffmpeg");
  if (ffmpeg.empty()) GTEST_SKIP() << "the ffmpeg program is not installed";
  struct Case {
    const char* name;
    YuvLayout layout;
    int width, height;  // of the picture; the bitmap is 64 x 48
    YuvMatrix matrix;
    bool fullRange;
  };
  const Case cases[] = {
      {"I420, BT.601 limited", YuvLayout::kI420, 64, 48, YuvMatrix::kBt601, false},
      {"NV12, BT.709 limited", YuvLayout::kNv12, 64, 48, YuvMatrix::kBt709, false},
      {"NV12, BT.601 full range (JPEG)", YuvLayout::kNv12, 64, 48, YuvMatrix::kBt601, true},
      {"I420, BT.709 full range", YuvLayout::kI420, 64, 48, YuvMatrix::kBt709, true},
      {"YUY2 (4:2:2), BT.601 limited", YuvLayout::kYuy2, 64, 48, YuvMatrix::kBt601, false},
      {"I420 cropped at column 8", YuvLayout::kI420, 80, 48, YuvMatrix::kBt601, false},
      {"NV12 cropped at column 7", YuvLayout::kNv12, 78, 48, YuvMatrix::kBt601, false},
  };
  constexpr int kOutWidth = 64;
  constexpr int kOutHeight = 48;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool rows422 = c.layout == YuvLayout::kYuy2;
    const int cw = c.width / 2;
    const int ch = rows422 ? c.height : c.height / 2;
    // every value of each plane, shuffled by a fixed generator
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return static_cast<std::uint8_t>(seed >> 16);
    };
    testing::Bytes planes(static_cast<std::size_t>(c.width * c.height + 2 * cw * ch));
    for (std::uint8_t& b : planes) b = next();
    const std::uint8_t* y = planes.data();
    const std::uint8_t* u = y + c.width * c.height;
    const std::uint8_t* v = u + cw * ch;
    const Placed ours = place(
        c.layout, c.width, c.height,
        [&](int x, int r) {
          const int ci = (rows422 ? r : r / 2) * cw + x / 2;
          return Yuv{y[r * c.width + x], u[ci], v[ci]};
        },
        kOutWidth, kOutHeight, 24, import::Fit::kCrop, 0, c.fullRange, c.matrix);

    testing::TempDir dir;
    testing::writeFile(dir / "in.yuv", planes);
    std::string filter = std::string("setparams=colorspace=") + (c.matrix == YuvMatrix::kBt709 ? "bt709" : "bt470bg") +
                         ":range=" + (c.fullRange ? "pc" : "tv");
    if (c.width != kOutWidth) {
      filter += ",crop=" + std::to_string(kOutWidth) + ":" + std::to_string(kOutHeight) + ":" +
                std::to_string((c.width - kOutWidth) / 2) + ":0:exact=1";
    }
    const testing::ProcessResult run = testing::runProcess(
        {ffmpeg, "-nostdin", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", rows422 ? "yuv422p" : "yuv420p", "-s",
         std::to_string(c.width) + "x" + std::to_string(c.height), "-i", (dir / "in.yuv").string(), "-vf", filter,
         "-sws_flags", "bicubic", "-f", "rawvideo", "-pix_fmt", "bgr24", (dir / "out.bgr").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const testing::Bytes reference = testing::readFile(dir / "out.bgr");
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(kOutWidth * kOutHeight * 3));
    double squares = 0;
    int differing = 0;
    int worst = 0;
    for (int r = 0; r < kOutHeight; ++r) {
      for (int x = 0; x < kOutWidth; ++x) {
        const std::array<int, 3> got = ours.rgb(x, r);
        const std::uint8_t* want = reference.data() + static_cast<std::size_t>((r * kOutWidth + x) * 3);
        for (int i = 0; i < 3; ++i) {
          const int d = got[static_cast<std::size_t>(i)] - want[2 - i];
          squares += d * d;
          differing += d != 0;
          worst = std::max(worst, std::abs(d));
        }
      }
    }
    const double psnr = 10 * std::log10(255.0 * 255.0 * kOutWidth * kOutHeight * 3 / std::max(squares, 1e-9));
    std::printf("  %s: %d of %d samples differ from swscale's, by at most %d (%.1f dB)\n", c.name, differing,
                kOutWidth * kOutHeight * 3, worst, psnr);
    EXPECT_LE(worst, 1);
    EXPECT_GE(psnr, 50.0);
  }
}

// A shrunk picture of fine stripes comes out as their mean, not as aliasing.
TEST(PicturePlacer, ShrinkingAveragesFineDetail) {
  const auto stripes = [](int x, int) { return x % 2 == 0 ? Yuv{235, 128, 128} : Yuv{16, 128, 128}; };
  const Placed p = place(YuvLayout::kNv12, 64, 48, stripes, 16, 12);
  for (int x = 2; x < 14; ++x) EXPECT_NEAR(p.rgb(x, 6)[1], 128, 12) << x;
}

}  // namespace
}  // namespace kelvaro::import_mf

namespace kelvaro::import_mf {
namespace {

// Two fields of alternate rows, dark and light. Alone, the second field's
// rows are made from the first's (all dark); between pictures that show the
// same, the scene stands still and the rows are kept as they are.
TEST(PicturePlacer, DeinterlacingKeepsWhatStandsStill) {
  const auto rows = [](int, int y) { return y % 2 == 0 ? Yuv{50, 128, 128} : Yuv{200, 128, 128}; };
  const BmpLayout layout = *bmpLayout(16, 16, 24);
  const std::vector<std::uint8_t> bytes = makePicture(YuvLayout::kI420, 16, 16, rows);
  YuvPicture picture;
  picture.layout = YuvLayout::kI420;
  picture.width = 16;
  picture.height = 16;
  picture.stride = 16;
  picture.planeRows = 16;
  picture.bytes = bytes;
  struct Case {
    const char* name;
    bool neighbours;
    bool rowsKept;
  };
  for (const Case c : {Case{"alone", false, false}, Case{"between still pictures", true, true}}) {
    SCOPED_TRACE(c.name);
    Placed p{layout, std::vector<std::uint8_t>(layout.fileSize, 0)};
    PicturePlacer placer(layout, import::Fit::kStretch, 0);
    placer.place(picture, {1, 1}, true, true, p.file, c.neighbours ? &picture : nullptr,
                 c.neighbours ? &picture : nullptr);
    const int dark = p.rgb(8, 6)[1];
    const int second = p.rgb(8, 7)[1];
    EXPECT_LT(dark, 60);
    if (c.rowsKept) {
      EXPECT_GT(second, 180);
    } else {
      EXPECT_LT(second, 60);
    }
  }
}

}  // namespace
}  // namespace kelvaro::import_mf

namespace kelvaro::import_mf {
namespace {

// Two pictures, each one field made whole: the second field's rows of every
// plane come from the second, the first field's stay, padding rows and all.
TEST(WeaveSecondField, TakesTheSecondFieldsRowsOfEachPlane) {
  struct Case {
    const char* name;
    YuvLayout layout;
    std::size_t rowBytes;  // of the first plane
    bool topFirst;
  };
  const Case cases[] = {
      {"NV12, top first", YuvLayout::kNv12, 8, true},   {"NV12, bottom first", YuvLayout::kNv12, 8, false},
      {"I420, top first", YuvLayout::kI420, 8, true},   {"I420, bottom first", YuvLayout::kI420, 8, false},
      {"YUY2, top first", YuvLayout::kYuy2, 16, true},  {"YUY2, bottom first", YuvLayout::kYuy2, 16, false},
  };
  constexpr int kHeight = 6;
  constexpr std::size_t kPlaneRows = 8;  // two rows of padding below the picture
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t size = yuvPictureBytes(c.layout, c.rowBytes, kPlaneRows, kHeight);
    std::vector<std::uint8_t> first(size, 1);
    const std::vector<std::uint8_t> second(size, 2);
    weaveSecondField(c.layout, c.rowBytes, kPlaneRows, kHeight, c.topFirst, first, second);
    // each plane's start and row length, and the rows of the picture in it
    struct Span {
      std::size_t start, rowBytes;
      int rows;
    };
    std::vector<Span> planes = {{0, c.rowBytes, kHeight}};
    if (c.layout == YuvLayout::kNv12) planes.push_back({c.rowBytes * kPlaneRows, c.rowBytes, kHeight / 2});
    if (c.layout == YuvLayout::kI420) {
      planes.push_back({c.rowBytes * kPlaneRows, c.rowBytes / 2, kHeight / 2});
      planes.push_back({c.rowBytes * kPlaneRows + c.rowBytes / 2 * kPlaneRows / 2, c.rowBytes / 2, kHeight / 2});
    }
    std::vector<std::uint8_t> want(size, 1);
    for (const Span& p : planes) {
      for (int y = c.topFirst ? 1 : 0; y < p.rows; y += 2) {
        std::fill_n(want.begin() + static_cast<std::ptrdiff_t>(p.start + static_cast<std::size_t>(y) * p.rowBytes),
                    p.rowBytes, std::uint8_t{2});
      }
    }
    EXPECT_EQ(first, want);
  }
}

}  // namespace
}  // namespace kelvaro::import_mf
