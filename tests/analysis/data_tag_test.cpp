#include "data_tag.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace kelvaro
