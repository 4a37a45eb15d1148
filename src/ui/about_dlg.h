// CAboutDlg: the About box of template 100 (icon 128, "Kelvaro, Version 1.0", OK).
#pragma once

#include "dialog_layer.h"

namespace kelvaro::ui {

class CAboutDlg : public CDialogEx {
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
  ~CAboutDlg() override;
};

}  // namespace kelvaro::ui
