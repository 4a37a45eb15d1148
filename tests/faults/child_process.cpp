// The fault tests' process runner: fork, set the case's conditions up in the
// child, exec; the parent collects stdout, stderr and the ending.
#include "faults/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

// Starts a program under chosen conditions and collects its output and ending. The Child
// constructor forks; the child side applies the ChildSpec and execs, while the parent keeps the
// read ends of two pipes. finish() or finishReaped() then drains those pipes and turns the wait
// status into a ChildResult. m_status is shared by the methods: once it is set the process has
// been reaped, and its pid must be neither signalled nor waited for again.
extern char** environ;

namespace kelvaro::faults {

namespace {

constexpr uid_t kNobody = 65534;

// In the child only: reports a set-up step that failed and ends.
[[noreturn]] void failSetup(const char* step, int status) {
  // Saved first, because the writes below may change errno before it is turned into text.
  const int error = errno;
  const char* prefix = "faults child: ";
  (void)!::write(2, prefix, std::strlen(prefix));
  (void)!::write(2, step, std::strlen(step));
  (void)!::write(2, ": ", 2);
  const char* text = std::strerror(error);
  (void)!::write(2, text, std::strlen(text));
  (void)!::write(2, "\n", 1);
  ::_exit(status);
}

// The result points into words, which must outlive it and stay unchanged. The closing null pointer
// is the end mark execve needs.
std::vector<char*> pointers(std::vector<std::string>& words) {
  std::vector<char*> out;
  for (std::string& w : words) out.push_back(w.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

Child::Child(const ChildSpec& options) {
  std::vector<std::string> args = options.argv;
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    bool replaced = false;
    for (const std::string& extra : options.extraEnv) {
      // Compares the names with their "=" included, so an extra "A=1" replaces "A=0" but leaves
      // "AB=0" alone. This relies on each extra entry containing an "=".
      if (entry.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0) replaced = true;
    }
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), options.extraEnv.begin(), options.extraEnv.end());
  std::vector<char*> argvPointers = pointers(args);
  std::vector<char*> envPointers = pointers(env);
  const std::string tmpfsOptions = "size=" + std::to_string(options.tmpfsBytes) + ",mode=0777";

  int outPipe[2];
  int errPipe[2];
  // Close-on-exec drops the original pipe descriptors at exec. The copies that dup2 puts on 1 and
  // 2 lack the flag and stay open in the program.
  if (::pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    throw std::runtime_error("pipe failed");
  }
  m_pid = ::fork();
  if (m_pid < 0) {
    // A constructor that throws gets no destructor call, so the descriptors are closed by hand.
    for (const int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) ::close(fd);
    throw std::runtime_error("fork failed");
  }
  if (m_pid == 0) {
    // The standard streams are set up first so that the message of a later failSetup() reaches the
    // parent through the stderr pipe.
    const int devNull = ::open("/dev/null", O_RDONLY);
    ::dup2(devNull, 0);
    ::dup2(outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    if (options.tmpfsAt) {
      if (::unshare(CLONE_NEWNS) != 0) failSetup("unshare(CLONE_NEWNS)", kSetupFailedStatus);
      // Without private propagation, the tmpfs mount could spread to the namespace the child came
      // from.
      if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) failSetup("make / private", kSetupFailedStatus);
      if (::mount("tmpfs", options.tmpfsAt->c_str(), "tmpfs", 0, tmpfsOptions.c_str()) != 0) {
        failSetup("mount tmpfs", kSetupFailedStatus);
      }
    }
    if (options.fileSizeLimit) {
      const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) failSetup("RLIMIT_FSIZE", kSetupFailedStatus);
    }
    if (options.addressSpaceLimit) {
      const rlimit limit{*options.addressSpaceLimit, *options.addressSpaceLimit};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) failSetup("RLIMIT_AS", kSetupFailedStatus);
    }
    // Comes after the mounts, which need privileges. Within the block the user id goes last, since
    // without root the group calls would be refused.
    if (options.unprivileged && ::geteuid() == 0) {
      if (::setgroups(0, nullptr) != 0) failSetup("setgroups", kSetupFailedStatus);
      if (::setgid(kNobody) != 0) failSetup("setgid(nobody)", kSetupFailedStatus);
      if (::setuid(kNobody) != 0) failSetup("setuid(nobody)", kSetupFailedStatus);
    }
    if (options.traced) {
      if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) failSetup("PTRACE_TRACEME", kSetupFailedStatus);
      ::raise(SIGSTOP);
    }
    // Opened after the mount and the change of user, so the path is resolved inside the tmpfs, if
    // any, and with the rights the program itself will have.
    if (options.stdoutTo) {
      const int fd = ::open(options.stdoutTo->c_str(), O_WRONLY | O_CREAT, 0644);
      if (fd < 0 || ::dup2(fd, 1) < 0) failSetup("open the stdout file", kSetupFailedStatus);
    }
    // With stderr closed, a failed exec can show itself only through its exit status.
    if (options.closeStdoutAndStderr) {
      ::close(1);
      ::close(2);
    }
    ::execve(argvPointers[0], argvPointers.data(), envPointers.data());
    failSetup("exec", kExecFailedStatus);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  // The parent's write ends are closed just above; if they stayed open, drain() would never see
  // the end of either stream.
  m_out = outPipe[0];
  m_err = errPipe[0];
}

