// Runs kelvaro-cli (or kelvaro-samples) as a child process with its stdout
// and stderr captured in files, for the end-to-end cases of this suite.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kelvaro::inspect_test {

struct CliRun {
  int status = -1;  // the exit status, or 128 + the signal
  std::string out;
  std::string err;
};

// Runs program with args; stdin is /dev/null; the capture files go to scratch.
CliRun runProgram(const std::string& program, const std::vector<std::string>& args,
               const std::filesystem::path& scratch);

// kelvaro-cli with args.
CliRun runCli(const std::vector<std::string>& args, const std::filesystem::path& scratch);

// The lines of text (without their '\n').
std::vector<std::string> linesOf(const std::string& text);

}  // namespace kelvaro::inspect_test
