// Clips made by the ffmpeg program from lavfi sources, once per test program
// and name (the program alone: no FFmpeg library is linked).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kelvaro::import_test {

// The ffmpeg program, from PATH; empty when there is none.
const std::string& ffmpegProgram();

// Runs ffmpeg -v error -y ARGS... OUTPUT in the test's temporary folder and
// returns the output's path. The file is made once per test program and
// name; args must not change for a name.
std::filesystem::path makeClip(const std::string& name, const std::vector<std::string>& args);

}  // namespace kelvaro::import_test
