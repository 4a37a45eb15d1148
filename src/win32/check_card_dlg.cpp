// CCheckCardDlg: the report's texts and font; checkCard: the picker, the
// report and its failures.
#include "win32/check_card_dlg.h"

#include <optional>
#include <utility>
#include <variant>

#include "card/card_report.h"
#include "dialog/check_card.h"
#include "platform/text.h"
#include "res/resource.h"
#include "win32/modal_ui.h"
#include "win32/wide_text.h"

namespace kelvaro::win32 {

CCheckCardDlg::CCheckCardDlg(ModalUi& ui, std::vector<std::string> lines)
    : DialogBase(IDD_CHECK_CARD, ui), m_lines(std::move(lines)) {}

CCheckCardDlg::~CCheckCardDlg() {
  if (m_fixedFont) DeleteObject(m_fixedFont);
}

bool CCheckCardDlg::OnInitDialog() {
  if (!m_lines.empty()) SetDlgItemTextW(hwnd(), IDC_CARD_SUMMARY, toWide(fromUtf8KeepingBytes(m_lines.back())).c_str());
  // An edit box breaks its lines at CR LF.
  std::u16string all;
  for (const std::string& line : m_lines) all += fromUtf8KeepingBytes(line) + u"\r\n";
  HWND report = GetDlgItem(hwnd(), IDC_CARD_REPORT);
  SetWindowTextW(report, toWide(all).c_str());
  // The dialog's font at its size, in a fixed pitch: the report reads as
  // kelvaro-cli card prints it in a console.
  LOGFONTW font{};
  if (GetObjectW(reinterpret_cast<HFONT>(SendMessageW(hwnd(), WM_GETFONT, 0, 0)), sizeof(font), &font) != 0) {
    font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    lstrcpynW(font.lfFaceName, L"Courier New", LF_FACESIZE);
    m_fixedFont = CreateFontIndirectW(&font);
    if (m_fixedFont) SendMessageW(report, WM_SETFONT, reinterpret_cast<WPARAM>(m_fixedFont), FALSE);
  }
  // The focus on Close, so that the report's text is not selected and
  // Enter or Esc closes the window.
  SendMessageW(hwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(hwnd(), IDCANCEL)), TRUE);
  return false;
}

void checkCard(HWND owner, ModalUi& ui) {
  const std::optional<std::u16string> folder = ui.pickFolder(owner, check_card::kPickerTitle);
  if (!folder) return;
  // Reading the card's FAT and its files' first sectors may take a moment.
  HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  const std::variant<card::CardReport, std::u16string> report = check_card::folderReport(*folder);
  SetCursor(before);
  if (const auto* message = std::get_if<std::u16string>(&report)) {
    ui.messageBox(owner, *message, applicationName(), MB_OK | MB_ICONSTOP);
    return;
  }
  CCheckCardDlg window(ui, card::cardReportLines(std::get<card::CardReport>(report)));
  window.DoModal(owner);
}

}  // namespace kelvaro::win32
