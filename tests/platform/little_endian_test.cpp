/*
 * Pins the byte order of the little-endian stores and loads: the lowest byte comes first in
 * memory.
 */
#include "platform/little_endian.h"

#include <gtest/gtest.h>

#include <array>

namespace kelvaro::little_endian {
namespace {

TEST(LittleEndian, PinsTheByteOrder) {
  std::array<std::uint8_t, 6> b{};
  putLe32(b.data(), 0x04030201);
  putLe16(b.data() + 4, 0x0605);
  EXPECT_EQ(b, (std::array<std::uint8_t, 6>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(loadLe32(b.data()), 0x04030201u);
  EXPECT_EQ(loadLe16(b.data() + 4), 0x0605u);
  // With the top bit set in each byte, a load that sign-extended a byte before combining it would
  // give a wrong value.
  const std::array<std::uint8_t, 4> high{0xFF, 0xFE, 0xFD, 0xFC};
  EXPECT_EQ(loadLe32(high.data()), 0xFCFDFEFFu);
  const std::array<std::uint8_t, 8> wide{1, 2, 3, 4, 5, 6, 7, 0xF8};
  EXPECT_EQ(loadLe64(wide.data()), 0xF807060504030201u) << "the high word's top bit kept";
}

}  // namespace
}  // namespace kelvaro::little_endian
