// ImportVideoWindow: a small window that turns one video file into a .p2v
// file: the source, the bitmap size, the fit and the frame rate, a progress
// bar and Cancel. It saves next to the source unless told otherwise and
// ends with the "Video creation complete." box. The import runs on a worker
// thread that owns no widgets and reports by queued calls; Cancel stops it,
// and the temporary output is removed (nothing is left behind).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <QDialog>

#include "import/import_settings.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace kelvaro::ui {

class ImportVideoWindow : public QDialog {
 public:
  explicit ImportVideoWindow(QWidget* parent = nullptr);
  ~ImportVideoWindow() override;

  // The settings the controls give (the frame rate 0 means the video's).
  import::ImportSettings settings() const;
  // The .p2v file next to source: the same folder and name, extension .p2v.
  static std::u16string outputNextTo(const std::u16string& source);

  bool running() const { return m_worker.joinable(); }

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
  void onImport();
  void onCancel();
  void onProgress(std::int32_t done, std::int32_t total);
  void onFinished(bool completed, bool cancelled, const std::u16string& error);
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
  std::atomic<bool> m_cancelRequested{false};
  std::thread m_worker;
};

}  // namespace kelvaro::ui
