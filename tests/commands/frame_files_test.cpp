#include "commands/frame_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text.h"
#include "support/fixtures.h"

namespace kelvaro {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TempDir;
using testing::u16;
using testing::writeFile;

BitmapSeries seriesIn(const TempDir& dir, std::int32_t first, std::int32_t last, const char16_t* prefix = u"f",
                      std::int32_t digits = 4) {
  return BitmapSeries{.folder = u16(dir.path() / ""), .prefix = std::u16string(prefix), .digitCount = digits,
                      .firstIndex = first, .lastIndex = last};
}

// The first byte frame index reads, or -1 when it cannot be opened.
int firstByteOf(FrameFiles& files, std::int32_t index) {
  std::optional<File> frame = files.open(index);
  if (!frame) return -1;
  std::uint8_t byte = 0;
  return frame->read(&byte, 1) == 1 ? byte : -2;
}

TEST(FrameFiles, OpensEachFrameByTheNameRule) {
  TempDir dir;
  writeFile(dir / "f0000.BMP", Bytes{10});  // the exact spelling
  writeFile(dir / "f0001.bmp", Bytes{11});  // another spelling only
#ifndef _WIN32
  writeFile(dir / "f0002.BMP", Bytes{12});  // both: the exact one wins
  writeFile(dir / "f0002.bmp", Bytes{99});
  writeFile(dir / "f0003.bmp", Bytes{13});  // two other spellings clash
  writeFile(dir / "F0003.bmp", Bytes{98});
  fs::create_symlink(dir / "f0000.BMP", dir / "f0005.bmp");  // a link to a frame
  writeFile(dir / "F0009.bMp", Bytes{19});  // a spelling of its own among the others
#endif
  fs::create_directory(dir / "f0004.bmp");  // a folder is no frame
  // f0006: missing
  writeFile(dir / "f0007.bmp", Bytes{});  // empty: opens, reads nothing
  writeFile(dir / "g0008.bmp", Bytes{1});  // another prefix
  FrameFiles files(seriesIn(dir, 0, 9));
  struct Case {
    std::int32_t index;
    int firstByte;  // -1: cannot be opened; -2: opened, nothing read
  } cases[] = {
      {0, 10}, {1, 11},
#ifndef _WIN32
      {2, 12}, {3, -1}, {5, 10}, {9, 19},
#endif
      {4, -1}, {6, -1}, {7, -2}, {8, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(firstByteOf(files, c.index), c.firstByte) << "frame " << c.index;
  // Asked out of order, the answers stay the same.
  EXPECT_EQ(firstByteOf(files, 1), 11);
  EXPECT_EQ(firstByteOf(files, 0), 10);
}

// Two spellings of one name, the exact one among them: every index of a
// 0-digit series (one name for all) reads the exact one, however the cursor
// moves over the listing.
TEST(FrameFiles, EveryIndexOfARepeatedNameReadsTheSameFile) {
#ifdef _WIN32
  GTEST_SKIP() << "names that differ only in case are one file on Windows";
#else
  TempDir dir;
  writeFile(dir / "f.BMP", Bytes{1});
  writeFile(dir / "f.bmp", Bytes{2});
  FrameFiles files(seriesIn(dir, -2, 0, u"f", 0));
  for (const std::int32_t index : {-2, -1, 0, 0, -2}) EXPECT_EQ(firstByteOf(files, index), 1) << "frame " << index;
  EXPECT_EQ(files.caseClashes(-1), std::vector<std::u16string>{});
#endif
}

// The spellings that clash (none exact, two or more), named in byte order.
TEST(FrameFiles, NamesTheSpellingsThatClash) {
#ifdef _WIN32
  GTEST_SKIP() << "names that differ only in case are one file on Windows";
#else
  TempDir dir;
  writeFile(dir / "f0001.bmp", Bytes{1});  // one other spelling: taken
  writeFile(dir / "f0002.bmp", Bytes{2});  // two: neither
  writeFile(dir / "f0002.Bmp", Bytes{3});
  writeFile(dir / "f0003.BMP", Bytes{4});  // the exact one among them
  writeFile(dir / "F0003.bmp", Bytes{5});
  FrameFiles files(seriesIn(dir, 0, 4));
  const std::u16string folder = u16(dir.path() / "");
  const std::vector<std::u16string> none;
  EXPECT_EQ(files.caseClashes(0), none);  // missing
  EXPECT_EQ(files.caseClashes(1), none);
  EXPECT_EQ(files.caseClashes(2), (std::vector<std::u16string>{folder + u"f0002.Bmp", folder + u"f0002.bmp"}));
  EXPECT_EQ(files.caseClashes(3), none);
  EXPECT_EQ(firstByteOf(files, 2), -1);
  EXPECT_EQ(firstByteOf(files, 3), 4);
#endif
}

// Every frame spelled its own way (more spellings than a run usually
// meets, each with a file of its own): each still opens, and a spelling
// that appears twice for one frame still clashes.
TEST(FrameFiles, FramesSpelledEachTheirOwnWayOpen) {
#ifdef _WIN32
  GTEST_SKIP() << "names that differ only in case are one file on Windows";
#else
  TempDir dir;
  constexpr int kFrames = 300;
  const std::string prefix = "abcdefghi";  // 9 letters: 512 spellings
  const auto spelled = [&](int pattern) {
    std::string name = prefix;
    for (std::size_t k = 0; k < name.size(); ++k) {
      if ((pattern >> k) & 1) name[k] = static_cast<char>(name[k] - 'a' + 'A');
    }
    return name;
  };
  for (int i = 0; i < kFrames; ++i) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", i);
    writeFile(dir / (spelled(i) + digits + ".bmp"), Bytes{static_cast<std::uint8_t>(i % 251)});
  }
  for (const bool clash : {false, true}) {
    if (clash) writeFile(dir / (spelled(511) + "0007.bmp"), Bytes{250});  // a second spelling of frame 7
    FrameFiles files(seriesIn(dir, 0, kFrames - 1, u"abcdefghi"));
    for (int i = 0; i < kFrames; ++i) {
      EXPECT_EQ(firstByteOf(files, i), clash && i == 7 ? -1 : i % 251) << "frame " << i << (clash ? ", clash" : "");
    }
    EXPECT_EQ(files.caseClashes(7).size(), clash ? 2u : 0u);
    EXPECT_EQ(files.listedIndices()->size(), static_cast<std::size_t>(kFrames));
  }
#endif
}

// Names that repeat (fewer digits than the indices need) are one entry of
// the listing, however many indices they serve.
TEST(FrameFiles, ANameThatRepeatsServesEveryIndexOfIt) {
  TempDir dir;
  writeFile(dir / "f.bmp", Bytes{7});
  writeFile(dir / "g3.bmp", Bytes{3});
  FrameFiles files(seriesIn(dir, -1000000000, 0, u"f", 0));
  EXPECT_EQ(firstByteOf(files, -1000000000), 7);
  EXPECT_EQ(firstByteOf(files, -5), 7);
  EXPECT_EQ(firstByteOf(files, 0), 7);
  FrameFiles repeating(seriesIn(dir, 0, 2000000000, u"g", 1));
  EXPECT_EQ(firstByteOf(repeating, 1999999993), 3);
  EXPECT_EQ(firstByteOf(repeating, 1999999994), -1);
}

TEST(FrameFiles, ListsTheFolderOnceButTheExactPathStillDecides) {
  TempDir dir;
  writeFile(dir / "f0000.bmp", Bytes{1});
  FrameFiles files(seriesIn(dir, 0, 3));
  ASSERT_EQ(firstByteOf(files, 0), 1);
  // Files that appear after the listing: the exact spelling is still found,
  // another spelling is not (one listing per run).
  writeFile(dir / "f0001.BMP", Bytes{2});
  writeFile(dir / "f0002.bmp", Bytes{3});
  EXPECT_EQ(firstByteOf(files, 1), 2);
#ifndef _WIN32
  EXPECT_EQ(firstByteOf(files, 2), -1);
#endif
  FrameFiles fresh(seriesIn(dir, 0, 3));
  EXPECT_EQ(firstByteOf(fresh, 2), 3);
}

TEST(FrameFiles, ListedIndicesAreAscendingOncePerIndex) {
  TempDir dir;
  for (const char* name : {"f0009.bmp", "f0002.BMP", "f0004.bmp", "f0010.bmp", "x0003.bmp", "f0003.txt"}) {
    writeFile(dir / name, Bytes{1});
  }
#ifndef _WIN32
  writeFile(dir / "F0004.bmp", Bytes{1});
#endif
  FrameFiles files(seriesIn(dir, 2, 9));
  EXPECT_EQ(files.listedIndices(), (std::vector<std::int32_t>{2, 4, 9}));
  BitmapSeries gone = seriesIn(dir, 0, 9);
  gone.folder = u16(dir / "missing" / "");
  FrameFiles missing(gone);
  EXPECT_FALSE(missing.listedIndices()) << "a folder that cannot be listed";
}

TEST(FrameFiles, TellsWhetherAFileIsAFrameHoweverItIsReached) {
  TempDir dir;
  writeFile(dir / "f0001.bmp", Bytes{1});
  writeFile(dir / "plain.bin", Bytes{2});
  writeFile(dir / "f0009.bmp", Bytes{3});  // a frame name outside the series
  fs::create_hard_link(dir / "plain.bin", dir / "f0002.bmp");
#ifndef _WIN32
  writeFile(dir / "linked.bin", Bytes{4});
  fs::create_symlink(dir / "linked.bin", dir / "f0003.bmp");
#endif
  writeFile(dir / "alone.bin", Bytes{5});
  FrameFiles files(seriesIn(dir, 0, 5));
  EXPECT_TRUE(files.listsFrameWithIdentity(*fileIdOf(toNativePath(u16(dir / "f0001.bmp")))));
  EXPECT_TRUE(files.listsFrameWithIdentity(*fileIdOf(toNativePath(u16(dir / "plain.bin"))))) << "a hard link";
#ifndef _WIN32
  EXPECT_TRUE(files.listsFrameWithIdentity(*fileIdOf(toNativePath(u16(dir / "linked.bin"))))) << "a symbolic link";
#endif
  EXPECT_FALSE(files.listsFrameWithIdentity(*fileIdOf(toNativePath(u16(dir / "alone.bin")))));
  EXPECT_FALSE(files.listsFrameWithIdentity(*fileIdOf(toNativePath(u16(dir / "f0009.bmp")))));
}

// A visitor that writes down what the walk tells it, and may end it.
class Recorder final : public FrameVisitor {
 public:
  explicit Recorder(std::int32_t stopAt = 1 << 30) : m_stopAt(stopAt) {}
  bool frame(std::int32_t index, File* file) override {
    std::string what = std::to_string(index);
    if (file == nullptr) {
      what += " missing";
    } else {
      std::uint8_t byte = 0;
      what += " reads " + std::to_string(file->read(&byte, 1) == 1 ? byte : -1);
    }
    events.push_back(what);
    return index != m_stopAt;
  }
  bool missing(std::int32_t first, std::int32_t last) override {
    events.push_back(std::to_string(first) + ".." + std::to_string(last) + " missing");
    return last < m_stopAt;
  }
  std::vector<std::string> events;

 private:
  std::int32_t m_stopAt;
};

std::vector<std::string> walkAll(SeriesWalk& walk, Recorder& recorder) {
  while (walk.step(recorder)) {
  }
  return recorder.events;
}

TEST(SeriesWalk, VisitsEveryIndexOrTheListedOnesInOrder) {
  TempDir dir;
  writeFile(dir / "f0002.bmp", Bytes{2});
  writeFile(dir / "f0003.bmp", Bytes{3});
  writeFile(dir / "f0006.bmp", Bytes{6});
  FrameFiles files(seriesIn(dir, 1, 7));
  struct Case {
    const char* name;
    SeriesWalk::Order order;
    std::int32_t first;
    std::int32_t last;
    std::int32_t stopAt;
    std::vector<std::string> events;
  } cases[] = {
      {"every index", SeriesWalk::Order::kEveryIndex, 1, 4, 99, {"1 missing", "2 reads 2", "3 reads 3", "4 missing"}},
      {"ended by the visitor", SeriesWalk::Order::kEveryIndex, 1, 7, 2, {"1 missing", "2 reads 2"}},
      {"listed only", SeriesWalk::Order::kListedOnly, 1, 7, 99,
       {"1..1 missing", "2 reads 2", "3 reads 3", "4..5 missing", "6 reads 6", "7..7 missing"}},
      {"listed, ended at a missing run", SeriesWalk::Order::kListedOnly, 1, 7, 4,
       {"1..1 missing", "2 reads 2", "3 reads 3", "4..5 missing"}},
      {"listed, nothing missing", SeriesWalk::Order::kListedOnly, 2, 3, 99, {"2 reads 2", "3 reads 3"}},
      {"no index", SeriesWalk::Order::kEveryIndex, 5, 4, 99, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeriesWalk walk(files, c.first, c.last, c.order);
    Recorder recorder(c.stopAt);
    EXPECT_EQ(walkAll(walk, recorder), c.events);
    EXPECT_FALSE(walk.step(recorder)) << "a walk that has ended stays ended";
  }
}

}  // namespace
}  // namespace kelvaro
