// The "Import Video..." entry of the dialog's window menu, next to About.
// Where the build has no video import (no FFmpeg), there is no entry.
#pragma once

#include <optional>
#include <string>

class QWidget;

namespace kelvaro::ui {

// The entry's command id (window-menu ids are multiples of 16).
inline constexpr unsigned kIdmImportVideo = 0x0020;

// The entry's text; nothing when this build has no video import.
std::optional<std::u16string> importVideoMenuText();

// Opens the import window (modal to owner) and returns when it is closed.
void openImportVideoWindow(QWidget* owner);

}  // namespace kelvaro::ui
