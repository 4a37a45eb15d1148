// info, create and check: the dialog's two commands and the preflight,
// through CliHost, with the log on stdout.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "cli/cli_host.h"
#include "cli/commands.h"
#include "commands/check_findings.h"
#include "commands/create_video.h"
#include "commands/show_info_only.h"
#include "p2v/header_text.h"
#include "platform/atomic_file.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/text.h"

namespace kelvaro::cli {

namespace {

// The log as it stands when the run ends: CR LF as LF, or byte-exact.
void printLog(const std::u16string& log, bool raw) {
  std::u16string text;
  text.reserve(log.size());
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (!raw && log[i] == u'\r' && i + 1 < log.size() && log[i + 1] == u'\n') continue;
    text.push_back(log[i]);
  }
  writeText(stdout, text);
}

void printLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
  }
}

// The temporary files that runs stopped outright (killed, the power lost)
// left in the folders a create from these inputs would write in: the
// frames', the WAV file's and the current one. Each folder once.
void printDeadTemporaries(const FormValues& v) {
  std::vector<FileId> seen;
  for (const std::u16string& folder : {v.m_bitmapFolder, folderOf(v.m_wavPath), std::u16string()}) {
    const std::optional<FileId> id = fileIdOf(toNativePath(folder.empty() ? u"." : folder));
    if (!id || std::find(seen.begin(), seen.end(), *id) != seen.end()) continue;
    seen.push_back(*id);
    const std::size_t count = deadTemporaries(folder).size();
    if (count == 0) continue;
    std::fputs("note: ", stdout);
    writeText(stdout, folder.empty() ? u"the current folder" : folder);
    std::fprintf(stdout,
                 " holds %zu temporary file%s (.kelvaro-*.tmp) of runs that were stopped outright; the next run "
                 "that writes there removes %s\n",
                 count, count == 1 ? "" : "s", count == 1 ? "it" : "them");
  }
}

}  // namespace

Outcome runInfo(InputOptions o) {
  CliHost host(std::move(o.values), std::nullopt, false, stderr);
  const bool noFailure = runCommand(host, &showInfoOnly);
  printLog(host.formValues().m_log, o.rawLog);
  std::fflush(stdout);
  // "Read Failed." is the only message the report shows.
  return noFailure && !host.messageShown() ? Outcome::kDone : Outcome::kNotCompleted;
}

Outcome runCreate(InputOptions o) {
  CliHost host(std::move(o.values), std::move(o.outputPath), o.force, stderr);
  // The header keeps 99 bytes of each text: said once, before the run.
  for (const auto& [name, text] : {std::pair{"title", host.formValues().m_title},
                                   std::pair{"description", host.formValues().m_description}}) {
    if (const auto cut = headerTextCutNote(name, text)) host.advise(asciiToUtf16(*cut));
  }
  CreateOutcome created = CreateOutcome::kStopped;
  runCommand(host, [&](Host& h) { created = createVideo(h); });
  printLog(host.formValues().m_log, o.rawLog);
  std::fflush(stdout);
  return created == CreateOutcome::kComplete ? Outcome::kDone : Outcome::kNotCompleted;
}

Outcome runCheck(InputOptions o) {
  CliHost host(std::move(o.values), std::nullopt, false, stderr);
  const PreflightReport report = checkVideo(host);
  const std::u16string& log = host.formValues().m_log;
  printLog(log, o.rawLog);
  // A log cut short ends inside a line ("Data String = junk"): the findings start on their own.
  if (!log.empty() && log.back() != u'\n') std::fputc('\n', stdout);
  printLines(checkFindings(report, host.formValues()));
  printLines(checkVerdict(report));
  printDeadTemporaries(host.formValues());
  std::fflush(stdout);
  if (const auto advice = checkAdvice(report, host.formValues())) host.advise(*advice);
  return report.stop == PreflightStop::kNone ? Outcome::kDone : Outcome::kNotCompleted;
}

}  // namespace kelvaro::cli
