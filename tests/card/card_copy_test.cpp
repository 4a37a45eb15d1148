// kelvaro-cli copy end to end on the build machine's own file system (these
// machines mount no FAT; a file written whole is one piece here too), and
// the line a copy in pieces ends with.
#include <gtest/gtest.h>

#include "card/card_fixtures.h"
#include "cli/cli_run.h"
#include "card/card_report.h"
#include "card/card_source.h"
#include "commands/copy_to_card.h"
#include "platform/file.h"

namespace kelvaro::card_test {
namespace {

using inspect_test::CliRun;
using inspect_test::runCli;

bool leftovers(const std::filesystem::path& folder) {
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (e.path().filename().string().rfind(".kelvaro-", 0) == 0) return true;
  }
  return false;
}

TEST(CardCopy, EndingsOnTheBuildMachinesFileSystem) {
  testing::TempDir dir;
  const Bytes a = makeP2v(2);
  const Bytes b = makeP2v(1);
  Bytes cut = makeP2v(2);
  cut.resize(cut.size() - 700);
  testing::writeFile(dir / "a.p2v", a);
  testing::writeFile(dir / "b.p2v", b);
  testing::writeFile(dir / "cut.p2v", cut);
  testing::writeFile(dir / "-d.p2v", b);
  const std::filesystem::path card = dir / "card";
  std::filesystem::create_directories(card);
  const std::string A = (dir / "a.p2v").string(), B = (dir / "b.p2v").string(), C = card.string();
  struct Case {
    std::string_view name;
    std::vector<std::string> args;
    int status;
    std::string_view outHas;
    std::string_view errHas;
    Bytes cardA;  // a.p2v on the card afterwards
  };
  const Case cases[] = {
      {"TwoFiles", {"copy", A, B, C}, 0, "a.p2v: playable: one piece from sector", "", a},
      {"ExistsWithoutForce", {"copy", B, C}, 1, "b.p2v: not copied: it exists (--force replaces it)", "", a},
      {"ForceReplaces", {"copy", "--force", B, (card / ".." / "card").string()}, 0, "read back and compared", "", a},
      {"NoCompleteP2v", {"copy", (dir / "cut.p2v").string(), C}, 1, "not copied: it is no complete .p2v file", "", a},
      {"MissingSourceOthersGoOn", {"copy", (dir / "none.p2v").string(), A, C, "--force"}, 1, "a.p2v: playable",
       "none.p2v was not found", a},
      {"DestNoFolder", {"copy", A, B}, 1, "", "is no folder", a},
      {"DestMissing", {"copy", A, (dir / "unmounted").string()}, 1, "", "unmounted does not exist: DEST is a folder on the card", a},
      {"NoDest", {"copy", A}, 2, "", "missing DEST", a},
      {"Nothing", {"copy"}, 2, "", "missing FILE.p2v and DEST", a},
      {"UnknownOption", {"copy", "--fast", A, C}, 2, "", "unknown option '--fast'", a},
      // "--" ends the options wherever it stands: the words after it are files, then DEST.
      // DEST "card" after "--" is the folder, not the card command.
      {"DashFileAfterMark", {"copy", "--force", A, "--", "-d.p2v", "card"}, 0, "-d.p2v: playable", "", a},
      {"DestAfterMark", {"copy", "--", "-d.p2v", C}, 1, "-d.p2v: not copied: it exists", "", a},
      {"OptionAfterMarkIsADest", {"copy", A, "--", "--force"}, 1, "", "--force does not exist: DEST is a folder", a},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    // In dir, where the names after "--" are.
    std::vector<std::string> args = {"-c", "cd \"$0\" && exec \"$@\"", dir.path().string(), KELVARO_CLI_EXE};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliRun run = inspect_test::runProgram("/bin/sh", args, dir.path());
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_NE(run.out.find(c.outHas), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.errHas), std::string::npos) << run.err;
    EXPECT_EQ(testing::readFile(card / "a.p2v"), c.cardA);
    EXPECT_FALSE(leftovers(card));
    EXPECT_FALSE(std::filesystem::exists(card / "cut.p2v"));
  }
  EXPECT_EQ(testing::readFile(card / "b.p2v"), b);
  // What card says of the copies: every one playable.
  const CliRun report = runCli({"card", C}, dir.path());
  EXPECT_EQ(report.status, 0) << report.out;
}

// The card's file that the run's stdout goes to is not copied over (the
// check every command that writes makes).
TEST(CardCopy, TheFileStdoutGoesToIsNotCopiedOver) {
  testing::TempDir dir;
  testing::writeFile(dir / "a.p2v", makeP2v(2));
  std::filesystem::create_directories(dir / "card");
  const CliRun run = inspect_test::runProgram(
      "/bin/sh",
      {"-c", "exec \"$0\" copy --force \"$1\" \"$2\" > \"$2/a.p2v\"", KELVARO_CLI_EXE, (dir / "a.p2v").string(),
       (dir / "card").string()},
      dir.path());
  EXPECT_EQ(run.status, 1) << run.err;
  const Bytes log = testing::readFile(dir / "card" / "a.p2v");
  EXPECT_NE(std::string(log.begin(), log.end()).find("a.p2v: not copied: it is this run's own stdout or stderr"),
            std::string::npos);
  EXPECT_FALSE(leftovers(dir / "card"));
}

