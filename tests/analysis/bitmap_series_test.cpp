/*
 * Checks how a bitmap series is read from file titles and turned back into paths, using tables of
 * inputs and expected results. The first tests cover the plain functions for digits, prefix, first
 * index and path. The FrameNames tests then take frameBitmapPath as the reference for built names,
 * and also go the other way, from a listed name to the indices or the key it stands for. The last
 * test covers sector counts.
 */
#include "analysis/bitmap_series.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text.h"

namespace kelvaro {
namespace {

// The first character is never taken as a digit: "0120" gives 120 from three digits and the prefix
// "0", and "7" gives no digits. Values keep the low 32 bits as a signed number while the digit
// count stays whole, so "a3000000000" gives 3000000000 - 4294967296 = -1294967296 with 10 digits.
TEST(BitmapSeries, TrailingDigitsAndPrefix) {
  struct Case {
    const char16_t* title;
    std::int32_t value;
    std::int32_t digits;
    const char16_t* prefix;
  } cases[] = {
      {u"frame0120", 120, 4, u"frame"},
      {u"frame", 0, 0, u"frame"},
      {u"0120", 120, 3, u"0"},
      {u"7", 0, 0, u"7"},
      {u"", 0, 0, u""},
      {u"x12a", 0, 0, u"x12a"},
      {u"clip.0001", 1, 4, u"clip."},
      {u"a3000000000", -1294967296, 10, u"a"},
      {u"a12345678901", static_cast<std::int32_t>(12345678901ull % 4294967296ull), 11, u"a"},
      {u"f\u0661\u0662", 0, 0, u"f\u0661\u0662"},  // Arabic-Indic digits are no digits here
  };
  for (const Case& c : cases) {
    const TrailingDigits d = trailingDigits(c.title);
    EXPECT_EQ(d.value, c.value) << toUtf8(c.title);
    EXPECT_EQ(d.digitCount, c.digits) << toUtf8(c.title);
    EXPECT_EQ(seriesPrefix(c.title, d.digitCount), c.prefix) << toUtf8(c.title);
  }
}

// Reading starts at position lastLength - 1 and takes the digits leftwards from there. A start
// exactly at the end of the title gives 0, and one further on gives nothing: with a last length of
// 9 the start is 8, so "frame001", 8 characters long, gives 0 and "frame01", with 7, gives no
// index.
TEST(BitmapSeries, FirstIndexWalksTheLastTitlesPositions) {
  struct Exact {
    const char16_t* first;
    std::size_t lastLength;
    std::optional<std::int32_t> index;
  } exact[] = {
      {u"frame0001", 9, 1},
      {u"frame001", 9, 0},
      {u"frame01", 9, std::nullopt},
      {u"frame00001", 9, 0},
      {u"frame00710", 9, 71},  // positions 8..5 hold "0071"
      {u"00000000000000", 9, 0},
      {u"00000000000000", 15, 0},
      {u"00000000000000", 16, std::nullopt},
      {u"x", 0, 0},
      {u"", 1, 0},
      {u"", 2, std::nullopt},
      {u"a", 2, 0},
      {u"a9", 2, 9},
      {u"19", 2, 9},  // the first character never counts
  };
  for (const Exact& c : exact) EXPECT_EQ(firstIndexOf(c.first, c.lastLength), c.index) << toUtf8(c.first) << " " << c.lastLength;
}

// The index is written in at least ten places, a minus sign counting as one, and the last
// digitCount characters are kept. So -5 is "-000000005" with 10 digits but "0005" with 4, where
// the sign is cut off, and 12345 becomes "2345".
TEST(BitmapSeries, FramePathDigitsAndExtension) {
  BitmapSeries s;
  s.folder = u"clips/";
  s.prefix = u"frame";
  struct Case {
    std::int32_t digits;
    std::int32_t index;
    const char16_t* path;
  } cases[] = {
      {4, 7, u"clips/frame0007.BMP"},
      {4, 120, u"clips/frame0120.BMP"},
      {4, 12345, u"clips/frame2345.BMP"},  // always digitCount places
      {3, 5, u"clips/frame005.BMP"},
      {0, 5, u"clips/frame.BMP"},
      {10, 42, u"clips/frame0000000042.BMP"},
      {11, 42, u"clips/frame0000000042.BMP"},  // more than 10 digits: 10 in the path
      {10, -5, u"clips/frame-000000005.BMP"},
      {4, -5, u"clips/frame0005.BMP"},
      {11, -2147483647 - 1, u"clips/frame-2147483648.BMP"},
  };
  for (const Case& c : cases) {
    s.digitCount = c.digits;
    EXPECT_EQ(frameBitmapPath(s, c.index), c.path) << c.digits << " " << c.index;
  }
  s.folder.clear();
  s.digitCount = 4;
  EXPECT_EQ(frameBitmapPath(s, 1), u"frame0001.BMP");
}

// FrameNames builds the same paths as frameBitmapPath, natively too.
TEST(FrameNames, BuildsThePathsFrameBitmapPathNames) {
  BitmapSeries s;
  s.folder = u"clips/";
  s.prefix = u"Frame";
  for (const std::int32_t digits : {0, 3, 4, 10, 11, 14}) {
    s.digitCount = digits;
    FrameNames names(s);
    for (const std::int32_t index : {0, 7, 120, 12345, -5, 999999999, -2147483647 - 1, 2147483647}) {
      SCOPED_TRACE(std::to_string(digits) + " digits, index " + std::to_string(index));
      EXPECT_EQ(names.display(index), frameBitmapPath(s, index));
      EXPECT_EQ(names.native(index), toNativePath(frameBitmapPath(s, index)));
      EXPECT_EQ(NativePath(names.fileName(index)), toNativePath(frameBitmapPath(s, index).substr(6)));
    }
  }
}

// Which indices a listed file name serves: its own built name must equal it
// without regard to ASCII case, whatever the digits alone would allow.
TEST(FrameNames, ReadsTheIndicesAListedNameServes) {
  struct Case {
    const char* name;
    std::int32_t digits;
    std::int32_t first;
    std::int32_t last;
    const char* listed;
    std::vector<std::int32_t> indices;
  } cases[] = {
      {"plain", 4, 0, 120, "frame0007.BMP", {7}},
      {"lower case", 4, 0, 120, "frame0007.bmp", {7}},
      {"upper case", 4, 0, 120, "FRAME0007.BMP", {7}},
      {"last index", 4, 0, 120, "frame0120.bmp", {120}},
      {"beyond the last", 4, 0, 120, "frame0121.bmp", {}},
      {"before the first", 4, 10, 120, "frame0009.bmp", {}},
      {"too few digits", 4, 0, 120, "frame007.bmp", {}},
      {"too many digits", 4, 0, 120, "frame00007.bmp", {}},
      {"another prefix", 4, 0, 120, "frames0007.bmp", {}},
      {"another extension", 4, 0, 120, "frame0007.bmx", {}},
      {"a longer extension", 4, 0, 120, "frame0007.bmp.bak", {}},
      {"not digits", 4, 0, 120, "frame00x7.bmp", {}},
      {"prefix alone", 4, 0, 120, "frame.bmp", {}},
      {"no digits in the series", 0, 0, 0, "frame.bmp", {0}},
      // Frames whose kept digits hold no sign: i and -i share a name.
      {"signless digits", 4, -20000, 20000, "frame0005.bmp", {5, 10005, -5, -10005}},
      // Ten digits keep the sign of a negative index.
      {"a sign kept", 10, -20, 5, "frame-000000005.bmp", {-5}},
      {"no sign: the positive one", 10, -20, 5, "frame0000000005.bmp", {5}},
      {"the most negative index", 11, -2147483647 - 1, 0, "frame-2147483648.bmp", {-2147483647 - 1}},
      {"more digits than the name holds", 14, 0, 100, "frame0000000042.bmp", {42}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BitmapSeries s;
    s.folder = u"clips/";
    s.prefix = u"frame";
    s.digitCount = c.digits;
    s.firstIndex = c.first;
    s.lastIndex = c.last;
    FrameNames names(s);
    std::vector<std::int32_t> found;
    const NativePath listed = toNativePath(*fromUtf8(c.listed));
    names.forEachIndexNamed(listed, [&](std::int32_t i) {
      found.push_back(i);
      return true;
    });
    // The order counts too: for "frame0005.bmp" over -20000 to 20000 the indices must come as 5,
    // 10005, -5, -10005.
    EXPECT_EQ(found, c.indices);
  }
}

// Keys: equal exactly when the file names are, and a listed name's key is
// its frame's. Names that repeat (few digits) share one key.
TEST(FrameNames, KeysAreEqualExactlyWhenTheNamesAre) {
  // Several values are picked to collide at some widths: with 4 digits 5, 10005, -5 and -10005 are
  // all "0005", and with 9 digits 1000000005 loses its leading 1 and meets 5.
  const std::int32_t indices[] = {0, 5, 7, 10005, -5, -10005, 999999999, 1000000005, -1000000005, -999999999,
                                  2147483647, -2147483647 - 1, 42, -42};
  for (const std::int32_t digits : {0, 1, 4, 9, 10, 11}) {
    BitmapSeries s;
    s.prefix = u"f";
    s.digitCount = digits;
    s.firstIndex = -2147483647 - 1;
    s.lastIndex = 2147483647;
    FrameNames names(s);
    for (const std::int32_t i : indices) {
      const NativePath name(names.fileName(i));
      SCOPED_TRACE(name);
      EXPECT_EQ(names.keyOfName(name), names.key(i));
      for (const std::int32_t j : indices) {
        // Checks both directions at once: equal names must share a key and different names must
        // not.
        EXPECT_EQ(names.key(i) == names.key(j), NativePath(names.fileName(j)) == name) << j;
      }
    }
    // A name with another prefix, or with a letter among its digits, has no key at any width
    // tried.
    EXPECT_FALSE(names.keyOfName(toNativePath(u"g0005.BMP")));
    EXPECT_FALSE(names.keyOfName(toNativePath(u"f00x5.BMP")));
  }
}

TEST(FrameNames, StopsWhenTheVisitSaysSo) {
  BitmapSeries s;
  s.prefix = u"f";
  s.digitCount = 1;
  s.firstIndex = 0;
  s.lastIndex = 9;
  // Over this range "f0005.bmp" stands for four indices, 5, 10005, -5 and -10005, so some are
  // still left when the callback returns false at its second visit.
  s.digitCount = 4;
  s.firstIndex = -20000;
  s.lastIndex = 20000;
  FrameNames wide(s);
  int visits = 0;
  wide.forEachIndexNamed(toNativePath(u"f0005.bmp"), [&](std::int32_t) { return ++visits < 2; });
  EXPECT_EQ(visits, 2);
}

// A sector is 512 bytes and a part of one counts as whole: 230454 = 450 x 512 + 54 gives 451.
// 2147483136 is exactly 4194303 x 512, and adding 511 to it just reaches the largest 32-bit signed
// value. A negative size gives 0.
TEST(BitmapSeries, SectorsOfABitmap) {
  struct Case {
    std::int32_t bytes;
    std::int32_t sectors;
  } cases[] = {{0, 0}, {1, 1}, {511, 1}, {512, 1}, {513, 2}, {230454, 451}, {2147483136, 4194303}, {-1, 0}};
  for (const Case& c : cases) EXPECT_EQ(sectorsFor(c.bytes), c.sectors) << c.bytes;
}

}  // namespace
}  // namespace kelvaro
