// CWinApp and AfxWinMain: our stand-in for the application class and entry
// routine of the class library the tool was designed for. One application
// object exists per process; AfxWinMain prepares the toolkit and runs it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/template_dialog.h"

class QWidget;

namespace kelvaro::app {

inline constexpr std::uint32_t kAfxRestartManagerSupportRestart = 0x01;

class CWinApp : public ui::CCmdTarget {
 public:
  // appName: nothing (the usual case) takes the name of the executable.
  explicit CWinApp(const char16_t* appName = nullptr);
  ~CWinApp() override;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // The whole application when it is a dialog: false ends the process
  // without a message loop.
  virtual bool InitInstance();
  // The exit code of the process.
  virtual int ExitInstance();

  // The application's message map; this one handles nothing.
  bool OnCmdMsg(int id) override;
  // The help command: there is no help file and no help viewer to show
  // one, so the user is told that help could not be launched.
  void OnHelp();

  // The application object of this process; nullptr before one is constructed.
  static CWinApp* current();

  QWidget* m_pMainWnd = nullptr;
  std::uint32_t m_dwRestartManagerSupportFlags = 0;
  std::u16string m_appName;  // empty until AfxWinMain names the application
};

// The application's name: the executable's file name without its last
// extension ("/opt/x/Kelvaro.bin" gives "Kelvaro", "Kelvaro" stays whole).
std::u16string applicationNameOf(std::u16string_view executablePath);

// Names the application after the running executable (unless the object
// was given a name) and makes that the caption of every message box.
// Requires: a QApplication exists.
void initialiseApplicationName(CWinApp& app);

// The entry routine: a toolkit application that sees no argument but the
// program's own name, the application's name, then InitInstance; false
// from it ends here with ExitInstance's code.
int AfxWinMain(int argc, char** argv);

}  // namespace kelvaro::app
