// ImportVideoWindow, and the window menu's "Import Video..." entry that opens it.
#include "ui/import_video_window.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <signal.h>

#include <string_view>

#include "commands/progress_stream.h"
#include "dialog/import_window.h"
#include "import/import_settings.h"
#include "platform/path_query.h"
#include "platform/text.h"
#include "ui/import_video_entry.h"
#include "ui/prompts.h"
#include "ui/template_dialog.h"

namespace kelvaro::ui {

namespace {

// The length is passed explicitly because a string view need not end in a null character; without
// it QString would read on until it found one.
QString toQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Pairs of description and pattern list separated by bars, closed by a double bar. Here there are
// two pairs, the video files and then everything, so a video with an unlisted extension can still
// be picked.
constexpr char16_t kVideoFilter[] =
    u"Video Files (*.mp4;*.mkv;*.mov;*.avi;*.webm;*.m4v;*.mpg;*.mpeg;*.ts;*.wmv;*.flv;*.gif)|"
    u"*.mp4;*.mkv;*.mov;*.avi;*.webm;*.m4v;*.mpg;*.mpeg;*.ts;*.wmv;*.flv;*.gif|All Files (*.*)|*.*||";
// Used both to build the paths that importProgram() tries and to name the program in the message
// shown when none of them holds it.
constexpr char kProgramName[] = "kelvaro-cli-import";
// How long a closing window waits for an interrupted import to clean up.
constexpr int kCleanUpMillis = 30000;

}  // namespace

std::optional<std::u16string> importVideoMenuText() { return std::u16string(u"&Import Video...\tCtrl+I"); }

// The window lives on the stack and exec() blocks until it closes, so its destructor, with any
// wait for a running child, has finished before this returns.
void openImportVideoWindow(QWidget* owner) {
  ImportVideoWindow window(owner);
  window.exec();
}

// Builds the controls, wires them to the handlers and lays them out; no process is started until
// onImport. Every widget and the process have this window as parent, which deletes them, so the
// raw pointers stay valid for the window's whole life.
ImportVideoWindow::ImportVideoWindow(QWidget* parent, QString program)
    : QDialog(parent),
      m_source(new QLineEdit(this)),
      m_browseSource(new QPushButton(tr("&Browse..."), this)),
      m_output(new QLineEdit(this)),
      m_browseOutput(new QPushButton(tr("C&hange..."), this)),
      m_width(new QSpinBox(this)),
      m_height(new QSpinBox(this)),
      m_fit(new QComboBox(this)),
      m_frameRate(new QSpinBox(this)),
      m_status(new QLabel(this)),
      m_progress(new QProgressBar(this)),
      m_import(new QPushButton(tr("&Import"), this)),
      m_cancel(new QPushButton(tr("Cancel"), this)),
      m_program(std::move(program)),
      m_process(new QProcess(this)) {
  setWindowTitle(tr("Import Video"));
  m_source->setObjectName("source");
  m_output->setObjectName("output");
  m_width->setObjectName("width");
  m_height->setObjectName("height");
  m_fit->setObjectName("fit");
  m_frameRate->setObjectName("frameRate");
  m_progress->setObjectName("progress");
  m_import->setObjectName("import");
  m_cancel->setObjectName("cancel");
  m_status->setObjectName("status");
  m_source->setMinimumWidth(300);
  m_width->setRange(1, 4096);
  m_width->setValue(import::kDefaultWidth);
  m_height->setRange(1, 4096);
  m_height->setValue(import::kDefaultHeight);
  // The choices are added in the order of kFitChoices, since arguments() passes on only the index
  // of the selected one.
  for (const import_window::FitChoice& choice : import_window::kFitChoices) m_fit->addItem(toQString(choice.text));
  m_frameRate->setRange(0, 1000);
  // A spin box shows this text in place of the number at its minimum, so 0 reads as the video's
  // own rate and 1 to 1000 as a number with the suffix.
  m_frameRate->setSpecialValueText(tr("the video's"));
  m_frameRate->setSuffix(tr(" fps"));
  m_frameRate->setValue(0);
  // A range of 0 to 1 at 0 draws an empty bar. A range of 0 to 0 would show Qt's moving busy
  // indicator instead.
  m_progress->setRange(0, 1);
  m_progress->setValue(0);
  m_import->setDefault(true);

  connect(m_browseSource, &QPushButton::clicked, this, &ImportVideoWindow::onBrowseSource);
  connect(m_browseOutput, &QPushButton::clicked, this, &ImportVideoWindow::onBrowseOutput);
  connect(m_source, &QLineEdit::textEdited, this, &ImportVideoWindow::onSourceEdited);
  // textEdited fires for the user's typing but not for setText, so a path put in by the save
  // dialog keeps its flag, while one typed over it has to be asked about again.
  connect(m_output, &QLineEdit::textEdited, this, [this] { m_outputChosen = false; });
  connect(m_import, &QPushButton::clicked, this, &ImportVideoWindow::onImport);
  connect(m_cancel, &QPushButton::clicked, this, &ImportVideoWindow::onCancel);
  connect(m_process, &QProcess::readyReadStandardOutput, this, &ImportVideoWindow::onOutput);
  connect(m_process, &QProcess::readyReadStandardError, this, &ImportVideoWindow::onErrorOutput);
  // A started child reports its end through finished; one that could not be started reports only
  // through errorOccurred. Both connections are needed for each run to reach finish().
  connect(m_process, &QProcess::finished, this, &ImportVideoWindow::onProcessFinished);
  connect(m_process, &QProcess::errorOccurred, this, &ImportVideoWindow::onProcessError);
  // Cancel while the child was still being started: it is interrupted once it runs
  connect(m_process, &QProcess::started, this, [this] {
    if (m_cancelRequested) interrupt();
  });

  auto* sourceRow = new QHBoxLayout;
  sourceRow->addWidget(m_source);
  sourceRow->addWidget(m_browseSource);
  auto* outputRow = new QHBoxLayout;
  outputRow->addWidget(m_output);
  outputRow->addWidget(m_browseOutput);
  auto* sizeRow = new QHBoxLayout;
  sizeRow->addWidget(m_width);
  sizeRow->addWidget(new QLabel(QStringLiteral("x"), this));
  sizeRow->addWidget(m_height);
  sizeRow->addStretch();
  // a label's mnemonic moves the focus to its buddy
  const auto label = [this](const QString& text, QWidget* buddy) {
    auto* l = new QLabel(text, this);
    l->setBuddy(buddy);
    return l;
  };
  auto* form = new QFormLayout;
  form->addRow(label(tr("&Video:"), m_source), sourceRow);
  form->addRow(label(tr("&Save as:"), m_output), outputRow);
  // The size row holds two boxes and a label has one buddy, so the mnemonic goes to the width.
  form->addRow(label(tr("Si&ze:"), m_width), sizeRow);
  form->addRow(label(tr("&Fit:"), m_fit), m_fit);
  form->addRow(label(tr("Frame &rate:"), m_frameRate), m_frameRate);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(m_import, QDialogButtonBox::AcceptRole);
  buttons->addButton(m_cancel, QDialogButtonBox::RejectRole);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(m_progress);
  layout->addWidget(m_status);
  layout->addWidget(buttons);
}

// A window closed while its import runs interrupts it and waits for the
// child to remove its temporary output.
ImportVideoWindow::~ImportVideoWindow() {
  // The waits below can emit the process's signals. Cut off first, they can't run handlers that
  // would update widgets or open a message box from a window being destroyed.
  disconnect(m_process, nullptr, this, nullptr);
  if (!running()) return;
  // Until the child has started it has no process id, and interrupt() would do nothing.
  m_process->waitForStarted(kCleanUpMillis);
  interrupt();
  // The child gets 30 seconds to act on the interrupt. Only then is it killed, which leaves it no
  // chance to clean up; the second wait lets the process object see it end.
  if (!m_process->waitForFinished(kCleanUpMillis)) {
    m_process->kill();
    m_process->waitForFinished(kCleanUpMillis);
  }
}

// Reads size, fit and frame rate from the controls at the time of the call, but takes the paths
// and the replace decision from the caller, because onImport may have settled on an output other
// than the one in the box.
QStringList ImportVideoWindow::arguments(const std::u16string& source, const std::u16string& output,
                                         bool replace) const {
  const import_window::ImportRequest request{source,
                                             output,
                                             replace,
                                             formatDecimal(m_width->value()),
                                             formatDecimal(m_height->value()),
                                             m_fit->currentIndex(),
                                             formatDecimal(m_frameRate->value())};
  QStringList words;
  for (const std::u16string& word : import_window::importArguments(request)) words << toQString(word);
  return words;
}

// Tries the places in order and returns the first executable one. With this program in
// /opt/app/bin, the first place is cleaned from /opt/app/bin/./kelvaro-cli-import to
// /opt/app/bin/kelvaro-cli-import. An empty program in the result means none was found, and then
// missing holds the text to show.
ImportVideoWindow::ProgramSearch ImportVideoWindow::importProgram() {
  const QString folder = QCoreApplication::applicationDirPath();
  QStringList places;
  for (const char* relative : {".", KELVARO_IMPORT_PROGRAM_INSTALLED, KELVARO_IMPORT_PROGRAM_BUILT}) {
    const QString place = QDir::cleanPath(folder + QLatin1Char('/') + QLatin1String(relative) + QLatin1Char('/') +
                                          QLatin1String(kProgramName));
    if (QFileInfo(place).isExecutable()) return {place, {}};
    places << place;
  }
  return {QString(), u"Video import needs " + asciiToUtf16(kProgramName) + u", which is at none of " +
                         places.join(QStringLiteral(", ")).toStdU16String() +
                         u". Install the package kelvaro-import (sudo apt install kelvaro-import)."};
}

void ImportVideoWindow::onBrowseSource() {
  const std::optional<std::u16string> path = activePrompts().openFilePath(this, kVideoFilter);
  if (!path) return;
  m_source->setText(toQString(*path));
  // setText does not emit textEdited, so the handler is called by hand to derive the output as it
  // would be for a typed source.
  onSourceEdited();
}

// Each change of the source derives the output anew, even over one picked in the save dialog.
// Clearing m_outputChosen is enough to void an earlier consent to replace, because onImport uses
// m_replaceAgreed only together with it.
void ImportVideoWindow::onSourceEdited() {
  const std::u16string source = m_source->text().toStdU16String();
  m_output->setText(source.empty() ? QString() : toQString(import_window::outputNextTo(source)));
  m_outputChosen = false;
  clearLastRun();
}

// A new video: what the last run showed (its "Done." and full bar) goes.
void ImportVideoWindow::clearLastRun() {
  // During a run the bar and status belong to that run.
  if (running()) return;
  m_progress->setRange(0, 1);
  m_progress->setValue(0);
  m_status->clear();
}

// The request given to saveBoxAnswer must match the one the dialog was opened with, so both use
// the path read before the box is changed.
void ImportVideoWindow::onBrowseOutput() {
  const std::u16string current = m_output->text().toStdU16String();
  const std::optional<std::u16string> path =
      activePrompts().saveFilePath(this, SaveRequest{import_window::kP2vFilter, u"p2v", current, true});
  if (!path) return;
  m_output->setText(toQString(*path));
  m_outputChosen = true;
  m_replaceAgreed = saveBoxAnswer(*path, SaveRequest{import_window::kP2vFilter, u"p2v", current, true}).replace;
}

// Cancel is left out of the list because it must work in both states: it interrupts a run, or
// closes the window when there is none.
void ImportVideoWindow::setRunning(bool running) {
  for (QWidget* w : std::initializer_list<QWidget*>{m_source, m_browseSource, m_output, m_browseOutput, m_width,
                                                    m_height, m_fit, m_frameRate, m_import}) {
    w->setEnabled(!running);
  }
  m_cancel->setText(running ? tr("Cancel") : tr("Close"));
}

// Settles everything that can stop the import first, namely source, output and program, and
// returns with the window still idle if one is lacking. Only then does it reset the last run's
// state and start the child.
void ImportVideoWindow::onImport() {
  const std::u16string source = m_source->text().toStdU16String();
  std::u16string output = m_output->text().toStdU16String();
  if (source.empty()) {
    activePrompts().messageBox(this, applicationCaption(), import_window::kChooseAVideo, MessageIcon::kWarning, false);
    return;
  }
  if (output.empty()) output = import_window::outputNextTo(source);
  // An output picked in the save dialog has already been asked about, so the question comes only
  // for a typed or derived path where something exists.
  if (!m_outputChosen && pathExists(output)) {
    // the save dialog asks before replacing a file
    const std::optional<std::u16string> path =
        activePrompts().saveFilePath(this, SaveRequest{import_window::kP2vFilter, u"p2v", output, true});
    // Dismissing the dialog abandons the import and leaves the boxes as they were.
    if (!path) return;
    output = *path;
    m_output->setText(toQString(output));
    m_outputChosen = true;
    m_replaceAgreed = saveBoxAnswer(output, SaveRequest{import_window::kP2vFilter, u"p2v", output, true}).replace;
  }

  QString program = m_program;
  if (program.isEmpty()) {
    const ProgramSearch search = importProgram();
    if (search.program.isEmpty()) {
      activePrompts().messageBox(this, applicationCaption(), search.missing, MessageIcon::kStop, false);
      return;
    }
    program = search.program;
  }

  // All of this must be reset before the start: a leftover m_end or cancel flag would go into the
  // new run's verdict, and leftover bytes in m_lines would be joined to its first line.
  m_cancelRequested = false;
  m_end = {};
  m_lines.clear();
  m_errorOutput.clear();
  m_progress->setRange(0, 1);
  m_progress->setValue(0);
  m_status->setText(toQString(import_window::kOpening));
  setRunning(true);
  // A file that stands there unasked for, or appears while the video is
  // written, is not replaced: the run ends saying so.
  m_process->start(program, arguments(source, output, m_outputChosen && m_replaceAgreed));
}

// SIGINT, as Ctrl-C sends it, to the child alone (never to a process group:
// there is no child id before it has started).
void ImportVideoWindow::interrupt() {
  const qint64 child = m_process->processId();
  if (child > 0) ::kill(static_cast<pid_t>(child), SIGINT);
}

// Output arrives in arbitrary pieces, so only text up to a line break is parsed and the rest waits
// in m_lines. With "ab\ncd", the line "ab" is taken, three bytes are removed and "cd" stays for
// the next piece.
void ImportVideoWindow::onOutput() {
  m_lines += m_process->readAllStandardOutput();
  for (qsizetype end; (end = m_lines.indexOf('\n')) >= 0;) {
    const QByteArray line = m_lines.left(end);
    m_lines.remove(0, end + 1);
    const std::optional<progress_stream::Line> parsed =
        progress_stream::parseLine(std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
    // Lines the parser does not recognise are skipped and do not end the run.
    if (!parsed) continue;
    if (parsed->kind == progress_stream::Kind::kProgress) {
      onProgress(parsed->done, parsed->planned);
    } else {
      // Whatever is not progress is gathered in m_end, which onProcessFinished judges once the
      // child has ended.
      m_end.take(*parsed);
    }
  }
}

void ImportVideoWindow::onErrorOutput() {
  m_errorOutput += m_process->readAllStandardError();
  // the last lines are the ones that tell
  constexpr qsizetype kKept = 64 * 1024;
  // Cuts from the front: at 70000 bytes the first 4464 go and 65536 remain. This bounds the memory
  // a talkative child can take up.
  if (m_errorOutput.size() > kKept) m_errorOutput.remove(0, m_errorOutput.size() - kKept);
}

void ImportVideoWindow::onProgress(std::int64_t done, std::int64_t total) {
  const import_window::BarSteps steps = import_window::barSteps(done, total);
  // The range is set before the value because a progress bar ignores a value outside its current
  // range.
  m_progress->setRange(0, steps.maximum);
  m_progress->setValue(steps.position);
  // after Cancel the status keeps saying so while the last lines drain
  if (!m_cancelRequested) m_status->setText(toQString(import_window::frameOfText(done, total)));
}

// Reads what is still buffered before judging, since the line that tells the outcome may be among
// it. The verdict weighs the stream's lines, the cancel request and a normal exit with code 0. If
// it is none of the three endings, the reason comes from the error output, or failing that from
// how the process ended.
void ImportVideoWindow::onProcessFinished(int exitCode, QProcess::ExitStatus status) {
  onOutput();
  onErrorOutput();
  const progress_stream::Verdict verdict =
      progress_stream::verdictOf(m_end, m_cancelRequested, status == QProcess::NormalExit && exitCode == 0);
  if (verdict.ending == progress_stream::Ending::kCancelled) {
    finish(false, true, {});
  } else if (verdict.ending == progress_stream::Ending::kCompleted) {
    finish(true, false, {});
  } else if (verdict.ending == progress_stream::Ending::kFailed) {
    finish(false, false, verdict.error, verdict.detail.value_or(std::u16string()));
  } else {
    std::u16string why = progress_stream::lastErrorLine(
        std::string_view(m_errorOutput.constData(), static_cast<std::size_t>(m_errorOutput.size())));
    if (why.empty()) {
      // An exit code means something only after a normal exit, so a crashed child is reported
      // without one.
      why = import_window::endedUnfinishedText(m_process->program().toStdU16String(),
                                               status == QProcess::NormalExit ? std::optional<std::int64_t>(exitCode)
                                                                               : std::nullopt);
    }
    finish(false, false, why);
  }
}

void ImportVideoWindow::onProcessError(QProcess::ProcessError error) {
  // A crash, for one, is followed by finished, and handling it here as well would show two boxes
  // for one run.
  if (error != QProcess::FailedToStart) return;  // the others end in finished
  finish(false, false,
         m_process->program().toStdU16String() + u" cannot be started: " + m_process->errorString().toStdU16String());
}

// The single end of a run, whichever handler saw it. The controls are released and the status set
// before a message box opens, so the window behind the box already shows the idle state. A
// cancelled run gets no box, as the user asked for it.
void ImportVideoWindow::finish(bool completed, bool cancelled, const std::u16string& error,
                               const std::u16string& detail) {
  setRunning(false);
  m_status->setText(completed   ? toQString(import_window::kDone)
                    : cancelled ? toQString(import_window::kCancelled)
                                : QString());
  if (completed) {
    // Fills the bar whatever the last progress line said; if none came, the range is still 0 to 1
    // and the value becomes 1.
    m_progress->setValue(m_progress->maximum());
    activePrompts().messageBox(this, applicationCaption(), import_window::kComplete, MessageIcon::kNone, false);
  } else if (!cancelled) {
    m_progress->setValue(0);
    activePrompts().messageBox(this, applicationCaption(), error, MessageIcon::kStop, false, detail);
  } else {
    m_progress->setValue(0);
  }
}

void ImportVideoWindow::onCancel() {
  if (running()) {
    // the interrupt of Ctrl-C: the child removes its temporary output and ends
    m_cancelRequested = true;
    m_status->setText(toQString(import_window::kCancelling));
    // Does nothing if the child has not started yet; the started handler then sees
    // m_cancelRequested and interrupts it. The window stays open and returns to idle when the
    // process ends.
    interrupt();
    return;
  }
  // Names the base class because this class's reject() calls onCancel(), and a plain call would
  // recurse without end.
  QDialog::reject();
}

// Esc and the close box: while an import runs they cancel it, as Cancel does.
void ImportVideoWindow::reject() { onCancel(); }

}  // namespace kelvaro::ui
