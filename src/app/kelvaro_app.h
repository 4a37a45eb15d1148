// CKelvaroApp: the application object. It runs the main dialog modally and
// ends the process when the dialog closes.
#pragma once

#include "app/win_app.h"

namespace kelvaro::app {

class CKelvaroApp : public CWinApp {
 public:
  CKelvaroApp();
  ~CKelvaroApp() override;

  bool InitInstance() override;
  // The message map: ID_HELP goes to CWinApp::OnHelp.
  bool OnCmdMsg(int id) override;
};

}  // namespace kelvaro::app
