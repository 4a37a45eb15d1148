// CliHost: kelvaro-cli as one more host of the commands. Message boxes go to
// stderr as "kelvaro-cli: TEXT", error reports as "kelvaro-cli: error: TEXT";
// the save dialog's answer is --output.
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "commands/host.h"

namespace kelvaro::cli {

class CliHost final : public Host {
 public:
  CliHost(FormValues values, std::optional<std::u16string> outputPath, bool force, std::FILE* err);

  FormValues& formValues() override { return m_values; }
  bool loadFormValues() override { return true; }  // the members are the controls
  void showFormValues() override {}
  void messageBox(std::u16string_view text) override;
  void setProgressRange(std::int32_t maximum) override;
  void setProgressPosition(std::int32_t position) override;
  std::optional<SaveAnswer> askSavePath(const SaveRequest& request) override;
  void reportError(std::u16string_view text, ErrorSeverity severity) override;
  // "kelvaro-cli: TEXT" on its own line of stderr.
  void advise(std::u16string_view text) override;

  bool messageShown() const { return m_messageShown; }

 private:
  void endProgressLine();
  // "kelvaro-cli: TEXT" and a line end on stderr.
  void printLine(std::u16string_view text);

  FormValues m_values;
  std::optional<std::u16string> m_outputPath;
  bool m_force;
  std::FILE* m_err;
  bool m_showProgress;
  bool m_progressLineOpen = false;
  std::int32_t m_progressMax = 0;
  std::optional<std::int32_t> m_firstPosition;
  std::chrono::steady_clock::time_point m_started;
  std::chrono::steady_clock::time_point m_lastDrawn;
  bool m_messageShown = false;
};

// Flushes stdout; when anything written to it was lost (a full disk, a
// closed pipe), says so on stderr and gives kNotCompleted, otherwise outcome.
Outcome stdoutChecked(Outcome outcome);

}  // namespace kelvaro::cli
