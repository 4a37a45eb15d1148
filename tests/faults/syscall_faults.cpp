// ptrace-based fault injection: stop at every system call, remember which
// descriptor came from which path, and turn the chosen call into an error
// by cancelling it on entry (syscall number -1) and setting its result on exit.
#include "syscall_faults.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>

#include <cerrno>
#include <map>

namespace kelvaro::faults {

#if defined(__x86_64__)

namespace {

std::string peekString(pid_t pid, unsigned long long address) {
  std::string text;
  while (text.size() < 8192) {
    errno = 0;
    const long word = ::ptrace(PTRACE_PEEKDATA, pid, reinterpret_cast<void*>(address + text.size()), nullptr);
    if (errno != 0) break;
    for (std::size_t k = 0; k < sizeof word; ++k) {
      const char c = static_cast<char>((static_cast<unsigned long>(word) >> (8 * k)) & 0xFF);
      if (c == '\0') return text;
      text.push_back(c);
    }
  }
  return text;
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return !suffix.empty() && text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::optional<Call> callOf(unsigned long long number) {
  switch (number) {
    case SYS_read: return Call::kRead;
    case SYS_write: return Call::kWrite;
    case SYS_fsync:
    case SYS_fdatasync: return Call::kFsync;
    case SYS_close: return Call::kClose;
    default: return std::nullopt;
  }
}

}  // namespace

bool syscallFaultsSupported() { return true; }

TraceResult runTraced(ChildSpec options, const std::optional<SyscallFault>& fault) {
  TraceResult trace;
  options.traced = true;
  // LeakSanitizer's exit check cannot run under a tracer.
  options.extraEnv.push_back("ASAN_OPTIONS=detect_leaks=0:halt_on_error=1");
  Child child(options);
  int status = 0;
  if (::waitpid(child.pid(), &status, 0) < 0 || !WIFSTOPPED(status)) {
    trace.child = child.finishReaped(status);
    return trace;
  }
  ::ptrace(PTRACE_SETOPTIONS, child.pid(), nullptr,
           reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC));

  std::map<long long, std::string> paths = {{0, ""}, {1, ""}, {2, ""}};
  bool inCall = false;
  bool armed = fault && fault->armedByOpenOf.empty();
  int seen = 0;
  bool cancelling = false;
  unsigned long long number = 0;
  long long fd = -1;
  std::string openedPath;
  int deliver = 0;
  for (;;) {
    if (::ptrace(PTRACE_SYSCALL, child.pid(), nullptr, reinterpret_cast<void*>(static_cast<long>(deliver))) != 0) break;
    deliver = 0;
    if (::waitpid(child.pid(), &status, 0) < 0) break;
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status)) continue;
    const int stopSignal = WSTOPSIG(status);
    if (stopSignal != (SIGTRAP | 0x80)) {
      // An exec event or a signal: pass real signals on.
      deliver = stopSignal == SIGTRAP ? 0 : stopSignal;
      continue;
    }
    user_regs_struct regs{};
    ::ptrace(PTRACE_GETREGS, child.pid(), nullptr, &regs);
    if (!inCall) {
      inCall = true;
      number = regs.orig_rax;
      fd = static_cast<long long>(regs.rdi);
      openedPath.clear();
      if (number == SYS_openat) openedPath = peekString(child.pid(), regs.rsi);
      if (number == SYS_open) openedPath = peekString(child.pid(), regs.rdi);
      const std::optional<Call> call = callOf(number);
      if (fault && armed && !trace.injected && call == fault->call && paths.count(fd) != 0 &&
          endsWith(paths[fd], fault->pathSuffix)) {
        if (seen++ == fault->skip) {
          if (fault->error == 0 && fault->shortCount != 0 && fault->shortCount < regs.rdx) {
            regs.rdx = fault->shortCount;  // the call moves fewer bytes than asked
            trace.injected = true;
          } else {
            regs.orig_rax = static_cast<unsigned long long>(-1);  // the call does not happen
            cancelling = true;
          }
          ::ptrace(PTRACE_SETREGS, child.pid(), nullptr, &regs);
        }
      }
      continue;
    }
    inCall = false;
    auto result = static_cast<long>(regs.rax);
    if (cancelling) {
      cancelling = false;
      trace.injected = true;
      result = -fault->error;
      regs.rax = static_cast<unsigned long long>(result);
      ::ptrace(PTRACE_SETREGS, child.pid(), nullptr, &regs);
    }
    if ((number == SYS_openat || number == SYS_open) && result >= 0) {
      paths[result] = openedPath;
      if (fault && endsWith(openedPath, fault->armedByOpenOf)) armed = true;
    }
    if (const std::optional<Call> call = callOf(number); call && paths.count(fd) != 0) {
      trace.calls.push_back(TracedCall{*call, static_cast<int>(fd), paths[fd], result});
      if (*call == Call::kClose) paths.erase(fd);
    }
  }
  trace.child = child.finishReaped(status);
  return trace;
}

#else

bool syscallFaultsSupported() { return false; }

TraceResult runTraced(ChildSpec, const std::optional<SyscallFault>&) { return {}; }

#endif

}  // namespace kelvaro::faults
