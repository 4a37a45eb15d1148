// A child process for the fault tests: fork and exec with stdout and stderr
// on pipes, and the conditions a case runs it under (a file-size limit, an
// address-space limit, an unprivileged user, a small private tmpfs, tracing).
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kelvaro::faults {

struct ChildSpec {
  std::vector<std::string> argv;  // argv[0] is the program's path
  std::vector<std::string> extraEnv;  // NAME=VALUE set over this process's environment
  std::optional<rlim_t> fileSizeLimit;      // RLIMIT_FSIZE
  std::optional<rlim_t> addressSpaceLimit;  // RLIMIT_AS
  bool unprivileged = false;  // when root: run as nobody (65534), no groups
  // A tmpfs of tmpfsBytes mounted on this folder in a mount namespace of the
  // child's own, so nothing outlives the child.
  std::optional<std::string> tmpfsAt;
  std::size_t tmpfsBytes = 16 * 1024;
  bool traced = false;  // PTRACE_TRACEME and a stop before exec (SyscallFaults)
  bool closeStdoutAndStderr = false;  // exec with descriptors 1 and 2 closed
  // stdout on this file (opened for writing, not truncated) instead of the pipe.
  std::optional<std::string> stdoutTo;
};

struct ChildResult {
  int exitCode = -1;     // the exit status, or -1 when a signal ended it
  int signal = 0;        // the signal that ended it, or 0
  bool timedOut = false; // killed at the deadline
  // The child could not set up the conditions (exit 125) or exec (126);
  // stderr says why.
  bool setupFailed = false;
  std::string out;
  std::string err;
};

// Exit statuses the child uses for its own set-up failures.
inline constexpr int kSetupFailedStatus = 125;
inline constexpr int kExecFailedStatus = 126;

class Child {
 public:
  explicit Child(const ChildSpec& options);  // throws std::runtime_error when fork fails
  ~Child();                               // kills and reaps a child still running
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return m_pid; }

  // Stops the child (SIGSTOP) and waits until it is stopped; false when it
  // has already ended (its status is kept for finish()).
  bool stop();
  void resume();
  void signal(int number);

  // Reads stdout and stderr to their end and reaps the child; kills it when
  // the deadline passes first.
  ChildResult finish(std::chrono::milliseconds deadline = std::chrono::seconds(120));

  // For a tracer that reaped the child itself.
  ChildResult finishReaped(int status);

 private:
  void drain(ChildResult& result, std::chrono::steady_clock::time_point until);
  static ChildResult complete(ChildResult result, int status);

  pid_t m_pid = -1;
  int m_out = -1;
  int m_err = -1;
  std::optional<int> m_status;
};

// Convenience: start, finish.
ChildResult runChild(const ChildSpec& options, std::chrono::milliseconds deadline = std::chrono::seconds(120));

}  // namespace kelvaro::faults
