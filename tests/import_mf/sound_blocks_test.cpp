// SoundBlocks: the Media Foundation import's sound onto the frames' timeline,
// on blocks built in code: late and early sound, and a gap in the blocks'
// times filled with silence so that the sound after it stands at its time.
#include "import_mf/sound_blocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace kelvaro::import_mf {
namespace {

// The silent runs (over 20 samples) of 16-bit mono sound whose loud parts
// stand at half the full scale, as [first, end) sample numbers.
std::vector<std::pair<int, int>> silentRuns(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::pair<int, int>> runs;
  int start = -1;
  const int count = static_cast<int>(bytes.size() / 2);
  for (int i = 0; i <= count; ++i) {
    const auto at = static_cast<std::size_t>(2 * i);
    const bool quiet = i < count && std::abs(static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8)) < 8192;
    if (quiet && start < 0) start = i;
    if (!quiet && start >= 0) {
      if (i - start > 20) runs.emplace_back(start, i);
      start = -1;
    }
  }
  return runs;
}

// Blocks of 1024 samples at 48 kHz (21.33 ms, a level of 0.5) from start
// to 1.2 s, those from gapAt on stamped gap seconds later (packets lost
// there), onto a timeline of 1 s at 44100 Hz taken in frames of 4410
// samples; in milliseconds where Matroska keeps the times. A gap of 1 ms
// would be a silent run of 44 samples if it were filled.
TEST(SoundBlocks, EachSampleStandsAtItsTime) {
  constexpr double kBlock = 1024.0 / 48000;
  struct Case {
    const char* name;
    double start, gapAt, gap;
    bool inMilliseconds;
  };
  const Case cases[] = {
      {"Joined", 0, 0, 0, false},
      {"Late", 0.25, 0, 0, false},
      {"AGap", 0, 0.5, 0.1, false},
      {"AGapAfterAnEarlyStart", -0.1, 0.5, 0.1, false},
      {"JitterIsNoGap", 0, 0.5, 0.001, false},
      {"JoinedInMilliseconds", 0, 0, 0, true},
      {"AGapOfWholeBlocksInMilliseconds", 0, 0.5, 13 * kBlock, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    import::SoundTimeline timeline(44100, 1, 16, 44100);
    SoundBlocks blocks(48000, 1, 44100, 1, 16, 0);
    const std::vector<float> block(1024, 0.5f);
    std::vector<std::pair<int, int>> silent;
    if (c.start > 0) silent.emplace_back(0, static_cast<int>(std::lround(c.start * 44100)));
    bool gapSeen = false;
    for (int i = 0; c.start + i * kBlock < 1.2; ++i) {
      const double t = c.start + i * kBlock;
      const bool after = c.gap > 0 && t >= c.gapAt;
      if (after && !gapSeen && c.gap > 0.002) {
        silent.emplace_back(static_cast<int>(std::lround(t * 44100)), static_cast<int>(std::lround((t + c.gap) * 44100)));
      }
      gapSeen = gapSeen || after;
      double stamped = after ? t + c.gap : t;
      if (c.inMilliseconds) stamped = std::round(stamped * 1000) / 1000;
      blocks.add(timeline, block, std::llround(stamped * kTicksPerSecond));
    }
    blocks.finish(timeline);
    std::vector<std::uint8_t> sound;
    std::vector<std::uint8_t> frame(2 * 4410);
    for (int k = 0; k < 10; ++k) {
      timeline.take(frame, nullptr);
      sound.insert(sound.end(), frame.begin(), frame.end());
    }
    EXPECT_EQ(timeline.paddedSamples(), 0u);
    const std::vector<std::pair<int, int>> runs = silentRuns(sound);
    ASSERT_EQ(runs.size(), silent.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      // the filter's edge: within two samples of the time
      EXPECT_NEAR(runs[i].first, silent[i].first, 2);
      EXPECT_NEAR(runs[i].second, silent[i].second, 2);
    }
  }
}

}  // namespace
}  // namespace kelvaro::import_mf
