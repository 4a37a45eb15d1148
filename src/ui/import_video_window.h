// ImportVideoWindow: a small window that turns one video file into a .p2v
// file: the source, the bitmap size, the fit and the frame rate, a progress
// bar and Cancel. It saves next to the source unless told otherwise and
// ends with the "Video creation complete." box. The import runs in
// kelvaro-cli-import, started as a child process with the words a user would
// type and --progress-stream, whose lines (commands/progress_stream.h) move
// the bar and give the outcome; so this program loads none of FFmpeg's
// libraries. Cancel sends the child the interrupt of Ctrl-C, on which it
// removes its temporary output: nothing is left behind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QByteArray>
#include <QDialog>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "commands/progress_stream.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace kelvaro::ui {

class ImportVideoWindow : public QDialog {
 public:
  // program: the kelvaro-cli-import to run; empty: the one installed with
  // this program (importProgram()).
  explicit ImportVideoWindow(QWidget* parent = nullptr, QString program = {});
  ~ImportVideoWindow() override;

  // The words kelvaro-cli-import is started with, after the program's name,
  // for the controls' settings (the frame rate 0 means the video's). replace:
  // the save dialog asked about a file at output and the user agreed
  // (--force); without it a file there, even one that appears while the
  // video is written, is not replaced.
  QStringList arguments(const std::u16string& source, const std::u16string& output, bool replace) const;
  // kelvaro-cli-import beside this program, in its installed place
  // (libexec/kelvaro beside bin/) or in the build tree; when none is there, the
  // message that says where it was looked for.
  struct ProgramSearch {
    QString program;
    std::u16string missing;
  };
  static ProgramSearch importProgram();

  bool running() const { return m_process->state() != QProcess::NotRunning; }

  // The widgets, for tests (each also has an objectName).
  QLineEdit* sourceBox() const { return m_source; }
  QLineEdit* outputBox() const { return m_output; }
  QPushButton* importButton() const { return m_import; }
  QPushButton* cancelButton() const { return m_cancel; }
  QProgressBar* progressBar() const { return m_progress; }

 protected:
  void reject() override;

 private:
  void onBrowseSource();
  void onBrowseOutput();
  void onSourceEdited();
  void clearLastRun();
  void onImport();
  void onCancel();
  void interrupt();
  void onOutput();
  void onErrorOutput();
  void onProgress(std::int64_t done, std::int64_t total);
  void onProcessFinished(int exitCode, QProcess::ExitStatus status);
  void onProcessError(QProcess::ProcessError error);
  void finish(bool completed, bool cancelled, const std::u16string& error, const std::u16string& detail = {});
  void setRunning(bool running);

  QLineEdit* m_source;
  QPushButton* m_browseSource;
  QLineEdit* m_output;
  QPushButton* m_browseOutput;
  QSpinBox* m_width;
  QSpinBox* m_height;
  QComboBox* m_fit;
  QSpinBox* m_frameRate;
  QLabel* m_status;
  QProgressBar* m_progress;
  QPushButton* m_import;
  QPushButton* m_cancel;

  bool m_outputChosen = false;  // picked in the save dialog, which asked before replacing
  bool m_replaceAgreed = false;  // and a file stood there then: it may be replaced
  QString m_program;
  QProcess* m_process;
  QByteArray m_lines;         // stdout not yet ended by a line break
  QByteArray m_errorOutput;   // the child's stderr: its last line says why, when no stream line does
  progress_stream::RunEnd m_end;  // what the run's lines said of its end
  bool m_cancelRequested = false;
};

}  // namespace kelvaro::ui
