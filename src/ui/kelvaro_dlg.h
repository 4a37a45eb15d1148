// CKelvaroDlg: the Qt view of the main dialog (template 102), and CAboutDlg,
// the About box (template 100). What the dialog does is its DialogBehaviour's;
// this view implements the behaviour's hooks (reads and writes its widgets by
// id, shows the prompts, drives the progress bar), hands it the opening, the
// clicks and Quit, and paints the minimised icon.
#pragma once

#include <QIcon>

#include "dialog/dialog_behaviour.h"
#include "ui/template_dialog.h"

class QPaintEvent;
class QProgressBar;

namespace kelvaro::ui {

class CKelvaroDlg : public TemplateDialog, public DialogView {
 public:
  explicit CKelvaroDlg(QWidget* parent = nullptr);

  // What the dialog does, and the Host its commands run on.
  DialogBehaviour& behaviour() { return m_behaviour; }

  // The bar spans 0 .. maximum in full, so a series past index 65535 still
  // fills it evenly; a position outside the range is held at the nearer end.
  void setProgressRange(std::int32_t maximum) override;
  void setProgressPosition(std::int32_t position) override;
  std::optional<SaveAnswer> askSavePath(const SaveRequest& request) override;

  const QIcon& icon() const { return m_icon; }
  QProgressBar* progress() const;

 protected:
  void OnInitDialog() override;
  // Quit loads the boxes first and stays open when the frame rate is refused.
  void OnOK() override;
  // Ids 16 to 31 all mean the About entry: the low four bits are the window manager's.
  void OnSysCommand(unsigned id) override;
  bool OnCommand(int id) override { return m_behaviour.onCommand(id); }
  void paintEvent(QPaintEvent* event) override;

  std::u16string controlText(ControlId id) const override;
  void setControlText(ControlId id, std::u16string_view text) override;
  std::int32_t checkState(ControlId id) const override;
  void setCheckState(ControlId id, std::int32_t state) override;
  void enableControl(ControlId id, bool enable) override;
  void focusAndSelectAll(ControlId id) override;
  void showMessage(std::u16string_view text, std::u16string_view detail, MessageIcon icon, bool systemModal) override;
  std::optional<std::u16string> openFilePath(std::u16string_view filter) override;
  void redraw() override { update(); }

 private:
  QIcon m_icon;
  DialogBehaviour m_behaviour{*this};
};

// Template 100, and below the icon one line on where the main window's
// video commands are (its window menu has no menu bar to show them).
class CAboutDlg : public TemplateDialog {
 public:
  explicit CAboutDlg(QWidget* parent = nullptr) : TemplateDialog(kAboutDialogTemplate, parent) {}

 protected:
  void OnInitDialog() override;

 private:
  bool m_hintAdded = false;
};

// The About box's line on the window menu: its video entries, their keys,
// and how to open it.
std::u16string windowMenuHint();

namespace internal {
// A multi-line box keeps lines as paragraphs; the member keeps CR LF
// between them. raw is the document's raw text: paragraph (U+2029) and
// line (U+2028) separators become CR LF.
std::u16string fromMultiLineBoxText(std::u16string_view raw);
}  // namespace internal

}  // namespace kelvaro::ui
