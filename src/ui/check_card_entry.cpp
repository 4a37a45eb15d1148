// "Check Card...": the prompts' folder picker, then the card report in a
// window: the verdict lines in a read-only box, the summary above them.
#include "ui/check_card_entry.h"

#include <optional>
#include <string>
#include <variant>

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "card/card_report.h"
#include "dialog/check_card.h"
#include "platform/text.h"
#include "ui/app_icon.h"
#include "ui/prompts.h"

namespace kelvaro::ui {

namespace {

QString fromUtf8Text(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The report's window: built in code, a child of owner that goes with it.
QDialog* reportWindow(QWidget* owner, const card::CardReport& report) {
  auto* window = new QDialog(owner);
  window->setObjectName(QStringLiteral("cardReport"));
  window->setWindowTitle(QDialog::tr("Check Card"));
  window->setWindowIcon(applicationIcon());
  window->setAttribute(Qt::WA_DeleteOnClose);
  const std::vector<std::string> lines = card::cardReportLines(report);
  auto* summary = new QLabel(fromUtf8Text(lines.back()), window);
  summary->setObjectName(QStringLiteral("cardSummary"));
  summary->setTextFormat(Qt::PlainText);
  auto* text = new QPlainTextEdit(window);
  text->setObjectName(QStringLiteral("cardReportText"));
  text->setReadOnly(true);
  text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  QString all;
  for (const std::string& line : lines) all += fromUtf8Text(line) + u'\n';
  text->setPlainText(all);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, window);
  QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::close);
  auto* layout = new QVBoxLayout(window);
  layout->addWidget(summary);
  layout->addWidget(text);
  layout->addWidget(buttons);
  window->resize(760, 360);
  return window;
}

}  // namespace

void checkCard(QWidget* owner) {
  Prompts& prompts = activePrompts();
  const std::optional<std::u16string> folder = prompts.folderPath(owner, check_card::kPickerTitle);
  if (!folder) return;
  const std::variant<card::CardReport, std::u16string> report = check_card::folderReport(*folder);
  if (const auto* message = std::get_if<std::u16string>(&report)) {
    prompts.messageBox(owner, u"Kelvaro", *message, MessageIcon::kStop, false);
    return;
  }
  // A window of its own, but a child of the dialog: a modal dialog does not
  // block its own children, and the report goes with it.
  QDialog* window = reportWindow(owner, std::get<card::CardReport>(report));
  window->setWindowFlag(Qt::Window);
  window->show();
}

}  // namespace kelvaro::ui
