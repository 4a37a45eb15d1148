// TemplateDialog: a Qt dialog built from a template of dialog_template.h the
// way Qt's examples build one: the constructor creates a widget per row,
// connects the buttons and lays everything out in dialog units. Commands
// are routed as the dialogs define them: a button, Enter (the default
// button), Esc and the close box send their ids (1 OK, 2 Cancel); F1 sends
// the help command on to the application; the context menu stands for the
// window menu (desktop toolkits let a program add nothing to the window
// manager's own).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QDialog>

#include "dialog/control_ids.h"
#include "dialog/dialog_template.h"
#include "ui/dialog_units.h"

class QContextMenuEvent;
class QShortcut;
class QKeyEvent;

namespace kelvaro::ui {

// One entry of the window menu.
struct MenuEntry {
  unsigned id = 0;
  std::u16string text;
  bool separator = false;
  friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

inline constexpr unsigned kMfString = 0x0000;
inline constexpr unsigned kMfSeparator = 0x0800;

class CMenu {
 public:
  void AppendMenu(unsigned flags, unsigned id = 0, std::u16string_view text = {}) {
    m_entries.push_back(MenuEntry{id, std::u16string(text), (flags & kMfSeparator) != 0});
  }
  const std::vector<MenuEntry>& entries() const { return m_entries; }

 private:
  std::vector<MenuEntry> m_entries;
};

// The caption of every message box: the application's name.
std::u16string applicationCaption();

// Where a command that no dialog handles goes next: the application object
// (F1's help command reaches it this way).
class CommandTarget {
 public:
  virtual ~CommandTarget() = default;
  // false when the target does not handle the command.
  virtual bool handleCommand(int id) = 0;
};

// The application's command target; nullptr ends the routing.
void setApplicationCommandTarget(CommandTarget* target);
CommandTarget* applicationCommandTarget();

class TemplateDialog : public QDialog {
 public:
  explicit TemplateDialog(const DialogTemplate& dialogTemplate, QWidget* parent = nullptr);

  // Opens the dialog (a fresh window menu, OnInitDialog, the focus on the
  // first enabled tab stop) and runs its modal loop until a command ends it.
  int DoModal();
  // The same opening without the modal loop (tools and tests drive it).
  void Create();
  void EndDialog(int result) { done(result); }

  // The first control with this id; nullptr when there is none.
  QWidget* GetDlgItem(int id) const;
  // The window menu; nullptr when the template has no system menu.
  CMenu* GetSystemMenu(bool /*revert*/) { return m_systemMenu ? &*m_systemMenu : nullptr; }

  // Where a button click, Enter, Esc and the close command arrive.
  void sendCommand(int id);
  // Where a window-menu choice arrives.
  void sendSystemCommand(unsigned id) { OnSysCommand(id); }

  const DialogTemplate& dialogTemplate() const { return m_template; }
  DialogBaseUnits baseUnits() const { return m_baseUnits; }

 protected:
  virtual void OnInitDialog() {}
  // Command 1 ends the dialog with 1, command 2 with 2.
  virtual void OnOK() { EndDialog(kIdOk); }
  virtual void OnCancel() { EndDialog(kIdCancel); }
  // Window-menu commands; this one knows only the close command.
  virtual void OnSysCommand(unsigned id);
  // A control's command; false when the dialog does not handle it.
  virtual bool OnCommand(int /*id*/) { return false; }

  void accept() override { sendCommand(kIdOk); }
  void reject() override { sendCommand(kIdCancel); }
  // The window menu where the pointer is (a right-click) or, from the
  // keyboard (the Menu key, Shift+F10), at the control that has the focus.
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void prepareOpening();
  void showSystemMenu(QPoint globalPos);
  // A key shortcut for each window-menu entry whose text names one after a
  // tab ("&Import Video...\tCtrl+I"), sending its command.
  void makeMenuShortcuts();
  QWidget* createControl(const ControlTemplate& control);
  void pressDefaultButton();

  const DialogTemplate& m_template;
  DialogBaseUnits m_baseUnits;
  std::vector<std::pair<int, QWidget*>> m_controls;  // template order = tab order
  std::optional<CMenu> m_systemMenu;
  std::vector<QShortcut*> m_menuShortcuts;
};

}  // namespace kelvaro::ui
