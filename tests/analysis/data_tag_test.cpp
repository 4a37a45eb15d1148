/*
 * Checks the search for the four bytes "data" in WAV files, from the plain matcher up to the
 * search that cuts a file into ranges. The matcher is pinned first by literal cases, then by
 * carrying its state over a cut. Those results make it the yardstick: onePass runs it over the
 * rest of a file, and the range search has to give the same offset for equal bytes, start and
 * entry state. Offsets found are those just behind the tag, not of its first byte. The in-memory
 * reader stands in for a disk and can fail from a chosen offset on.
 */
#include "analysis/data_tag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/data_tag_internal.h"

#ifndef _WIN32
#include "platform/file.h"
#include "platform/memory_file_system.h"
#endif

namespace kelvaro {
namespace {

// The span only points into s, so it is valid no longer than the string. A temporary string is
// fine as long as the scan ends within the same full expression.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A byte that breaks a partial match is used up and not tried again as a new 'd'. In "ddata" the
// second 'd' fails as the expected 'a' and resets the matcher, so "ata" is left and nothing is
// found. In "datdata data" the second 'd' does the same at index 3, and only the tag at 8 to 11
// counts, giving 12. A matcher that backed up would fail these cases.
TEST(FindDataTag, FourStateMatchThatNeverBacksUp) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::size_t> behind;
  } cases[] = {
      {"at the start", "data....", 4},
      {"after other bytes", "xxdata", 6},
      {"ddata is passed over", "ddata", std::nullopt},
      {"dadata is passed over", "dadata", std::nullopt},
      {"ddata then data", "ddata..data", 11},
      {"dat then data", "datdata", std::nullopt},
      {"datdata then data", "datdata data", 12},
      {"upper case does not count", "DATA", std::nullopt},
      {"none", "LIST....", std::nullopt},
      {"empty", "", std::nullopt},
      {"cut short", "dat", std::nullopt},
      {"at the end", "..data", 6},
      {"zero bytes around", std::string("\0data\0", 6), 5},
  };
  for (const Case& c : cases) EXPECT_EQ(findDataTag(bytesOf(c.bytes)), c.behind) << c.name;
}

TEST(FindDataTag, StateCarriesAcrossChunks) {
  // Every split of the same bytes gives the same answer as one scan.
  const std::string bytes = "xdadatddata.data";
  const std::optional<std::size_t> whole = findDataTag(bytesOf(bytes));
  ASSERT_EQ(whole, 16u);
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    // The state starts fresh for each cut and is then shared by both scans. With cut 14 the first
    // chunk ends in "da", the state is left waiting for 't', and the second chunk "ta" completes
    // the tag.
    TagState state = TagState::kExpectD;
    std::optional<std::size_t> at = scanForDataTag(bytesOf(bytes.substr(0, cut)), state);
    if (!at) {
      const std::optional<std::size_t> rest = scanForDataTag(bytesOf(bytes.substr(cut)), state);
      // The second scan counts from the start of its own chunk, so the cut is added: 14 + 2 = 16.
      if (rest) at = cut + *rest;
    }
    EXPECT_EQ(at, whole) << "cut at " << cut;
  }
}

