// posix_spawn with the two output streams sent to files: no pipes to drain.
#include "cli/cli_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <sstream>

// Starts a program by its path, waits for it to end, and returns its status with the text it
// wrote. The child gets this process's environment. The capture files have fixed names, so runs
// sharing a scratch folder must follow one another.
extern char** environ;

namespace kelvaro::inspect_test {

namespace {

// Binary mode keeps '\r' visible to the tests; a file that cannot be opened gives an empty string.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

CliRun runProgram(const std::string& program, const std::vector<std::string>& args,
               const std::filesystem::path& scratch) {
  const std::string outPath = (scratch / ".run-stdout").string();
  const std::string errPath = (scratch / ".run-stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Pointers are taken only once words is complete, since growing it would move the strings.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  CliRun run;
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // A failed start keeps status -1 and both texts empty.
  if (spawned != 0) return run;
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by signal 11, for example, gives 139.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = slurp(outPath);
  run.err = slurp(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return run;
}

CliRun runCli(const std::vector<std::string>& args, const std::filesystem::path& scratch) {
  return runProgram(KELVARO_CLI_EXE, args, scratch);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // "a\n\nb\n" gives "a", "" and "b": the final newline adds no empty line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace kelvaro::inspect_test
