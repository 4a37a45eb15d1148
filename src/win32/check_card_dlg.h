// "Check Card...": the folder picker, then the card report of that folder
// (the verdicts kelvaro-cli card gives) in CCheckCardDlg, the Win32 view of
// template 104: the summary line above every line of the report, in a
// read-only box of a fixed-pitch font, and Close.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "win32/dialog_base.h"

namespace kelvaro::win32 {

class CCheckCardDlg final : public DialogBase {
 public:
  // lines: the report's lines, its summary last (card::cardReportLines).
  CCheckCardDlg(ModalUi& ui, std::vector<std::string> lines);
  ~CCheckCardDlg() override;

 protected:
  bool OnInitDialog() override;

 private:
  std::vector<std::string> m_lines;
  HFONT m_fixedFont = nullptr;
};

// Asks for a folder on the card through ui, then shows its report modally
// over owner; a folder whose file system the system does not describe, or
// a failure reading it, is said in a message box instead.
void checkCard(HWND owner, ModalUi& ui);

}  // namespace kelvaro::win32
