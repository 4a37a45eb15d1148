// QtPrompts and the filter-text conversion.
#include "ui/prompts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>
#include <QString>

#include "dialog/file_filter.h"

namespace kelvaro::ui {

namespace {

QtPrompts& qtPrompts() {
  static QtPrompts prompts;
  return prompts;
}

Prompts* g_activePrompts = nullptr;

// Nothing is kept between runs, not even the toolkit file dialog's history
// and last folder, which it would read from and write to a settings file of
// its own. Its settings go to a folder that cannot exist, so it reads none
// and its writes fail quietly; within a run it still remembers the folder.
void keepNoToolkitSettings() {
  static const bool done = [] {
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
      for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
        QSettings::setPath(format, scope, QString::fromLatin1(kNoSettingsFolder));
      }
    }
    return true;
  }();
  (void)done;
}

QString toQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<std::u16string> firstSelected(const QFileDialog& dialog) {
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty() || files.first().isEmpty()) return std::nullopt;
  return files.first().toStdU16String();
}

}  // namespace

Prompts& activePrompts() { return g_activePrompts != nullptr ? *g_activePrompts : qtPrompts(); }

ScopedPrompts::ScopedPrompts(Prompts& prompts) : m_previous(g_activePrompts) { g_activePrompts = &prompts; }
ScopedPrompts::~ScopedPrompts() { g_activePrompts = m_previous; }

QStringList qtNameFilters(std::u16string_view filter) {
  QStringList nameFilters;
  for (const FilterPair& pair : parseFilter(filter)) {
    QStringList patterns;
    for (const QString& pattern : toQString(pair.pattern).split(u';', Qt::SkipEmptyParts)) {
      const QString trimmed = pattern.trimmed();
      patterns << (trimmed == QStringLiteral("*.*") ? QStringLiteral("*") : trimmed);
    }
    QString description = toQString(pair.description).trimmed();
    // Qt reads the patterns from the last "(...)" of a name filter: replace
    // the one the description ends with, or add one.
    const qsizetype open = description.lastIndexOf(u'(');
    if (description.endsWith(u')') && open >= 0) description = description.left(open).trimmed();
    nameFilters << QStringLiteral("%1 (%2)").arg(description, patterns.join(u' '));
  }
  return nameFilters;
}

std::optional<std::u16string> QtPrompts::openFilePath(QWidget* owner, std::u16string_view filter) {
  keepNoToolkitSettings();
  QFileDialog dialog(owner);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);  // a typed name is taken as it is
  const QStringList nameFilters = qtNameFilters(filter);
  dialog.setNameFilters(nameFilters);
  if (!nameFilters.isEmpty()) dialog.selectNameFilter(nameFilters.first());
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return firstSelected(dialog);
}

std::optional<std::u16string> QtPrompts::saveFilePath(QWidget* owner, const SaveRequest& request) {
  keepNoToolkitSettings();
  QFileDialog dialog(owner);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  const QStringList nameFilters = qtNameFilters(request.filter);
  dialog.setNameFilters(nameFilters);
  if (!nameFilters.isEmpty()) dialog.selectNameFilter(nameFilters.first());
  dialog.setDefaultSuffix(toQString(request.defaultExtension));
  dialog.selectFile(toQString(request.initialName));
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return firstSelected(dialog);
}

std::optional<std::u16string> QtPrompts::folderPath(QWidget* owner, std::u16string_view caption) {
  keepNoToolkitSettings();
  QFileDialog dialog(owner, toQString(caption));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return firstSelected(dialog);
}

void QtPrompts::messageBox(QWidget* owner, std::u16string_view caption, std::u16string_view text, MessageIcon icon,
                           bool systemModal, std::u16string_view detail) {
  QMessageBox::Icon qtIcon = QMessageBox::NoIcon;
  if (icon == MessageIcon::kStop) qtIcon = QMessageBox::Critical;
  if (icon == MessageIcon::kWarning) qtIcon = QMessageBox::Warning;
  QMessageBox box(qtIcon, toQString(caption), toQString(text), QMessageBox::Ok, owner);
  if (systemModal) box.setWindowModality(Qt::ApplicationModal);
  if (!detail.empty()) box.setDetailedText(toQString(detail));
  box.exec();
}

}  // namespace kelvaro::ui
