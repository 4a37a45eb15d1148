// planImport on outlines of a source, without a decoder: the frame count a
// duration gives and the notes that come with it.
#include "import/import_facts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace kelvaro::import