#ifndef _WIN32
TEST(WavTagReader, FindsTheTagAcrossItsRefillsAndStandsBehindIt) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  struct Case {
    const char* name;
    std::size_t fileSize;
    std::optional<std::size_t> tagAt;  // where "data" starts
    std::optional<std::uint64_t> behind;
    std::uint32_t size;  // the LE32 behind the tag, as far as the file holds it
  } cases[] = {
      {"at byte 36, inside the header bytes", 60, 36, 40, 0x2C2B2A29},
      {"right behind the header", 100, 44, 48, 0x34333231},
      {"the last bytes of the file", 70, 66, 70, 0},
      {"two bytes of size left", 72, 66, 70, 0x4847},
      {"across the first refill's end", 36 + kMiB + 100, 36 + 44 + kMiB - 2, 36 + 44 + kMiB + 2, 0},
      {"beyond the first megabyte", 3 * kMiB, 2 * kMiB + 5, 2 * kMiB + 9, 0},
      {"none in two megabytes", 2 * kMiB, std::nullopt, std::nullopt, 0},
      {"a file shorter than the header", 20, std::nullopt, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    // Bytes that count 1, 2, ... 200 (never "data"), the tag where asked.
    std::vector<std::uint8_t> bytes(c.fileSize);
    // 'd' is 100 and is followed by 101 here, so the filler never gets beyond the first letter of
    // the tag. The values also make the expected sizes easy to derive: bytes 40 to 43 hold 41 to
    // 44, which read as little-endian are 0x2C2B2A29.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 200 + 1);
    if (c.tagAt) std::copy_n("data", 4, bytes.begin() + static_cast<std::ptrdiff_t>(*c.tagAt));
    // The name is compared as text through std::string, since two char pointers would be compared
    // by address. Zeroing the four bytes behind the tag makes the expected size 0 in these two far
    // cases.
    if (c.name == std::string("across the first refill's end")) std::fill_n(bytes.begin() + 36 + 44 + kMiB + 2, 4, 0);
    if (c.name == std::string("beyond the first megabyte")) std::fill_n(bytes.begin() + 2 * kMiB + 9, 4, 0);
    MemoryFileSystem tree;
    tree.install();
    tree.addFile("/w.wav", bytes);
    File file = File::openRead(u"/w.wav");
    std::uint8_t header[44] = {};
    const std::size_t headerRead = file.read(header, sizeof header);
    // The reader is told how many header bytes really arrived, which is 20 and not 44 for the
    // shortest file.
    WavTagReader reader(file, header, headerRead);
    const bool found = reader.findDataTag();
    EXPECT_EQ(found, c.behind.has_value()) << c.name;
    // Without a tag, behind is empty and must not be dereferenced by the checks below.
    if (!found) continue;
    EXPECT_EQ(reader.offset(), *c.behind) << c.name;
    EXPECT_EQ(reader.readLe32Partial(), c.size) << c.name;
    // A cut-off size moves the reader only to the end of the file: with 72 bytes and the tag
    // ending at 70 it stops at 72, not 74.
    EXPECT_EQ(reader.offset(), std::min<std::uint64_t>(*c.behind + 4, c.fileSize)) << c.name;
  }
}
#endif

// The file's bytes in memory, read at offsets; reads that reach failAt or
// beyond throw, as a failing disk would.
internal::ReadAt readerOf(const std::string& file, std::uint64_t failAt = UINT64_MAX) {
  // The string is captured by reference and must outlive the returned reader. The count is clamped
  // to the file before the failure test, so a read that ends exactly at failAt still succeeds.
  return [&file, failAt](std::uint64_t offset, std::uint8_t* data, std::size_t n) -> std::size_t {
    if (offset >= file.size()) return 0;
    const std::size_t count = std::min<std::size_t>(n, file.size() - static_cast<std::size_t>(offset));
    if (offset + count > failAt) throw std::runtime_error("read failed");
    std::memcpy(data, file.data() + offset, count);
    return count;
  };
}

// One pass from `from`, entering in state: the answer the ranges must give.
std::optional<std::uint64_t> onePass(const std::string& file, std::uint64_t from, TagState state) {
  // from must not be larger than the file, as subspan requires; callers skip or clamp such starts.
  const auto rest = bytesOf(file).subspan(static_cast<std::size_t>(from));
  const std::optional<std::size_t> behind = scanForDataTag(rest, state);
  return behind ? std::optional<std::uint64_t>(from + *behind) : std::nullopt;
}

constexpr TagState kStates[] = {TagState::kExpectD, TagState::kExpectA1, TagState::kExpectT, TagState::kExpectA2};

