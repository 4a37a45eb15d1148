// CKelvaroApp: the application object. It prepares the common controls and
// the restart registration, runs the main dialog modally as the main window
// and ends the process without a message loop of its own.
#pragma once

#include <windows.h>

namespace kelvaro::win32 {

class DialogBase;

class CKelvaroApp {
 public:
  CKelvaroApp();
  // Runs the whole application; gives FALSE, so that no message loop follows.
  BOOL InitInstance();
  // The process's exit code once InitInstance has returned.
  int ExitInstance();

  DialogBase* mainWindow() const { return m_pMainWnd; }

 private:
  // Restart support only: no recovery, no autosave, no reopened files.
  static constexpr DWORD kRestartManagerSupportRestart = 1;

  DWORD m_dwRestartManagerSupportFlags;
  DialogBase* m_pMainWnd = nullptr;
};

extern CKelvaroApp theApp;

}  // namespace kelvaro::win32
