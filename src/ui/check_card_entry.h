// The "Check Card..." entry of the dialog's window menu: a folder picker,
// then the card report of that folder (the verdicts kelvaro-cli card
// gives) in a window of its own.
#pragma once

#include <string_view>

class QWidget;

namespace kelvaro::ui {

// The entry's command id (window-menu ids are multiples of 16).
inline constexpr unsigned kIdmCheckCard = 0x0040;
inline constexpr std::u16string_view kCheckCardMenuText = u"Check &Card...";

// Asks for a folder on the card through the prompts, then shows its report
// in a window over owner, which closes with owner. Returns at once.
void checkCard(QWidget* owner);

}  // namespace kelvaro::ui
