// kelvaro-preview: plays a .p2v file as the board would show it.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QCommandLineParser>

#include "preview_window.h"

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

  auto window = std::make_unique<kelvaro::preview::PreviewWindow>();
  window->show();
  if (files.isEmpty()) {
    window->chooseFile();
  } else if (!window->openFile(files.front())) {
    std::fprintf(stderr, "kelvaro-preview: %s\n", window->statusText().toLocal8Bit().constData());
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
