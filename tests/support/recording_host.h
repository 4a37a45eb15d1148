// RecordingHost: a Host that records every call in order, answers the save
// dialog from a script, and keeps what the log box would show.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/host.h"

namespace kelvaro::testing {

class RecordingHost final : public Host {
 public:
  FormValues& formValues() override { return values; }
  bool loadFormValues() override;
  void showFormValues() override;
  void messageBox(std::u16string_view text) override;
  void setProgressRange(std::int32_t maximum) override;
  void setProgressPosition(std::int32_t position) override;
  std::optional<SaveAnswer> askSavePath(const SaveRequest& request) override;
  void reportError(std::u16string_view text, ErrorSeverity severity) override;
  void advise(std::u16string_view text) override;

  // The calls, one word each: "load", "show", "message:TEXT", "range:N",
  // "position:N", "save", "error:TEXT" (texts in UTF-8).
  std::vector<std::string> calls;
  // The calls without the positions, which a long series makes many of.
  std::vector<std::string> callsWithoutPositions() const;
  std::vector<std::int32_t> positions;
  // The advice lines (UTF-8), apart from calls: a dialog shows none of them.
  std::vector<std::string> advice;

  FormValues values;
  std::optional<std::u16string> saveAnswer;  // nothing: the user cancels
  // Whether the answer agrees to replace; unset: as a save box does (it
  // agreed when a file stood there as it was answered).
  std::optional<bool> saveReplace;
  std::optional<SaveRequest> lastSaveRequest;
  // What the log box shows: m_log up to its first zero character at the last show.
  std::u16string logBox;
  // Called inside every message box, while the run still holds its files.
  std::function<void()> onMessage;
  // Called at every progress position, inside the frame loop.
  std::function<void()> onPosition;
};

// The values a dialog holds after it opens, with the given inputs.
FormValues dialogValues(const std::u16string& wavPath, const std::u16string& lastBitmapPath);

}  // namespace kelvaro::testing
