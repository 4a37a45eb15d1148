// TemplateDialog: widgets from the template rows, and the command routing.
#include "ui/template_dialog.h"

#include <algorithm>
#include <limits>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTextCursor>

#include "ui/app_icon.h"

namespace kelvaro::ui {

using namespace style;

namespace {

// The length is passed along because a string view need not end in a zero character.
QString toQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// A flag made of several bits counts as present only when all of them are set, not when just some
// are.
bool hasStyle(std::uint32_t styleFlags, std::uint32_t flag) { return (styleFlags & flag) == flag; }

// An automatic check box: a click toggles between ticked and clear; the
// indeterminate state comes only from the program, and a click ticks it.
class AutoCheckBox final : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  // Qt calls this on a click. Clear and indeterminate both become ticked, ticked becomes clear.
  // Setting the indeterminate state from the program switches tristate on, so it is switched off
  // again here.
  void nextCheckState() override {
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    setTristate(false);
  }
};

// Not owned: nothing here deletes the target, so whoever sets it must reset it before the target
// goes away.
CommandTarget* g_applicationCommandTarget = nullptr;

}  // namespace

std::u16string applicationCaption() { return QCoreApplication::applicationName().toStdU16String(); }

void setApplicationCommandTarget(CommandTarget* target) { g_applicationCommandTarget = target; }
CommandTarget* applicationCommandTarget() { return g_applicationCommandTarget; }

// The dialog keeps a reference to the template, not a copy, so the template must outlive it. The
// font comes first: the base units are derived from it, and both createControl and the layout
// below convert dialog units with them.
TemplateDialog::TemplateDialog(const DialogTemplate& dialogTemplate, QWidget* parent)
    : QDialog(parent), m_template(dialogTemplate) {
  QFont font = QApplication::font();
  font.setPointSize(m_template.fontPointSize);
  setFont(font);
  m_baseUnits = dialogBaseUnitsOf(font);

  const std::uint32_t windowStyle = m_template.style;
  Qt::WindowFlags flags = hasStyle(m_template.exStyle, kWsExAppWindow) ? Qt::Window : Qt::Dialog;
  // With this hint Qt adds no title bar parts by itself, so the window gets just those the
  // template's style bits ask for below.
  flags |= Qt::CustomizeWindowHint;
  if (hasStyle(windowStyle, kWsCaption)) flags |= Qt::WindowTitleHint;
  if (hasStyle(windowStyle, kWsSysMenu)) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (hasStyle(windowStyle, kWsMinimizeBox)) flags |= Qt::WindowMinimizeButtonHint;
  if (hasStyle(windowStyle, kWsMaximizeBox)) flags |= Qt::WindowMaximizeButtonHint;
  setWindowFlags(flags);
  setWindowTitle(toQString(m_template.caption));
  setSizeGripEnabled(false);

  // Create and connect the controls in template order, which is the tab order.
  QWidget* previousTabStop = nullptr;
  for (const ControlTemplate& control : m_template.controls) {
    QWidget* widget = createControl(control);
    widget->setObjectName(QString::fromLatin1(control.objectName.data(), static_cast<qsizetype>(control.objectName.size())));
    widget->setProperty("controlId", control.id);
    widget->setEnabled(!hasStyle(control.style, kWsDisabled));
    widget->setHidden(!hasStyle(control.style, kWsVisible));
    if (hasStyle(control.style, kWsTabStop)) {
      if (previousTabStop != nullptr) setTabOrder(previousTabStop, widget);
      previousTabStop = widget;
    }
    // One entry per row, also for ids that repeat such as kIdStatic. Index i therefore means the
    // same control here and in m_template.controls, which the layout below and prepareOpening rely
    // on.
    m_controls.emplace_back(control.id, widget);
  }

  // Lay them out where their rows say; a resizable border moves none of them.
  const QSize client = mapDialogRect(0, 0, m_template.width, m_template.height, m_baseUnits).size();
  if (hasStyle(windowStyle, kWsThickFrame)) {
    resize(client);
  } else {
    setFixedSize(client);
  }
  for (std::size_t i = 0; i < m_controls.size(); ++i) {
    const ControlTemplate& row = m_template.controls[i];
    m_controls[i].second->setGeometry(mapDialogRect(row.x, row.y, row.width, row.height, m_baseUnits));
  }
}

