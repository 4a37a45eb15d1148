// CKelvaroDlg: the controls behind the ids, the system menu, the minimised
// picture and the system's boxes.
#include "win32/kelvaro_dlg.h"

#include <commctrl.h>

#include <utility>

#include "win32/check_card_dlg.h"
#include "win32/import_video_dlg.h"
#include "win32/modal_ui.h"

namespace kelvaro::win32 {

namespace {

constexpr wchar_t kImportVideoMenuText[] = L"&Import Video...\tCtrl+I";
constexpr wchar_t kCheckCardMenuText[] = L"Check &Card...";

// The dialog whose Ctrl+I the message filter watches (one main dialog per thread).
thread_local HWND t_keyDialog = nullptr;

// Ctrl+I anywhere in the dialog opens the Import Video window, as the entry
// does: the dialog manager's modal loop shows every message to this filter
// before a control has it.
LRESULT CALLBACK importVideoKey(int code, WPARAM wParam, LPARAM lParam) {
  const MSG* message = reinterpret_cast<const MSG*>(lParam);
  if (code >= 0 && message->message == WM_KEYDOWN && message->wParam == 'I' && t_keyDialog &&
      (GetKeyState(VK_CONTROL) & 0x8000) != 0 && (GetKeyState(VK_MENU) & 0x8000) == 0 &&
      (GetKeyState(VK_SHIFT) & 0x8000) == 0 && GetAncestor(message->hwnd, GA_ROOT) == t_keyDialog) {
    SendMessageW(t_keyDialog, WM_SYSCOMMAND, kIdmImportVideo, 0);
    return TRUE;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

// The system's standard icon size, from the executable's resources.
CKelvaroDlg::CKelvaroDlg(ModalUi& ui) : DialogBase(kIddKelvaroDialog, ui) {
  m_icon = LoadIconW(resourceModule(), MAKEINTRESOURCEW(kIdrMainFrame));
}

bool CKelvaroDlg::OnInitDialog() {
  if (HMENU systemMenu = GetSystemMenu(hwnd(), FALSE)) {
    wchar_t text[256];
    const int length = LoadStringW(resourceModule(), kIdsAboutBox, text, 256);
    if (length > 0) {
      AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
      AppendMenuW(systemMenu, MF_STRING, kIdmAboutBox, text);
    }
    AppendMenuW(systemMenu, MF_STRING, kIdmImportVideo, kImportVideoMenuText);
    AppendMenuW(systemMenu, MF_STRING, kIdmCheckCard, kCheckCardMenuText);
  }
  t_keyDialog = hwnd();
  m_keyFilter = SetWindowsHookExW(WH_MSGFILTER, importVideoKey, nullptr, GetCurrentThreadId());
  SendMessageW(hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
  SendMessageW(hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
  m_behaviour.onInitDialog();
  // The template already disables button 1000 and box 1003; the focus goes
  // to the first enabled tab stop, Quit.
  return true;
}

void CKelvaroDlg::OnOK() {
  if (m_behaviour.onQuit()) EndDialog(IDOK);
}

bool CKelvaroDlg::OnCommand(int id, int notification) {
  if (notification == BN_CLICKED && m_behaviour.onCommand(id)) return true;
  return DialogBase::OnCommand(id, notification);
}

// Ids 16 to 31 all mean the About entry: the low four bits are the system's.
bool CKelvaroDlg::OnSysCommand(unsigned id) {
  if ((id & kSystemCommandMask) == kIdmAboutBox) {
    CAboutDlg about(ui());
    about.DoModal(hwnd());
    return true;
  }
  if ((id & kSystemCommandMask) == kIdmImportVideo) {
    CImportVideoDlg window(ui());
    window.DoModal(hwnd());
    return true;
  }
  if ((id & kSystemCommandMask) == kIdmCheckCard) {
    checkCard(hwnd(), ui());
    return true;
  }
  return false;  // moving, sizing, closing: the system's own handling
}

std::optional<INT_PTR> CKelvaroDlg::OnMessage(UINT message, WPARAM, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      if (paintIconic()) return TRUE;
      return std::nullopt;
    case WM_QUERYDRAGICON:
      return reinterpret_cast<INT_PTR>(m_icon);
    case WM_CONTEXTMENU:
      showWindowMenu(lParam);
      return TRUE;
    case WM_DESTROY:
      if (m_keyFilter) UnhookWindowsHookEx(std::exchange(m_keyFilter, nullptr));
      if (t_keyDialog == hwnd()) t_keyDialog = nullptr;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// A right-click on the background (or the Menu key, Shift+F10): the
// window menu's own entries, About, Import Video and Check Card.
void CKelvaroDlg::showWindowMenu(LPARAM at) {
  POINT point{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
  if (at == static_cast<LPARAM>(-1)) {  // from the keyboard: below the focus
    RECT focus{};
    GetWindowRect(GetFocus() ? GetFocus() : hwnd(), &focus);
    point = {focus.left, focus.bottom};
  }
  HMENU menu = CreatePopupMenu();
  wchar_t text[256];
  if (LoadStringW(resourceModule(), kIdsAboutBox, text, 256) > 0) AppendMenuW(menu, MF_STRING, kIdmAboutBox, text);
  AppendMenuW(menu, MF_STRING, kIdmImportVideo, kImportVideoMenuText);
  AppendMenuW(menu, MF_STRING, kIdmCheckCard, kCheckCardMenuText);
  const UINT chosen = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, point.x, point.y, 0, hwnd(), nullptr));
  DestroyMenu(menu);
  if (chosen != 0) SendMessageW(hwnd(), WM_SYSCOMMAND, chosen, 0);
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
