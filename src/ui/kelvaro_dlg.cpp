// CKelvaroDlg: the widgets behind the ids, the window menu, the minimised
// picture and the prompts.
#include "ui/kelvaro_dlg.h"

#include <algorithm>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextDocument>

#include "ui/app_icon.h"
#include "ui/check_card_entry.h"
#include "ui/import_video_entry.h"
#include "ui/preview_video_entry.h"
#include "ui/prompts.h"

namespace kelvaro::ui {

namespace {

QString toQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::u16string internal::fromMultiLineBoxText(std::u16string_view raw) {
  std::u16string text;
  text.reserve(raw.size());
  for (const char16_t c : raw) {
    if (c == u'\u2029' || c == u'\u2028') {
      text += u"\r\n";
    } else {
      text += c;
    }
  }
  return text;
}

// Every text member starts empty, m_frameRate at 0 and m_firstIsZero clear.
CKelvaroDlg::CKelvaroDlg(QWidget* parent) : TemplateDialog(kKelvaroDialogTemplate, parent), m_icon(applicationIcon()) {}

void CKelvaroDlg::OnInitDialog() {
  if (CMenu* systemMenu = GetSystemMenu(false)) {
    const std::u16string_view aboutText = loadString(kIdsAboutBox);
    if (!aboutText.empty()) {
      systemMenu->AppendMenu(kMfSeparator);
      systemMenu->AppendMenu(kMfString, kIdmAboutBox, aboutText);
    }
    if (const std::optional<std::u16string> importText = importVideoMenuText()) {
      systemMenu->AppendMenu(kMfString, kIdmImportVideo, *importText);
    }
    systemMenu->AppendMenu(kMfString, kIdmPreviewVideo, kPreviewVideoMenuText);
    systemMenu->AppendMenu(kMfString, kIdmCheckCard, kCheckCardMenuText);
  }
  setWindowIcon(m_icon);  // the big and the small icon alike
  m_behaviour.onInitDialog();  // the focus then goes to the first enabled tab stop, Quit
}

void CKelvaroDlg::OnOK() {
  if (m_behaviour.onQuit()) EndDialog(kIdOk);
}

void CKelvaroDlg::OnSysCommand(unsigned id) {
  if ((id & kSystemCommandMask) == kIdmAboutBox) {
    CAboutDlg dlgAbout;
    dlgAbout.DoModal();
  } else if ((id & kSystemCommandMask) == kIdmImportVideo) {
    openImportVideoWindow(this);
  } else if ((id & kSystemCommandMask) == kIdmPreviewVideo) {
    previewVideo(this);
  } else if ((id & kSystemCommandMask) == kIdmCheckCard) {
    checkCard(this);
  } else {
    TemplateDialog::OnSysCommand(id);
  }
}

std::u16string windowMenuHint() {
  const std::u16string_view opens = u" on the main window's menu: right-click its background, or press the Menu key or Shift+F10.";
  if (importVideoMenuText()) {
    return u"Import Video... (Ctrl+I), Preview Video... (Ctrl+P) and Check Card... are" + std::u16string(opens);
  }
  return u"Preview Video... (Ctrl+P) and Check Card... are" + std::u16string(opens);
}

// The line goes below the icon, across the box; the OK button and the
// box's bottom move down by its height.
void CAboutDlg::OnInitDialog() {
  if (m_hintAdded) return;
  m_hintAdded = true;
  constexpr int kTop = 38;
  constexpr int kHeight = 40;
  auto* hint = new QLabel(toQString(windowMenuHint()), this);
  hint->setObjectName(QStringLiteral("menuHint"));
  hint->setTextFormat(Qt::PlainText);
  hint->setWordWrap(true);
  hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  hint->setGeometry(mapDialogRect(14, kTop, 142, kHeight, baseUnits()));
  const int shift = dialogUnitsToPixelsY(kHeight, baseUnits());
  if (QWidget* ok = GetDlgItem(kIdOk)) ok->move(ok->x(), ok->y() + shift);
  setFixedSize(width(), height() + shift);
}

// A minimised window shows the icon centred in its client area; the
// toolkit paints the normal window.
void CKelvaroDlg::paintEvent(QPaintEvent* event) {
  if (!isMinimized()) {
    TemplateDialog::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  const auto [x, y] = minimisedIconOrigin(rect().width(), rect().height(), kStandardIconSize, kStandardIconSize);
  painter.drawPixmap(x, y, m_icon.pixmap(QSize(kStandardIconSize, kStandardIconSize)));
}

// ---- the widgets behind the ids

std::u16string CKelvaroDlg::controlText(ControlId id) const {
  const QWidget* box = GetDlgItem(id);
  if (const auto* line = qobject_cast<const QLineEdit*>(box)) return line->text().toStdU16String();
  if (const auto* multi = qobject_cast<const QPlainTextEdit*>(box)) {
    return internal::fromMultiLineBoxText(multi->document()->toRawText().toStdU16String());
  }
  return {};
}

// A box shows new text from its start, as an edit control does.
void CKelvaroDlg::setControlText(ControlId id, std::u16string_view text) {
  QWidget* box = GetDlgItem(id);
  if (auto* line = qobject_cast<QLineEdit*>(box)) {
    line->setText(toQString(text));
    line->setCursorPosition(0);
  }
  if (auto* multi = qobject_cast<QPlainTextEdit*>(box)) multi->setPlainText(toQString(text));
}

std::int32_t CKelvaroDlg::checkState(ControlId id) const {
  const auto* box = qobject_cast<const QCheckBox*>(GetDlgItem(id));
  if (box == nullptr) return 0;
  switch (box->checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
  }
}

void CKelvaroDlg::setCheckState(ControlId id, std::int32_t state) {
  auto* box = qobject_cast<QCheckBox*>(GetDlgItem(id));
  if (box == nullptr) return;
  box->setTristate(state == 2);
  box->setCheckState(state == 0 ? Qt::Unchecked : state == 1 ? Qt::Checked : Qt::PartiallyChecked);
}

void CKelvaroDlg::enableControl(ControlId id, bool enable) {
  if (QWidget* control = GetDlgItem(id)) control->setEnabled(enable);
}

void CKelvaroDlg::focusAndSelectAll(ControlId id) {
  QWidget* box = GetDlgItem(id);
  if (box == nullptr) return;
  box->setFocus(Qt::OtherFocusReason);
  if (auto* line = qobject_cast<QLineEdit*>(box)) line->selectAll();
  if (auto* multi = qobject_cast<QPlainTextEdit*>(box)) multi->selectAll();
}

QProgressBar* CKelvaroDlg::progress() const { return qobject_cast<QProgressBar*>(GetDlgItem(kIdcProgress)); }

void CKelvaroDlg::setProgressRange(std::int32_t maximum) {
  QProgressBar* bar = progress();
  const int position = bar->value();
  bar->setRange(0, maximum);
  // The toolkit empties a bar whose position leaves the new range; the
  // control keeps it at the nearer end instead.
  bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
}

// The run takes no window messages while it writes, so the bar repaints at
// once whenever its filled part grows or shrinks.
void CKelvaroDlg::setProgressPosition(std::int32_t position) {
  QProgressBar* bar = progress();
  auto filled = [bar] {
    const long long span = static_cast<long long>(bar->maximum()) - bar->minimum();
    if (span <= 0) return 0LL;
    return (static_cast<long long>(bar->value()) - bar->minimum()) * bar->width() / span;
  };
  const long long before = filled();
  bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
  if (filled() != before) bar->repaint();
}

// ---- prompts

void CKelvaroDlg::showMessage(std::u16string_view text, std::u16string_view detail, MessageIcon icon,
                              bool systemModal) {
  activePrompts().messageBox(this, applicationCaption(), text, icon, systemModal, detail);
}

std::optional<std::u16string> CKelvaroDlg::openFilePath(std::u16string_view filter) {
  return activePrompts().openFilePath(this, filter);
}

std::optional<SaveAnswer> CKelvaroDlg::askSavePath(const SaveRequest& request) {
  std::optional<std::u16string> path = activePrompts().saveFilePath(this, request);
  if (!path) return std::nullopt;
  return saveBoxAnswer(std::move(*path), request);
}

}  // namespace kelvaro::ui
