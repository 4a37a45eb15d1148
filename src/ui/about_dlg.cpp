// CAboutDlg: everything it does is the base dialog's (OK ends it with 1, Esc with 2).
#include "about_dlg.h"

namespace kelvaro::ui {

CAboutDlg::CAboutDlg(QWidget* parent) : CDialogEx(kAboutDialogTemplate, parent) {}
CAboutDlg::~CAboutDlg() = default;

}  // namespace kelvaro::ui
