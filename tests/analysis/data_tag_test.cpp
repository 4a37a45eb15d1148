#include "data_tag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef _WIN32
#include "file.h"
#include "memory_file_system.h"
#endif

namespace kelvaro {
namespace {

std::span<const std::uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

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
    TagState state = TagState::kExpectD;
    std::optional<std::size_t> at = scanForDataTag(bytesOf(bytes.substr(0, cut)), state);
    if (!at) {
      const std::optional<std::size_t> rest = scanForDataTag(bytesOf(bytes.substr(cut)), state);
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
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 200 + 1);
    if (c.tagAt) std::copy_n("data", 4, bytes.begin() + static_cast<std::ptrdiff_t>(*c.tagAt));
    if (c.name == std::string("across the first refill's end")) std::fill_n(bytes.begin() + 36 + 44 + kMiB + 2, 4, 0);
    if (c.name == std::string("beyond the first megabyte")) std::fill_n(bytes.begin() + 2 * kMiB + 9, 4, 0);
    MemoryFileSystem tree;
    tree.install();
    tree.addFile("/w.wav", bytes);
    File file = File::openRead(u"/w.wav");
    std::uint8_t header[44] = {};
    const std::size_t headerRead = file.read(header, sizeof header);
    WavTagReader reader(file, header, headerRead);
    const bool found = reader.findDataTag();
    EXPECT_EQ(found, c.behind.has_value()) << c.name;
    if (!found) continue;
    EXPECT_EQ(reader.offset(), *c.behind) << c.name;
    EXPECT_EQ(reader.readLe32Partial(), c.size) << c.name;
    EXPECT_EQ(reader.offset(), std::min<std::uint64_t>(*c.behind + 4, c.fileSize)) << c.name;
  }
}
#endif

}  // namespace
}  // namespace kelvaro
