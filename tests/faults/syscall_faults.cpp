// ptrace-based fault injection: stop at every system call, remember which
// descriptor came from which path, and turn the chosen call into an error
// by cancelling it on entry (syscall number -1) and setting its result on exit.
#include "faults/syscall_faults.h"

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

// Reads a NUL-terminated string from the tracee one word at a time. An unreadable address or
// reaching 8192 bytes ends the loop, and the caller gets whatever was collected, possibly an empty
// string.
std::string peekString(pid_t pid, unsigned long long address) {
  std::string text;
  while (text.size() < 8192) {
    // PEEKDATA returns the word itself, so -1 can be valid data; only errno, cleared beforehand,
    // tells a failure apart.
    errno = 0;
    const long word = ::ptrace(PTRACE_PEEKDATA, pid, reinterpret_cast<void*>(address + text.size()), nullptr);
    if (errno != 0) break;
    for (std::size_t k = 0; k < sizeof word; ++k) {
      // x86-64 is little-endian, so the lowest byte of the word is the first character.
      const char c = static_cast<char>((static_cast<unsigned long>(word) >> (8 * k)) & 0xFF);
      if (c == '\0') return text;
      text.push_back(c);
    }
  }
  return text;
}

// An empty suffix matches nothing, so a fault with an empty pathSuffix never fires.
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
  // The first stop must be collected before options can be set; a child that is not stopped here
  // is handed over with the status as it is.
  if (::waitpid(child.pid(), &status, 0) < 0 || !WIFSTOPPED(status)) {
    trace.child = child.finishReaped(status);
    return trace;
  }
  // Threads the run starts (its writer thread) are traced too.
  ::ptrace(PTRACE_SETOPTIONS, child.pid(), nullptr,
           reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC |
                                   PTRACE_O_TRACECLONE));

  // Descriptors are shared by the threads; a call in progress is per thread.
  std::map<long long, std::string> paths = {{0, ""}, {1, ""}, {2, ""}};
  // Holds what was seen on entry until the same thread's exit stop, by which time the registers
  // may have changed.
  struct InCall {
    unsigned long long number = 0;
    long long fd = -1;
    std::string openedPath;
    bool cancelling = false;
  };
  std::map<pid_t, InCall> inCalls;
  // Without an armedByOpenOf path the fault is live from the start; otherwise a successful open of
  // that path arms it.
  bool armed = fault && fault->armedByOpenOf.empty();
  int seen = 0;
  pid_t resume = child.pid();
  int deliver = 0;
  for (;;) {
    if (resume != 0 &&
        ::ptrace(PTRACE_SYSCALL, resume, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver))) != 0 &&
        resume == child.pid()) {
      break;
    }
    deliver = 0;
    int threadStatus = 0;
    // __WALL makes the wait cover cloned threads as well as the main child.
    const pid_t tid = ::waitpid(-1, &threadStatus, __WALL);
    if (tid < 0) break;
    resume = tid;
    if (WIFEXITED(threadStatus) || WIFSIGNALED(threadStatus)) {
      // A thread that dies inside a call has no exit stop, so its entry is dropped here.
      inCalls.erase(tid);
      resume = 0;
      if (tid == child.pid()) {
        status = threadStatus;
        break;
      }
      continue;
    }
    if (!WIFSTOPPED(threadStatus)) continue;
    const int stopSignal = WSTOPSIG(threadStatus);
    // TRACESYSGOOD sets bit 0x80 on system call stops, which separates them from ordinary
    // SIGTRAPs.
    if (stopSignal != (SIGTRAP | 0x80)) {
      // A clone or exec event, a new thread's first stop, or a signal: pass
      // real signals on.
      const bool event = stopSignal == SIGTRAP || (stopSignal == SIGSTOP && inCalls.count(tid) == 0 && tid != child.pid());
      deliver = event ? 0 : stopSignal;
      continue;
    }
    user_regs_struct regs{};
    ::ptrace(PTRACE_GETREGS, tid, nullptr, &regs);
    const auto current = inCalls.find(tid);
    // Entry and exit stops look alike; a thread without a stored call is entering one.
    if (current == inCalls.end()) {
      InCall call;
      call.number = regs.orig_rax;
      call.fd = static_cast<long long>(regs.rdi);
      if (call.number == SYS_openat) call.openedPath = peekString(tid, regs.rsi);
      if (call.number == SYS_open) call.openedPath = peekString(tid, regs.rdi);
      const std::optional<Call> kind = callOf(call.number);
      if (fault && armed && !trace.injected && kind == fault->call && paths.count(call.fd) != 0 &&
          endsWith(paths[call.fd], fault->pathSuffix)) {
        // With skip 2, seen is 0 and 1 for the first two matches, which pass, and the third is
        // hit. The increment also keeps other threads from matching again before a cancelled call
        // reaches its exit.
        if (seen++ == fault->skip) {
          if (fault->error == 0 && fault->shortCount != 0 && fault->shortCount < regs.rdx) {
            regs.rdx = fault->shortCount;  // the call moves fewer bytes than asked
            trace.injected = true;
          } else {
            regs.orig_rax = static_cast<unsigned long long>(-1);  // the call does not happen
            call.cancelling = true;
          }
          ::ptrace(PTRACE_SETREGS, tid, nullptr, &regs);
        }
      }
      inCalls.emplace(tid, std::move(call));
      continue;
    }
    const InCall call = std::move(current->second);
    inCalls.erase(current);
    auto result = static_cast<long>(regs.rax);
    if (call.cancelling) {
      trace.injected = true;
      // The kernel reports errors as negative errno values, so error 5 becomes -5 in rax.
      result = -fault->error;
      regs.rax = static_cast<unsigned long long>(result);
      ::ptrace(PTRACE_SETREGS, tid, nullptr, &regs);
    }
    if ((call.number == SYS_openat || call.number == SYS_open) && result >= 0) {
      // Overwrites any older path, since descriptor numbers are reused.
      paths[result] = call.openedPath;
      if (fault && endsWith(call.openedPath, fault->armedByOpenOf)) armed = true;
    }
    // Uses the number saved on entry, so cancelled calls are logged too, with the injected result.
    // Calls on descriptors without a known path are left out.
    if (const std::optional<Call> kind = callOf(call.number); kind && paths.count(call.fd) != 0) {
      trace.calls.push_back(TracedCall{*kind, static_cast<int>(call.fd), paths[call.fd], result});
      // Erased only after logging, which still needs the path.
      if (*kind == Call::kClose) paths.erase(call.fd);
    }
  }
  trace.child = child.finishReaped(status);
  return trace;
}

#else

// The tracer reads and writes x86-64 registers by name, so other targets get stubs.
bool syscallFaultsSupported() { return false; }

TraceResult runTraced(ChildSpec, const std::optional<SyscallFault>&) { return {}; }

#endif

}  // namespace kelvaro::faults
