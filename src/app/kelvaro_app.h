// KelvaroApplication: the application object. It runs the main dialog
// modally and ends the process when the dialog closes.
#pragma once

#include "app/application.h"

namespace kelvaro::app {

class KelvaroApplication : public Application {
 public:
  KelvaroApplication();
  ~KelvaroApplication() override;

  bool start() override;
  // The message map: ID_HELP goes to Application::showHelp.
  bool handleCommand(int id) override;
};

}  // namespace kelvaro::app
