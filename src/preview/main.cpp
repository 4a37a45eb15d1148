// kelvaro-preview: plays a .p2v file as the board would show it.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QCommandLineParser>

#include "preview/preview_window.h"
#include "ui/app_icon.h"
#include "ui/prompts.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("kelvaro-preview");
  QApplication::setApplicationDisplayName("Kelvaro Preview");
  QApplication::setApplicationVersion(KELVARO_VERSION);

  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Plays a .p2v video at its frame rate, with its sound, as a Propeller II board shows it.\n"
      "Keys: Space pause/play, Left/Right one frame back/on, Home/End first/last frame,\n"
      "F full screen, Esc leave full screen, Ctrl+O open another file.");
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument("FILE.p2v", "The video to play (a file picker opens without one).");
  parser.process(app);
  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) {
    std::fprintf(stderr, "kelvaro-preview: give one file, not %lld\n", static_cast<long long>(files.size()));
    return 2;
  }

  // Kelvaro's icon, and its file dialogs (which keep no history).
  QApplication::setWindowIcon(kelvaro::ui::applicationIcon());
  const kelvaro::preview::FileChooser chooseFile = [](QWidget* owner) -> std::optional<QString> {
    if (auto path = kelvaro::ui::activePrompts().openFilePath(owner, kelvaro::preview::kP2vFilter)) {
      return QString::fromStdU16String(*path);
    }
    return std::nullopt;
  };
  auto window = std::make_unique<kelvaro::preview::PreviewWindow>(nullptr, kelvaro::preview::PreviewWindow::SoundChooser{},
                                                                  chooseFile);
  // A file is opened before the window shows, so that the window manager
  // places it at the size that shows the whole frame.
  if (files.isEmpty()) {
    window->show();
    window->chooseFile();
  } else {
    if (!window->openFile(files.front())) {
      std::fprintf(stderr, "kelvaro-preview: %s\n", window->statusText().toLocal8Bit().constData());
    }
    window->show();
  }
  const int status = QApplication::exec();
  // The window goes first: its sound output is stopped and destroyed before
  // its source. Then the program leaves without tearing down Qt's sound
  // library, whose teardown at exit aborted now and then with PulseAudio
  // (Qt 6.4: 4 of 65 runs, none of 50 leaving this way). The player has
  // written nothing that could be lost.
  window.reset();
  std::fflush(nullptr);
  std::_Exit(status);
}
