// System-call fault injection for the fault tests: the child runs under
// ptrace; one chosen call on one chosen file is refused with an error code
// (the call itself is skipped, so no byte moves), and every call on a file
// is recorded in order. x86-64 Linux only; elsewhere supported() is false.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "child_process.h"

namespace kelvaro::faults {

enum class Call { kRead, kWrite, kFsync, kClose };

struct SyscallFault {
  Call call = Call::kWrite;
  std::string pathSuffix;  // the file the descriptor was opened from ends so
  int skip = 0;            // matching calls let through first
  int error = 0;           // errno the call returns instead (EIO, ENOSPC, ...)
  // When set, calls count only once a file whose path ends so has been
  // opened (the output, say: then only the frame loop's reads count).
  std::string armedByOpenOf;
};

struct TracedCall {
  Call call;
  int fd = -1;
  std::string path;  // what the descriptor was opened from ("" for stdio)
  long result = 0;
};

struct TraceResult {
  ChildResult child;
  std::vector<TracedCall> calls;  // reads, writes, fsyncs and closes, in order
  bool injected = false;
};

bool syscallFaultsSupported();

// Runs spec under ptrace, injecting fault when given.
TraceResult runTraced(ChildSpec spec, const std::optional<SyscallFault>& fault);

}  // namespace kelvaro::faults
