// A dialog built from a template in the executable's resources, with the
// routing the Kelvaro dialogs need: WM_INITDIALOG to onInitDialog, WM_COMMAND
// to onCommand (IDOK to onOK, IDCANCEL to onCancel), everything else to
// onMessage, F1 (WM_HELP) to onHelp; data exchange through updateData; modal start-up centred over
// the owner, or on the screen when there is none.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "data_exchange.h"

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
  // Runs the first show of the members (updateData(false)); true lets the
  // system put the focus on the first tab stop.
  virtual bool onInitDialog();
  virtual void doDataExchange(DataExchange& dx);
  // A command from a control or a key; true when handled.
  virtual bool onCommand(int id, int notification);
  // Any other message; a value when handled (the dialog procedure's result).
  virtual std::optional<INT_PTR> onMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Loads the members and ends the dialog with IDOK when that succeeds.
  virtual void onOK();
  // Ends the dialog with IDCANCEL, loading nothing.
  virtual void onCancel();
  // F1 without Shift, Ctrl or Alt: there is no help file to show, so the
  // user is told "Failed to launch help." (warning icon).
  virtual void onHelp();

  // Load (true) or show (false) every binding; false when load stopped.
  bool updateData(bool saveAndValidate);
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

inline constexpr char16_t kFailedToLaunchHelp[] = u"Failed to launch help.";

// The module whose resources the dialogs use: the executable.
HINSTANCE resourceModule();

}  // namespace kelvaro::win32
