// The lines of an import's progress stream: each kind written and read back,
// the escapes of a text that holds line breaks and backslashes, and lines
// of no known form refused.
#include "commands/progress_stream.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text.h"

namespace kelvaro::progress_stream {
namespace {

// Each row checks both directions of the format. formatLine must turn line into exactly text, and
// parseLine must turn that output, without its line feed, back into line. So text has to end in a
// line break.
struct RoundTrip {
  const char* name;
  Line line;
  const char* text;  // as written
};

TEST(ProgressStream, EachLineReadsBackAsItWasWritten) {
  // Line is filled by position: kind, done, planned, text, framesThatFit, frameRate. A text
  // holding a line break is written with \n as two characters and each backslash doubled, so a
  // record stays on one line. A byte that is not UTF-8 comes in as 0xDC00 plus the byte: 0xE9 is
  // held as 0xDCE9 and written as 0xE9 again, so such a file name survives the trip.
  const std::vector<RoundTrip> cases = {
      {"progress", {Kind::kProgress, 540, 108000, {}}, "progress 540 108000\n"},
      {"nothing done yet", {Kind::kProgress, 0, 0, {}}, "progress 0 0\n"},
      {"past 32 bits", {Kind::kProgress, 5000000000, 6000000000, {}}, "progress 5000000000 6000000000\n"},
      {"done", {Kind::kDone, 0, 0, u"wrote /v/clip.p2v (85340672 bytes)"}, "done wrote /v/clip.p2v (85340672 bytes)\n"},
      {"failed, UTF-8", {Kind::kFailed, 0, 0, u"/v/f\u00e9te.mp4 has no video stream"},
       "failed /v/f\xc3\xa9te.mp4 has no video stream\n"},
      {"a line break and backslashes", {Kind::kFailed, 0, 0, u"C:\\clips\\a\nb.mp4 was not found."},
       "failed C:\\\\clips\\\\a\\nb.mp4 was not found.\n"},
      {"a name that is not UTF-8", {Kind::kFailed, 0, 0, u"/v/\xdce9t\xdce9.mp4 was not found."},
       "failed /v/\xe9t\xe9.mp4 was not found.\n"},
      {"an empty text", {Kind::kDone, 0, 0, u""}, "done \n"},
      {"too large", {Kind::kTooLarge, 0, 0, {}, 18117, 30}, "too-large 18117 30\n"},
      {"too large, nothing fits", {Kind::kTooLarge, 0, 0, {}, 0, 60}, "too-large 0 60\n"},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string written = formatLine(c.line);
    EXPECT_EQ(written, c.text);
    // The parser takes a line without its line feed, so the last character is cut off here. The
    // view points into written, which must live until the call returns.
    EXPECT_EQ(parseLine(std::string_view(written).substr(0, written.size() - 1)), c.line);
    // a CR before the LF (a stream that went through a text-mode pipe)
    EXPECT_EQ(parseLine(written.substr(0, written.size() - 1) + "\r"), c.line);
  }
}

TEST(ProgressStream, LinesOfNoKnownFormAreRefused) {
  // Some of these differ from a good line by one detail. "done" lacks the space that makes "done "
  // a valid empty text, "progress 3 2" has more done than planned, two spaces are not one
  // separator, and the twenty-digit number does not fit 64 bits. "too-large 5 0" has a frame rate
  // of 0, while a count of 0 frames is accepted in the test above.
  for (const char* line : {"", "progress", "progress 1", "progress 1 2 3", "progress -1 2", "progress +1 2",
                           "progress 3 2", "progress 1  2", "progress 1 x", "progress 99999999999999999999 1",
                           "Progress 1 2", "done", "failed", "done ends in a lone \\", "done an unknown \\t escape",
                           "wrote clip.p2v", "kelvaro-cli: error: x", "too-large", "too-large 5", "too-large 5 0",
                           "too-large -1 30", "too-large 5 30 1"}) {
    EXPECT_FALSE(parseLine(line).has_value()) << line;
  }
}

// The end of a run from the lines it wrote, whether the user asked it to
// stop and whether it exited with status 0.
TEST(ProgressStream, RunEndsAsItsLinesAndStatusSay) {
  // a and b go to the pair of numbers that the kind uses: framesThatFit and frameRate for
  // kTooLarge, done and planned otherwise. The conditional picks a field that is then assigned,
  // which works because both its branches are fields of the same type.
  const auto makeLine = [](Kind kind, std::u16string text, std::int64_t a, std::int64_t b) {
    Line l;
    l.kind = kind;
    l.text = std::move(text);
    (kind == Kind::kTooLarge ? l.framesThatFit : l.done) = a;
    (kind == Kind::kTooLarge ? l.frameRate : l.planned) = b;
    return l;
  };
  const Line done = makeLine(Kind::kDone, u"wrote a.p2v (1024 bytes)", 0, 0);
  const Line failed = makeLine(Kind::kFailed, u"a.mp4 is cut short", 0, 0);
  const Line tooLarge = makeLine(Kind::kTooLarge, u"", 300, 30);
  const Line progress = makeLine(Kind::kProgress, u"", 3, 9);
  // The rows fix which fact wins. A done line with status 0 is a completed run even if a stop was
  // requested. Without that, a requested stop gives kCancelled, even after a failed line. A done
  // line with a bad status explains nothing.
  struct Case {
    const char* name;
    std::vector<Line> lines;
    bool cancelRequested;
    bool exitedCleanly;
    Ending ending;
    std::u16string error;
    // Nothing here differs from an empty text. Only a too-large line followed by a failed line
    // fills it: the size message becomes the error and the failed line's own text moves into the
    // detail. A too-large line alone stays unexplained.
    std::optional<std::u16string> detail;
  } cases[] = {
      {"written", {progress, done}, false, true, Ending::kCompleted, u"", std::nullopt},
      {"written, then stopped too late", {done}, true, true, Ending::kCompleted, u"", std::nullopt},
      {"stopped", {progress}, true, false, Ending::kCancelled, u"", std::nullopt},
      {"stopped after a failure", {failed}, true, false, Ending::kCancelled, u"", std::nullopt},
      {"done but a bad status", {done}, false, false, Ending::kUnexplained, u"", std::nullopt},
      {"failed", {progress, failed}, false, false, Ending::kFailed, u"a.mp4 is cut short", std::nullopt},
      {"too large", {tooLarge, failed}, false, false, Ending::kFailed, tooLargeText(300, 30),
       u"a.mp4 is cut short"},
      {"too large alone", {tooLarge}, false, false, Ending::kUnexplained, u"", std::nullopt},
      {"no line", {}, false, false, Ending::kUnexplained, u"", std::nullopt},
  };
  for (const Case& c : cases) {
    RunEnd end;
    // Each case needs a fresh RunEnd, as the lines taken add up in it. They go in stream order,
    // and the verdict is asked for only after the last one.
    for (const Line& line : c.lines) end.take(line);
    const Verdict verdict = verdictOf(end, c.cancelRequested, c.exitedCleanly);
    EXPECT_EQ(verdict.ending, c.ending) << c.name;
    EXPECT_EQ(verdict.error, c.error) << c.name;
    EXPECT_EQ(verdict.detail, c.detail) << c.name;
  }
}

// A window's words for a video too large for one FAT32 file.
TEST(ProgressStream, TooLargeSaysHowLongFitsWithSingularAndPlural) {
  struct Case {
    std::string_view name;
    std::int64_t frames;
    std::int64_t frameRate;
    std::u16string_view length;
  };
  // Seconds are frames divided by the rate, cut and not rounded. 16911 / 30 is 563.7, so 563
  // seconds, which is 9 minutes 23 seconds. 172823 / 24 is just under 7201 and still gives 2
  // hours. Units that come to zero are left out, and a count below one second gets words of its
  // own.
  const Case cases[] = {
      {"MinutesAndSeconds", 16911, 30, u"up to 9 minutes 23 seconds (16911 frames at 30 fps)"},
      {"OneSecond", 30, 30, u"up to 1 second (30 frames at 30 fps)"},
      {"OneFrame", 1, 30, u"up to less than a second (1 frame at 30 fps)"},
      {"OneHourOneMinute", 3660 * 25, 25, u"up to 1 hour 1 minute (91500 frames at 25 fps)"},
      {"TwoHoursCutNotRounded", 7200 * 24 + 23, 24, u"up to 2 hours (172823 frames at 24 fps)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string text = tooLargeText(c.frames, c.frameRate);
    // Only a part of the message is compared, so the sentence around the length may change without
    // touching the rows.
    EXPECT_NE(text.find(c.length), std::u16string::npos) << toUtf8(text);
    EXPECT_NE(text.find(u"a smaller size or a lower frame rate, or import a shorter part"), std::u16string::npos);
  }
}

// What a window tells of a run that no stream line explains: the last line
// of stderr that holds more than blanks, without kelvaro-cli's prefixes.
TEST(ProgressStream, LastErrorLine) {
  // Blanks are trimmed before the prefix is looked for, so "  error: late  " gives "late". A
  // carriage return counts as a blank, which lets CR LF lines and empty lines at the end be
  // skipped. A prefix is dropped only at the start of the line. Bytes that are not UTF-8 are kept
  // as 0xDC00 plus the byte, as in the stream's texts.
  const struct {
    const char* name;
    std::string_view errorOutput;
    std::u16string line;
  } cases[] = {
      {"kelvaro-cli's error line", "kelvaro-cli: error: /v/a.mp4 was not found.\n", u"/v/a.mp4 was not found."},
      {"the last of several", "warning: slow\nkelvaro-cli: error: Out of memory.\n", u"Out of memory."},
      {"CR LF and blank lines after it", "first\r\nkelvaro-cli: error: why\r\n\r\n  \n", u"why"},
      {"no line break at the end", "one\ntwo", u"two"},
      {"blanks around the line", "one\n  error: late  \n", u"late"},
      {"no prefix", "Segmentation fault\n", u"Segmentation fault"},
      {"a prefix inside the line stays", "why: kelvaro-cli: error: x\n", u"why: kelvaro-cli: error: x"},
      {"bytes that are not UTF-8", "kelvaro-cli: error: /v/\xe9t\xe9.mp4 was not found.\n",
       u"/v/\xdce9t\xdce9.mp4 was not found."},
      {"nothing", "", u""},
      {"blanks alone", " \r\n\n\t", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(lastErrorLine(c.errorOutput), c.line) << c.name;
}

}  // namespace
}  // namespace kelvaro::progress_stream
