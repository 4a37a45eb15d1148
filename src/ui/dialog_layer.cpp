// The dialog layer: templates to widgets, data exchange, command routing.
#include "dialog_layer.h"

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
#include <QTextCursor>
#include <QTextDocument>

#include "app_icon.h"
#include "data_exchange_internal.h"
#include "resource_ids.h"

namespace kelvaro::ui {

using namespace style;

namespace {

// Thrown by a failed load to stop the exchange at that box; UpdateData catches it.
struct DataExchangeFailure {};

constexpr char16_t kEnterAnInteger[] = u"Enter an integer.";

// Passes the length along, so the view needs no terminating zero.
QString toQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The box's whole text; a multi-line box gives CR LF between its lines.
std::u16string boxText(const QWidget* box) {
  if (const auto* line = qobject_cast<const QLineEdit*>(box)) return line->text().toStdU16String();
  if (const auto* multi = qobject_cast<const QPlainTextEdit*>(box)) {
    // The raw text keeps the paragraph and line separators that fromMultiLineBoxText looks for;
    // toPlainText would already have made them line feeds.
    return internal::fromMultiLineBoxText(multi->document()->toRawText().toStdU16String());
  }
  return {};
}

// A box shows new text from its start, as an edit control does.
void setBoxText(QWidget* box, std::u16string_view text) {
  if (auto* line = qobject_cast<QLineEdit*>(box)) {
    line->setText(toQString(text));
    // setText leaves the cursor at the end, which would scroll a long text's beginning out of
    // sight.
    line->setCursorPosition(0);
  }
  if (auto* multi = qobject_cast<QPlainTextEdit*>(box)) multi->setPlainText(toQString(text));
}

// Asks for all bits of flag, which matters when it has several: styleFlags 0x2 with flag 0x6 is
// false, where a plain test for non-zero would say true.
bool hasStyle(std::uint32_t styleFlags, std::uint32_t flag) { return (styleFlags & flag) == flag; }

// An automatic check box: a click toggles between ticked and clear; the
// indeterminate state comes only from the program, and a click ticks it.
class AutoCheckBox final : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  void nextCheckState() override {
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    // Ends the three-state mode that DDX_Check turns on for the value 2, so further clicks only
    // alternate between ticked and clear.
    setTristate(false);
  }
};

}  // namespace

// ---- control objects

void CWnd::EnableWindow(bool enable) {
  if (m_widget) m_widget->setEnabled(enable);
}

bool CWnd::IsWindowEnabled() const { return m_widget && m_widget->isEnabled(); }

void CProgressCtrl::SetRange32(int lower, int upper) {
  auto* bar = qobject_cast<QProgressBar*>(m_widget.data());
  if (bar == nullptr) return;
  // Read before setRange, which may reset it: position 80 with a new range of 0 to 50 ends at 50.
  // The clamp uses the limits read back from the bar, because the toolkit corrects an upper limit
  // below the lower one and std::clamp needs them in order.
  const int position = bar->value();
  bar->setRange(lower, upper);
  // The toolkit empties a bar whose position leaves the new range; the
  // control keeps it at the nearer end instead.
  bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
}

// Out-of-range positions go to the nearer end. With a range of 0 to 1000 on a bar 200 pixels wide,
// 500 to 504 all fill 100 pixels and 505 fills 101, so only the last of these repaints. repaint
// draws at once, so progress shows even while the caller keeps the event loop waiting.
void CProgressCtrl::SetPos(int position) {
  auto* bar = qobject_cast<QProgressBar*>(m_widget.data());
  if (bar == nullptr) return;
  // The filled width in pixels; a paint is only worth it when that moves.
  auto filled = [bar] {
    // Widened first, since the span of two int limits can exceed int.
    const long long span = static_cast<long long>(bar->maximum()) - bar->minimum();
    if (span <= 0) return 0LL;
    return (static_cast<long long>(bar->value()) - bar->minimum()) * bar->width() / span;
  };
  const long long before = filled();
  bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
  if (filled() != before) bar->repaint();
}

int CProgressCtrl::GetPos() const {
  const auto* bar = qobject_cast<const QProgressBar*>(m_widget.data());
  return bar == nullptr ? 0 : bar->value();
}

