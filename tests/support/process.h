// Running a program with captured stdout and stderr (the CLI tests).
#pragma once

#include <string>
#include <vector>

namespace kelvaro::testing {

struct ProcessResult {
  int exitCode = -1;  // the exit status, or 128 + signal
  std::string out;
  std::string err;
};

// stdin is /dev/null.
// Runs argv[0] with the arguments in the folder cwd (this one when empty).
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& cwd = {});

// The path of the program name in a folder of PATH (split at ':'); empty
// when there is none.
std::string programOnPath(const std::string& name);

}  // namespace kelvaro::testing
