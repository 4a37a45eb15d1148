// ImportVideoWindow, and the window menu's "Import Video..." entry that opens it.
#include "ui/import_video_window.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <new>
#include <vector>

#include "import/import_video.h"
#include "import/video_source.h"
#include "platform/atomic_file.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/path_query.h"
#include "ui/import_video_entry.h"
#include "ui/prompts.h"
#include "ui/template_dialog.h"

namespace kelvaro::ui {

namespace {

QString toQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

constexpr char16_t kVideoFilter[] =
    u"Video Files (*.mp4;*.mkv;*.mov;*.avi;*.webm;*.m4v;*.mpg;*.mpeg;*.ts;*.wmv;*.flv;*.gif)|"
    u"*.mp4;*.mkv;*.mov;*.avi;*.webm;*.m4v;*.mpg;*.mpeg;*.ts;*.wmv;*.flv;*.gif|All Files (*.*)|*.*||";
constexpr char16_t kP2vFilter[] = u"P2 Video File (*.p2v)|*.p2v|All Files (*.*)|*.*||";
constexpr char16_t kComplete[] = u"Video creation complete.";

}  // namespace

std::optional<std::u16string> importVideoMenuText() { return std::u16string(u"&Import Video..."); }

void openImportVideoWindow(QWidget* owner) {
  ImportVideoWindow window(owner);
  window.exec();
}

ImportVideoWindow::ImportVideoWindow(QWidget* parent)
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
      m_cancel(new QPushButton(tr("Cancel"), this)) {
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
  m_source->setMinimumWidth(300);
  m_width->setRange(1, 4096);
  m_width->setValue(import::kDefaultWidth);
  m_height->setRange(1, 4096);
  m_height->setValue(import::kDefaultHeight);
  m_fit->addItem(tr("Letterbox (whole picture, black bars)"));
  m_fit->addItem(tr("Crop (fill, cut the edges)"));
  m_fit->addItem(tr("Stretch (fill, shapes ignored)"));
  m_frameRate->setRange(0, 1000);
  m_frameRate->setSpecialValueText(tr("the video's"));
  m_frameRate->setSuffix(tr(" fps"));
  m_frameRate->setValue(0);
  m_progress->setRange(0, 1);
  m_progress->setValue(0);
  m_import->setDefault(true);

  connect(m_browseSource, &QPushButton::clicked, this, &ImportVideoWindow::onBrowseSource);
  connect(m_browseOutput, &QPushButton::clicked, this, &ImportVideoWindow::onBrowseOutput);
  connect(m_source, &QLineEdit::textEdited, this, &ImportVideoWindow::onSourceEdited);
  connect(m_output, &QLineEdit::textEdited, this, [this] { m_outputChosen = false; });
  connect(m_import, &QPushButton::clicked, this, &ImportVideoWindow::onImport);
  connect(m_cancel, &QPushButton::clicked, this, &ImportVideoWindow::onCancel);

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

ImportVideoWindow::~ImportVideoWindow() {
  m_cancelRequested = true;
  if (m_worker.joinable()) m_worker.join();
}

std::u16string ImportVideoWindow::outputNextTo(const std::u16string& source) {
  return folderOf(source) + fileTitleOf(source) + u".p2v";
}

import::ImportSettings ImportVideoWindow::settings() const {
  import::ImportSettings s;
  s.width = m_width->value();
  s.height = m_height->value();
  s.fit = m_fit->currentIndex() == 1 ? import::Fit::kCrop
          : m_fit->currentIndex() == 2 ? import::Fit::kStretch
                                       : import::Fit::kLetterbox;
  if (m_frameRate->value() > 0) s.frameRate = m_frameRate->value();
  return s;
}

void ImportVideoWindow::onBrowseSource() {
  const std::optional<std::u16string> path = activePrompts().openFilePath(this, kVideoFilter);
  if (!path) return;
  m_source->setText(toQString(*path));
  onSourceEdited();
}

void ImportVideoWindow::onSourceEdited() {
  const std::u16string source = m_source->text().toStdU16String();
  m_output->setText(source.empty() ? QString() : toQString(outputNextTo(source)));
  m_outputChosen = false;
}

void ImportVideoWindow::onBrowseOutput() {
  const std::u16string current = m_output->text().toStdU16String();
  const std::optional<std::u16string> path =
      activePrompts().saveFilePath(this, SaveRequest{kP2vFilter, u"p2v", current, true});
  if (!path) return;
  m_output->setText(toQString(*path));
  m_outputChosen = true;
}

void ImportVideoWindow::setRunning(bool running) {
  for (QWidget* w : std::initializer_list<QWidget*>{m_source, m_browseSource, m_output, m_browseOutput, m_width,
                                                    m_height, m_fit, m_frameRate, m_import}) {
    w->setEnabled(!running);
  }
  m_cancel->setText(running ? tr("Cancel") : tr("Close"));
}

void ImportVideoWindow::onImport() {
  const std::u16string source = m_source->text().toStdU16String();
  std::u16string output = m_output->text().toStdU16String();
  if (source.empty()) {
    activePrompts().messageBox(this, applicationCaption(), u"Choose a video to import.", MessageIcon::kWarning, false);
    return;
  }
  if (output.empty()) output = outputNextTo(source);
  if (!m_outputChosen && pathExists(output)) {
    // the save dialog asks before replacing a file
    const std::optional<std::u16string> path =
        activePrompts().saveFilePath(this, SaveRequest{kP2vFilter, u"p2v", output, true});
    if (!path) return;
    output = *path;
    m_output->setText(toQString(output));
    m_outputChosen = true;
  }

  m_cancelRequested = false;
  m_progress->setRange(0, 1);
  m_progress->setValue(0);
  m_status->setText(tr("Opening the video..."));
  setRunning(true);
  const import::ImportSettings s = settings();
  m_worker = std::thread([this, source, output, s] {
    bool completed = false;
    bool cancelled = false;
    std::u16string error;
    try {
      import::VideoSource video(source, s, {}, &m_cancelRequested);
      std::vector<FileId> inputs;
      if (const std::optional<FileId> id = fileIdOf(toNativePath(source))) inputs.push_back(*id);
      std::optional<AtomicFile> file = AtomicFile::tryCreate(output, inputs);
      if (!file) {
        error = output + u" cannot be written.";
      } else {
        std::int32_t shown = -1;
        import::writeImportedVideo(video, *file, [&](std::int32_t done, std::int32_t total) {
          if (m_cancelRequested) throw import::ImportCancelled();
          // a step of the bar at most every 1/200 of the way
          if (done != total && shown >= 0 && (done - shown) * 200 < total) return;
          shown = done;
          QMetaObject::invokeMethod(this, [this, done, total] { onProgress(done, total); }, Qt::QueuedConnection);
        });
        file->commit();
        completed = true;
      }
    } catch (const import::ImportCancelled&) {
      cancelled = true;
    } catch (const import::ImportError& e) {
      error = e.text();
    } catch (const Failure& failure) {
      error = failure.text().empty() ? std::u16string(kInternalErrorText) : failure.text();
    } catch (const std::bad_alloc&) {
      error = u"Out of memory.";
    }
    QMetaObject::invokeMethod(
        this, [this, completed, cancelled, error] { onFinished(completed, cancelled, error); }, Qt::QueuedConnection);
  });
}

void ImportVideoWindow::onProgress(std::int32_t done, std::int32_t total) {
  m_progress->setRange(0, std::max(total, 1));
  m_progress->setValue(done);
  m_status->setText(tr("Frame %1 of %2").arg(done).arg(total));
}

void ImportVideoWindow::onFinished(bool completed, bool cancelled, const std::u16string& error) {
  if (m_worker.joinable()) m_worker.join();
  setRunning(false);
  m_status->setText(completed ? tr("Done.") : cancelled ? tr("Cancelled: nothing was written.") : QString());
  if (completed) {
    m_progress->setValue(m_progress->maximum());
    activePrompts().messageBox(this, applicationCaption(), kComplete, MessageIcon::kNone, false);
  } else if (!cancelled) {
    m_progress->setValue(0);
    activePrompts().messageBox(this, applicationCaption(), error, MessageIcon::kStop, false);
  } else {
    m_progress->setValue(0);
  }
}

void ImportVideoWindow::onCancel() {
  if (running()) {
    m_cancelRequested = true;
    m_status->setText(tr("Cancelling..."));
    return;
  }
  QDialog::reject();
}

// Esc and the close box: while an import runs they cancel it, as Cancel does.
void ImportVideoWindow::reject() { onCancel(); }

}  // namespace kelvaro::ui