TEST(CardCopy, InPiecesLineSaysWhatToDo) {
  struct Case {
    std::string_view name;
    std::optional<std::uint64_t> largest;
    std::optional<std::u16string> device;
    std::string_view has;
  };
  const Case cases[] = {
      {"RunKnown", 65536, u"/dev/sdb1", "the card's largest free run is 65536 bytes"},
      {"RunUnknown", std::nullopt, std::nullopt, "the card's largest free run cannot be read here"},
      {"DeviceNamed", 65536, u"/dev/sdb1", "mkfs.vfat -F 32 /dev/sdb1"},
      {"DeviceUnknown", std::nullopt, std::nullopt, "mkfs.vfat -F 32 DEVICE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const std::string line = inPiecesLine(u"/media/card/a.p2v", 3, 474624, c.largest, c.device);
    EXPECT_NE(line.find("/media/card/a.p2v: removed: it landed in 3 pieces"), std::string::npos) << line;
    EXPECT_NE(line.find("needs 474624 bytes in one run"), std::string::npos) << line;
    EXPECT_NE(line.find(c.has), std::string::npos) << line;
    EXPECT_NE(line.find("Delete files from the card"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace kelvaro::card_test

namespace kelvaro::card_test {
namespace {

// A mounted exFAT card (an image through a loop device and exfat-fuse, as
// root): create writes onto it and says where the file landed, copy puts a
// file on it and proves it, card reads the mounted folder through the
// device, and every first sector named holds the file in the image.
TEST(CardOnAMountedCard, CreateCopyAndCardAgreeWithTheImage) {
  if (const std::optional<std::string> why = exfatUnavailable()) {
    GTEST_SKIP() << *why;
  }
  testing::TempDir dir;
  const std::filesystem::path image = dir / "card.img";
  ASSERT_TRUE(shell("truncate -s 64M " + shQuoted(image.string()) + " && mkfs.exfat " + shQuoted(image.string())));
  std::filesystem::create_directories(dir / "in");
  testing::writeSeries(dir / "in", "frame", ".bmp", 0, 2, 54 + 64 * 48 * 3, 64, 48);
  testing::writeFile(dir / "in" / "tone.wav", testing::makeWav({}));
  const Bytes copied = makeP2v(1);
  testing::writeFile(dir / "b.p2v", copied);
  const std::filesystem::path mnt = dir / "mnt";
  std::string createdLine, copiedLine;
  {
    const MountedExfat mount(image, mnt);
    if (!mount.mounted()) {
      GTEST_SKIP() << "the exFAT image could not be mounted through exfat-fuse here";
    }
    const CliRun create = runCli({"create", "--wav", (dir / "in" / "tone.wav").string(), "--last-bitmap",
                                  (dir / "in" / "frame0002.bmp").string(), "--output", (mnt / "made.p2v").string()},
                                 dir.path());
    ASSERT_EQ(create.status, 0) << create.err;
    createdLine = create.err;
    const CliRun copy = runCli({"copy", (dir / "b.p2v").string(), mnt.string()}, dir.path());
    ASSERT_EQ(copy.status, 0) << copy.err;
    copiedLine = copy.out;
    // The copy was read back once, and the loop device's sectors compared in the same pass.
    EXPECT_NE(copiedLine.find(", read back, and the card's sectors from its first sector on hold it"), std::string::npos)
        << copiedLine;
    const CliRun card = runCli({"card", mnt.string()}, dir.path());
    EXPECT_EQ(card.status, 0) << card.out;
    EXPECT_NE(card.out.find("exFAT"), std::string::npos) << card.out;
    EXPECT_NE(card.out.find("/made.p2v: playable"), std::string::npos) << card.out;
    EXPECT_NE(card.out.find("proven"), std::string::npos) << card.out;
  }
  const auto sectorIn = [](const std::string& text) -> std::optional<std::uint64_t> {
    const std::string key = "playable: one piece from sector ";
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return std::nullopt;
    return std::stoull(text.substr(at + key.size()));
  };
  const std::optional<std::uint64_t> made = sectorIn(createdLine);
  const std::optional<std::uint64_t> put = sectorIn(copiedLine);
  ASSERT_TRUE(made.has_value()) << createdLine;
  ASSERT_TRUE(put.has_value()) << copiedLine;
  const Bytes imageBytes = testing::readFile(image);
  ASSERT_LE(*put * 512 + copied.size(), imageBytes.size());
  EXPECT_TRUE(std::equal(copied.begin(), copied.end(), imageBytes.begin() + static_cast<std::ptrdiff_t>(*put * 512)));
  // The image's own reader finds made.p2v where create said.
  File file = File::openRead(testing::u16(image), Sharing::kShared);
  card::FileCardSource source(file);
  const std::optional<card::CardReport> report = card::readCardImage(source, "card.img");
  ASSERT_TRUE(report.has_value());
  bool found = false;
  for (const card::CardFile& f : report->files) {
    if (f.path != "/made.p2v") continue;
    found = true;
    EXPECT_TRUE(f.playable) << f.verdict;
    EXPECT_EQ(f.firstSector, made);
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace kelvaro::card_test
