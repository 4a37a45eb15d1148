// A dialog built from a template in the executable's resources, with the
// routing the Kelvaro dialogs need: WM_INITDIALOG to OnInitDialog, WM_COMMAND
// to OnCommand (IDOK to OnOK, IDCANCEL to OnCancel), WM_SYSCOMMAND to
// OnSysCommand, F1 (WM_HELP) to OnHelp, everything else to OnMessage; modal
// start-up centred over the owner, or on the screen when there is none. The
// hooks have the names of the Qt views' (ui/template_dialog.h).
#pragma once

#include <windows.h>

#include <optional>

namespace kelvaro::win32 {

class ModalUi;

class DialogBase {
 public:
  DialogBase(int templateId, ModalUi& ui);
  DialogBase(const DialogBase&) = delete;
  DialogBase& operator=(const DialogBase&) = delete;
  virtual ~DialogBase();

  // Runs the dialog modally (the owner, when given, is disabled meanwhile);
  // gives the result that ended it, or -1 when it could not be created.
  INT_PTR DoModal(HWND owner = nullptr);
  // Creates the dialog without a modal loop of its own, for a caller that
  // pumps messages itself (the window tests). nullptr when creation fails.
  HWND Create(HWND owner = nullptr);

  HWND hwnd() const { return m_hwnd; }
  // The result given to EndDialog; 0 before.
  INT_PTR result() const { return m_result; }

 protected:
  // true lets the system put the focus on the first tab stop.
  virtual bool OnInitDialog() { return true; }
  // A command from a control or a key; true when handled.
  virtual bool OnCommand(int id, int notification);
  // A window-menu command; false leaves it to the system (moving, sizing,
  // closing) and to OnMessage.
  virtual bool OnSysCommand(unsigned id) {
    (void)id;
    return false;
  }
  // Any other message; a value when handled (the dialog procedure's result).
  virtual std::optional<INT_PTR> OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Ends the dialog with IDOK.
  virtual void OnOK() { EndDialog(IDOK); }
  // Ends the dialog with IDCANCEL, loading nothing.
  virtual void OnCancel();
  // F1 without Shift, Ctrl or Alt: kFailedToLaunchHelp (warning icon).
  virtual void OnHelp();

  void EndDialog(INT_PTR result);
  ModalUi& ui() const { return m_ui; }

 private:
  static INT_PTR CALLBACK dialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR handle(UINT message, WPARAM wParam, LPARAM lParam);
  void centre();

  int m_templateId;
  ModalUi& m_ui;
  HWND m_hwnd = nullptr;
  bool m_modal = false;
  INT_PTR m_result = 0;
};

// The module whose resources the dialogs use: the executable.
HINSTANCE resourceModule();

}  // namespace kelvaro::win32
