/*
 * Runs a child program to its end, collects its output and exit status, and looks programs up on
 * PATH. The Windows and POSIX versions of runProcess take the same course: start the child on the
 * write ends of two pipes, close the parent's copies, read both pipes at the same time, then wait
 * for the child. There is no timeout, so a child that never ends blocks the caller.
 */
#include "support/process.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#ifdef _WIN32
#include <windows.h>

#include <thread>

#include "platform/command_line.h"
#include "platform/text.h"

namespace kelvaro::testing {

namespace {

// Invalid UTF-8 gives an empty string. Copying unit by unit works because wchar_t is 16 bits wide
// on Windows.
std::wstring wideOf(const std::string& utf8) {
  const std::u16string text = fromUtf8(utf8).value_or(std::u16string());
  return std::wstring(text.begin(), text.end());
}

// The build names its programs with the build machine's paths; under wine
// that machine's root is drive Z:.
std::wstring programPath(const std::string& path) {
  std::wstring wide = wideOf(path);
  // Only a path with a leading slash is converted: /build/app.exe becomes Z:\build\app.exe.
  if (!wide.empty() && wide[0] == L'/') {
    for (wchar_t& c : wide) c = c == L'/' ? L'\\' : c;
    wide.insert(0, L"Z:");
  }
  return wide;
}

// Ends when ReadFile fails, which happens once the last write handle of the pipe is closed.
void drain(HANDLE pipe, std::string& sink) {
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) sink.append(buffer, got);
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& cwd) {
  ProcessResult result;
  if (argv.empty()) return result;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0) || !CreatePipe(&errRead, &errWrite, &inherit, 0)) return result;
  // The attributes made all four pipe ends inheritable, but the child needs only the write ends.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                           nullptr);
  std::wstring commandLine;
  const std::wstring program = programPath(argv[0]);
  commandLine = commandLineWord(program);
  for (std::size_t i = 1; i < argv.size(); ++i) {
    commandLine.push_back(L' ');
    commandLine += commandLineWord(wideOf(argv[i]));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION process{};
  const std::wstring folder = wideOf(cwd);
  const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                      nullptr, cwd.empty() ? nullptr : folder.c_str(), &startup, &process);
  // While the parent holds a write end, the reads below never see the end of the pipe.
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (started) {
    // Both pipes are drained at once: a child blocked on a full stderr pipe would never finish its
    // stdout.
    std::thread errReader(drain, errRead, std::ref(result.err));
    drain(outRead, result.out);
    errReader.join();
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    result.exitCode = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    result.exitCode = 127;
  }
  CloseHandle(outRead);
  CloseHandle(errRead);
  return result;
}

}  // namespace kelvaro::testing

#else  // POSIX

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kelvaro::testing {

ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& cwd) {
  ProcessResult result;
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    // chdir comes before execv, so a relative argv[0] is looked up from cwd.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv fails. _exit skips the atexit handlers and the stdio buffers copied
    // from the parent.
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int k = 0; k < 2; ++k) {
      // Any event counts, not POLLIN alone, as a closed pipe may report only POLLHUP.
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      const ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[k]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[k].fd);
        // poll ignores entries with a negative descriptor, so the other pipe can be waited on
        // alone.
        fds[k].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by signal 9 gives 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace kelvaro::testing

#endif

namespace kelvaro::testing {

std::string programOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::error_code ec;
    const std::filesystem::path candidate = std::filesystem::path(dir) / name;
    // Empty PATH entries are skipped and the first match wins. With the error_code overload, a
    // folder that cannot be read counts as no match instead of throwing.
    if (!dir.empty() && std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
  }
  return {};
}

}  // namespace kelvaro::testing
