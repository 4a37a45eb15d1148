// A dialog built from a template in the executable's resources, with the
// routing the Kelvaro dialogs need: WM_INITDIALOG to onInitDialog, WM_COMMAND
// to onCommand (IDOK to onOK, IDCANCEL to onCancel), everything else to
// onMessage, F1 (WM_HELP) to onHelp; modal start-up centred over the owner,
// or on the screen when there is none.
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
  INT_PTR doModal(HWND owner = nullptr);
  // Creates the dialog without a modal loop of its own, for a caller that
  // pumps messages itself (the window tests). nullptr when creation fails.
  HWND createModeless(HWND owner = nullptr);

  HWND hwnd() const { return m_hwnd; }
  // The result given to endDialog; 0 before.
  INT_PTR result() const { return m_result; }

 protected:
  // true lets the system put the focus on the first tab stop.
  virtual bool onInitDialog() { return true; }
  // A command from a control or a key; true when handled.
  virtual bool onCommand(int id, int notification);
  // Any other message; a value when handled (the dialog procedure's result).
  virtual std::optional<INT_PTR> onMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Ends the dialog with IDOK.
  virtual void onOK() { endDialog(IDOK); }
  // Ends the dialog with IDCANCEL, loading nothing.
  virtual void onCancel();
  // F1 without Shift, Ctrl or Alt: kFailedToLaunchHelp (warning icon).
  virtual void onHelp();

  void endDialog(INT_PTR result);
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
