// CKelvaroDlg: the controls behind the ids, the system menu, the minimised
// picture and the system's boxes.
#include "win32/kelvaro_dlg.h"

#include <commctrl.h>

#include "win32/modal_ui.h"

namespace kelvaro::win32 {

// The system's standard icon size, from the executable's resources.
CKelvaroDlg::CKelvaroDlg(ModalUi& ui) : DialogBase(kIddKelvaroDialog, ui) {
  m_icon = LoadIconW(resourceModule(), MAKEINTRESOURCEW(kIdrMainFrame));
}

bool CKelvaroDlg::onInitDialog() {
  if (HMENU systemMenu = GetSystemMenu(hwnd(), FALSE)) {
    wchar_t text[256];
    const int length = LoadStringW(resourceModule(), kIdsAboutBox, text, 256);
    if (length > 0) {
      AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
      AppendMenuW(systemMenu, MF_STRING, kIdmAboutBox, text);
    }
  }
  SendMessageW(hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
  SendMessageW(hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
  initialiseForm();
  // The template already disables button 1000 and box 1003; the focus goes
  // to the first enabled tab stop, Quit.
  return true;
}

void CKelvaroDlg::onOK() {
  if (loadFormValues()) endDialog(IDOK);
}

bool CKelvaroDlg::onCommand(int id, int notification) {
  if (notification == BN_CLICKED && onFormCommand(id)) return true;
  return DialogBase::onCommand(id, notification);
}

std::optional<INT_PTR> CKelvaroDlg::onMessage(UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_SYSCOMMAND:
      // Ids 16 to 31 all mean the About entry: the low four bits are the system's.
      if ((wParam & kSystemCommandMask) == kIdmAboutBox) {
        CAboutDlg about(ui());
        about.doModal(hwnd());
        return TRUE;
      }
      return std::nullopt;  // moving, sizing, closing: the system's own handling
    case WM_PAINT:
      if (paintIconic()) return TRUE;
      return std::nullopt;
    case WM_QUERYDRAGICON:
      return reinterpret_cast<INT_PTR>(m_icon);
    default:
      return std::nullopt;
  }
}

bool CKelvaroDlg::paintIconic() {
  if (!IsIconic(hwnd())) return false;
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd(), &paint);
  SendMessageW(hwnd(), WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  RECT client;
  GetClientRect(hwnd(), &client);
  const auto [x, y] = minimisedIconOrigin(client.right - client.left, client.bottom - client.top,
                                          GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
  DrawIcon(dc, x, y, m_icon);
  EndPaint(hwnd(), &paint);
  return true;
}

// ---- the controls behind the ids

void CKelvaroDlg::focusAndSelectAll(ControlId id) {
  HWND box = GetDlgItem(hwnd(), id);
  SendMessageW(hwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(box), TRUE);
  SendMessageW(box, EM_SETSEL, 0, -1);
}

void CKelvaroDlg::setProgressRange(std::int32_t maximum) {
  SendDlgItemMessageW(hwnd(), kIdcProgress, PBM_SETRANGE32, 0, maximum);
}

void CKelvaroDlg::setProgressPosition(std::int32_t position) {
  SendDlgItemMessageW(hwnd(), kIdcProgress, PBM_SETPOS, static_cast<WPARAM>(position), 0);
  UpdateWindow(GetDlgItem(hwnd(), kIdcProgress));
}

// ---- the system's boxes and file dialogs

void CKelvaroDlg::showMessage(std::u16string_view text, std::u16string_view detail, MessageIcon icon,
                              bool systemModal) {
  UINT type = MB_OK;
  if (icon == MessageIcon::kStop) type |= MB_ICONSTOP;
  if (icon == MessageIcon::kWarning) type |= MB_ICONWARNING;
  if (systemModal) type |= MB_SYSTEMMODAL;
  ui().messageBox(hwnd(), textWithDetail(text, detail), applicationName(), type);
}

std::optional<std::u16string> CKelvaroDlg::openFilePath(std::u16string_view filter) {
  return ui().openFile(hwnd(), filter);
}

std::optional<SaveAnswer> CKelvaroDlg::askSavePath(const SaveRequest& request) {
  std::optional<std::u16string> path = ui().saveFile(hwnd(), request);
  if (!path) return std::nullopt;
  return saveBoxAnswer(std::move(*path), request);
}

}  // namespace kelvaro::win32
