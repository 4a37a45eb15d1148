// KelvaroApplication::start: the whole life of the program.
#include "app/kelvaro_app.h"

#include "dialog/control_ids.h"
#include "ui/kelvaro_dlg.h"

namespace kelvaro::app {

KelvaroApplication::KelvaroApplication() : Application(nullptr) {}

KelvaroApplication::~KelvaroApplication() = default;

bool KelvaroApplication::handleCommand(int id) {
  if (id == kIdHelp) {
    showHelp();
    return true;
  }
  return Application::handleCommand(id);
}

// The toolkit registers its own controls, has no control container, shell
// manager or visual manager to switch on, and the program keeps no
// settings: what is left is the dialog.
bool KelvaroApplication::start() {
  Application::start();

  ui::CKelvaroDlg dlg;
  m_mainWindow = &dlg;
  dlg.DoModal();  // Quit, Esc and the close box all lead on the same way
  m_mainWindow = nullptr;

  // The dialog has closed: end without a message loop.
  return false;
}

}  // namespace kelvaro::app
