// The application object and the entry routine of Kelvaro.exe.
#include "win32/kelvaro_app.h"

#include <commctrl.h>
#include <objbase.h>

#include "win32/kelvaro_dlg.h"
#include "win32/modal_ui.h"

namespace kelvaro::win32 {

namespace {

// COM for the file dialogs, for as long as the dialog runs.
class ComApartment {
 public:
  ComApartment() : m_ok(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() {
    if (m_ok) CoUninitialize();
  }

 private:
  bool m_ok;
};

}  // namespace

CKelvaroApp theApp;

CKelvaroApp::CKelvaroApp() : m_dwRestartManagerSupportFlags(kRestartManagerSupportRestart) {}

BOOL CKelvaroApp::InitInstance() {
  // The progress bar class of template 102 and the rest of the common controls.
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_WIN95_CLASSES;
  InitCommonControlsEx(&controls);

  // Restart after an update or a crash; the program reads no command line,
  // so a restarted process starts like a fresh one. The result is not used.
  if ((m_dwRestartManagerSupportFlags & kRestartManagerSupportRestart) != 0) {
    RegisterApplicationRestart(L"", 0);
  }

  {
    const ComApartment com;
    CKelvaroDlg dialog(systemModalUi());
    m_pMainWnd = &dialog;
    // Quit, Esc, the close box and a failed creation all lead on the same way.
    dialog.DoModal(nullptr);
    m_pMainWnd = nullptr;
  }
  return FALSE;
}

int CKelvaroApp::ExitInstance() { return 0; }

}  // namespace kelvaro::win32

// The command line is ignored.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using kelvaro::win32::theApp;
  SetErrorMode(SetErrorMode(0) | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  if (theApp.InitInstance()) {
    // Never reached: InitInstance always gives FALSE and no message loop runs.
  }
  return theApp.ExitInstance();
}
