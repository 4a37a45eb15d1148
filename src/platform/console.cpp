// Arguments, standard streams and text output, for POSIX and Windows.
#include "platform/console.h"

#include <csignal>

#include "platform/text.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kelvaro {

// Gives a command-line front end one view of its process on POSIX and Windows: arguments arrive as
// UTF-8, and text goes out from UTF-16, converted only where the receiver takes bytes. The
// functions keep no state of their own, but prepareStandardStreams changes the process's
// descriptors and signal handling, so it belongs before the run opens its first file.
std::vector<std::string> commandLineArguments(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  std::vector<std::string> words;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return words;
  for (int i = 1; i < count; ++i) {
    const std::wstring_view word(wide[i]);
    words.push_back(toUtf8(std::u16string(word.begin(), word.end())));
  }
  LocalFree(wide);
  return words;
#else
  // With argc 0 there is no program name to skip, and the range is empty.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
#endif
}

bool prepareStandardStreams() {
#ifndef _WIN32
  // Ascending order matters: open returns the lowest free number, so once 0 is held, a closed 1 is
  // filled by 1 itself. Another number means failure.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && ::open("/dev/null", O_RDWR) != fd) return false;
  }
#endif
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  return true;
}

bool isTerminal(std::FILE* stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return ::isatty(::fileno(stream)) != 0;
#endif
}

void writeText(std::FILE* stream, std::u16string_view text) {
#ifdef _WIN32
  // A console takes the UTF-16 text as it is; pipes and files get UTF-8.
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
    std::fflush(stream);  // what the C library holds goes first
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    std::size_t done = 0;
    while (done < text.size()) {
      const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 8192));
      DWORD written = 0;
      // A failed or empty write ends the loop and leaves the rest to the UTF-8 path below: of
      // 10000 units with 8192 written, the last 1808.
      if (!WriteConsoleW(handle, wide + done, ask, &written, nullptr) || written == 0) break;
      done += written;
    }
    if (done == text.size()) return;
    text.remove_prefix(done);
  }
#endif
  const std::string bytes = toUtf8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

}  // namespace kelvaro
