// The lines of an import's progress stream: each kind written and read back,
// the escapes of a text that holds line breaks and backslashes, and lines
// of no known form refused.
#include "commands/progress_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvaro::progress_stream {
namespace {

struct RoundTrip {
  const char* name;
  Line line;
  const char* text;  // as written
};

TEST(ProgressStream, EachLineReadsBackAsItWasWritten) {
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
    EXPECT_EQ(parseLine(std::string_view(written).substr(0, written.size() - 1)), c.line);
    // a CR before the LF (a stream that went through a text-mode pipe)
    EXPECT_EQ(parseLine(written.substr(0, written.size() - 1) + "\r"), c.line);
  }
}

TEST(ProgressStream, LinesOfNoKnownFormAreRefused) {
  for (const char* line : {"", "progress", "progress 1", "progress 1 2 3", "progress -1 2", "progress +1 2",
                           "progress 3 2", "progress 1  2", "progress 1 x", "progress 99999999999999999999 1",
                           "Progress 1 2", "done", "failed", "done ends in a lone \\", "done an unknown \\t escape",
                           "wrote clip.p2v", "kelvaro-cli: error: x", "too-large", "too-large 5", "too-large 5 0",
                           "too-large -1 30", "too-large 5 30 1"}) {
    EXPECT_FALSE(parseLine(line).has_value()) << line;
  }
}

}  // namespace
}  // namespace kelvaro::progress_stream
