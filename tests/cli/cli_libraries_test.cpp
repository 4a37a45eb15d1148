// Which shared libraries kelvaro-cli loads: every command but a running
// import starts without FFmpeg's (the dynamic loader's own account of what it
// loads, LD_DEBUG=libs, which also sees libraries that others pull in); and
// without kelvaro-cli-import beside it, import's help and usage errors stay,
// and a run says the build has no video import.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "support/fixtures.h"

namespace kelvaro {
namespace {

namespace fs = std::filesystem;
using inspect_test::CliRun;
using inspect_test::runProgram;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// kelvaro-cli ARGS with the loader telling, on stderr, each library it loads.
CliRun runTellingLibraries(const std::vector<std::string>& args, const fs::path& scratch) {
  std::vector<std::string> words = {"LD_DEBUG=libs", KELVARO_CLI_EXE};
  words.insert(words.end(), args.begin(), args.end());
  return runProgram("/usr/bin/env", words, scratch);
}

struct Case {
  const char* name;
  std::vector<std::string> args;  // IN: the inputs' folder, OUT: a scratch folder
  int status;
};

TEST(CliLibraries, NoCommandButARunningImportLoadsFfmpeg) {
  testing::TempDir dir;
  const fs::path in = dir / "in";
  fs::create_directory(in);
  testing::writeFile(in / "tone.wav", testing::makeWav({}));
  for (int i = 0; i <= 2; ++i) {
    testing::writeFile(in / ("frame" + std::to_string(i) + ".bmp"),
                       testing::makeBmp(320, 240, 24, 230454, static_cast<std::uint8_t>(i)));
  }
  const std::string wav = (in / "tone.wav").string();
  const std::string last = (in / "frame2.bmp").string();
  const std::string clip = (dir / "clip.p2v").string();
  const std::vector<Case> cases = {
      {"--version", {"--version"}, 0},
      {"--help", {"--help"}, 0},
      {"import --help", {"import", "--help"}, 0},
      {"an import's usage error", {"import", "clip.mkv", "--output", "a.p2v", "--size", "0x0"}, 2},
      {"info", {"info", "--wav", wav, "--last-bitmap", last}, 0},
      {"check", {"check", "--wav", wav, "--last-bitmap", last}, 0},
      {"create", {"create", "--wav", wav, "--last-bitmap", last, "--output", clip}, 0},
      {"inspect", {"inspect", clip}, 0},
      {"extract", {"extract", clip, "--all", "--audio", "--output", (dir / "out").string()}, 0},
      {"an unknown command", {"play"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun r = runTellingLibraries(c.args, dir.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    // The loader did tell (else the check below would hold for nothing).
    ASSERT_TRUE(contains(r.err, "libc.so")) << r.err;
    for (const char* ffmpeg : {"libavcodec", "libavformat", "libavutil", "libswscale", "libswresample"}) {
      EXPECT_FALSE(contains(r.err, ffmpeg)) << ffmpeg;
    }
  }
}

// kelvaro-cli copied into a folder of its own: no kelvaro-cli-import beside
// it, nor in ../libexec/kelvaro; the run names both places and the
// package that holds it.
TEST(CliLibraries, WithoutItsImportHalfImportSaysThereIsNone) {
  testing::TempDir dir;
  const fs::path alone = dir / "bin" / "kelvaro-cli";
  fs::create_directories(alone.parent_path());
  fs::copy_file(KELVARO_CLI_EXE, alone);
  fs::permissions(alone, fs::perms::owner_all);
  const CliRun help = runProgram(alone.string(), {"import", "--help"}, dir.path());
  EXPECT_EQ(help.status, 0);
  if (KELVARO_CLI_HAS_IMPORT) {
    EXPECT_TRUE(contains(help.out, "--output FILE.p2v")) << help.out;
  }
  const CliRun run = runProgram(alone.string(), {"import", "clip.mkv", "--output", (dir / "a.p2v").string()}, dir.path());
  EXPECT_EQ(run.status, 1);
  if (KELVARO_CLI_HAS_IMPORT) {
    // The two places looked in, each spelled without "..".
    const std::string root = fs::canonical(dir.path()).string();
    EXPECT_TRUE(contains(run.err, "kelvaro-cli: error: video import needs kelvaro-cli-import, which is neither at " +
                                      root + "/bin/kelvaro-cli-import nor at " + root +
                                      "/libexec/kelvaro/kelvaro-cli-import; install the package kelvaro-import "
                                      "(sudo apt install kelvaro-import), or make"))
        << run.err;
  } else {
    EXPECT_TRUE(contains(run.err, "kelvaro-cli: error: this build has no video import")) << run.err;
  }
  EXPECT_TRUE(contains(run.err, "use create")) << run.err;
  EXPECT_FALSE(fs::exists(dir / "a.p2v"));
  if (KELVARO_CLI_HAS_IMPORT) {
    const CliRun usage = runProgram(alone.string(), {"import", "clip.mkv", "--jobs", "2"}, dir.path());
    EXPECT_EQ(usage.status, 2) << usage.err;
  }
}

}  // namespace
}  // namespace kelvaro
