// Clips made by the ffmpeg program, for the import suites and the Import
// Video window's; no FFmpeg library is linked.
#include "import/make_clip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>

#include "support/fixtures.h"
#include "support/process.h"

namespace kelvaro::import_test {

namespace fs = std::filesystem;

// Finds ffmpeg and runs it to make test clips, keeping each path by name until the process ends.
// The PATH search runs once, and even an empty answer is kept. A clip's name is looked up first,
// so ffmpeg starts only on a miss.
const std::string& ffmpegProgram() {
  static const std::string program = [] {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
      const fs::path candidate = fs::path(dir) / "ffmpeg";
      std::error_code ec;
      // With ec, a folder that cannot be examined counts as a miss instead of throwing.
      if (!dir.empty() && fs::is_regular_file(candidate, ec)) return candidate.string();
    }
    return std::string();
  }();
  return program;
}

fs::path makeClip(const std::string& name, const std::vector<std::string>& args) {
  static std::mutex mutex;
  static std::map<std::string, fs::path> made;
  // Held while ffmpeg runs, so a second caller never gets a half-written clip.
  std::lock_guard<std::mutex> lock(mutex);
  if (const auto it = made.find(name); it != made.end()) return it->second;
  static const testing::TempDir folderOwner;  // removed when the program ends
  const fs::path& folder = folderOwner.path();
  std::string fileName = name;
  // A ratio in a name would otherwise name a subfolder: bands-16x16-1/2.mkv becomes
  // bands-16x16-1_2.mkv.
  for (char& c : fileName) c = c == '/' ? '_' : c;
  const fs::path out = folder / fileName;
  if (ffmpegProgram().empty()) {
    ADD_FAILURE() << "the import tests need the ffmpeg program (apt-get install ffmpeg)";
    return out;
  }
  std::vector<std::string> argv = {ffmpegProgram(), "-nostdin", "-v", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(out.string());
  const testing::ProcessResult r = testing::runProcess(argv);
  EXPECT_EQ(r.exitCode, 0) << "ffmpeg could not make " << name << ": " << r.err;
  // Reached after a failed run too, so that failure is reported once per name.
  made[name] = out;
  return out;
}

}  // namespace kelvaro::import_test
