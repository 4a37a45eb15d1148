// The "Preview Video..." entry of the dialog's window menu: a file picker,
// then the preview player (src/preview) in a window of its own.
#pragma once

#include <string_view>

class QWidget;

namespace kelvaro::ui {

// The entry's command id (window-menu ids are multiples of 16).
inline constexpr unsigned kIdmPreviewVideo = 0x0030;
inline constexpr std::u16string_view kPreviewVideoMenuText = u"&Preview Video...\tCtrl+P";

// Asks for a .p2v file through the prompts, then shows the player on it in
// a window over owner, which closes with owner. Returns at once: the player
// takes input while the dialog waits.
void previewVideo(QWidget* owner);

// Whether previewVideo has opened a player in this process.
bool playerOpened();

}  // namespace kelvaro::ui
