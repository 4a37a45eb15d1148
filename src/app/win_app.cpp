// The application object and the entry routine.
#include "app/win_app.h"

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>

#include "dialog/dialog_behaviour.h"
#include "platform/path.h"
#include "ui/app_icon.h"
#include "ui/preview_video_entry.h"
#include "ui/prompts.h"

namespace kelvaro::app {

namespace {

CWinApp* g_application = nullptr;

// After "Preview Video..." the program leaves without tearing down the
// toolkit's sound library, as kelvaro-preview does: its teardown at exit
// aborted now and then with PulseAudio (Qt 6.4). The players went with the
// dialog, their sound stopped, and they wrote nothing that could be lost.
int leave(int status) {
  if (!ui::playerOpened()) return status;
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace

CWinApp::CWinApp(const char16_t* appName) {
  if (appName != nullptr) m_appName = appName;
  g_application = this;
  ui::setApplicationCommandTarget(this);
}

CWinApp::~CWinApp() {
  if (g_application == this) g_application = nullptr;
  if (ui::applicationCommandTarget() == this) ui::setApplicationCommandTarget(nullptr);
}

bool CWinApp::OnCmdMsg(int /*id*/) { return false; }

void CWinApp::OnHelp() {
  QWidget* owner = QApplication::activeModalWidget();
  if (owner == nullptr) owner = m_pMainWnd;
  ui::activePrompts().messageBox(owner, ui::applicationCaption(), kFailedToLaunchHelp, MessageIcon::kWarning, false);
}

bool CWinApp::InitInstance() {
  // Restart support: the desktops this build runs on restart nothing, and
  // the program reads no command line, so a restarted process would start
  // like a fresh one anyway.
  return true;
}

int CWinApp::ExitInstance() { return 0; }

CWinApp* CWinApp::current() { return g_application; }

std::u16string applicationNameOf(std::u16string_view executablePath) { return fileTitleOf(executablePath); }

void initialiseApplicationName(CWinApp& app) {
  if (app.m_appName.empty()) {
    app.m_appName = applicationNameOf(QCoreApplication::applicationFilePath().toStdU16String());
  }
  QCoreApplication::setApplicationName(QString::fromStdU16String(app.m_appName));
}

int AfxWinMain(int argc, char** argv) {
  // The command line is not ours to read, nor the toolkit's: it gets the
  // program's own name and nothing else.
  static char fallbackName[] = "Kelvaro";
  char* toolkitArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : fallbackName, nullptr};
  int toolkitArgc = 1;
  QApplication toolkit(toolkitArgc, toolkitArgv);

  CWinApp* app = CWinApp::current();
  if (app == nullptr) return 1;
  initialiseApplicationName(*app);
  QGuiApplication::setDesktopFileName(QStringLiteral("kelvaro"));
  QGuiApplication::setWindowIcon(ui::applicationIcon());

  if (!app->InitInstance()) return leave(app->ExitInstance());
  QCoreApplication::exec();
  return leave(app->ExitInstance());
}

}  // namespace kelvaro::app
