// System-call fault injection for the fault tests: the child runs under
// ptrace; one chosen call on one chosen file is refused with an error code
// (the call itself is skipped, so no byte moves) or cut short, and every
// call on a file is recorded in order. x86-64 Linux only; elsewhere supported() is false.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "faults/child_process.h"

namespace kelvaro::faults {

enum class Call { kRead, kWrite, kFsync, kClose };

struct SyscallFault {
  Call call = Call::kWrite;
  std::string pathSuffix;  // the file the descriptor was opened from ends so
  int skip = 0;            // matching calls let through first
  int error = 0;           // errno the call returns instead (EIO, ENOSPC, EINTR, ...)
  // When not 0 (and error is 0): the call goes ahead, asked for this many
  // bytes instead, so a read or write comes up short as on a slow device.
  unsigned long shortCount = 0;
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

// Runs options under ptrace, injecting fault when given.
TraceResult runTraced(ChildSpec options, const std::optional<SyscallFault>& fault);

}  // namespace kelvaro::faults
