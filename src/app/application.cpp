// The application object and the entry routine.
#include "app/application.h"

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

Application* g_application = nullptr;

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

Application::Application(const char16_t* appName) {
  if (appName != nullptr) m_name = appName;
  g_application = this;
  ui::setApplicationCommandTarget(this);
}

Application::~Application() {
  if (g_application == this) g_application = nullptr;
  if (ui::applicationCommandTarget() == this) ui::setApplicationCommandTarget(nullptr);
}

bool Application::handleCommand(int /*id*/) { return false; }

void Application::showHelp() {
  QWidget* owner = QApplication::activeModalWidget();
  if (owner == nullptr) owner = m_mainWindow;
  ui::activePrompts().messageBox(owner, ui::applicationCaption(), kFailedToLaunchHelp, MessageIcon::kWarning, false);
}

bool Application::start() {
  // Restart support: the desktops this build runs on restart nothing, and
  // the program reads no command line, so a restarted process would start
  // like a fresh one anyway.
  return true;
}

int Application::exitCode() { return 0; }

Application* Application::current() { return g_application; }

std::u16string applicationNameOf(std::u16string_view executablePath) { return fileTitleOf(executablePath); }

void initialiseApplicationName(Application& app) {
  if (app.m_name.empty()) {
    app.m_name = applicationNameOf(QCoreApplication::applicationFilePath().toStdU16String());
  }
  QCoreApplication::setApplicationName(QString::fromStdU16String(app.m_name));
}

int runApplication(int argc, char** argv) {
  // The command line is not ours to read, nor the toolkit's: it gets the
  // program's own name and nothing else.
  static char fallbackName[] = "Kelvaro";
  char* toolkitArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : fallbackName, nullptr};
  int toolkitArgc = 1;
  QApplication toolkit(toolkitArgc, toolkitArgv);

  Application* app = Application::current();
  if (app == nullptr) return 1;
  initialiseApplicationName(*app);
  QGuiApplication::setDesktopFileName(QStringLiteral("kelvaro"));
  QGuiApplication::setWindowIcon(ui::applicationIcon());

  if (!app->start()) return leave(app->exitCode());
  QCoreApplication::exec();
  return leave(app->exitCode());
}

}  // namespace kelvaro::app
