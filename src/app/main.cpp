// The Kelvaro executable: the one application object and the entry point.
#include <cstdio>
#include <cstring>

#include "app/kelvaro_app.h"

// Answers the two informational options on standard output, or else hands control to the toolkit's
// entry routine. This global is constructed before main runs, and its base constructor registers
// it as Application::current(), which runApplication looks up; with no object registered, that
// routine returns 1.
kelvaro::app::KelvaroApplication theApplication;

namespace {

constexpr char kHelpText[] =
    "Usage: Kelvaro [--help | --version]\n"
    "Opens Kelvaro's dialog, which makes a .p2v video for a Propeller II board from a\n"
    "numbered series of BMP files and one WAV file. Right-click the dialog's\n"
    "background for Import Video... (any video file FFmpeg reads), Preview Video...\n"
    "(kelvaro-preview), Check Card... (are the .p2v files on a card playable?) and\n"
    "About Kelvaro....\n"
    "\n"
    "The dialog reads no other word of its command line and stores no settings.\n"
    "For scripts and machines without a display, use kelvaro-cli.\n"
    "\n"
    "Options:\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the version and exit\n";

// KELVARO_VERSION must expand to a string literal, since the compiler joins the three pieces.
constexpr char kVersionText[] = "Kelvaro " KELVARO_VERSION "\n";

}  // namespace

int main(int argc, char** argv) {
  // --help and --version are answered before the toolkit starts, so they
  // need no display.
  for (int i = 1; i < argc; ++i) {
    // The first recognised word wins: "--version --help" prints the version, while "foo --help"
    // skips foo and prints the help.
    const char* answer = std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 ? kHelpText
                         : std::strcmp(argv[i], "--version") == 0                               ? kVersionText
                                                                                                 : nullptr;
    if (answer != nullptr) {
      std::fputs(answer, stdout);
      // Output is buffered, so a full disk may show only at the flush; either check failing gives
      // exit code 1.
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
  }
  return kelvaro::app::runApplication(argc, argv);
}