// Builds the widget for one row as a child of this dialog, which thereby owns it. The constructor
// sets the name, state and geometry afterwards. A button or edit box without the tab-stop style
// can still take the focus by a click.
QWidget* TemplateDialog::createControl(const ControlTemplate& control) {
  const QString text = toQString(control.text);
  const Qt::FocusPolicy focus = hasStyle(control.style, kWsTabStop) ? Qt::StrongFocus : Qt::ClickFocus;
  switch (control.kind) {
    case ControlKind::kButton: {
      QAbstractButton* button = nullptr;
      // The button type is a number within the masked bits, not a set of flags, so it is compared
      // whole instead of through hasStyle. A type other than the automatic check box yields a push
      // button.
      if ((control.style & kBsTypeMask) == kBsAutoCheckBox) {
        button = new AutoCheckBox(text, this);
      } else {
        auto* push = new QPushButton(text, this);
        // An auto-default button becomes the default while it has the focus, so Enter presses the
        // focused button; otherwise the template's default button is the one pressed.
        push->setAutoDefault(true);
        push->setDefault((control.style & kBsTypeMask) == kBsDefPushButton);
        button = push;
      }
      button->setFocusPolicy(focus);
      // Connected to clicked, which a state set by the program does not emit, so filling in a
      // check box sends no command.
      connect(button, &QAbstractButton::clicked, this, [this, id = control.id] { sendCommand(id); });
      return button;
    }
    case ControlKind::kStatic: {
      auto* label = new QLabel(this);
      label->setFocusPolicy(Qt::NoFocus);
      const std::uint32_t type = control.style & kSsTypeMask;
      if (type == kSsIcon) {
        const QRect area = mapDialogRect(0, 0, control.width, control.height, m_baseUnits);
        // The icon is square and must fit the row's area: 40 by 36 pixels gives a side of 36.
        const int side = std::min(area.width(), area.height());
        label->setPixmap(applicationIcon().pixmap(QSize(side, side)));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
      }
      // Plain text keeps Qt from reading markup into a label whose text happens to look like it.
      label->setTextFormat(Qt::PlainText);
      label->setText(text);
      label->setWordWrap(true);
      const Qt::Alignment horizontal = type == kSsCenter  ? Qt::AlignHCenter
                                       : type == kSsRight ? Qt::AlignRight
                                                          : Qt::AlignLeft;
      label->setAlignment(horizontal | Qt::AlignTop);
      return label;
    }
    case ControlKind::kEdit: {
      if (hasStyle(control.style, kEsMultiline)) {
        auto* box = new QPlainTextEdit(this);
        box->setLineWrapMode(QPlainTextEdit::NoWrap);
        box->setTabChangesFocus(true);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setVerticalScrollBarPolicy(hasStyle(control.style, kWsVScroll) ? Qt::ScrollBarAlwaysOn
                                                                            : Qt::ScrollBarAlwaysOff);
        box->setFrameShape(hasStyle(control.style, kWsBorder) ? QFrame::StyledPanel : QFrame::NoFrame);
        box->setPlainText(text);
        box->setFocusPolicy(focus);
        // Sends the box's key presses through eventFilter first, which takes Enter away from it.
        box->installEventFilter(this);
        return box;
      }
      auto* box = new QLineEdit(text, this);
      // Qt's own default would cut the text at 32767 characters.
      box->setMaxLength(std::numeric_limits<int>::max());  // no text limit
      box->setFrame(hasStyle(control.style, kWsBorder));
      box->setFocusPolicy(focus);
      return box;
    }
    case ControlKind::kProgressBar: {
      auto* bar = new QProgressBar(this);
      bar->setRange(0, 100);
      bar->setValue(0);
      bar->setTextVisible(false);
      bar->setFocusPolicy(Qt::NoFocus);
      return bar;
    }
  }
  // A kind the switch does not know still gets an empty widget, so the list of controls stays in
  // step with the rows.
  return new QWidget(this);
}

// Runs at each opening, and the order matters. The menu is rebuilt first, so entries added by an
// earlier opening do not pile up and OnInitDialog can append to it. The shortcuts follow, to cover
// those additions, and the focus comes last, because OnInitDialog may have enabled or disabled
// controls.
void TemplateDialog::prepareOpening() {
  m_systemMenu.reset();
  if (hasStyle(m_template.style, kWsSysMenu)) {
    m_systemMenu.emplace();
    m_systemMenu->AppendMenu(kMfString, kScClose, u"&Close\tAlt+F4");
  }
  OnInitDialog();
  makeMenuShortcuts();
  // The focus goes to the first enabled tab stop.
  for (std::size_t i = 0; i < m_controls.size(); ++i) {
    QWidget* widget = m_controls[i].second;
    // isHidden is asked rather than isVisible: before the dialog is shown none of its controls is
    // visible, but only those hidden explicitly count as hidden.
    if (hasStyle(m_template.controls[i].style, kWsTabStop) && widget->isEnabled() && !widget->isHidden()) {
      widget->setFocus(Qt::OtherFocusReason);
      break;
    }
  }
}

int TemplateDialog::DoModal() {
  prepareOpening();
  // Without a parent of its own the dialog is owned by the window that is
  // active now, and is centred over it (or on the screen when there is none).
  if (parentWidget() == nullptr) {
    // An open modal window is preferred as owner, since it is the one that blocks the others.
    QWidget* owner = QApplication::activeModalWidget();
    if (owner == nullptr) owner = QApplication::activeWindow();
    // The flags are passed again because setParent without them would turn the dialog into a plain
    // child widget. The owner stays the parent after the loop ends, so a later DoModal keeps it.
    if (owner != nullptr && owner != this) setParent(owner, windowFlags());
  }
  return exec();
}

void TemplateDialog::Create() {
  prepareOpening();
  show();
}