Child::~Child() {
  if (m_pid > 0 && !m_status) {
    ::kill(m_pid, SIGKILL);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
  }
  if (m_out >= 0) ::close(m_out);
  if (m_err >= 0) ::close(m_err);
}

bool Child::stop() {
  if (m_status) return false;
  ::kill(m_pid, SIGSTOP);
  int status = 0;
  // WUNTRACED makes the wait return for a stop as well as for an ending. An ending is reaped here,
  // so its status is kept for finish().
  while (::waitpid(m_pid, &status, WUNTRACED) < 0) {
    if (errno != EINTR) return false;
  }
  if (WIFSTOPPED(status)) return true;
  m_status = status;
  return false;
}

void Child::resume() {
  if (!m_status) ::kill(m_pid, SIGCONT);
}

void Child::signal(int number) {
  // A signal such as SIGINT sent to a stopped child stays pending until resume().
  if (!m_status) ::kill(m_pid, number);
}

// Polls both pipes together, so the child cannot block on one full pipe while the parent waits on
// the other.
void Child::drain(ChildResult& result, std::chrono::steady_clock::time_point until) {
  pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      return;
    }
    const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    for (std::size_t k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[k]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll skips a negative descriptor. The real one stays in m_out or m_err for the
        // destructor to close.
        fds[k].fd = -1;
        --open;
      }
    }
  }
}

ChildResult Child::finish(std::chrono::milliseconds deadline) {
  ChildResult result;
  drain(result, std::chrono::steady_clock::now() + deadline);
  if (!m_status) {
    // The kill must precede the wait, which would otherwise block on a child that is still
    // running.
    if (result.timedOut) ::kill(m_pid, SIGKILL);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_status = status;
  }
  return complete(std::move(result), *m_status);
}

ChildResult Child::finishReaped(int status) {
  ChildResult result;
  // Set before draining so that the destructor leaves the already reaped pid alone.
  m_status = status;
  drain(result, std::chrono::steady_clock::now() + std::chrono::seconds(30));
  return complete(std::move(result), status);
}

ChildResult Child::complete(ChildResult result, int status) {
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
    // A program that itself exits with 125 or 126 is also counted as a failed set-up.
    result.setupFailed = result.exitCode == kSetupFailedStatus || result.exitCode == kExecFailedStatus;
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

ChildResult runChild(const ChildSpec& options, std::chrono::milliseconds deadline) {
  Child child(options);
  return child.finish(deadline);
}

}  // namespace kelvaro::faults
