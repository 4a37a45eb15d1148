// kelvaro-cli import in a build without FFmpeg's libraries (the Windows
// build: Debian has no mingw FFmpeg).
#include <cstdio>

#include <CLI/CLI.hpp>

#include "cli/commands.h"

namespace kelvaro::cli {

std::function<Outcome()> addImportCommand(CLI::App& parser) {
  parser.add_subcommand("import", "turn a video file into a .p2v file (not in this build)")->allow_extras();
  return [] {
    std::fputs("kelvaro-cli: error: this build has no video import (it was built without FFmpeg's libraries); "
               "make BMP files and a WAV file with ffmpeg and use create\n",
               stderr);
    return Outcome::kNotCompleted;
  };
}

}  // namespace kelvaro::cli
