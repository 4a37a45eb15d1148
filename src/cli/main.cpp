// kelvaro-cli: the Create Video and Show Info Only commands for scripts and
// headless machines.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "atomic_file.h"
#include "cli_host.h"
#include "cli_options.h"
#include "commands.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include "text.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kelvaro::cli {
namespace {

#ifdef _WIN32
// The arguments from the UTF-16 command line, as UTF-8 (argv holds them in
// the ANSI code page, which cannot spell every file name).
Args wideCommandLineArguments() {
  Args words;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return words;
  for (int i = 1; i < count; ++i) {
    const std::wstring_view word(wide[i]);
    words.push_back(toUtf8(std::u16string(word.begin(), word.end())));
  }
  LocalFree(wide);
  return words;
}
#endif

constexpr const char kVersionText[] = "kelvaro-cli 1.0.0.1\n";

constexpr const char kHelpText[] =
    "Usage: kelvaro-cli COMMAND [OPTIONS]\n"
    "Turns a numbered series of BMP files and one WAV file into a .p2v video\n"
    "for a Propeller II board.\n"
    "\n"
    "Commands:\n"
    "  info     analyse the inputs and print the report; writes nothing\n"
    "  create   analyse the inputs and write the .p2v file\n"
    "  check    analyse the inputs and tell whether create would complete; writes nothing\n"
    "  inspect  show a .p2v file's header, figures and whether it is complete\n"
    "  extract  write frames of a .p2v file back as .bmp files, and its audio as a .wav file\n"
    "  import   turn a video file (any that FFmpeg reads) into a .p2v file in one step\n"
    "\n"
    "  kelvaro-cli info   --wav FILE --last-bitmap FILE [--first-bitmap FILE | --first-is-zero] [--raw-log]\n"
    "  kelvaro-cli create --wav FILE --last-bitmap FILE [--first-bitmap FILE | --first-is-zero]\n"
    "                     [--frame-rate N] [--title TEXT] [--description TEXT] --output FILE [--force] [--raw-log]\n"
    "  kelvaro-cli check  --wav FILE --last-bitmap FILE [--first-bitmap FILE | --first-is-zero]\n"
    "                     [--frame-rate N] [--title TEXT] [--description TEXT] [--raw-log]\n"
    "  kelvaro-cli inspect FILE.p2v [--json]\n"
    "  kelvaro-cli import VIDEO --output FILE.p2v [--force] [IMPORT OPTIONS]\n"
    "  kelvaro-cli import VIDEO... --output-dir DIR [--jobs N] [--force] [IMPORT OPTIONS]\n"
    "  kelvaro-cli extract FILE.p2v (--frame K | --all) [--audio] --output DIR-or-FILE [--force]\n"
    "  kelvaro-cli --help | --version\n"
    "\n"
    "Options:\n"
    "  --wav FILE           the sound; its audio starts behind the first \"data\" tag\n"
    "  --last-bitmap FILE   the last bitmap of the series, e.g. clips/frame0120.bmp;\n"
    "                       its size stands for every frame, its trailing digits\n"
    "                       give the last index and the digit count\n"
    "  --first-bitmap FILE  the first bitmap, when the series does not start at 0\n"
    "  --first-is-zero      the series starts at index 0 (the default)\n"
    "  --frame-rate N       frames per second (default 30)\n"
    "  --title TEXT         stored in the header, 99 bytes at most (default \"My P2 Video\")\n"
    "  --description TEXT   the same (default \"Video file for Propeller II\")\n"
    "  --output FILE        the .p2v file to write (extract: the file or folder to write)\n"
    "  --force              replace files that exist\n"
    "  --raw-log            print the log byte for byte (CR LF line ends)\n"
    "  --json               inspect: print one JSON object instead of lines\n"
    "  --frame K            extract: frame K, counted from 0 in the file\n"
    "  --all                extract: every whole frame record into DIR, as NAME0.bmp ...\n"
    "                       with the digits the frame count needs (NAME000.bmp for 1000)\n"
    "  --audio              extract: the audio of the frames present as a PCM WAV file\n"
    "                       (FILE when alone, DIR/NAME.wav with --frame or --all;\n"
    "                       NAME is the .p2v file's name without its extension)\n"
    "\n"
    "Import options (kelvaro-cli import):\n"
    "  --output-dir DIR     write DIR/NAME.p2v for each VIDEO (NAME: its file name without extension)\n"
    "  --jobs N             import N videos at once (1 to 16, default 1)\n"
    "  --size WxH           the bitmap size (default 320x240)\n"
    "  --fit MODE           letterbox (default: the whole picture, black bars), crop (fill the\n"
    "                       bitmap, cut the edges) or stretch (fill it, shapes ignored)\n"
    "  --frame-rate N       frames per second (default: the video's, rounded)\n"
    "  --sample-rate N      sound samples per second; it must be a whole multiple of the frame\n"
    "                       rate (default: the multiple nearest 44100, e.g. 44112 at 24 fps)\n"
    "  --channels 1|2       mono or stereo (default: mono for a mono video, else stereo)\n"
    "  --bits 8|16          bits per sound sample (default 16; 8-bit sound is unsigned)\n"
    "  --bmp-bits 24|16|8   bits per pixel: 24 (default), 16 (RGB555) or 8 (fixed 3-3-2 palette)\n"
    "  --start T            begin at T into the video: seconds (12.5) or [HH:]MM:SS (1:30)\n"
    "  --duration T         import T of it (default: to the end of the picture)\n"
    "  --title TEXT         stored in the header (default: the video's file name without extension)\n"
    "  --description TEXT   stored in the header (default \"Video file for Propeller II\")\n"
    "  --allow-large        write a file past 4 GiB - 1, which a FAT32 card cannot hold\n"
    "  --verbose            show FFmpeg's own messages\n"
    "\n"
    "The report goes to stdout; messages and errors go to stderr as\n"
    "\"kelvaro-cli: TEXT\" and \"kelvaro-cli: error: TEXT\".\n"
    "Exit status: 0 done, 1 the run did not complete, 2 usage error.\n"
    "check: 0 when create would complete, 1 when it would not. inspect: 0 for a\n"
    "complete, consistent file, 1 otherwise. extract: 0 when every file was written.\n"
    "import: 0 when every video was imported.\n";

constexpr Command kCommands[] = {
    {"info", &runInfo, "analyse the inputs"},
    {"create", &runCreate, "write the .p2v file"},
    {"check", &runCheck, "tell whether create would complete"},
    {"inspect", &runInspect, "show a .p2v file's header and verdicts"},
    {"extract", &runExtract, "write frames and audio back out"},
    {"import", &runImport, "turn any video file into a .p2v file"},
};

int usage(const std::string& problem) {
  std::fprintf(stderr, "kelvaro-cli: %s\nTry 'kelvaro-cli --help' for more information.\n", problem.c_str());
  return 2;
}

int runWords(const Args& words) {
  if (words.empty()) return usage("missing command");
  const std::string& first = words[0];
  if (first == "--help" || first == "-h" || first == "help") {
    std::fputs(kHelpText, stdout);
    return 0;
  }
  if (first == "--version") {
    std::fputs(kVersionText, stdout);
    return 0;
  }
  for (const Command& command : kCommands) {
    if (first != command.name) continue;
    const Args rest(words.begin() + 1, words.end());
    for (const std::string& word : rest) {
      if (word == "--help" || word == "-h") {
        std::fputs(kHelpText, stdout);
        return 0;
      }
    }
    try {
      return command.run(rest);
    } catch (const UsageError& e) {
      return usage(e.text);
    }
  }
  return usage("unknown command '" + first + "'");
}

// Every command's report, --help and --version included, reached stdout, or
// the run says so and fails.
int run(const Args& words) { return stdoutChecked(runWords(words)); }

}  // namespace
}  // namespace kelvaro::cli

int main(int argc, char** argv) {
#ifndef _WIN32
  // Started with stdin, stdout or stderr closed (">&- 2>&-"), the first
  // files the run opens would take those numbers, and a message meant for
  // stderr would land in the output file. /dev/null holds them instead.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && ::open("/dev/null", O_RDWR) != fd) return 1;
  }
#endif
#ifdef SIGXFSZ
  // Past a file-size limit a write fails with EFBIG and is reported like a
  // full disk, instead of the signal ending the process unannounced.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif
  // Ctrl-C and SIGTERM remove the file being written; an output that was
  // there keeps its bytes.
  kelvaro::endOnInterrupt("kelvaro-cli: interrupted; nothing was written",
                          "kelvaro-cli: interrupted; the file being written was removed, the files before it stay");
  kelvaro::cli::Args words(argv + 1, argv + argc);
#ifdef _WIN32
  words = kelvaro::cli::wideCommandLineArguments();
  // Byte for byte: the same output as on Linux, no LF -> CR LF translation.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  return kelvaro::cli::run(words);
}
