// FrameClock: the frame due at chosen times, moved by hand, and after seek,
// step and pause.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "preview/frame_clock.h"

namespace kelvaro::preview {
namespace {

constexpr std::int64_t kStart = 5'000'000;  // the clock is read against any origin

struct DueCase {
  std::string_view name;
  std::int32_t fps;
  std::uint64_t frames;
  std::int64_t elapsedMicros;
  std::uint64_t expected;
};

TEST(FrameClock, FrameDueWhilePlaying) {
  const DueCase cases[] = {
      {"AtZero", 30, 300, 0, 0},
      // 30 fps: frame 1 begins at 33333.3 us.
      {"JustBeforeFirstBoundary30", 30, 300, 33'333, 0},
      {"JustAfterFirstBoundary30", 30, 300, 33'334, 1},
      // 25 fps: frame 1 begins at exactly 40000 us.
      {"OneMicroBeforeBoundary25", 25, 300, 39'999, 0},
      {"OnBoundary25", 25, 300, 40'000, 1},
      {"OneMicroAfterBoundary25", 25, 300, 40'001, 1},
      // Frame 30 at 30 fps begins at exactly 1 s.
      {"OneMicroBeforeOneSecond", 30, 300, 999'999, 29},
      {"OneSecond", 30, 300, 1'000'000, 30},
      {"At1234ms30", 30, 300, 1'234'000, 37},
      {"At1234ms24", 24, 300, 1'234'000, 29},
      // A rate whose frames never fall on whole microseconds: after an hour
      // the frame is still the exact one (3600 x 7 = 25200), not one off.
      {"AnHourAt7", 7, 100'000, 3'600'000'000, 25'200},
      {"JustBeforeAnHourAt7", 7, 100'000, 3'599'999'999, 25'199},
      {"LastFrame", 30, 300, 9'966'667, 299},
      {"PastTheEnd", 30, 300, 60'000'000, 299},
      {"FarPastTheEndAtHugeRate", 2'000'000'000, 300, std::int64_t{1} << 60, 299},
      {"SingleFrame", 30, 1, 10'000'000, 0},
      {"NoFrames", 30, 0, 10'000'000, 0},
  };
  for (const DueCase& c : cases) {
    SCOPED_TRACE(c.name);
    FrameClock clock(c.fps, c.frames);
    clock.play(kStart);
    EXPECT_EQ(clock.frameAt(kStart + c.elapsedMicros), c.expected);
  }
}

// A time source that reads earlier than the start holds the frame.
TEST(FrameClock, TimeBeforeTheStartHoldsTheFrame) {
  FrameClock clock(30, 300);
  clock.seek(10, kStart);
  clock.play(kStart);
  EXPECT_EQ(clock.frameAt(kStart - 1'000'000), 10u);
}

struct Step {
  enum class Op { kPlay, kPause, kSeek, kRebase } op;
  std::int64_t at;
  std::uint64_t frame = 0;  // kSeek: the frame; kRebase: unused
  std::int64_t newAt = 0;   // kRebase: the new source's time
};

struct SequenceCase {
  std::string_view name;
  std::vector<Step> steps;
  std::int64_t askAt;
  std::uint64_t expected;
  bool playing;
};

TEST(FrameClock, AfterSeekStepAndPause) {
  using Op = Step::Op;
  const SequenceCase cases[] = {
      {"NeverPlayedShowsFirstFrame", {}, kStart + 10'000'000, 0, false},
      {"PausedHoldsItsFrame", {{Op::kPlay, kStart}, {Op::kPause, kStart + 500'000}}, kStart + 9'000'000, 15, false},
      {"ResumeCountsOnFromThePausedFrame",
       {{Op::kPlay, kStart}, {Op::kPause, kStart + 500'000}, {Op::kPlay, kStart + 2'000'000}},
       kStart + 2'100'000, 18, true},
      {"SeekWhilePlayingPlaysOnFromThere", {{Op::kPlay, kStart}, {Op::kSeek, kStart + 200'000, 100}},
       kStart + 200'000 + 33'334, 101, true},
      {"SeekWhilePausedStaysPaused", {{Op::kSeek, kStart, 42}}, kStart + 5'000'000, 42, false},
      {"SeekPastTheEndShowsTheLastFrame", {{Op::kSeek, kStart, 5000}}, kStart, 299, false},
      // A step is a seek by one from the frame shown.
      {"StepOnFromPause", {{Op::kSeek, kStart, 7}, {Op::kSeek, kStart + 10, 8}}, kStart + 10'000'000, 8, false},
      {"StepBackFromPause", {{Op::kSeek, kStart, 7}, {Op::kSeek, kStart + 10, 6}}, kStart + 10'000'000, 6, false},
      {"PlayAtTheEndStartsOver", {{Op::kSeek, kStart, 299}, {Op::kPlay, kStart + 10}}, kStart + 10 + 33'334, 1, true},
      // The sound output's time replaces the steady clock: the frame due at
      // the change is kept, and counting goes on in the new source's time.
      {"RebaseKeepsTheFrameAndCountsInTheNewTime",
       {{Op::kPlay, kStart}, {Op::kRebase, kStart + 1'000'000, 0, 0}},
       33'334, 31, true},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    FrameClock clock(30, 300);
    for (const Step& s : c.steps) {
      switch (s.op) {
        case Op::kPlay: clock.play(s.at); break;
        case Op::kPause: clock.pause(s.at); break;
        case Op::kSeek: clock.seek(s.frame, s.at); break;
        case Op::kRebase: clock.rebase(s.at, s.newAt); break;
      }
    }
    EXPECT_EQ(clock.frameAt(c.askAt), c.expected);
    EXPECT_EQ(clock.playing(), c.playing);
  }
}

TEST(FrameClock, FinishedOnlyWhenPlayingReachesTheLastFrame) {
  FrameClock clock(30, 3);
  EXPECT_FALSE(clock.finished(kStart));
  clock.play(kStart);
  EXPECT_FALSE(clock.finished(kStart + 66'666));
  EXPECT_TRUE(clock.finished(kStart + 66'667));
  clock.pause(kStart + 70'000);
  EXPECT_FALSE(clock.finished(kStart + 70'000));
}

}  // namespace
}  // namespace kelvaro::preview

namespace kelvaro::preview {
namespace {

// The played time of a sound output, as the picture gets it: steps are run
// on by the steady clock for at most 50 ms, and it never goes back.
TEST(SoundTimeSmoother, RunsOnBetweenStepsAndNeverBack) {
  struct Reading {
    std::int64_t played;
    std::int64_t steady;
    std::int64_t expected;
  };
  struct Case {
    std::string_view name;
    std::vector<Reading> readings;
  };
  const Case cases[] = {
      {"StepsOfTwentyMillis", {{0, 1000, 0}, {0, 11'000, 10'000}, {20'000, 21'000, 20'000}, {20'000, 31'000, 30'000}}},
      {"AStalledOutputStopsFiftyMillisOn", {{100'000, 0, 100'000}, {100'000, 40'000, 140'000}, {100'000, 900'000, 150'000}}},
      {"ItResumesWhereItIsOnceThePlayedTimePassesIt",
       {{100'000, 0, 100'000}, {100'000, 900'000, 150'000}, {120'000, 920'000, 150'000}, {160'000, 960'000, 160'000}}},
      {"APlayedTimeThatGoesBackIsHeld", {{50'000, 0, 50'000}, {40'000, 1'000, 50'000}, {60'000, 2'000, 60'000}}},
      {"ASteadyClockThatGoesBackAddsNothing", {{50'000, 10'000, 50'000}, {50'000, 5'000, 50'000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoundTimeSmoother smoother;
    for (const Reading& r : c.readings) {
      SCOPED_TRACE(r.steady);
      EXPECT_EQ(smoother.next(r.played, r.steady), r.expected);
    }
    smoother.reset();
    EXPECT_EQ(smoother.next(0, 0), 0);
  }
}

}  // namespace
}  // namespace kelvaro::preview