std::pair<int, int> CProgressCtrl::GetRange() const {
  const auto* bar = qobject_cast<const QProgressBar*>(m_widget.data());
  return bar == nullptr ? std::pair{0, 0} : std::pair{bar->minimum(), bar->maximum()};
}

// ---- data exchange

void DDX_Text(CDataExchange& dx, int id, std::u16string& value) {
  // An id without a box is skipped in both directions and leaves value as it was.
  QWidget* box = dx.m_dialog.GetDlgItem(id);
  if (box == nullptr) return;
  if (dx.m_bSaveAndValidate) {
    value = boxText(box);
    return;
  }
  const std::u16string_view shown = internal::upToFirstZero(value);
  // Leaving an equal text alone keeps the user's cursor and selection. Beyond 256 characters the
  // comparison is skipped and the box is always rewritten.
  if (shown.size() <= internal::kUnchangedTextLimit && boxText(box) == shown) return;
  setBoxText(box, shown);
}

void DDX_Text(CDataExchange& dx, int id, std::int32_t& value) {
  QWidget* box = dx.m_dialog.GetDlgItem(id);
  if (box == nullptr) return;
  if (!dx.m_bSaveAndValidate) {
    setBoxText(box, QString::number(value).toStdU16String());
    return;
  }
  // value changes only when a number was read, so a failed exchange leaves the member with its old
  // contents.
  if (const auto number = internal::parseDialogInteger(boxText(box))) {
    value = *number;
    return;
  }
  // The message comes first and the focus after it, so that the user returns to the faulty box
  // with its text selected, ready to be typed over.
  dx.m_dialog.MessageBox(kEnterAnInteger, MessageIcon::kWarning);
  box->setFocus(Qt::OtherFocusReason);
  if (auto* line = qobject_cast<QLineEdit*>(box)) line->selectAll();
  if (auto* multi = qobject_cast<QPlainTextEdit*>(box)) multi->selectAll();
  // Leaves the running DoDataExchange, so later boxes are not read; members exchanged before this
  // one keep their new values.
  throw DataExchangeFailure{};
}

void DDX_Check(CDataExchange& dx, int id, std::int32_t& value) {
  auto* box = qobject_cast<QCheckBox*>(dx.m_dialog.GetDlgItem(id));
  if (box == nullptr) return;
  if (dx.m_bSaveAndValidate) {
    switch (box->checkState()) {
      case Qt::Unchecked: value = 0; break;
      case Qt::Checked: value = 1; break;
      case Qt::PartiallyChecked: value = 2; break;
    }
    return;
  }
  // Corrects the caller's variable too, so that it agrees with the clear box shown.
  if (value < 0 || value > 2) value = 0;
  // Three states are enabled only while the indeterminate one is shown.
  box->setTristate(value == 2);
  box->setCheckState(value == 0 ? Qt::Unchecked : value == 1 ? Qt::Checked : Qt::PartiallyChecked);
}

void DDX_Control(CDataExchange& dx, int id, CWnd& control) {
  // Attaches on the first exchange in either direction; a control object that is already attached
  // keeps its widget.
  if (!control.IsAttached()) control.Attach(dx.m_dialog.GetDlgItem(id));
}

// ---- window menu

void CMenu::AppendMenu(unsigned flags, unsigned id, std::u16string_view text) {
  if ((flags & kMfSeparator) != 0) {
    // A separator drops the id and the text it was given.
    m_entries.push_back(MenuEntry{0, {}, true});
  } else {
    m_entries.push_back(MenuEntry{id, std::u16string(text), false});
  }
}

std::u16string applicationCaption() { return QCoreApplication::applicationName().toStdU16String(); }

namespace {
// Borrowed, not owned: whoever sets it must keep the target alive or set null. With null, commands
// that no dialog handles are dropped.
CCmdTarget* g_applicationCommandTarget = nullptr;
}  // namespace

void setApplicationCommandTarget(CCmdTarget* target) { g_applicationCommandTarget = target; }
CCmdTarget* applicationCommandTarget() { return g_applicationCommandTarget; }

// ---- the dialog

CDialogEx::CDialogEx(const DialogTemplate& dialogTemplate, QWidget* parent)
    : QDialog(parent), m_template(dialogTemplate) {}

