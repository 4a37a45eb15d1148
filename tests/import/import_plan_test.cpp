// The arithmetic of an import: placement, rates and the FAT32 figure.
#include "import/import_plan.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kelvaro::import {

// GoogleTest finds PrintTo by argument-dependent lookup. Moved into the unnamed namespace below,
// these overloads would be missed and a failed comparison would show raw bytes.
void PrintTo(const Rect& r, std::ostream* os) { *os << r.x << "," << r.y << " " << r.width << "x" << r.height; }
void PrintTo(const Placement& p, std::ostream* os) {
  *os << "source ";
  PrintTo(p.source, os);
  *os << ", picture ";
  PrintTo(p.picture, os);
  *os << ", turns " << p.quarterTurns;
}

namespace {

TEST(PlacePicture, FitsSizesAndTurns) {
  struct Case {
    const char* name;
    int sourceWidth;
    int sourceHeight;
    AspectRatio sar;
    int turns;
    Fit fit;
    Placement expected;
  } cases[] = {
      {"same shape", 640, 480, {1, 1}, 0, Fit::kLetterbox, {{0, 0, 640, 480}, {0, 0, 320, 240}, 0}},
      {"wide letterboxed", 1280, 720, {1, 1}, 0, Fit::kLetterbox, {{0, 0, 1280, 720}, {0, 30, 320, 180}, 0}},
      {"anamorphic 16:9", 720, 480, {32, 27}, 0, Fit::kLetterbox, {{0, 0, 720, 480}, {0, 30, 320, 180}, 0}},
      {"tall pillarboxed", 480, 640, {1, 1}, 0, Fit::kLetterbox, {{0, 0, 480, 640}, {70, 0, 180, 240}, 0}},
      {"turned a quarter", 640, 480, {1, 1}, 1, Fit::kLetterbox, {{0, 0, 640, 480}, {70, 0, 180, 240}, 1}},
      {"turned a half", 640, 480, {1, 1}, 2, Fit::kLetterbox, {{0, 0, 640, 480}, {0, 0, 320, 240}, 2}},
      {"wide cropped", 1280, 720, {1, 1}, 0, Fit::kCrop, {{160, 0, 960, 720}, {0, 0, 320, 240}, 0}},
      {"anamorphic cropped", 720, 480, {32, 27}, 0, Fit::kCrop, {{90, 0, 540, 480}, {0, 0, 320, 240}, 0}},
      {"tall cropped", 480, 640, {1, 1}, 0, Fit::kCrop, {{0, 140, 480, 360}, {0, 0, 320, 240}, 0}},
      {"turned and cropped", 1280, 720, {1, 1}, 3, Fit::kCrop, {{370, 0, 540, 720}, {0, 0, 320, 240}, 3}},
      // 720 x 480 at 32:27 is 16:9; turned a quarter it is 9:16 (480 x 853.3
      // as seen): the pixels' width stands upright.
      {"anamorphic turned a quarter", 720, 480, {32, 27}, 1, Fit::kLetterbox,
       {{0, 0, 720, 480}, {92, 0, 135, 240}, 1}},
      {"anamorphic turned three quarters", 720, 480, {32, 27}, 3, Fit::kLetterbox,
       {{0, 0, 720, 480}, {92, 0, 135, 240}, 3}},
      // seen 480 wide and 360 of 853.3 high: 360 / (32/27) = 303.75 source pixels across
      {"anamorphic turned and cropped", 720, 480, {32, 27}, 1, Fit::kCrop, {{208, 0, 304, 480}, {0, 0, 320, 240}, 1}},
      {"stretched", 1280, 720, {1, 1}, 0, Fit::kStretch, {{0, 0, 1280, 720}, {0, 0, 320, 240}, 0}},
      {"no aspect given is square", 1280, 720, {0, 1}, 0, Fit::kLetterbox, {{0, 0, 1280, 720}, {0, 30, 320, 180}, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(placePicture(c.sourceWidth, c.sourceHeight, c.sar, c.turns, 320, 240, c.fit), c.expected);
  }
}

TEST(PlacePicture, TinyAndOddSizesStayInside) {
  // a 1-pixel-high strip letterboxed still shows one row; odd sizes centre down
  EXPECT_EQ(placePicture(1000, 1, {1, 1}, 0, 15, 9, Fit::kLetterbox).picture, (Rect{0, 4, 15, 1}));
  EXPECT_EQ(placePicture(17, 9, {1, 1}, 0, 17, 9, Fit::kLetterbox).picture, (Rect{0, 0, 17, 9}));
  // The height limits: 16 x 16 shrinks to 9 x 9, and the 8 spare columns leave 4 on the left.
  EXPECT_EQ(placePicture(16, 16, {1, 1}, 0, 17, 9, Fit::kLetterbox).picture, (Rect{4, 0, 9, 9}));
}

// A 3 x 2 scaled picture turned clockwise: the pixel each corner of the
// placed picture takes (the placed one is 2 x 3 after an odd turn).
TEST(TurnedPixel, CornersOfEachTurn) {
  struct Case {
    int turns;
    int x, y;
    int sx, sy;
  } cases[] = {
      {0, 0, 0, 0, 0}, {0, 2, 1, 2, 1},  // as it is
      {1, 0, 0, 0, 1}, {1, 1, 0, 0, 0}, {1, 0, 2, 2, 1}, {1, 1, 2, 2, 0},
      {2, 0, 0, 2, 1}, {2, 2, 1, 0, 0}, {2, 1, 0, 1, 1},
      {3, 0, 0, 2, 0}, {3, 1, 0, 2, 1}, {3, 0, 2, 0, 0}, {3, 1, 2, 0, 1},
  };
  for (const Case& c : cases) {
    const ScaledPixel got = turnedPixel(c.turns, c.x, c.y, 3, 2);
    EXPECT_EQ(got.x, c.sx) << "turns " << c.turns << " at " << c.x << "," << c.y;
    EXPECT_EQ(got.y, c.sy) << "turns " << c.turns << " at " << c.x << "," << c.y;
  }
}

// Angle and turns run in opposite directions: -90 is one turn, 90 is three. Whole circles drop
// out, so 270 equals -90, and -89.6 goes to the nearest quarter.
TEST(QuarterTurns, FromTheDisplayMatrixAngle) {
  struct Case {
    double degrees;
    int turns;
  } cases[] = {{0, 0}, {-90, 1}, {90, 3}, {180, 2}, {-180, 2}, {270, 1}, {-89.6, 1}, {360, 0}};
  for (const Case& c : cases) EXPECT_EQ(quarterTurnsOf(c.degrees), c.turns) << c.degrees;
}

// At 24 fps 44100 / 24 is 1837.5, a tie that goes up: 1838 x 24 = 44112. At 50000 fps the rate is
// one sample a frame, not zero.
TEST(SampleRates, DefaultIsTheMultipleNearest44100) {
  struct Case {
    std::int32_t fps;
    std::uint32_t rate;
  } cases[] = {{30, 44100}, {25, 44100}, {24, 44112}, {60, 44100}, {29, 44109}, {23, 44091}, {1, 44100},
               {7, 44100}, {50000, 50000}};
  for (const Case& c : cases) {
    EXPECT_EQ(defaultSampleRate(c.fps), c.rate) << c.fps;
    // Checks the rule apart from the table: every frame must carry a whole number of samples.
    EXPECT_EQ(defaultSampleRate(c.fps) % static_cast<std::uint32_t>(c.fps), 0u) << c.fps;
  }
}

TEST(SampleRates, NearbyRatesThatDivide) {
  // 1837 x 24 = 44088 lies below and 1838 x 24 = 44112 above.
  EXPECT_EQ(nearbySampleRates(44100, 24).below, 44088u);
  EXPECT_EQ(nearbySampleRates(44100, 24).above, 44112u);
  EXPECT_EQ(nearbySampleRates(22050, 60).below, 22020u);
  EXPECT_EQ(nearbySampleRates(22050, 60).above, 22080u);
  // below the frame rate the lower neighbour is the frame rate itself
  EXPECT_EQ(nearbySampleRates(10, 24).below, 24u);
}

TEST(FramesThatFit, UnderTheFat32Limit) {
  // 320 x 240 x 24 with 16-bit stereo at 30 fps: 463 sectors a frame
  EXPECT_EQ(framesThatFit(463 * 512), 18117u);
  EXPECT_EQ(framesThatFitText(463 * 512, 30), "18117 frames (603.900 s at 30 fps)");
  // 4 GiB - 1 - 512 holds exactly 8388606 records of one sector
  EXPECT_EQ(framesThatFit(512), 8388606u);
  // 4096 x 4096 x 24 (98305 sectors with the sound): less than a minute, so
  // not "0 minutes"
  EXPECT_EQ(framesThatFitText(98305 * 512, 30), "85 frames (2.833 s at 30 fps)");
  EXPECT_EQ(framesThatFitText(98305 * 512, 1000), "85 frames (0.085 s at 1000 fps)");
  EXPECT_EQ(framesThatFitText(std::uint64_t{0xFFFFFC00}, 30), "1 frame (0.033 s at 30 fps)");
  EXPECT_EQ(framesThatFit(0), 0u);
}

}  // namespace
}  // namespace kelvaro::import
