// The Check Card entry's rules and words, written once for the Qt and the
// Win32 dialog: the folder picker's title, and the report of the folder
// picked or the message a window shows instead.
#pragma once

#include <string>
#include <variant>

#include "card/card_report.h"

namespace kelvaro::check_card {

inline constexpr char16_t kPickerTitle[] = u"Check Card: a folder on the card";

// The card report of folder (a folder on a mounted card), or the text of the
// message box shown instead: the failure that stopped it (a folder removed
// since it was picked is "was not found"), or that the system tells nothing
// of the folder's file system.
std::variant<card::CardReport, std::u16string> folderReport(const std::u16string& folder);

}  // namespace kelvaro::check_card
