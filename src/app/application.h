// Application and runApplication: the program's application object and its
// entry routine over Qt. One application object exists per process;
// runApplication prepares the toolkit and runs it.
#pragma once

#include <string>
#include <string_view>

#include "ui/template_dialog.h"

class QWidget;

namespace kelvaro::app {

class Application : public ui::CommandTarget {
 public:
  // appName: nothing (the usual case) takes the name of the executable.
  explicit Application(const char16_t* appName = nullptr);
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The whole application when it is a dialog: false ends the process
  // without a message loop.
  virtual bool start();
  // The exit code of the process.
  virtual int exitCode();

  // A command that no dialog handled (F1's help); this one handles none.
  bool handleCommand(int id) override;
  // The help command: there is no help file and no help viewer to show
  // one, so the user is told that help could not be launched.
  void showHelp();

  // The application object of this process; nullptr before one is constructed.
  static Application* current();

  QWidget* m_mainWindow = nullptr;
  std::u16string m_name;  // empty until runApplication names the application
};

// The application's name: the executable's file name without its last
// extension ("/opt/x/Kelvaro.bin" gives "Kelvaro", "Kelvaro" stays whole).
std::u16string applicationNameOf(std::u16string_view executablePath);

// Names the application after the running executable (unless the object
// was given a name) and makes that the caption of every message box.
// Requires: a QApplication exists.
void initialiseApplicationName(Application& app);

// The entry routine: a toolkit application that sees no argument but the
// program's own name, the application's name, then start; false
// from it ends here with exitCode's code.
int runApplication(int argc, char** argv);

}  // namespace kelvaro::app
