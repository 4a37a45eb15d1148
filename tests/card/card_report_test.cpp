// The verdicts and the strays from facts, in memory; and sources that hold
// no card.
#include <gtest/gtest.h>

#include "card/card_fixtures.h"
#include "card/card_report.h"
#include "card/fat_volume.h"
#include "card/partition_table.h"
#include "commands/mounted_card.h"

namespace kelvaro::card_test {
namespace {

// Feeds the report code hand-made values, so no image, mount or outside tool is needed. A
// JudgeCase row is turned into FileFacts, judgeCardFile gives the verdict, and only a fragment of
// its text is compared. The remaining tests stand alone: they pass paths and sizes to strayFiles,
// words to shellWord, byte buffers to readCardImage and extent lists to placementOf, and compare
// what comes back.
struct JudgeCase {
  std::string_view name;
  std::int32_t frames;        // of the file; 0 for an empty file
  std::uint64_t cutBytes;     // bytes cut from its end
  // No value means the placement is unknown, which differs from 0, the count given for the empty
  // file.
  std::optional<std::uint64_t> pieces;
  card::Proof proof;
  bool playable;
  std::string_view verdictHas;
};

// Sectors that were not read still allow a playable verdict, with wording that says so, while
// sectors that differ forbid it. Cutting 512 bytes from a two-frame file breaks its second record,
// hence 1 of 2.
const JudgeCase kJudgeCases[] = {
    {"OnePieceProven", 2, 0, 1, card::Proof::kProven, true, "playable: complete, one piece from sector 100 (card sector 2148)"},
    {"OnePieceOnExtentsOnly", 2, 0, 1, card::Proof::kNotRead, true, "from the extents only"},
    {"InPieces", 2, 0, 3, card::Proof::kNotRead, false, "in 3 pieces"},
    {"Incomplete", 2, 512, 1, card::Proof::kProven, false, "incomplete: 1 of 2 frame records"},
    {"SectorsDiffer", 2, 0, 1, card::Proof::kDiffers, false, "do not hold the file's bytes"},
    {"PlacementUnknown", 2, 0, std::nullopt, card::Proof::kNotRead, false, "does not tell where"},
    {"Empty", 0, 0, 0, card::Proof::kNotRead, false, "not playable: empty"},
};

class Judge : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(Judge, VerdictFollowsTheFacts) {
  const JudgeCase& c = GetParam();
  Bytes file = c.frames > 0 ? makeP2v(c.frames) : Bytes();
  file.resize(file.size() - c.cutBytes);
  card::FileFacts f;
  f.path = "/a.p2v";
  f.sizeBytes = file.size();
  // The judge gets the size and at most the first 512 bytes, never the whole file, so it has to
  // tell completeness from those. The min keeps the range inside an empty file.
  f.head.assign(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(file.size(), 512)));
  f.pieces = c.pieces;
  // Comparing an empty optional with 1 is false, so start sectors are set only for a file known to
  // be in one piece.
  if (c.pieces == 1u) {
    f.firstSector = 100;
    f.firstCardSector = 2148;
  }
  f.proof = c.proof;
  const card::CardFile judged = card::judgeCardFile(f);
  EXPECT_EQ(judged.playable, c.playable) << judged.verdict;
  EXPECT_NE(judged.verdict.find(c.verdictHas), std::string::npos) << judged.verdict;
}

INSTANTIATE_TEST_SUITE_P(Card, Judge, ::testing::ValuesIn(kJudgeCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Card, StraysAreAppleDoubleBesideVideosTemporariesAndEmptyVideos) {
  const std::vector<std::string> paths = {"/v/a.p2v", "/v/._a.p2v", "/other/._notes.txt", "/._b.P2V",
                                          "/.kelvaro-77.tmp", "/v/empty.p2v", "/v/keep.txt"};
  const std::vector<std::uint64_t> sizes = {1024, 4096, 4096, 4096, 10, 0, 3};
  // Paths and sizes pair up by index, so the 0 belongs to /v/empty.p2v. The expected list keeps
  // the input order, takes ._b.P2V despite its capitals and although no b.P2V is listed, and
  // leaves out ._notes.txt.
  const std::vector<card::StrayFile> stray =
      card::strayFiles(paths, sizes, [](const std::string& p) { return "rm " + p; });
  std::vector<std::string> found;
  for (const card::StrayFile& s : stray) found.push_back(s.path);
  EXPECT_EQ(found, (std::vector<std::string>{"/v/._a.p2v", "/._b.P2V", "/.kelvaro-77.tmp", "/v/empty.p2v"}));
  EXPECT_EQ(stray[0].removeCommand, "rm /v/._a.p2v");
}

TEST(Card, ShellWordsQuoteWhatAShellWouldSplit) {
  EXPECT_EQ(card::shellWord("::/clips/a.p2v"), "::/clips/a.p2v");
  EXPECT_EQ(card::shellWord("card.img@@1048576"), "card.img@@1048576");
  EXPECT_EQ(card::shellWord("::/A long name.p2v"), "'::/A long name.p2v'");
  // A single quote cannot stand inside single quotes, so the word closes them, adds an escaped
  // quote and opens them again: 'it'\''s'.
  EXPECT_EQ(card::shellWord("it's"), "'it'\\''s'");
}

// Sources that are no card: nothing, with no read past their end.
TEST(Card, SourcesWithoutACardGiveNoReport) {
  struct Case {
    std::string_view name;
    Bytes bytes;
  };
  Bytes signatureOnly(512, 0);
  signatureOnly[510] = 0x55;
  signatureOnly[511] = 0xAA;
  Bytes badBpb = signatureOnly;
  badBpb[0] = 0xEB;
  // Bytes 11 and 12 hold the sector size, low byte first. They are zero already; setting them
  // again shows which field makes this boot sector impossible.
  badBpb[11] = 0x00;  // 0 bytes per sector
  badBpb[12] = 0x00;
  // The text case is 2000 bytes, three sectors and 464 bytes, so its end falls inside a sector.
  const Case cases[] = {
      {"Empty", Bytes()},
      {"Text", Bytes(2000, 'x')},
      {"SignatureWithoutTableOrBootSector", signatureOnly},
      {"ImpossibleBootSector", badBpb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    card::MemoryCardSource source(c.bytes);
    EXPECT_FALSE(card::readCardImage(source, "x.img").has_value());
  }
}

// Extents as FIEMAP gives them: pieces, holes, and the first byte.
TEST(Card, PlacementOfExtents) {
  struct Case {
    std::string_view name;
    std::vector<FileExtent> extents;
    std::uint64_t size;
    std::uint64_t pieces;
    std::optional<std::uint64_t> firstByte;
  };
  // Holes count as pieces: data at 0 to 4096 and 8192 to 12288 with nothing between makes 3, and
  // 4096 bytes of data in an 8192-byte file makes 2. Extents join only when they follow on in both
  // file and device: 4096 + 4096 = 8192 does, 65536 does not. firstByte is set only for a single
  // piece with a known place, so a file that is all hole, or data whose extent flag is false,
  // gives 1 piece and no first byte.
  const Case cases[] = {
      {"OneExtent", {{0, 4096, 8192, true}}, 8192, 1, 4096},
      {"AdjacentExtentsAreOnePiece", {{0, 4096, 4096, true}, {4096, 8192, 4096, true}}, 8192, 1, 4096},
      {"ApartOnTheDevice", {{0, 4096, 4096, true}, {4096, 65536, 4096, true}}, 8192, 2, std::nullopt},
      {"HoleInTheMiddle", {{0, 4096, 4096, true}, {8192, 12288, 4096, true}}, 12288, 3, std::nullopt},
      {"HoleAtTheEnd", {{0, 4096, 4096, true}}, 8192, 2, std::nullopt},
      {"NoExtentsSparse", {}, 8192, 1, std::nullopt},
      {"ReservedBeyondTheSizeIgnored", {{0, 4096, 4096, true}, {4096, 900000, 4096, true}}, 4096, 1, 4096},
      {"InlineDataHasNoPlace", {{0, 4096, 100, false}}, 100, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const card::Placement p = card::placementOf(c.extents, c.size);
    EXPECT_EQ(p.pieces, c.pieces);
    EXPECT_EQ(p.firstByte, c.firstByte);
  }
}

}  // namespace
}  // namespace kelvaro::card_test
