// deinterlacePlane on small pictures built in code (a moving edge beside a
// still area, in either field order, first, middle and last picture), and
// on a clip the ffmpeg program makes, against the bwdif filter the Linux
// import runs.
#include "import_mf/deinterlacer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/process.h"

namespace kelvaro::import_mf {
namespace {

using Plane = std::vector<float>;

constexpr int kWidth = 40;
constexpr int kHeight = 24;
constexpr int kStillColumns = 12;  // the left columns: a still picture
constexpr float kDark = 30;
constexpr float kLight = 220;

// Field f (counted from 0, two a picture) of a scene filmed a field at a
// time: in the still columns, rows that alternate 60 and 180 (fine detail
// that never moves); right of them a dark area whose edge with a light one
// moves 2 columns to the right each field.
float scene(int field, int x, int y) {
  if (x < kStillColumns) return y % 2 == 0 ? 60.0f : 180.0f;
  return x < kStillColumns + 6 + 2 * field ? kDark : kLight;
}

// Picture k as an interlaced camera makes it: the first field's rows (the
// even ones when top first) filmed at field 2k, the others at 2k + 1.
Plane picture(int k, bool topFirst) {
  Plane p(static_cast<std::size_t>(kWidth * kHeight));
  for (int y = 0; y < kHeight; ++y) {
    const bool firstField = (y % 2 == 0) == topFirst;
    for (int x = 0; x < kWidth; ++x) p[static_cast<std::size_t>(y * kWidth + x)] = scene(2 * k + (firstField ? 0 : 1), x, y);
  }
  return p;
}

// Between pictures that show the same there, the still columns are woven as
// they are (the mean of the second field's two moments, which agree); the
// moving edge stands where the first field shows it, in every row (no
// combing: the rows made anew take the first field's rows around them, as
// the edge is upright and the motion leaves their mean free). The first
// picture has no picture before to tell the still columns are still: its
// second field's rows are made from the first field's rows around them
// (the spatial filter, whose weights sum to one, of rows that all hold the
// same), as bwdif does for the first frame.
TEST(Deinterlacer, AMovingEdgeIsNotCombedAndStillDetailIsKept) {
  struct Case {
    const char* name;
    bool topFirst;
    bool before;
    bool after;
  };
  const Case cases[] = {
      {"top first, between two pictures", true, true, true},
      {"bottom first, between two pictures", false, true, true},
      {"top first, the last picture (none after)", true, true, false},
      {"bottom first, the last picture", false, true, false},
      {"top first, the first picture (none before)", true, false, true},
      {"bottom first, the first picture", false, false, true},
  };
  constexpr int kShown = 1;  // the picture made whole: 0 before it, 2 after
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Plane before = picture(kShown - 1, c.topFirst);
    const Plane current = picture(kShown, c.topFirst);
    const Plane after = picture(kShown + 1, c.topFirst);
    Plane out(current.size(), -1.0f);
    deinterlacePlane(c.before ? before : Plane(), current, c.after ? after : Plane(), kWidth, kHeight, c.topFirst,
                     out);
    for (int y = 0; y < kHeight; ++y) {
      const bool firstField = (y % 2 == 0) == c.topFirst;
      for (int x = 0; x < kWidth; ++x) {
        SCOPED_TRACE("row " + std::to_string(y) + ", column " + std::to_string(x));
        const float got = out[static_cast<std::size_t>(y * kWidth + x)];
        float want = scene(2 * kShown, x, y);  // the scene at the first field's time
        if (x < kStillColumns) {
          // still detail: woven as it is, or, alone, the first field's rows around it
          want = firstField || c.before ? current[static_cast<std::size_t>(y * kWidth + x)] : (c.topFirst ? 60.0f : 180.0f);
        }
        ASSERT_EQ(got, want);
      }
    }
  }
}

// A picture of one row has no second field; a flat one stays flat.
TEST(Deinterlacer, OneRowAndFlatPictures) {
  const Plane row(8, 77.0f);
  Plane out(row.size());
  deinterlacePlane({}, row, {}, 8, 1, false, out);
  EXPECT_EQ(out, row);
  const Plane flat(8 * 10, 140.0f);
  out.assign(flat.size(), 0.0f);
  deinterlacePlane(flat, flat, flat, 8, 10, true, out);
  EXPECT_EQ(out, flat);
  deinterlacePlane({}, flat, {}, 8, 10, true, out);
  EXPECT_EQ(out, flat);
}

// A clip of moving pictures, interlaced in each field order: every plane of
// every picture as the ffmpeg program's bwdif (one frame out per frame in)
// makes it from the same decoded pictures, to the sample, the first and
// the last picture too.
TEST(Deinterlacer, MatchesTheLinuxImportsBwdif) {
  const std::string ffmpeg = testing::programOnPath("ffmpeg");
  if (ffmpeg.empty()) GTEST_SKIP() << "the ffmpeg program is not installed";
  constexpr int kW = 64;
  constexpr int kH = 48;
  constexpr std::size_t kFrameBytes = kW * kH * 3 / 2;  // 4:2:0
  for (const bool topFirst : {true, false}) {
    SCOPED_TRACE(topFirst ? "top first" : "bottom first");
    testing::TempDir dir;
    const std::string clip = (dir / "clip.mkv").string();
    const std::string weave = topFirst ? "tinterlace=interleave_top,fieldorder=tff" : "tinterlace=interleave_bottom,fieldorder=bff";
    testing::ProcessResult run = testing::runProcess(
        {ffmpeg, "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=50:duration=0.4",
         "-vf", weave, "-c:v", "libx264", "-pix_fmt", "yuv420p", "-flags", "+ildct+ilme", "-x264opts",
         topFirst ? "tff=1" : "bff=1", "-field_order", topFirst ? "tt" : "bb", clip});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto raw = [&](const std::string& name, const std::vector<std::string>& filter) {
      std::vector<std::string> argv = {ffmpeg, "-nostdin", "-v", "error", "-y", "-i", clip};
      argv.insert(argv.end(), filter.begin(), filter.end());
      argv.insert(argv.end(), {"-f", "rawvideo", "-pix_fmt", "yuv420p", (dir / name).string()});
      const testing::ProcessResult made = testing::runProcess(argv);
      EXPECT_EQ(made.exitCode, 0) << made.err;
      return testing::readFile(dir / name);
    };
    const testing::Bytes decoded = raw("decoded.yuv", {});
    const testing::Bytes bwdif = raw("bwdif.yuv", {"-vf", "bwdif=mode=send_frame:parity=auto:deint=all"});
    ASSERT_EQ(decoded.size(), bwdif.size());
    ASSERT_EQ(decoded.size() % kFrameBytes, 0u);
    const int frames = static_cast<int>(decoded.size() / kFrameBytes);
    ASSERT_GE(frames, 3);
    struct PlaneShape {
      std::size_t offset;
      int width, height;
    };
    const PlaneShape planes[] = {{0, kW, kH}, {kW * kH, kW / 2, kH / 2}, {kW * kH * 5 / 4, kW / 2, kH / 2}};
    for (int k = 0; k < frames; ++k) {
      for (const PlaneShape& p : planes) {
        SCOPED_TRACE("picture " + std::to_string(k) + ", plane at " + std::to_string(p.offset));
        const auto plane = [&](const testing::Bytes& bytes, int index) {
          const auto* at = bytes.data() + static_cast<std::size_t>(index) * kFrameBytes + p.offset;
          return Plane(at, at + p.width * p.height);
        };
        Plane out(static_cast<std::size_t>(p.width * p.height));
        deinterlacePlane(k > 0 ? plane(decoded, k - 1) : Plane(), plane(decoded, k),
                         k + 1 < frames ? plane(decoded, k + 1) : Plane(), p.width, p.height, topFirst, out);
        ASSERT_EQ(out, plane(bwdif, k));
      }
    }
  }
}

}  // namespace
}  // namespace kelvaro::import_mf
