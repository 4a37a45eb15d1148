// kelvaro-cli's commands. Each takes the words after its name and returns
// the exit status: 0 done, 1 the run did not complete, 2 usage.
#pragma once

#include <string>
#include <vector>

namespace kelvaro::cli {

using Args = std::vector<std::string>;

int runInfo(const Args& args);
int runCreate(const Args& args);
// Exit status 0 when create would complete, 1 when it would not, 2 usage.
int runCheck(const Args& args);
// Exit status 0 for a complete, consistent file, 1 otherwise, 2 usage.
int runInspect(const Args& args);
// Exit status 0 when every file was written, 1 otherwise, 2 usage.
int runExtract(const Args& args);
// Exit status 0 when every video was imported, 1 otherwise, 2 usage.
int runImport(const Args& args);

struct Command {
  const char* name;
  int (*run)(const Args&);
  const char* summary;
};

}  // namespace kelvaro::cli
