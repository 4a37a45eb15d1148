// kelvaro-cli import in a build without FFmpeg's libraries (the Windows
// build: Debian has no mingw FFmpeg).
#include <cstdio>

#include "commands.h"

namespace kelvaro::cli {

int runImport(const Args& args) {
  (void)args;
  std::fputs("kelvaro-cli: error: this build has no video import (it was built without FFmpeg's libraries); "
             "make BMP files and a WAV file with ffmpeg and use create\n",
             stderr);
  return 1;
}

}  // namespace kelvaro::cli
