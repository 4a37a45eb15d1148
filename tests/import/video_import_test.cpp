// Video import end to end in process: clips made by ffmpeg from lavfi
// sources, imported into memory, read back with the .p2v reader.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "clips.h"
#include "little_endian.h"
#include "text.h"

namespace kelvaro::import_test {
namespace {

using import::Fit;
using import::ImportSettings;

// Frames whose colour encodes their number, at rate, for seconds, in
// container ext with ffv1 (lossless), and a PCM tone.
std::filesystem::path numberedClip(const std::string& rate, const std::string& seconds, const std::string& ext,
                                   const std::string& size = "16x16") {
  return makeClip("numbered-" + rate + "-" + seconds + "-" + size + "." + ext,
                  {"-f", "lavfi", "-i", "color=c=black:s=" + size + ":r=" + rate + ":d=" + seconds + "," +
                                            numberedColourFilter(),
                   "-f", "lavfi", "-i", "sine=f=440:r=48000:d=" + seconds, "-c:v", "ffv1", "-pix_fmt", "bgr0",
                   "-c:a", "pcm_s16le", "-shortest"});
}

ImportSettings tiny(int width = 16, int height = 16) {
  ImportSettings s;
  s.width = width;
  s.height = height;
  return s;
}

// ---------------------------------------------------------------------------
// Frame selection: frame k shows the last source frame at or before k / fps.

TEST(ImportFrames, SelectedByTimestamp) {
  struct Case {
    const char* name;
    std::string sourceRate;  // as ffmpeg takes it
    double sourceFps;
    std::int32_t fps;
    const char* container;
  } cases[] = {
      {"25 to 25", "25", 25, 25, "mkv"},
      {"25 to 30 duplicates", "25", 25, 30, "mkv"},
      {"30 to 25 drops", "30", 30, 25, "mkv"},
      // Matroska rounds times to 1 ms, too coarse to tell 29.97 from 30 near the start
      {"29.97 to 30", "30000/1001", 30000.0 / 1001, 30, "avi"},
      {"29.97 to 30 in mp4 time", "30000/1001", 30000.0 / 1001, 30, "mov"},
      {"24 to 30", "24", 24, 30, "mkv"},
      {"24 to 25", "24", 24, 25, "mkv"},
      {"60 to 30", "60", 60, 30, "mkv"},
      {"30 to 60", "30", 30, 60, "mkv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportSettings s = tiny();
    s.frameRate = c.fps;
    const Imported got = importClip(numberedClip(c.sourceRate, "3", c.container), s);
    ASSERT_TRUE(got.info.complete());
    EXPECT_EQ(got.facts.frameCount, 3 * c.fps);
    for (std::uint64_t k = 0; k < got.info.recordsPresent; ++k) {
      // the last source frame n with n / sourceFps <= k / fps, times rounded to the nearest slot
      const int expected = static_cast<int>(std::floor(static_cast<double>(k) * c.sourceFps / c.fps + 1e-9));
      ASSERT_EQ(got.shownNumber(k), expected % 256) << "frame " << k;
    }
  }
}

}  // namespace
}  // namespace kelvaro::import_test
