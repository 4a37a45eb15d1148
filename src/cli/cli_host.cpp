// kelvaro-cli's host operations.
#include "cli/cli_host.h"

#include <cerrno>
#include <cstring>

#include "commands/run_advice.h"
#include "platform/console.h"
#include "platform/file.h"

namespace kelvaro::cli {

// Answers a command's requests on a command line: texts and a redrawn progress line go to the
// stream given at construction, and the save path comes from the constructor. The progress line
// stays open without a line end, so the methods that print a text close it through endProgressLine
// first. setProgressRange comes before the positions, because it restarts the count and the clock
// behind the rate. stdoutChecked stands apart from the class and turns lost report output into
// kNotCompleted.
Outcome stdoutChecked(Outcome outcome) {
  // Cleared so that a value left by an earlier call is not printed as the reason for this flush
  // failing.
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  // The stream's error flag also catches a write that failed earlier, when this flush itself had
  // nothing left to lose.
  if (flushed && std::ferror(stdout) == 0) return outcome;
  std::fputs("kelvaro-cli: error: the report could not be written to stdout", stderr);
  if (!flushed && error != 0) {
    std::fputs(": ", stderr);
    std::fputs(std::strerror(error), stderr);
  }
  std::fputc('\n', stderr);
  return Outcome::kNotCompleted;
}

// err is borrowed, not closed here; progress is drawn only if it is a terminal, which keeps
// carriage returns out of a redirected log.
CliHost::CliHost(FormValues values, std::optional<std::u16string> outputPath, bool force, std::FILE* err)
    : m_values(std::move(values)),
      m_outputPath(std::move(outputPath)),
      m_force(force),
      m_err(err),
      m_showProgress(isTerminal(err)) {}

void CliHost::endProgressLine() {
  if (m_progressLineOpen) {
    std::fputc('\n', m_err);
    m_progressLineOpen = false;
  }
}

void CliHost::messageBox(std::u16string_view text) {
  // Set here but not by advise or reportError, so messageShown() tells of message boxes alone.
  m_messageShown = true;
  printLine(text);
}

void CliHost::advise(std::u16string_view text) { printLine(text); }

void CliHost::printLine(std::u16string_view text) {
  endProgressLine();
  std::fputs("kelvaro-cli: ", m_err);
  writeText(m_err, text);
  std::fputc('\n', m_err);
  std::fflush(m_err);
}

void CliHost::setProgressRange(std::int32_t maximum) {
  m_progressMax = maximum;
  m_firstPosition.reset();
  m_started = std::chrono::steady_clock::now();
}

void CliHost::setProgressPosition(std::int32_t position) {
  if (!m_showProgress) return;
  const auto now = std::chrono::steady_clock::now();
  if (!m_firstPosition) m_firstPosition = position;
  const bool last = position >= m_progressMax;
  // Redraws are at least 100 ms apart, except for the last position and the first draw after a
  // text closed the line.
  if (!last && m_progressLineOpen && now - m_lastDrawn < std::chrono::milliseconds(100)) return;
  m_lastDrawn = now;
  // Counted from the first position seen, both ends included: first 5, maximum 14, position 9
  // gives 5 of 10, 50%. The 64-bit type keeps the subtraction from overflowing.
  const std::int64_t done = std::int64_t{position} - *m_firstPosition + 1;
  const std::int64_t total = std::int64_t{m_progressMax} - *m_firstPosition + 1;
  const double seconds = std::chrono::duration<double>(now - m_started).count();
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
  std::fprintf(m_err, "\rkelvaro-cli: frame %lld of %lld (%3lld%%), %.0f frames/s ", static_cast<long long>(done),
               static_cast<long long>(total), static_cast<long long>(total > 0 ? done * 100 / total : 100), rate);
  std::fflush(m_err);
  m_progressLineOpen = true;
}

std::optional<SaveAnswer> CliHost::askSavePath(const SaveRequest& request) {
  (void)request;  // the CLI takes the path as given, with no extension added
  if (!m_outputPath) return std::nullopt;
  // Its own stdout (the report would end up inside the video), or a file
  // there without --force. A folder is no file to replace: the run goes on to
  // say so after "Unable to open output file.", with or without --force.
  if (const std::optional<std::u16string> refusal = outputInTheWay(*m_outputPath, m_force)) {
    reportError(*refusal, ErrorSeverity::kStop);
    return std::nullopt;
  }
  // Without --force a file that appears meanwhile is not replaced either.
  return SaveAnswer{*m_outputPath, m_force};
}

void CliHost::reportError(std::u16string_view text, ErrorSeverity severity) {
  (void)severity;
  endProgressLine();
  std::fputs("kelvaro-cli: error: ", m_err);
  writeText(m_err, text);
  std::fputc('\n', m_err);
  std::fflush(m_err);
}

}  // namespace kelvaro::cli
