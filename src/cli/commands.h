// kelvaro-cli's commands. Each takes the words after its name and returns
// the exit status: 0 done, 1 the run did not complete, 2 usage.
#pragma once

#include <string>
#include <vector>

namespace kelvaro::cli {

using Args = std::vector<std::string>;

int runInfo(const Args& args);
int runCreate(const Args& args);

struct Command {
  const char* name;
  int (*run)(const Args&);
  const char* summary;
};

}  // namespace kelvaro::cli