CDialogEx::~CDialogEx() = default;

// The control widgets live only for the length of this call. Whatever the caller wants from the
// boxes must be in members before it returns, as OnOK arranges through UpdateData; afterwards
// GetDlgItem finds nothing.
int CDialogEx::DoModal() {
  createWindow();
  // A false result from OnInitDialog means that the override has placed the focus itself, and it
  // is left there.
  if (OnInitDialog()) focusFirstTabStop();
  // Without a parent of its own the dialog is owned by the window that is
  // active now, and is centred over it (or on the screen when there is none).
  if (parentWidget() == nullptr) {
    QWidget* owner = QApplication::activeModalWidget();
    if (owner == nullptr) owner = QApplication::activeWindow();
    // The flags are passed again because setParent without them would turn the dialog into a plain
    // child widget inside its owner.
    if (owner != nullptr && owner != this) setParent(owner, windowFlags());
  }
  const int result = exec();
  destroyWindow();
  return result;
}

// The modeless counterpart of DoModal: it returns right after showing, without waiting for a
// result or removing the controls.
void CDialogEx::Create() {
  createWindow();
  if (OnInitDialog()) focusFirstTabStop();
  show();
}

// False saves nothing further but does not undo what was already exchanged. Before createWindow
// has run there are no boxes, so the exchange is refused outright.
bool CDialogEx::UpdateData(bool saveAndValidate) {
  if (!m_windowExists) return false;
  CDataExchange dx(*this, saveAndValidate);
  try {
    DoDataExchange(dx);
  } catch (const DataExchangeFailure&) {
    return false;
  }
  return true;
}

QWidget* CDialogEx::GetDlgItem(int id) const {
  for (const auto& [controlId, widget] : m_controls) {
    // When several controls share an id, the first in template order is returned.
    if (controlId == id) return widget.data();
  }
  return nullptr;
}

// The menu belongs to the dialog: the pointer holds until destroyWindow, and is null for a
// template without the system menu style.
CMenu* CDialogEx::GetSystemMenu(bool /*revert*/) { return m_systemMenu ? &*m_systemMenu : nullptr; }

void CDialogEx::EndDialog(int result) { done(result); }

void CDialogEx::MessageBox(std::u16string_view text, MessageIcon icon, bool systemModal) {
  activePrompts().messageBox(this, applicationCaption(), text, icon, systemModal);
}

// One path for buttons, Enter, Esc, F1 and the close box. OnCommand sees every id first, OK and
// Cancel included, and stops the rest by returning true; ids that nobody here handles go on to the
// application.
void CDialogEx::sendCommand(int id) {
  if (OnCommand(id)) return;
  if (id == kIdOk) {
    OnOK();
  } else if (id == kIdCancel) {
    OnCancel();
  } else if (CCmdTarget* application = applicationCommandTarget()) {
    application->OnCmdMsg(id);
  }
}

void CDialogEx::sendSystemCommand(unsigned id) { OnSysCommand(id); }

bool CDialogEx::OnInitDialog() {
  // Fills the boxes from the members, so an override must set its members before calling this.
  UpdateData(false);
  return true;
}

void CDialogEx::DoDataExchange(CDataExchange& /*dx*/) {}

void CDialogEx::OnOK() {
  // A box that fails its check keeps the dialog open, with the focus already on that box.
  if (!UpdateData(true)) return;
  EndDialog(kIdOk);
}

void CDialogEx::OnCancel() { EndDialog(kIdCancel); }

void CDialogEx::OnSysCommand(unsigned id) {
  // Bits outside the mask are dropped before the comparison, so they cannot keep a close command
  // from being recognised.
  if ((id & kSystemCommandMask) == kScClose) close();  // arrives as command 2
}

bool CDialogEx::OnCommand(int /*id*/) { return false; }

// Esc and the close box reach QDialog::reject, a call of accept comes from
// code: both go the way of the commands.
void CDialogEx::accept() { sendCommand(kIdOk); }
// Neither this nor accept calls QDialog's own version, so an OnCancel override that does not end
// the dialog keeps it open.
void CDialogEx::reject() { sendCommand(kIdCancel); }

