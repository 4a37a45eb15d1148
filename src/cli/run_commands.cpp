// info and create: the dialog's two commands through CliHost.
#include <cstdio>

#include "cli_host.h"
#include "cli_options.h"
#include "commands.h"
#include "create_video.h"
#include "show_info_only.h"
#include "text.h"

namespace kelvaro::cli {

namespace {

// The log as it stands when the run ends: CR LF as LF, or byte-exact.
void printLog(const std::u16string& log, bool raw) {
  if (raw) {
    writeText(stdout, log);
  } else {
    std::u16string text;
    text.reserve(log.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
      if (log[i] == u'\r' && i + 1 < log.size() && log[i + 1] == u'\n') continue;
      text.push_back(log[i]);
    }
    writeText(stdout, text);
  }
  std::fflush(stdout);
}

int runWithHost(const Args& args, OptionSet set, void (*command)(Host&)) {
  InputOptions o = parseInputOptions(args, set);
  CliHost host(std::move(o.values), std::move(o.outputPath), o.force, stderr);
  const bool noFailure = runCommand(host, command);
  printLog(host.formValues().m_log, o.rawLog);
  if (!noFailure || host.refusedOverwrite()) return 1;
  if (set == OptionSet::kInfo) return host.messageShown() ? 1 : 0;  // "Read Failed."
  return host.lastMessage() == u"Video creation complete." ? 0 : 1;
}

}  // namespace

int runInfo(const Args& args) { return runWithHost(args, OptionSet::kInfo, &showInfoOnly); }
int runCreate(const Args& args) { return runWithHost(args, OptionSet::kCreate, &createVideo); }

}  // namespace kelvaro::cli
