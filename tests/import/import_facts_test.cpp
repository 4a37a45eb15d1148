// planImport on outlines of a source, without a decoder: the frame count a
// duration gives and the notes that come with it.
#include "import/import_facts.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "analysis/wav_header.h"
#include "p2v/frame_source.h"
#include "platform/text.h"

namespace kelvaro::import {
namespace {

// --duration against a clip of 2 s at 25 frames per second: at or below its
// length it counts, and no note is made; above it the clip's own length
// counts, and a note says so.
TEST(PlanImport, DurationAgainstTheClipsLength) {
  const SourceOutline clip{.rateNum = 25, .rateDen = 1, .lengthMicros = 2'000'000, .soundChannels = 2};
  struct Case {
    const char* name;
    std::int64_t durationMicros;
    std::int32_t frames;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {"ExactlyTheLength", 2'000'000, 50, {}},
      {"WithinHalfAFrameOfIt", 2'019'000, 50, {}},
      {"Shorter", 1'000'000, 25, {}},
      {"Longer", 2'040'000, 50, {"the video holds only 2.00 s from the start: importing those"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportSettings settings;
    settings.durationMicros = c.durationMicros;
    std::vector<std::string> notes;
    const ImportFacts facts =
        planImport(u"clip.mkv", settings, clip, [&](const std::u16string& text) { notes.push_back(toUtf8(text)); });
    EXPECT_EQ(facts.frameCount, c.frames);
    EXPECT_EQ(notes, c.notes);
  }
}

// A container can state a length that overflows the clock (a frame of
// thousands of years, counted millions of times): the length saturates, and
// a length at or below zero is a file without a picture. Neither overflows
// on the way to the frame count.
TEST(PlanImport, LengthsAtTheEndsOfTheClock) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    const char* name;
    std::int64_t lengthMicros, startMicros;
    std::optional<std::int64_t> durationMicros;
    std::int32_t frames;  // 0: refused
    const char* refusal;
  };
  const Case cases[] = {
      {"EndlessWithADuration", kMax, 0, 100'000, 3, ""},
      {"EndlessFromAStart", kMax, 140'000, 100'000, 3, ""},
      {"EndlessWithout", kMax, 0, std::nullopt, 0, "clip.avi is too long: 230584300921369 frames do not fit the frame count of a .p2v file"},
      {"OverflowedBelowZero", kMin, 140'000, 100'000, 0, "clip.avi holds no picture that can be decoded"},
      {"OverflowedFromTheStart", kMin, 0, std::nullopt, 0, "clip.avi holds no picture that can be decoded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportSettings settings;
    settings.startMicros = c.startMicros;
    settings.durationMicros = c.durationMicros;
    const SourceOutline clip{.rateNum = 25, .rateDen = 1, .lengthMicros = c.lengthMicros, .soundChannels = 2};
    if (c.frames == 0) {
      try {
        planImport(u"clip.avi", settings, clip, {});
        ADD_FAILURE() << "planned";
      } catch (const ImportError& error) {
        EXPECT_EQ(toUtf8(error.text()), c.refusal);
      }
    } else {
      EXPECT_EQ(planImport(u"clip.avi", settings, clip, {}).frameCount, c.frames);
    }
  }
}

// An import's facts are what its header copies say: the layout and the
// header fields come from the settings and the bitmap layout, the copies go
// in whole, and a reader of the copies finds the same sound and shape (as
// the BMP series' facts are read from its headers).
TEST(FrameSourceFactsOf, AgreeWithTheHeaderCopies) {
  const SourceOutline clip{.rateNum = 25, .rateDen = 1, .lengthMicros = 2'000'000, .soundChannels = 2};
  struct Case {
    const char* name;
    int width, height;
    std::uint16_t bitmapBits;
    std::optional<std::uint16_t> channels;
    std::uint16_t bitsPerSample;
    std::optional<std::uint32_t> sampleRate;
  } cases[] = {
      {"the defaults", 320, 240, 24, {}, 16, {}},
      {"8-bit bitmap, mono 8-bit sound", 33, 17, 8, 1, 8, 22050},
      {"16-bit bitmap of one pixel", 1, 1, 16, 2, 16, 48000},
      {"a tall bitmap", 2, 4000, 24, 2, 8, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportSettings settings;
    settings.width = c.width;
    settings.height = c.height;
    settings.bitmapBits = c.bitmapBits;
    settings.channels = c.channels;
    settings.bitsPerSample = c.bitsPerSample;
    settings.sampleRate = c.sampleRate;
    const ImportFacts facts = planImport(u"clip.mkv", settings, clip, {});
    const FrameSourceFacts f = frameSourceFactsOf(facts);
    EXPECT_EQ(f.audio, (AudioFormat{facts.channels, facts.sampleRate, c.bitsPerSample}));
    EXPECT_EQ(f.bitmap, (BitmapSize{c.width, c.height, c.bitmapBits, facts.bitmap.fileSize}));
    EXPECT_EQ(f.wavHeaderBytes, facts.wavHeader);
    EXPECT_EQ(f.bitmapHeaderBytes, facts.bmpHeader);
    const FrameSourceFacts read = factsOfHeaders(parseWavHeader(facts.wavHeader), facts.bmpHeader, facts.bitmap.fileSize);
    EXPECT_EQ(read.audio, f.audio);
    EXPECT_EQ(read.bitmap, f.bitmap);
  }
}

// A picture that ends before the plan does: up to two slots short is no
// cut (durations are rounded); a picture still running is never cut short.
TEST(PictureCutShort, EndedWithinOrPastTheTolerance) {
  struct Case {
    bool ended;
    std::int64_t slot, coveredEnd;
    std::int32_t frameCount;
    bool cut;
  } cases[] = {
      {true, 98, 98, 100, false},  {true, 97, 97, 100, true},  {true, 96, 97, 100, false},
      {false, 97, 97, 100, false}, {true, 50, 0, 100, true},    {true, 100, 100, 100, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pictureCutShort(c.ended, c.slot, c.coveredEnd, c.frameCount), c.cut)
        << c.ended << " " << c.slot << " " << c.coveredEnd << " " << c.frameCount;
  }
  EXPECT_EQ(toUtf8(cutShortText(u"a.mp4", 97, 100)), "a.mp4 is cut short: its picture ends at frame 97 of 100");
  EXPECT_EQ(toUtf8(cutShortText(u"a.mp4", -3, 100)), "a.mp4 is cut short: its picture ends at frame 0 of 100");
}

}  // namespace
}  // namespace kelvaro::import
