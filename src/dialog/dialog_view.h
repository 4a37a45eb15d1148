// DialogView: what the main dialog's behaviour asks of a window, the hooks
// that the Qt and the Win32 view implement under these names: read and
// write a control by id, enable it, put the focus in it, show a box or a file
// dialog, drive the progress bar. A view holds a DialogBehaviour made over
// itself and hands it its clicks (dialog_behaviour.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/host.h"
#include "dialog/control_ids.h"

namespace kelvaro {

enum class MessageIcon { kNone, kStop, kWarning };

class DialogView {
 public:
  virtual ~DialogView() = default;

  // The whole text of a box; a multi-line box gives CR LF between its lines.
  virtual std::u16string controlText(ControlId id) const = 0;
  virtual void setControlText(ControlId id, std::u16string_view text) = 0;
  virtual std::int32_t checkState(ControlId id) const = 0;
  virtual void setCheckState(ControlId id, std::int32_t state) = 0;
  virtual void enableControl(ControlId id, bool enable) = 0;
  virtual void focusAndSelectAll(ControlId id) = 0;
  // A modal box with the text, one OK button, the icon and the
  // application's name as caption; a detail that is not empty goes with it
  // (the toolkit's detailed text, or below a separator).
  virtual void showMessage(std::u16string_view text, std::u16string_view detail, MessageIcon icon,
                           bool systemModal) = 0;
  // The open dialog with the filter (first pair selected); neither the file
  // nor its folder has to exist. A full path, or nothing when cancelled.
  virtual std::optional<std::u16string> openFilePath(std::u16string_view filter) = 0;
  // The save dialog of a command (Host::askSavePath); nothing when cancelled.
  virtual std::optional<SaveAnswer> askSavePath(const SaveRequest& request) = 0;
  // The progress bar of a command (Host::setProgressRange, setProgressPosition).
  virtual void setProgressRange(std::int32_t maximum) = 0;
  virtual void setProgressPosition(std::int32_t position) = 0;
  // Repaints the whole window.
  virtual void redraw() = 0;
};

}  // namespace kelvaro
