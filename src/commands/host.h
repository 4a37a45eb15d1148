// The host seam: all that the commands (createVideo, showInfoOnly) know of
// the window that runs them. The Qt dialog, the Win32 dialog, kelvaro-cli
// and the tests' recording host implement it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "commands/form_values.h"
#include "platform/failure.h"

namespace kelvaro {

// The settings of a save dialog.
struct SaveRequest {
  std::u16string filter;            // "Name (*.x)|*.x|All Files (*.*)|*.*||"
  std::u16string defaultExtension;  // added to a name typed without one
  std::u16string initialName;
  bool confirmOverwrite = true;
};

// The save dialog's answer.
struct SaveAnswer {
  std::u16string path;  // a full path
  // The user agreed to replace a file there (the dialog asked because one
  // stood there when it was answered; --force). Without it a file that
  // stands there when the output is opened, or that appears while it is
  // written, is not replaced.
  bool replace = false;
};

// The answer of a save box that gave path for request: it asked before a
// file that stood there could be chosen (confirmOverwrite), so the user
// agreed to replace exactly when one stands there now; a file that appears
// later is not replaced.
SaveAnswer saveBoxAnswer(std::u16string path, const SaveRequest& request);

enum class ErrorSeverity {
  kStop,        // a failure that left a command
  kOutOfMemory  // a shortage of memory
};

class Host {
 public:
  virtual ~Host() = default;

  // The members the commands work on.
  virtual FormValues& formValues() = 0;

  // Copies the controls into the members; false when the frame-rate box
  // holds no integer (the host has told the user; later members keep their
  // values). Callers ignore the result.
  virtual bool loadFormValues() = 0;
  // Copies the members into the controls.
  virtual void showFormValues() = 0;
  // A modal box with the text and one OK button.
  virtual void messageBox(std::u16string_view text) = 0;
  // The progress bar's range becomes 0 .. maximum.
  virtual void setProgressRange(std::int32_t maximum) = 0;
  virtual void setProgressPosition(std::int32_t position) = 0;
  // Nothing when the user cancels.
  virtual std::optional<SaveAnswer> askSavePath(const SaveRequest& request) = 0;
  // Shows a failure that left a command (the error report).
  virtual void reportError(std::u16string_view text, ErrorSeverity severity) = 0;
  // One line of advice after a message box or an error report (or a
  // warning before the report's fields): which file is at fault and what to
  // do. kelvaro-cli prints it; the dialogs show it as the detail of the box
  // it follows, beside the box's fixed text.
  virtual void advise(std::u16string_view text) { (void)text; }
};

// Runs a command the way a button click does: a Failure or std::bad_alloc
// that leaves it is caught here and shown through host.reportError, with
// kInternalErrorText for a failure without text, then the failure's advice
// through host.advise. Returns false when a failure was reported.
bool runCommand(Host& host, const std::function<void(Host&)>& command);

// What left a command that failed, as runCommand shows it.
struct CommandFailure {
  std::u16string text;    // the failure's text; kInternalErrorText for none, "Out of memory."
  std::u16string advice;  // empty when it carries none
  std::optional<FailureKind> kind;  // nothing for std::bad_alloc
};

// Runs command and catches what leaves it, as runCommand does (the one place
// that catches a Failure and std::bad_alloc), for a caller that shows it
// its own way: a batch that goes on with its next input, check's verdict,
// the CLI's commands that run without a Host. Nothing when it completed.
std::optional<CommandFailure> runCaught(const std::function<void()>& command);

}  // namespace kelvaro
