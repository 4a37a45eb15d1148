// kelvaro-cli card end to end: its lines, its JSON, its exit statuses, and
// a folder on the build machine's own file system (a file written whole is
// one piece there too; a sparse one is not).
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "card/card_fixtures.h"
#include "cli/cli_run.h"

namespace kelvaro::card_test {
namespace {

using inspect_test::CliRun;
using inspect_test::runCli;

// A FAT16 image with one video in one piece.
std::filesystem::path playableImage(const testing::TempDir& dir) {
  const std::filesystem::path image = dir / "card.img";
  testing::writeFile(dir / "a.p2v", makeP2v(2));
  EXPECT_TRUE(shell("mkfs.vfat -F 16 -s 1 -C " + shQuoted(image.string()) + " 8192 && mcopy -i " + shQuoted(image.string()) +
                    " " + shQuoted((dir / "a.p2v").string()) + " ::/a.p2v"));
  return image;
}

TEST(CardCli, ExitStatusesAndLines) {
  if (!haveTools({"mkfs.vfat", "mcopy"})) {
    GTEST_SKIP() << "dosfstools or mtools is missing";
  }
  testing::TempDir dir;
  const std::filesystem::path image = playableImage(dir);
  testing::writeFile(dir / "notes.txt", Bytes(3000, 'n'));
  Bytes cut = makeP2v(2);
  cut.resize(cut.size() - 1000);
  testing::writeFile(dir / "cut.p2v", cut);
  const std::string broken = (dir / "broken.img").string();
  ASSERT_TRUE(shell("cp " + shQuoted(image.string()) + " " + shQuoted(broken) + " && mcopy -i " + shQuoted(broken) + " " +
                    shQuoted((dir / "cut.p2v").string()) + " ::/cut.p2v"));
  struct Case {
    std::string_view name;
    std::vector<std::string> args;
    int status;
    std::string_view outHas;
    std::string_view errHas;
  };
  const Case cases[] = {
      {"Playable", {"card", image.string()}, 0, "1 .p2v file, all playable", ""},
      {"OneNotPlayable", {"card", broken}, 1, "/cut.p2v: not playable: incomplete", ""},
      {"NoImage", {"card", (dir / "notes.txt").string()}, 1, "", "is no card and no card image"},
      {"Missing", {"card", (dir / "none.img").string()}, 1, "", "was not found"},
      {"NoPath", {"card"}, 2, "", "missing PATH"},
      {"TwoPaths", {"card", image.string(), broken}, 2, "", "takes one PATH"},
      {"UnknownOption", {"card", "--fast", image.string()}, 2, "", "unknown option '--fast'"},
      // "--" ends the options: the path may start with '-', and a second one is refused.
      {"PathAfterMark", {"card", "--", "-none.img"}, 1, "", "-none.img was not found"},
      {"SecondPathAfterMark", {"card", image.string(), "--", "-none.img"}, 2, "", "card takes one PATH, not also '-none.img'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const CliRun run = runCli(c.args, dir.path());
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_NE(run.out.find(c.outHas), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.errHas), std::string::npos) << run.err;
    // A path that is no card: one line.
    if (c.name == "NoImage") {
      EXPECT_EQ(inspect_test::linesOf(run.err).size(), 1u) << run.err;
    }
  }
}

TEST(CardCli, JsonHoldsTheFacts) {
  if (!haveTools({"mkfs.vfat", "mcopy"})) {
    GTEST_SKIP() << "dosfstools or mtools is missing";
  }
  testing::TempDir dir;
  const CliRun run = runCli({"card", playableImage(dir).string(), "--json"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json j = nlohmann::json::parse(run.out);
  EXPECT_EQ(j["filesystem"], "FAT16");
  EXPECT_EQ(j["cluster_bytes"], 512);
  EXPECT_EQ(j["size_bytes"], 8192 * 1024);
  EXPECT_TRUE(j["largest_free_run_bytes"].is_number());
  ASSERT_EQ(j["files"].size(), 1u);
  const nlohmann::json& f = j["files"][0];
  EXPECT_EQ(f["path"], "/a.p2v");
  EXPECT_EQ(f["size_bytes"], makeP2v(2).size());
  EXPECT_EQ(f["complete"], true);
  EXPECT_EQ(f["pieces"], 1);
  EXPECT_EQ(f["first_sector"], f["first_card_sector"]);
  EXPECT_EQ(f["playable"], true);
  EXPECT_DOUBLE_EQ(f["read_rate_mb_s"].get<double>(), 7.112);
  EXPECT_TRUE(j["stray"].is_array());
}

// A card given as its device (here a loop device over an image, as root):
// read through its sectors as an image is.
TEST(CardCli, ADeviceIsReadAsACard) {
  if (::geteuid() != 0 || !haveTools({"mkfs.vfat", "mcopy", "losetup"})) {
    GTEST_SKIP() << "a loop device needs root, losetup, mkfs.vfat and mcopy";
  }
  testing::TempDir dir;
  const std::filesystem::path image = playableImage(dir);
  FILE* out = ::popen(("losetup -f --show " + shQuoted(image.string()) + " 2>/dev/null").c_str(), "r");
  ASSERT_NE(out, nullptr);
  char device[256] = {};
  const bool got = std::fgets(device, sizeof device, out) != nullptr;
  ::pclose(out);
  if (!got) {
    GTEST_SKIP() << "no loop device could be set up here";
  }
  std::string dev(device);
  while (!dev.empty() && dev.back() == '\n') dev.pop_back();
  const CliRun run = runCli({"card", dev}, dir.path());
  shell("losetup -d " + shQuoted(dev));
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("card: device " + dev), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("/a.p2v: playable"), std::string::npos) << run.out;
  const CliRun none = runCli({"card", "/dev/null"}, dir.path());
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("cannot be read as a card"), std::string::npos) << none.err;
}

TEST(CardCli, FolderOnTheBuildMachinesFileSystem) {
  testing::TempDir dir;
  const Bytes video = makeP2v(2);
  testing::writeFile(dir / "whole.p2v", video);
  // A sparse file: its size set, nothing written, so no byte has a place.
  ASSERT_TRUE(shell("truncate -s " + std::to_string(video.size()) + " " + shQuoted((dir / "sparse.p2v").string())));
  const CliRun run = runCli({"card", dir.path().string(), "--json"}, dir.path());
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  const nlohmann::json j = nlohmann::json::parse(run.out);
  EXPECT_TRUE(j["largest_free_run_bytes"].is_null());
  bool sawWhole = false;
  for (const nlohmann::json& f : j["files"]) {
    if (f["path"].get<std::string>().ends_with("/whole.p2v")) {
      sawWhole = true;
      if (f["pieces"].is_null()) {
        GTEST_SKIP() << "this file system tells no extents (no FIEMAP)";
      }
      EXPECT_EQ(f["pieces"], 1);
      EXPECT_TRUE(f["first_sector"].is_number());
    } else {
      EXPECT_FALSE(f["playable"].get<bool>());
    }
  }
  EXPECT_TRUE(sawWhole) << run.out;
}

}  // namespace
// A mounted folder's files are opened by their own names, whatever the bytes:
// a name in UTF-8 beyond ASCII is read, not reported missing.
TEST(CardCli, AFolderFileWithANonAsciiNameIsRead) {
  testing::TempDir dir;
  testing::writeFile(dir / "\xC3\xA9t\xC3\xA9.p2v", makeP2v(2));
  const CliRun run = runCli({"card", dir.path().string(), "--json"}, dir.path());
  EXPECT_EQ(run.err.find("was not found"), std::string::npos) << run.err;
  const nlohmann::json j = nlohmann::json::parse(run.out);
  ASSERT_EQ(j["files"].size(), 1u) << run.out;
  EXPECT_TRUE(j["files"][0]["path"].get<std::string>().ends_with("/\xC3\xA9t\xC3\xA9.p2v")) << run.out;
  EXPECT_TRUE(j["files"][0]["complete"].get<bool>()) << run.out;
}

}  // namespace kelvaro::card_test
