// Our small dialog layer on Qt Widgets: a dialog built from a template in
// dialog units, control objects attached by the data exchange, the data
// exchange itself (text, integer, check state, attach) and the command
// routing of buttons, Enter, Esc, the close command and the window menu.
// The names follow the class library the tool was designed for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QDialog>
#include <QPointer>

#include "dialog_template.h"
#include "dialog_units.h"
#include "prompts.h"

class QContextMenuEvent;
class QKeyEvent;

namespace kelvaro::ui {

class CDialogEx;

// A control object: attached to one control of a dialog by the data
// exchange, detached by itself when the dialog's window goes away.
class CWnd {
 public:
  void Attach(QWidget* widget) { m_widget = widget; }
  bool IsAttached() const { return !m_widget.isNull(); }
  QWidget* widget() const { return m_widget.data(); }
  void EnableWindow(bool enable);
  bool IsWindowEnabled() const;

 protected:
  QPointer<QWidget> m_widget;
};

class CButton : public CWnd {};
class CEdit : public CWnd {};

// Control 1010. Its range is the whole signed 32-bit range of its widget.
class CProgressCtrl : public CWnd {
 public:
  // Requires: attached.
  void SetRange32(int lower, int upper);
  // A position outside the range is held at the nearer end. Repaints at
  // once when the filled part grows or shrinks, so the bar follows a run
  // that takes no window messages.
  void SetPos(int position);
  int GetPos() const;
  std::pair<int, int> GetRange() const;
};

// One direction of one data exchange.
class CDataExchange {
 public:
  CDataExchange(CDialogEx& dialog, bool saveAndValidate) : m_dialog(dialog), m_bSaveAndValidate(saveAndValidate) {}
  CDialogEx& m_dialog;
  const bool m_bSaveAndValidate;  // true: controls to members (load); false: members to controls (show)
};

// The four kinds of exchange. A failed load shows its message, puts the
// focus into the box with its text selected and stops the exchange.
void DDX_Text(CDataExchange& dx, int id, std::u16string& value);
void DDX_Text(CDataExchange& dx, int id, std::int32_t& value);
void DDX_Check(CDataExchange& dx, int id, std::int32_t& value);
void DDX_Control(CDataExchange& dx, int id, CWnd& control);

// The window menu: a list of entries that the dialog offers as its context
// menu (the toolkits of Linux desktops let a program add nothing to the
// window manager's own menu).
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
  void AppendMenu(unsigned flags, unsigned id = 0, std::u16string_view text = {});
  const std::vector<MenuEntry>& entries() const { return m_entries; }

 private:
  std::vector<MenuEntry> m_entries;
};

// The caption of every message box: the application's name.
std::u16string applicationCaption();

// Where a command that no dialog handles goes next: the application object
// (F1's help command reaches it this way).
class CCmdTarget {
 public:
  virtual ~CCmdTarget() = default;
  // false when the target does not handle the command.
  virtual bool OnCmdMsg(int id) = 0;
};

// The application's command target; nullptr ends the routing.
void setApplicationCommandTarget(CCmdTarget* target);
CCmdTarget* applicationCommandTarget();

class CDialogEx : public QDialog {
 public:
  explicit CDialogEx(const DialogTemplate& dialogTemplate, QWidget* parent = nullptr);
  ~CDialogEx() override;
  CDialogEx(const CDialogEx&) = delete;
  CDialogEx& operator=(const CDialogEx&) = delete;

  // Creates the window, runs OnInitDialog and the modal loop until a
  // command ends it; the window is gone again when this returns.
  int DoModal();
  // The same window without the modal loop (tools and tests drive it);
  // it lives until EndDialog or the object's end.
  void Create();

  // true: load form values (controls to members); false: show form values.
  // false only when a load stopped at a box without a number.
  bool UpdateData(bool saveAndValidate = true);

  // The first control with this id; nullptr when the window does not exist.
  QWidget* GetDlgItem(int id) const;
  // The window menu; nullptr when the template has no system menu.
  CMenu* GetSystemMenu(bool revert);
  void EndDialog(int result);
  // A modal box owned by the dialog, with the application's name as caption.
  void MessageBox(std::u16string_view text, MessageIcon icon = MessageIcon::kNone, bool systemModal = false);

  // Where a button click, Enter, Esc and the close command arrive.
  void sendCommand(int id);
  // Where a window-menu choice arrives.
  void sendSystemCommand(unsigned id);

  const DialogTemplate& dialogTemplate() const { return m_template; }
  DialogBaseUnits baseUnits() const { return m_baseUnits; }
  bool windowExists() const { return m_windowExists; }

 protected:
  // Runs the first show form values; true gives the focus to the first
  // enabled tab stop.
  virtual bool OnInitDialog();
  virtual void DoDataExchange(CDataExchange& dx);
  // Command 1: load form values, and end with 1 when that succeeds.
  virtual void OnOK();
  // Command 2: end with 2, loading nothing.
  virtual void OnCancel();
  // Window-menu commands; this one knows only the close command.
  virtual void OnSysCommand(unsigned id);
  // A control's command; false when the dialog does not handle it.
  virtual bool OnCommand(int id);

  void accept() override;
  void reject() override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createWindow();
  void destroyWindow();
  QWidget* createControl(const ControlTemplate& control);
  void focusFirstTabStop();
  void pressDefaultButton();

  const DialogTemplate& m_template;
  DialogBaseUnits m_baseUnits;
  std::vector<std::pair<int, QPointer<QWidget>>> m_controls;
  std::optional<CMenu> m_systemMenu;
  bool m_windowExists = false;
};

}  // namespace kelvaro::ui
