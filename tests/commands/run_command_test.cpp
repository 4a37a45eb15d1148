// What leaves a command, caught in one place: each kind of failure (the
// import's and extract's refusals among them) with its text, advice and
// kind, out of memory, and what is no failure passing on.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/extraction.h"
#include "commands/host.h"
#include "import/import_settings.h"
#include "platform/failure.h"
#include "support/recording_host.h"

namespace kelvaro {
namespace {

struct Case {
  const char* name;
  std::function<void()> command;
  std::u16string text;
  std::u16string advice;
  std::optional<FailureKind> kind;  // nothing: out of memory
  std::vector<std::string> calls;   // what runCommand shows on a recording host
};

TEST(RunCommand, EachFailureIsCaughtAndShownInOnePlace) {
  const std::vector<Case> cases = {
      {"a file failure", [] { throw Failure::file(FileCause::kNotFound, u"a.wav"); }, u"a.wav was not found.", u"",
       FailureKind::kFile, {"error:a.wav was not found."}},
      {"with advice", [] { throw Failure::invalidArgument().withAdvice(u"name the first bitmap"); },
       u"Invalid argument.", u"name the first bitmap", FailureKind::kInvalidArgument, {"error:Invalid argument."}},
      {"an import that cannot complete", [] { throw import::ImportError(u"v.mp4 has no video stream"); },
       u"v.mp4 has no video stream", u"", FailureKind::kRefused, {"error:v.mp4 has no video stream"}},
      {"settings refused", [] { throw import::SettingsError(u"a sample rate of 44101 Hz"); },
       u"a sample rate of 44101 Hz", u"", FailureKind::kSettings, {"error:a sample rate of 44101 Hz"}},
      {"cancelled", [] { throw import::ImportCancelled(); }, kCancelledText, u"", FailureKind::kCancelled,
       {"error:The work was cancelled."}},
      {"extract refused", [] { throw ExtractRefusal(u"out is a folder"); }, u"out is a folder", u"",
       FailureKind::kRefused, {"error:out is a folder"}},
      {"a failure without text", [] { throw Failure::refused(u""); }, kInternalErrorText, u"", FailureKind::kRefused,
       {"error:Internal application error."}},
      {"out of memory", [] { throw std::bad_alloc(); }, u"Out of memory.", u"", std::nullopt,
       {"error:Out of memory."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<CommandFailure> caught = runCaught(c.command);
    ASSERT_TRUE(caught.has_value());
    EXPECT_EQ(caught->text, c.text);
    EXPECT_EQ(caught->advice, c.advice);
    EXPECT_EQ(caught->kind, c.kind);

    testing::RecordingHost host;
    EXPECT_FALSE(runCommand(host, [&](Host&) { c.command(); }));
    EXPECT_EQ(host.calls, c.calls);
    EXPECT_EQ(host.advice.empty(), c.advice.empty());
  }
}

TEST(RunCommand, ACompletedCommandAndWhatIsNoFailure) {
  EXPECT_FALSE(runCaught([] {}).has_value());
  testing::RecordingHost host;
  EXPECT_TRUE(runCommand(host, [](Host&) {}));
  EXPECT_TRUE(host.calls.empty());
  // not a command's failure: it passes on to the caller
  EXPECT_THROW(runCaught([] { throw std::logic_error("a bug"); }), std::logic_error);
}

}  // namespace
}  // namespace kelvaro