// A partial match needs at most three more bytes and only a 'd' begins one. After three bytes
// without 'd', any match entered earlier is complete or dropped, so the state is known without
// reading further back. For "dxxxxxxx" from 3, bytes 0 to 2 hold a 'd' but bytes 1 to 3 do not,
// hence 4.
TEST(FirstResetPoint, ThreeBytesWithoutADBeforeIt) {
  struct Case {
    const char* name;
    std::string file;
    std::uint64_t at;
    std::optional<std::uint64_t> point;
  } cases[] = {
      {"no d at all", "xxxxxxxx", 3, 3},
      {"a d just before at", "xxdxxxxx", 3, 6},
      {"a d three before at", "dxxxxxxx", 3, 4},
      {"d every third byte", "xxdxxdxxdxxxx", 3, 12},
      {"d far back does not count", "dxxxxxxx", 6, 6},
      {"a run of d up to the end", "xxdddddd", 3, std::nullopt},
      {"the point is the end of the file", "xxdxxx", 3, 6},
      {"at the end already", "xxx", 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(internal::firstResetPoint(readerOf(c.file), c.at), c.point);
  }
  // Past one 4 KiB window: 'd' every other byte, then three others.
  std::string dense;
  // The last 'd' lands at 5998, so bytes 5999 to 6001 are the first three without one and the
  // point is 6002.
  for (int i = 0; i < 3000; ++i) dense += "dx";
  dense += "xxxx";
  EXPECT_EQ(internal::firstResetPoint(readerOf(dense), 3), 6002u);
}

TEST(FindDataTagInRanges, SameAnswerAsOnePass) {
  // Tags and near-tags around the places where the ranges are cut.
  const std::string files[] = {
      "",
      "data",
      "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxdata",
      "xxxxxxxxxxxxxxxddataxxxxxxxxxxxxxxxx",
      "xxxxxxxxxxxxxdadataxxxxxxdatdataxxxxxxxxxxdata",
      "ddddddddddddddddddddddddddddddddddddddataxxxx",
      "dadadadadadadadadadadadadadadadadadatadata",
      "datdatdatdatdatdatdatdatdatdatdatdatdataxx",
      "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
      "xxxxxxxxxxxdxxxxxxxxxdaxxxxxxxxxdatxxxxxxxxxxxxx",
      "ataxxxxxxxxxxtaxxxxxxxxxxaxxxxxxxxxxxxxdata",
  };
  for (const std::string& file : files) {
    for (const std::uint64_t from : {0u, 3u}) {
      if (from > file.size()) continue;
      for (const TagState state : kStates) {
        const std::optional<std::uint64_t> want = onePass(file, from, state);
        for (const std::size_t ranges : {1u, 2u, 5u}) {
          for (const std::size_t chunk : {1u, 7u}) {
            SCOPED_TRACE(::testing::Message() << "\"" << file << "\" from " << from << " state "
                                            << static_cast<int>(state) << " ranges " << ranges << " chunk " << chunk);
            EXPECT_EQ(internal::findDataTagInRanges(readerOf(file), from, state, file.size(), ranges, chunk), want);
          }
        }
      }
    }
  }
}

TEST(FindDataTagInRanges, SameAnswerAsOnePassOnGeneratedBytes) {
  // Bytes from "dat" and one other letter, so that tags, ddata, dadata and
  // cut-off matches are everywhere; the planned end is sometimes short of
  // the file, as when the file grows while it is searched.
  std::uint32_t x = 1;
  // The fixed seed makes a failing round repeatable. The top eight bits are returned because the
  // low bits of such a generator repeat after a few steps, which would spoil the % 4 below.
  auto next = [&x] { return x = x * 1664525u + 1013904223u, x >> 24; };
  for (int round = 0; round < 300; ++round) {
    std::string file(next() % 120, ' ');
    for (char& c : file) c = "datx"[next() % 4];
    const std::uint64_t from = std::min<std::size_t>(next() % 8, file.size());
    const TagState state = kStates[next() % 4];
    // Half of the rounds plan the whole file, the others stop up to 19 bytes short. The inner min
    // keeps the unsigned subtraction from wrapping on short files.
    const std::uint64_t plannedEnd = file.size() - std::min<std::size_t>(file.size(), next() % 2 ? 0 : next() % 20);
    const std::size_t ranges = next() % 7 + 1;
    const std::size_t chunk = next() % 9 + 1;
    SCOPED_TRACE(::testing::Message() << "round " << round << " \"" << file << "\"");
    // The planned end is raised to from so that the span is never negative. The expected answer
    // still covers the whole file, so a tag beyond the planned end must be found too.
    EXPECT_EQ(internal::findDataTagInRanges(readerOf(file), from, state, std::max(plannedEnd, from), ranges, chunk),
              onePass(file, from, state));
  }
}

TEST(FindDataTagInRanges, AFailedReadCountsOnlyWhereOnePassMeetsIt) {
  // 400 bytes, a tag behind offset 50 or behind 350; reads fail from 300 on.
  std::string early(400, 'x');
  early.replace(50, 4, "data");
  std::string late(400, 'x');
  late.replace(350, 4, "data");
  const std::string none(400, 'x');
  for (const std::size_t ranges : {1u, 2u, 4u, 8u}) {
    SCOPED_TRACE(ranges);
    // One pass ends at 54 and never gets to offset 300, so a failure met by a later range must not
    // hide the tag.
    EXPECT_EQ(internal::findDataTagInRanges(readerOf(early, 300), 0, TagState::kExpectD, 400, ranges, 16), 54u);
    EXPECT_THROW(internal::findDataTagInRanges(readerOf(late, 300), 0, TagState::kExpectD, 400, ranges, 16),
                 std::runtime_error);
    // Bytes from 300 on were never seen, so "no tag" would be an unproven answer and the error has
    // to come out.
    EXPECT_THROW(internal::findDataTagInRanges(readerOf(none, 300), 0, TagState::kExpectD, 400, ranges, 16),
                 std::runtime_error);
  }
}

}  // namespace
}  // namespace kelvaro