void CDialogEx::contextMenuEvent(QContextMenuEvent* event) {
  if (!m_systemMenu) {
    QDialog::contextMenuEvent(event);
    return;
  }
  // Built anew for each request, so entries appended through GetSystemMenu appear the next time it
  // opens.
  QMenu menu(this);
  for (const MenuEntry& entry : m_systemMenu->entries()) {
    if (entry.separator) {
      menu.addSeparator();
    } else {
      menu.addAction(toQString(entry.text))->setData(entry.id);
    }
  }
  // exec gives null when the menu is dismissed, and then no command is sent.
  if (const QAction* chosen = menu.exec(event->globalPos())) sendSystemCommand(chosen->data().toUInt());
}

// F1 without Shift, Ctrl or Alt asks for help: the help command, which the
// dialogs leave to the application.
void CDialogEx::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 &&
      (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0) {
    sendCommand(kIdHelp);
    return;
  }
  QDialog::keyPressEvent(event);
}

// A multi-line box takes no Enter of its own: Enter presses the default
// button, as in every other box; Ctrl+Enter starts a new line.
bool CDialogEx::eventFilter(QObject* watched, QEvent* event) {
  auto* box = qobject_cast<QPlainTextEdit*>(watched);
  if (event->type() == QEvent::KeyPress && box != nullptr) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if ((key->modifiers() & Qt::ControlModifier) != 0) {
        // A read-only box must be checked here, because editing through a cursor bypasses the
        // box's own protection. The key is swallowed either way.
        if (!box->isReadOnly()) box->textCursor().insertBlock();
      } else {
        pressDefaultButton();
      }
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Only the first default button that is not hidden counts: if it is disabled, Enter does nothing
// and no other button is tried.
void CDialogEx::pressDefaultButton() {
  for (QPushButton* button : findChildren<QPushButton*>()) {
    if (button->isDefault() && !button->isHidden()) {
      if (button->isEnabled()) button->click();
      return;
    }
  }
}

// The font and the base units come first, because every position and size below is mapped from
// dialog units through m_baseUnits. A second call while the window exists changes nothing.
void CDialogEx::createWindow() {
  if (m_windowExists) return;
  QFont font = QApplication::font();
  font.setPointSize(m_template.fontPointSize);
  setFont(font);
  m_baseUnits = dialogBaseUnitsOf(font);

  const std::uint32_t windowStyle = m_template.style;
  Qt::WindowFlags flags = hasStyle(m_template.exStyle, kWsExAppWindow) ? Qt::Window : Qt::Dialog;
  // Turns off the toolkit's default title bar parts, so that the window gets just those its style
  // asks for.
  flags |= Qt::CustomizeWindowHint;
  if (hasStyle(windowStyle, kWsCaption)) flags |= Qt::WindowTitleHint;
  if (hasStyle(windowStyle, kWsSysMenu)) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (hasStyle(windowStyle, kWsMinimizeBox)) flags |= Qt::WindowMinimizeButtonHint;
  if (hasStyle(windowStyle, kWsMaximizeBox)) flags |= Qt::WindowMaximizeButtonHint;
  setWindowFlags(flags);
  setWindowTitle(toQString(m_template.caption));
  setSizeGripEnabled(false);

  const QSize client = mapDialogRect(0, 0, m_template.width, m_template.height, m_baseUnits).size();
  if (hasStyle(windowStyle, kWsThickFrame)) {
    // Lifts both limits, so that the user can resize the window; without the thick frame the size
    // is fixed.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(client);
  } else {
    setFixedSize(client);
  }

  QWidget* previousTabStop = nullptr;
  for (const ControlTemplate& control : m_template.controls) {
    QWidget* widget = createControl(control);
    widget->setObjectName(QString::fromLatin1(control.objectName.data(), static_cast<qsizetype>(control.objectName.size())));
    widget->setProperty("controlId", control.id);
    widget->setGeometry(mapDialogRect(control.x, control.y, control.width, control.height, m_baseUnits));
    widget->setEnabled(!hasStyle(control.style, kWsDisabled));
    // isHidden then reflects the template even before the dialog is shown, which focusFirstTabStop
    // and pressDefaultButton depend on.
    widget->setHidden(!hasStyle(control.style, kWsVisible));
    if (hasStyle(control.style, kWsTabStop)) {
      // Links each tab stop to the one before it: stops A, B and C give A to B, then B to C, in
      // template order. Controls without the style are left out of the chain.
      if (previousTabStop != nullptr) setTabOrder(previousTabStop, widget);
      previousTabStop = widget;
    }
    m_controls.emplace_back(control.id, widget);
  }

  m_systemMenu.reset();
  if (hasStyle(windowStyle, kWsSysMenu)) {
    m_systemMenu.emplace();
    m_systemMenu->AppendMenu(kMfString, kScClose, u"&Close\tAlt+F4");
  }
  // Set last, once all controls can be found; UpdateData works from here on.
  m_windowExists = true;
}

// Each widget is made a child of the dialog, so Qt frees it if destroyWindow has not done so
// before.
QWidget* CDialogEx::createControl(const ControlTemplate& control) {
  const QString text = toQString(control.text);
  const bool tabStop = hasStyle(control.style, kWsTabStop);
  const int id = control.id;
  switch (control.kind) {
    case ControlKind::kButton: {
      QAbstractButton* button = nullptr;
      // Only the automatic check box is told apart; any other button type becomes a push button.
      if ((control.style & kBsTypeMask) == kBsAutoCheckBox) {
        button = new AutoCheckBox(text, this);
      } else {
        auto* push = new QPushButton(text, this);
        // Lets Enter press the button that has the focus, in place of the template's default one.
        push->setAutoDefault(true);
        push->setDefault((control.style & kBsTypeMask) == kBsDefPushButton);
        button = push;
      }
      button->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
      // The id is copied into the lambda, which outlives this call and its reference to the
      // template entry.
      connect(button, &QAbstractButton::clicked, this, [this, id] { sendCommand(id); });
      return button;
    }
    case ControlKind::kStatic: {
      auto* label = new QLabel(this);
      label->setFocusPolicy(Qt::NoFocus);
      const std::uint32_t type = control.style & kSsTypeMask;
      if (type == kSsIcon) {
        const QRect area = mapDialogRect(0, 0, control.width, control.height, m_baseUnits);
        // The icon is square, so the shorter side decides: an area of 30 by 33 pixels gets a
        // 30-pixel icon.
        const int side = std::min(area.width(), area.height());
        label->setPixmap(applicationIcon().pixmap(QSize(side, side)));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
      }
      // Keeps the label from reading template text that looks like markup as rich text.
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
        // Tab moves on to the next control instead of entering a tab character.
        box->setTabChangesFocus(true);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setVerticalScrollBarPolicy(hasStyle(control.style, kWsVScroll) ? Qt::ScrollBarAlwaysOn
                                                                            : Qt::ScrollBarAlwaysOff);
        box->setFrameShape(hasStyle(control.style, kWsBorder) ? QFrame::StyledPanel : QFrame::NoFrame);
        box->setPlainText(text);
        box->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
        // Brings Enter to eventFilter before the box can make a new line of it.
        box->installEventFilter(this);
        return box;
      }
      auto* box = new QLineEdit(text, this);
      box->setMaxLength(std::numeric_limits<int>::max());  // no text limit
      box->setFrame(hasStyle(control.style, kWsBorder));
      box->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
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
  // A kind not handled above still gets an empty widget, so that its id and place exist.
  return new QWidget(this);
}

void CDialogEx::focusFirstTabStop() {
  for (const ControlTemplate& control : m_template.controls) {
    if (!hasStyle(control.style, kWsTabStop)) continue;
    QWidget* widget = GetDlgItem(control.id);
    // isHidden and not isVisible, because this runs before the dialog is shown, when no child is
    // visible yet.
    if (widget != nullptr && widget->isEnabled() && !widget->isHidden()) {
      widget->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
}

// Clearing m_windowExists lets the next DoModal build the controls afresh from the template.
// Deleting a null pointer is harmless, so an entry without a widget needs no check.
void CDialogEx::destroyWindow() {
  for (auto& [id, widget] : m_controls) delete widget.data();
  m_controls.clear();
  m_systemMenu.reset();
  m_windowExists = false;
}

}  // namespace kelvaro::ui
