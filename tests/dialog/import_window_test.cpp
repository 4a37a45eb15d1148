// The Import Video window's rules that the Qt and the Win32 window share:
// the output beside the video, the words of the import, the bar's steps over
// counts past an int, and the texts of a run that ended unexplained.
#include "dialog/import_window.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace kelvaro::import_window {
namespace {

using kelvaro::testing::nativePath;

// Compares what the import window's helpers return with literal rows, without opening a window or
// starting an import. The tests follow the course of an import: the output path proposed for a
// source, the command line built from an ImportRequest, the progress bar's figures and the closing
// texts. Table rows carry a name that is printed when their comparison fails.
TEST(ImportWindow, TheOutputIsTheVideosNameWithP2v) {
  // Only the last dot of the last path component starts an extension: a.b.mkv becomes a.b.p2v,
  // while /v.d/clip just gains .p2v. A source already ending in .p2v gives its own path back.
  const struct {
    const char* name;
    std::u16string_view source;
    std::u16string_view output;
  } cases[] = {
      {"a name with a blank", u"/v/holiday clip.mp4", u"/v/holiday clip.p2v"},
      {"two dots", u"/v/a.b.mkv", u"/v/a.b.p2v"},
      {"no extension", u"/v/clip", u"/v/clip.p2v"},
      {"a dot in the folder only", u"/v.d/clip", u"/v.d/clip.p2v"},
      {"already .p2v", u"/v/a.p2v", u"/v/a.p2v"},
  };
  for (const auto& c : cases) EXPECT_EQ(outputNextTo(nativePath(c.source)), nativePath(c.output)) << c.name;
}

TEST(ImportWindow, TheWordsAUserWouldType) {
  using Words = std::vector<std::u16string>;
  const ImportRequest full{u"/v/a.mkv", u"/v/a.p2v", true, u"32", u"24", 2, u"10"};
  // The order of the words is compared too. Here true asks for --force, and fit entry 2 is
  // stretch, after letterbox at 0 and crop at 1.
  EXPECT_EQ(importArguments(full), (Words{u"import", u"--progress-stream", u"--output", u"/v/a.p2v", u"--force",
                                          u"--size", u"32x24", u"--fit", u"stretch", u"--frame-rate", u"10", u"--",
                                          u"/v/a.mkv"}));
  // A frame rate of "0" or an empty box leaves --frame-rate out. The -- comes right before the
  // source, so a name such as -x.mkv is not taken for an option. Fit entries outside 0 to 2 move
  // to the nearest end.
  const struct {
    const char* name;
    ImportRequest request;
    Words words;
  } cases[] = {
      {"no replacing agreed, the video's frame rate",
       {u"/v/a.mkv", u"/v/a.p2v", false, u"320", u"240", 0, u"0"},
       {u"import", u"--progress-stream", u"--output", u"/v/a.p2v", u"--size", u"320x240", u"--fit", u"letterbox",
        u"--", u"/v/a.mkv"}},
      {"an empty frame-rate box, crop, a source named like an option",
       {u"-x.mkv", u"-x.p2v", false, u"8", u"8", 1, u""},
       {u"import", u"--progress-stream", u"--output", u"-x.p2v", u"--size", u"8x8", u"--fit", u"crop", u"--",
        u"-x.mkv"}},
      {"a fit before the first entry is the first",
       {u"a", u"b", false, u"1", u"1", -1, u""},
       {u"import", u"--progress-stream", u"--output", u"b", u"--size", u"1x1", u"--fit", u"letterbox", u"--", u"a"}},
      {"a fit past the last entry is the last",
       {u"a", u"b", false, u"1", u"1", 7, u""},
       {u"import", u"--progress-stream", u"--output", u"b", u"--size", u"1x1", u"--fit", u"stretch", u"--", u"a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(importArguments(c.request), c.words) << c.name;
}

TEST(ImportWindow, TheBarCountsInIntAndScalesBothFiguresAlike) {
  // The steps are the bar's maximum, then its position. Both counts are divided by the same power
  // of two until the total fits an int: 2^33 needs 8, since a quarter is 2^31, still one too
  // large. A total of 0 becomes a maximum of 1.
  const struct {
    const char* name;
    std::int64_t done;
    std::int64_t planned;
    BarSteps steps;
  } cases[] = {
      {"as given", 540, 108000, {108000, 540}},
      {"nothing planned yet", 0, 0, {1, 0}},
      {"the int's largest", 7, 2147483647, {2147483647, 7}},
      {"one past it: halved", 2147483648, 2147483648, {1073741824, 1073741824}},
      {"past 33 bits: an eighth", std::int64_t{1} << 32, std::int64_t{1} << 33, {1 << 30, 1 << 29}},
  };
  for (const auto& c : cases) EXPECT_EQ(barSteps(c.done, c.planned), c.steps) << c.name;
}

TEST(ImportWindow, StatusAndUnexplainedEnds) {
  EXPECT_EQ(frameOfText(540, 108000), u"Frame 540 of 108000");
  // Neither count fits 32 bits, so narrowing one on the way to the text would show here.
  EXPECT_EQ(frameOfText(5000000000, 6000000000), u"Frame 5000000000 of 6000000000");
  // This status is above the largest signed 32-bit value and must still print as a positive
  // number; an empty status gives the words for a crash.
  EXPECT_EQ(endedUnfinishedText(u"kelvaro-cli-import.exe", 3221225477),
            u"kelvaro-cli-import.exe ended without finishing the import (exit status 3221225477).");
  EXPECT_EQ(endedUnfinishedText(u"/usr/libexec/kelvaro/kelvaro-cli-import", std::nullopt),
            u"/usr/libexec/kelvaro/kelvaro-cli-import ended without finishing the import (it crashed).");
}

}  // namespace
}  // namespace kelvaro::import_window
