// CKelvaroApp::InitInstance: the whole life of the program.
#include "app/kelvaro_app.h"

#include "dialog/control_ids.h"
#include "ui/kelvaro_dlg.h"

namespace kelvaro::app {

CKelvaroApp::CKelvaroApp() : CWinApp(nullptr) { m_dwRestartManagerSupportFlags = kAfxRestartManagerSupportRestart; }

CKelvaroApp::~CKelvaroApp() = default;

bool CKelvaroApp::OnCmdMsg(int id) {
  if (id == kIdHelp) {
    OnHelp();
    return true;
  }
  return CWinApp::OnCmdMsg(id);
}

// The toolkit registers its own controls, has no control container, shell
// manager or visual manager to switch on, and the program keeps no
// settings: what is left is the dialog.
bool CKelvaroApp::InitInstance() {
  CWinApp::InitInstance();

  ui::CKelvaroDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();  // Quit, Esc and the close box all lead on the same way
  m_pMainWnd = nullptr;

  // The dialog has closed: end without a message loop.
  return false;
}

}  // namespace kelvaro::app
