// kelvaro-cli import, where video import is built: the options are parsed
// here (so --help and the usage errors are kelvaro-cli's own), and the run is
// handed to kelvaro-cli-import, which is kelvaro-cli with FFmpeg's libraries
// linked in. It takes over this process (exec) with the same command line, so
// its output, exit status and Ctrl-C are the import's. Every other command
// starts without loading FFmpeg's libraries.
//
// kelvaro-cli-import is looked for beside this program (the build tree) and
// in KELVARO_IMPORT_HELPER_DIR relative to its folder (the installed layout,
// bin/ and libexec/kelvaro/). Debian's package kelvaro-import holds it.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/import_options.h"

namespace kelvaro::cli {
namespace {

constexpr char kHelperName[] = "kelvaro-cli-import";

// The folder of this program, from /proc/self/exe; empty when unknown.
std::string ownFolder() {
  std::vector<char> path(4096);
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
  const std::string exe(path.data(), static_cast<std::size_t>(n));
  const std::size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

// The command line as this process was started, byte for byte.
std::vector<std::string> ownCommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> words;
  std::size_t start = 0;
  for (std::size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1) {
    words.push_back(all.substr(start, end - start));
  }
  return words;
}

Outcome handOver(const ImportRequest&) {
  const std::string folder = ownFolder();
  if (folder.empty()) return noVideoImport("the folder of kelvaro-cli cannot be read from /proc/self/exe");
  // The places looked in, as the user would find them: no "..".
  std::vector<std::string> candidates;
  for (const std::string& candidate : {folder + "/" + kHelperName,
                                       folder + "/" KELVARO_IMPORT_HELPER_DIR "/" + kHelperName}) {
    candidates.push_back(std::filesystem::path(candidate).lexically_normal().string());
  }
  const auto found = std::find_if(candidates.begin(), candidates.end(),
                                  [](const std::string& c) { return ::access(c.c_str(), X_OK) == 0; });
  if (found == candidates.end()) {
    std::fprintf(stderr,
                 "kelvaro-cli: error: video import needs %s, which is neither at %s nor at %s; install the package "
                 "kelvaro-import (sudo apt install kelvaro-import), or make BMP files and a WAV file with ffmpeg and "
                 "use create\n",
                 kHelperName, candidates[0].c_str(), candidates[1].c_str());
    return Outcome::kNotCompleted;
  }
  const std::string helper = *found;
  std::vector<std::string> words = ownCommandLine();
  if (words.empty()) return noVideoImport("its command line cannot be read");
  words.front() = helper;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  ::execv(helper.c_str(), argv.data());
  return noVideoImport(helper + " cannot be started: " + std::strerror(errno));
}

}  // namespace

std::function<Outcome()> addImportCommand(CLI::App& parser) { return addImportSubcommand(parser, handOver); }

}  // namespace kelvaro::cli