QWidget* TemplateDialog::GetDlgItem(int id) const {
  for (const auto& [controlId, widget] : m_controls) {
    if (controlId == id) return widget;
  }
  return nullptr;
}

// OnCommand is asked first, so a derived dialog can take over even OK and Cancel. What neither it
// nor the two standard ids cover goes to the application, and is dropped when no target is set.
void TemplateDialog::sendCommand(int id) {
  if (OnCommand(id)) return;
  if (id == kIdOk) {
    OnOK();
  } else if (id == kIdCancel) {
    OnCancel();
  } else if (CommandTarget* application = applicationCommandTarget()) {
    application->handleCommand(id);
  }
}

void TemplateDialog::OnSysCommand(unsigned id) {
  // The low four bits are masked off before the comparison, so 0xF060 to 0xF06F all close the
  // dialog.
  if ((id & kSystemCommandMask) == kScClose) close();  // arrives as command 2
}

void TemplateDialog::makeMenuShortcuts() {
  // Shortcuts of an earlier opening must go first: two with the same keys are ambiguous to Qt, and
  // then neither emits activated.
  for (QShortcut* shortcut : m_menuShortcuts) delete shortcut;
  m_menuShortcuts.clear();
  if (!m_systemMenu) return;
  for (const MenuEntry& entry : m_systemMenu->entries()) {
    const std::size_t tab = entry.text.find(u'\t');
    // Alt+F4 stays the window manager's.
    if (entry.separator || tab == std::u16string::npos || entry.id == kScClose) continue;
    // For "&Preview Video...\tCtrl+P" this is "Ctrl+P". An entry with nothing after its tab gets
    // no shortcut.
    const QKeySequence keys(toQString(std::u16string_view(entry.text).substr(tab + 1)));
    if (keys.isEmpty()) continue;
    auto* shortcut = new QShortcut(keys, this);
    // The id is captured by value, because entry refers into a menu that the next opening
    // replaces.
    connect(shortcut, &QShortcut::activated, this, [this, id = entry.id] { sendSystemCommand(id); });
    m_menuShortcuts.push_back(shortcut);
  }
}

void TemplateDialog::contextMenuEvent(QContextMenuEvent* event) {
  if (!m_systemMenu) {
    QDialog::contextMenuEvent(event);
    return;
  }
  QPoint at = event->globalPos();
  if (event->reason() == QContextMenuEvent::Keyboard) {
    const QWidget* focus = focusWidget() != nullptr ? focusWidget() : this;
    // A keyboard request carries no useful pointer position, so the menu opens at the lower left
    // corner of the focused control, or of the dialog when none has the focus.
    at = focus->mapToGlobal(QPoint(0, focus->height()));
  }
  showSystemMenu(at);
}

// Needs a window menu to exist; contextMenuEvent checks that before calling.
void TemplateDialog::showSystemMenu(QPoint globalPos) {
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("windowMenu"));
  for (const MenuEntry& entry : m_systemMenu->entries()) {
    if (entry.separator) {
      menu.addSeparator();
    } else {
      menu.addAction(toQString(entry.text))->setData(entry.id);
    }
  }
  // exec returns null when the menu is dismissed, and then no command is sent. The chosen action
  // belongs to the local menu, so its id is read before the menu goes out of scope.
  if (const QAction* chosen = menu.exec(globalPos)) sendSystemCommand(chosen->data().toUInt());
}

// F1 without Shift, Ctrl or Alt asks for help: the help command, which the
// dialogs leave to the application.
void TemplateDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 &&
      (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0) {
    sendCommand(kIdHelp);
    return;
  }
  // The Menu key and Shift+F10 open the window menu.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if ((event->key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
      (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
    // The positions are left null; the Keyboard reason makes contextMenuEvent work out the place
    // itself.
    QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    contextMenuEvent(&menuEvent);
    return;
  }
  // QDialog turns Esc into reject, which arrives in sendCommand as command 2.
  QDialog::keyPressEvent(event);
}

// A multi-line box takes no Enter of its own: Enter presses the default
// button, as in every other box; Ctrl+Enter starts a new line.
bool TemplateDialog::eventFilter(QObject* watched, QEvent* event) {
  auto* box = qobject_cast<QPlainTextEdit*>(watched);
  if (event->type() == QEvent::KeyPress && box != nullptr) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if ((key->modifiers() & Qt::ControlModifier) != 0) {
        if (!box->isReadOnly()) box->textCursor().insertBlock();
      } else {
        pressDefaultButton();
      }
      // Enter is consumed in all cases, even Ctrl+Enter in a read-only box, so neither the box nor
      // the dialog acts on it a second time.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// The click takes the same path as one by mouse and ends in sendCommand. The search stops at the
// first default button that is not hidden; if that one is disabled, Enter does nothing and no
// other button is tried.
void TemplateDialog::pressDefaultButton() {
  for (QPushButton* button : findChildren<QPushButton*>()) {
    if (button->isDefault() && !button->isHidden()) {
      if (button->isEnabled()) button->click();
      return;
    }
  }
}

}  // namespace kelvaro::ui
