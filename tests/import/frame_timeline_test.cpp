// The frames' timeline that both decoders share: slotAt against FFmpeg's own
// rounding, the picture each frame shows, the sound each carries, and the
// frame-rate rules of the plan that go with them.
#include "import/frame_timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/mathematics.h>
}

#include "platform/text.h"

namespace kelvaro::import {
namespace {

// slotAt is the rule the FFmpeg import had in av_rescale_rnd: the same slot
// for every time base, rate and time a file gives, saturated (not wrapped to
// the most negative) past the range.
TEST(SlotAt, AsFfmpegRoundsIt) {
  struct Base {
    int num, den;
    bool rounded;
  };
  const Base bases[] = {{1, 1000, true}, {1, 90000, false}, {1001, 30000, false}, {1, 10'000'000, true},
                        {1, 48000, true}, {1, 2'147'483'647, false}};
  const std::int64_t times[] = {0, 1, -1, 2, 33, 34, 66, 67, 1001, -1001, 333333, 333334, 89999, 90000, 1LL << 40,
                                -(1LL << 40), (1LL << 60) + 7, -(1LL << 60) - 7};
  for (const Base& b : bases) {
    for (const std::int32_t fps : {1, 24, 25, 30, 1000}) {
      for (const std::int64_t t : times) {
        std::int64_t expected = av_rescale_rnd(2 * t - (b.rounded ? 1 : 0), std::int64_t{b.num} * fps,
                                               2 * std::int64_t{b.den}, AV_ROUND_UP);
        // FFmpeg's INT64_MIN for a quotient past the range: saturated here
        if (expected == std::numeric_limits<std::int64_t>::min() && t > 0) expected = std::numeric_limits<std::int64_t>::max();
        EXPECT_EQ(slotAt(t, b.num, b.den, b.rounded, fps), expected) << b.num << "/" << b.den << " " << fps << " " << t;
      }
    }
  }
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(slotAt(kMax, 1, 1, false, 1000), kMax);
  EXPECT_EQ(slotAt(std::numeric_limits<std::int64_t>::min(), 1, 1, true, 1000), std::numeric_limits<std::int64_t>::min());
  // 67 ms in 1 ms ticks is the third frame at 30 fps where times are rounded, the fourth where exact
  EXPECT_EQ(slotAt(67, 1, 1000, true, 30), 2);
  EXPECT_EQ(slotAt(67, 1, 1000, false, 30), 3);
}

// A timeline that starts between two ticks is compared with the pictures'
// times exactly: ceil(fps x (time - start)), worked here in 128 bits; a
// start on a tick gives the slots of the same time counted from that tick.
TEST(SlotAt, AStartBetweenTicksIsTakenExactly) {
  __extension__ using Wide = __int128;
  struct Base {
    int num, den;
    bool rounded;
  };
  const Base bases[] = {{1, 25, false}, {1, 1000, true}, {1, 12800, false}, {1, 90000, false}, {1001, 30000, false},
                        {1, 10'000'000, true}, {1, 2'147'483'647, false}};
  const std::int64_t times[] = {0, 1, -1, 82, 83, 333333, 42495, 42496, 1LL << 40, -(1LL << 40), (1LL << 60) + 7};
  const std::int64_t starts[] = {0, 1, -1, 3'300'000, 3'319'970, 3'320'000, -7'000, 1'429'089, 999'999, (1LL << 40) + 3};
  for (const Base& b : bases) {
    for (const std::int32_t fps : {1, 24, 25, 30, 1000}) {
      for (const std::int64_t t : times) {
        for (const std::int64_t micros : starts) {
          const Wide numerator = Wide{fps} * ((2 * Wide{t} - (b.rounded ? 1 : 0)) * b.num * 1'000'000 - 2 * Wide{micros} * b.den);
          const Wide denominator = Wide{2} * b.den * 1'000'000;
          const Wide exact = numerator >= 0 ? (numerator + denominator - 1) / denominator : -(-numerator / denominator);
          const Wide expected = std::clamp<Wide>(exact, std::numeric_limits<std::int64_t>::min(),
                                                 std::numeric_limits<std::int64_t>::max());  // saturated
          EXPECT_EQ(slotAt(t, b.num, b.den, b.rounded, fps, micros), static_cast<std::int64_t>(expected))
              << b.num << "/" << b.den << " " << fps << " " << t << " from " << micros;
          // on a tick: the same as counting the ticks from it
          if (Wide{micros} * b.den % (Wide{b.num} * 1'000'000) == 0) {
            const auto ticks = static_cast<std::int64_t>(Wide{micros} * b.den / (Wide{b.num} * 1'000'000));
            EXPECT_EQ(slotAt(t, b.num, b.den, b.rounded, fps, micros), slotAt(t - ticks, b.num, b.den, b.rounded, fps));
          }
        }
      }
    }
  }
  // an AVI's pictures at 25 fps from 3.3 s: the one at 3.28 s is frame 0's, the one at 3.32 s frame 1's
  EXPECT_EQ(slotAt(82, 1, 25, false, 25, 3'300'000), 0);
  EXPECT_EQ(slotAt(83, 1, 25, false, 25, 3'300'000), 1);
  // a start past the range: every time lies before it, or after
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(slotAt(0, 1, 25, false, 25, kMax), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(slotAt(0, 1, 25, false, 25, std::numeric_limits<std::int64_t>::min()), kMax);
}

// A picture's length where its stream says none: of the rate the stream
// states (FFmpeg's rounding), else of the rate the plan settles on.
TEST(PlannedRates, FrameRateAndAPicturesUnstatedLength) {
  struct RateCase {
    const char* name;
    std::optional<std::int32_t> setting;
    std::int64_t num, den;
    bool still;
    std::int32_t fps;
  };
  const RateCase rates[] = {
      {"Stated", {}, 30000, 1001, false, 30},  {"Setting", 12, 30000, 1001, false, 12},
      {"StillsTen", {}, 90000, 1, true, 10},   {"OverAThousand", {}, 100000, 1, false, 30},
      {"NoneStated", {}, 0, 0, false, 30},     {"HalfRoundsUp", {}, 25, 2, false, 13},
  };
  for (const RateCase& c : rates) {
    SCOPED_TRACE(c.name);
    ImportSettings settings;
    settings.frameRate = c.setting;
    EXPECT_EQ(plannedFrameRate(settings, SourceOutline{.rateNum = c.num, .rateDen = c.den, .still = c.still}), c.fps);
  }
  struct TickCase {
    int rateNum, rateDen, tickNum, tickDen;
  };
  const TickCase ticks[] = {{30000, 1001, 1, 90000}, {25, 1, 1, 1000},     {100000, 1, 1, 1000},
                            {30000, 1001, 1, 10'000'000}, {3, 1, 1, 2},    {24000, 1001, 1001, 24000}};
  for (const TickCase& c : ticks) {
    const std::int64_t expected = std::max<std::int64_t>(
        1, av_rescale_q(1, av_inv_q(AVRational{c.rateNum, c.rateDen}), AVRational{c.tickNum, c.tickDen}));
    EXPECT_EQ(unstatedPictureTicks(c.rateNum, c.rateDen, 30, c.tickNum, c.tickDen), expected)
        << c.rateNum << "/" << c.rateDen << " in " << c.tickNum << "/" << c.tickDen;
  }
  EXPECT_EQ(unstatedPictureTicks(0, 0, 25, 1, 10'000'000), 400'000);  // no rate stated: the planned one's
}

// Pictures by their slots; each frame's bitmap is the number of the picture it shows.
class ListedPictures final : public DecodedPictures {
 public:
  explicit ListedPictures(std::vector<PictureSlots> pictures) : m_pictures(pictures.begin(), pictures.end()) {}
  std::optional<PictureSlots> readAhead() override {
    if (m_pictures.empty()) return std::nullopt;
    const PictureSlots next = m_pictures.front();
    m_pictures.pop_front();
    m_ahead = m_read++;
    return next;
  }
  void promote() override { m_current = m_ahead; }
  void convertCurrent(std::span<std::uint8_t> file, bool) override {
    file.back() = static_cast<std::uint8_t>(m_current);
    ++conversions;
  }
  std::u16string readErrorSuffix() const override { return u" (read error)"; }
  int conversions = 0;

 private:
  std::deque<PictureSlots> m_pictures;
  int m_read = 0;
  int m_ahead = -1;
  int m_current = -1;
};

ImportFacts planOf(std::int32_t frames) {
  ImportSettings settings;
  settings.width = 2;
  settings.height = 2;
  return planImport(u"clip", settings,
                    SourceOutline{.rateNum = 10, .rateDen = 1, .lengthMicros = frames * 100'000LL, .soundChannels = 1},
                    {});
}

// Frame k shows the last picture at or before it; a late first picture
// stands in before it; a picture that ends well before the plan stops the
// run there, naming the frame; none at all is an error.
TEST(FrameTimelinePictures, EachFrameShowsTheLastPictureAtOrBeforeIt) {
  struct Case {
    const char* name;
    std::vector<PictureSlots> pictures;
    std::int32_t frames;
    std::vector<int> shown;  // per frame given
    std::string stop;        // the message where the run stops
  };
  const Case cases[] = {
      {"OnePerFrame", {{0, 1}, {1, 2}, {2, 3}, {3, 4}}, 4, {0, 1, 2, 3}, ""},
      {"HeldAndSkipped", {{0, 2}, {2, 3}, {3, 3}, {3, 5}}, 5, {0, 0, 1, 3, 3}, ""},
      {"FirstStandsIn", {{2, 3}, {3, 4}}, 4, {0, 0, 0, 1}, ""},
      {"BeforeTheStart", {{-3, -2}, {-1, 1}, {1, 2}}, 2, {1, 2}, ""},
      {"EndsWithinTwoFrames", {{0, 1}, {1, 2}}, 4, {0, 1, 1, 1}, ""},
      {"CutShort", {{0, 1}, {1, 2}}, 6, {0, 1}, "clip is cut short: its picture ends at frame 2 of 6 (read error)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ImportFacts facts = planOf(c.frames);
    FrameTimeline timeline(u"clip", facts, {}, nullptr);
    ListedPictures pictures(c.pictures);
    std::vector<std::uint8_t> video(facts.bitmap.fileSize), audio(facts.audioBytesPerFrame);
    FrameSlot slot{video, audio};
    std::vector<int> shown;
    std::string stop;
    for (;;) {
      const FrameStep step = timeline.next(slot, pictures, nullptr);
      if (step.status == FrameStatus::kStopped) stop = toUtf8(step.message);
      if (step.status != FrameStatus::kFrame) break;
      shown.push_back(video.back());
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(stop, c.stop);
    EXPECT_EQ(timeline.framesDone(), static_cast<std::int32_t>(c.shown.size()));
  }
  const ImportFacts facts = planOf(3);
  FrameTimeline timeline(u"clip", facts, {}, nullptr);
  ListedPictures none({});
  std::vector<std::uint8_t> video(facts.bitmap.fileSize), audio(facts.audioBytesPerFrame);
  FrameSlot slot{video, audio};
  try {
    timeline.next(slot, none, nullptr);
    ADD_FAILURE() << "no picture, no error";
  } catch (const ImportError& e) {
    EXPECT_EQ(toUtf8(e.text()), "clip holds no picture that can be decoded (read error)");
  }
}

// 8-bit mono blocks of 10 samples at the timeline's own rate, each value its
// block's number (1, 2, ...), with their times in seconds.
class ListedBlocks final : public SoundFeed {
 public:
  explicit ListedBlocks(std::vector<std::optional<long double>> times) : m_times(times.begin(), times.end()) {}
  bool pull(SoundTimeline& timeline) override {
    if (m_times.empty()) return false;
    const std::optional<long double> at = m_times.front();
    m_times.pop_front();
    ++m_block;
    if (!timeline.started()) timeline.startAt(at ? std::llround(*at * timeline.rate()) : 0);
    const std::int64_t gap = timeline.gapBefore(at, 10, static_cast<int>(timeline.rate()));
    mostSilence = std::max(mostSilence, gap);
    timeline.append(std::vector<std::uint8_t>(static_cast<std::size_t>(gap), 0x80));
    timeline.append(std::vector<std::uint8_t>(10, static_cast<std::uint8_t>(m_block)));
    return true;
  }
  void finish(SoundTimeline&) override { finished = true; }
  bool finished = false;
  std::int64_t mostSilence = 0;  // the largest gap handed to the resampler

 private:
  std::deque<std::optional<long double>> m_times;
  int m_block = 0;
};

// Sound that starts hours before the timeline and then jumps to it: the
// silence of the gap that falls before the start is dropped at once, not
// handed to the resampler (which would hold hours of it in memory, gigabytes
// for a damaged file of a few kilobytes), and the samples are as before.
TEST(SoundTimelineSamples, AGapBeforeTheStartIsNotResampled) {
  SoundTimeline timeline(1000, 1, 8, 30);
  ListedBlocks blocks({-3600.0L, -0.005L, 0.005L});
  std::vector<std::uint8_t> out(30);
  timeline.take(out, &blocks);
  EXPECT_EQ(std::string(out.begin(), out.end()), std::string("\x02\x02\x02\x02\x02") + std::string(10, '\x03') +
                                                     std::string(15, '\x80'));
  EXPECT_LE(blocks.mostSilence, 31);
}

// Sample k stands at k / rate: late sound begins with silence, early sound
// is cut at the start, gaps over 2 ms are silence (no more than the
// timeline holds), and the end is padded.
TEST(SoundTimelineSamples, EachSampleAtItsTime) {
  struct Case {
    const char* name;
    std::vector<std::optional<long double>> times;  // seconds at 1000 samples/s
    std::string samples;                            // 30 of them: '.' silence, else the block's number
    std::uint64_t padded;
  };
  const Case cases[] = {
      {"Joined", {0.0L, 0.010L, 0.020L}, "111111111122222222223333333333", 0},
      {"Late", {0.005L, 0.015L}, ".....11111111112222222222.....", 5},
      {"Early", {-0.004L, 0.006L, 0.016L}, "11111122222222223333333333....", 4},
      {"AGap", {0.0L, 0.015L}, "1111111111.....2222222222.....", 5},
      {"JitterIsNoGap", {0.0L, 0.0115L, 0.0215L}, "111111111122222222223333333333", 0},
      {"NoTimesAfterTheFirst", {0.0L, {}, 0.030L}, "11111111112222222222..........", 0},
      {"AGapPastTheEnd", {0.0L, 3600.0L}, "1111111111....................", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoundTimeline timeline(1000, 1, 8, 30);
    ListedBlocks blocks(c.times);
    std::string samples;
    std::vector<std::uint8_t> out(10);
    for (int frame = 0; frame < 3; ++frame) {
      timeline.take(out, &blocks);
      for (const std::uint8_t v : out) samples += v == 0x80 ? '.' : static_cast<char>('0' + v);
    }
    EXPECT_EQ(samples, c.samples);
    EXPECT_EQ(timeline.paddedSamples(), c.padded);
  }
  SoundTimeline none(1000, 2, 16, 30);
  std::vector<std::uint8_t> out(40, 0xAA);
  none.take(out, nullptr);
  EXPECT_EQ(out, std::vector<std::uint8_t>(40, 0x00));  // 16-bit silence is 0
}

// Sound that ends before the picture: the note gives the silence added, in
// milliseconds under a tenth of a second, and is left out under half of
// one; no sound decoded at all is told as such.
TEST(FrameTimelineSound, TheNoteOfAShortSound) {
  struct Case {
    const char* name;
    std::int64_t padded;  // samples at 48000 a second, of 9600 (whole blocks of 10)
    const char* note;     // none: no note
  };
  const Case cases[] = {
      {"Whole", 0, nullptr},
      {"UnderHalfAMillisecond", 20, nullptr},
      {"HalfAMillisecond", 30, "the sound ends 1 ms before the picture: silence fills the rest"},
      {"Milliseconds", 240, "the sound ends 5 ms before the picture: silence fills the rest"},
      {"UnderATenth", 4750, "the sound ends 99 ms before the picture: silence fills the rest"},
      {"ATenth", 4800, "the sound ends 0.10 s before the picture: silence fills the rest"},
      {"Seconds", 7200, "the sound ends 0.15 s before the picture: silence fills the rest"},
      {"NoneDecoded", 9600, "the sound holds nothing that can be decoded: the frames carry silence"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportSettings settings;
    settings.width = 2;
    settings.height = 2;
    settings.sampleRate = 48000;
    settings.bitsPerSample = 8;
    const ImportFacts facts = planImport(
        u"clip", settings, SourceOutline{.rateNum = 10, .rateDen = 1, .lengthMicros = 200'000, .soundChannels = 1}, {});
    ASSERT_EQ(facts.frameCount, 2);
    ASSERT_EQ(facts.samplesPerFrame, 4800u);
    std::vector<std::string> notes;
    FrameTimeline timeline(u"clip", facts, [&](const std::u16string& note) { notes.push_back(toUtf8(note)); }, nullptr);
    ListedPictures pictures({{0, 2}});
    // blocks of 10 samples, the first at 0 s and the rest untimed, then the padding
    std::vector<std::optional<long double>> times(static_cast<std::size_t>((9600 - c.padded) / 10));
    if (!times.empty()) times[0] = 0.0L;
    ListedBlocks blocks(times);
    std::vector<std::uint8_t> video(facts.bitmap.fileSize), audio(facts.audioBytesPerFrame);
    FrameSlot slot{video, audio};
    while (timeline.next(slot, pictures, &blocks).status == FrameStatus::kFrame) {
    }
    EXPECT_EQ(timeline.sound().paddedSamples(), static_cast<std::uint64_t>(c.padded));
    EXPECT_EQ(notes, c.note ? std::vector<std::string>{c.note} : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace kelvaro::import
