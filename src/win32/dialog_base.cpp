// DialogBase: the dialog procedure and its routing.
#include "win32/dialog_base.h"

#include "dialog/dialog_behaviour.h"
#include "win32/modal_ui.h"
#include "win32/wide_text.h"

namespace kelvaro::win32 {

// Ties a Win32 dialog window to a C++ object and turns its messages into virtual calls. DoModal
// and Create pass the object's address to the system, which hands it back with WM_INITDIALOG;
// dialogProc stores it in the window and looks it up there for later messages. handle then picks
// the hook, and a message no hook claims goes back to the system as FALSE. m_modal decides how the
// window is closed, so it is set before the window is created.
HINSTANCE resourceModule() { return GetModuleHandleW(nullptr); }

DialogBase::DialogBase(int templateId, ModalUi& ui) : m_templateId(templateId), m_ui(ui) {}

DialogBase::~DialogBase() {
  // Only a window made by Create is destroyed here. The derived part of the object is already
  // gone, so messages sent during DestroyWindow reach this class's own hooks.
  if (m_hwnd && !m_modal) DestroyWindow(m_hwnd);
}

INT_PTR DialogBase::DoModal(HWND owner) {
  m_modal = true;
  const INT_PTR result = DialogBoxParamW(resourceModule(), MAKEINTRESOURCEW(m_templateId), owner, dialogProc,
                                         reinterpret_cast<LPARAM>(this));
  m_modal = false;
  return result;
}

HWND DialogBase::Create(HWND owner) {
  m_modal = false;
  return CreateDialogParamW(resourceModule(), MAKEINTRESOURCEW(m_templateId), owner, dialogProc,
                            reinterpret_cast<LPARAM>(this));
}

bool DialogBase::OnCommand(int id, int) {
  switch (id) {
    case IDOK:
      OnOK();
      return true;
    case IDCANCEL:
      OnCancel();
      return true;
    default:
      return false;
  }
}

std::optional<INT_PTR> DialogBase::OnMessage(UINT, WPARAM, LPARAM) { return std::nullopt; }

void DialogBase::OnCancel() { EndDialog(IDCANCEL); }

void DialogBase::OnHelp() {
  const bool modified = (GetKeyState(VK_SHIFT) & 0x8000) != 0 || (GetKeyState(VK_CONTROL) & 0x8000) != 0 ||
                        (GetKeyState(VK_MENU) & 0x8000) != 0;
  if (modified) return;
  m_ui.messageBox(m_hwnd, kFailedToLaunchHelp, applicationName(), MB_OK | MB_ICONWARNING);
}

void DialogBase::EndDialog(INT_PTR result) {
  // Kept in the object so that result() still answers once the window is gone. A modal window has
  // to end through the system's EndDialog, which stops the loop inside DoModal.
  m_result = result;
  if (m_modal) {
    ::EndDialog(m_hwnd, result);
  } else {
    DestroyWindow(m_hwnd);
  }
}

void DialogBase::centre() {
  RECT window;
  GetWindowRect(m_hwnd, &window);
  const LONG width = window.right - window.left;
  const LONG height = window.bottom - window.top;

  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  HWND owner = GetWindow(m_hwnd, GW_OWNER);
  GetMonitorInfoW(MonitorFromWindow(owner ? owner : m_hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT work = monitor.rcWork;

  RECT around = work;
  if (owner && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &around);
  // An owner from 100 to 900 and a dialog 400 wide give x = 100 + (800 - 400) / 2 = 300.
  LONG x = around.left + (around.right - around.left - width) / 2;
  LONG y = around.top + (around.bottom - around.top - height) / 2;
  // Keep the whole window on the work area where it fits.
  if (x + width > work.right) x = work.right - width;
  if (y + height > work.bottom) y = work.bottom - height;
  // The left and top limits come last, so a window larger than the work area keeps its top left
  // corner in view.
  if (x < work.left) x = work.left;
  if (y < work.top) y = work.top;
  SetWindowPos(m_hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK DialogBase::dialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogBase* self = nullptr;
  if (message == WM_INITDIALOG) {
    self = reinterpret_cast<DialogBase*>(lParam);
    self->m_hwnd = hwnd;
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
  } else {
    self = reinterpret_cast<DialogBase*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  }
  // Some messages, WM_SETFONT among them, come before WM_INITDIALOG, when no object is stored yet.
  if (!self) return FALSE;
  const INT_PTR result = self->handle(message, wParam, lParam);
  // The last message a window gets: dropping both links keeps a later call from using a dead
  // handle.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, DWLP_USER, 0);
    self->m_hwnd = nullptr;
  }
  return result;
}

INT_PTR DialogBase::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      const bool focusDefault = OnInitDialog();
      // After the hook, so that a size set in OnInitDialog is the one centred.
      centre();
      return focusDefault ? TRUE : FALSE;
    }
    case WM_COMMAND:
      return OnCommand(LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
    case WM_SYSCOMMAND:
      if (OnSysCommand(static_cast<unsigned>(wParam))) return TRUE;
      break;
    case WM_HELP:
      OnHelp();
      return TRUE;
    default:
      break;
  }
  if (const std::optional<INT_PTR> handled = OnMessage(message, wParam, lParam)) return *handled;
  return FALSE;
}

}  // namespace kelvaro::win32
