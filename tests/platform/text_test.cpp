/*
 * Checks the text conversions: decimal formatting, UTF-16 to and from Windows-1252, strict UTF-8,
 * and a UTF-8 form that keeps invalid bytes. Strict decoding answers bad input with an empty
 * result, while the keeping form carries each bad byte through UTF-16 and back.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include "platform/path.h"

namespace kelvaro {
namespace {

TEST(FormatDecimal, SignedThirtyTwoBit) {
  // The smallest value is written as -2147483647 - 1 because the literal 2147483648 doesn't fit a
  // 32-bit int.
  struct Case {
    std::int32_t value;
    const char16_t* text;
  } cases[] = {{0, u"0"}, {7, u"7"}, {-1, u"-1"}, {1764078, u"1764078"}, {2147483647, u"2147483647"},
               {-2147483647 - 1, u"-2147483648"}, {-1294967296, u"-1294967296"}};
  for (const Case& c : cases) EXPECT_EQ(formatDecimal(c.value), c.text) << c.value;
}

// The POSIX stand-in; on Windows WideCharToMultiByte converts (tests/win32).
#ifndef _WIN32
TEST(AnsiCodePage, Windows1252StandsForTheThreadCodePage) {
  // What has no place in the code page becomes one '?' per character, not per UTF-16 unit.
  struct Case {
    const char* name;
    std::u16string in;
    std::string out;
  } cases[] = {
      {"ascii", u"My P2 Video", "My P2 Video"},
      {"empty", u"", ""},
      {"latin1", u"caf\u00e9 \u00ff\u00a0", "caf\xe9 \xff\xa0"},
      {"euro and quotes", u"\u20ac\u201c\u201d\u2122", "\x80\x93\x94\x99"},
      {"undefined bytes map to C1 controls", u"\u0081\u008d\u008f\u0090\u009d", "\x81\x8d\x8f\x90\x9d"},
      {"other C1 controls are missing", u"\u0080\u009f", "??"},
      {"cjk", u"\u65e5\u672c", "??"},
      {"surrogate pair is one character", u"a\U0001F600b", "a?b"},
      {"lone surrogate", std::u16string(1, u'\xD800') + u"x", "?x"},
      {"zero character stays", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(toAnsiCodePage(c.in), c.out) << c.name;
}
#endif

TEST(AnsiCodePage, RoundTripsEveryByte) {
  std::string all;
  // Byte 0 is left out, so 255 bytes make the trip.
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::u16string wide = fromWindows1252(all);
  const std::string back = toAnsiCodePage(wide);
  // 0x80..0x9F other than the five undefined ones map to real characters and back.
  EXPECT_EQ(back, all);
}

TEST(Utf8, ConvertsBothWaysAndRejectsInvalidBytes) {
  const std::u16string text = u"a\u00e9\u20ac\U0001F600";
  EXPECT_EQ(fromUtf8(toUtf8(text)).value(), text);
  EXPECT_EQ(toUtf8(u"\u00e9"), "\xc3\xa9");
  // In order: a byte that starts no sequence, two cut sequences, an overlong zero, an encoded
  // surrogate, a value above U+10FFFF and a stray continuation byte.
  const char* invalid[] = {"\xff", "\xc3", "\xe2\x82", "\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "a\x80"};
  for (const char* bytes : invalid) EXPECT_FALSE(fromUtf8(bytes).has_value()) << bytes;
  // Encoding has no failure result: a lone surrogate becomes U+FFFD.
  EXPECT_EQ(toUtf8(std::u16string(1, u'\xDC00')), "\xef\xbf\xbd");
}

// File names keep every byte: what is not UTF-8 travels as lone surrogates
// and comes back as the same bytes; for display it is U+FFFD.
TEST(Text, FileNameBytesSurviveTheRoundTrip) {
  // An invalid byte b becomes the unit 0xDC00 + b, so 0xE9 gives 0xDCE9. The encoded surrogate ED
  // B2 80 must stay three units: decoded to 0xDC80, it would come back as the single byte 0x80.
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"UTF-8", "caf\xC3\xA9", u"caf\u00E9"},
      {"Latin-1", "caf\xE9", u"caf\xDCE9"},
      {"a cut sequence", "a\xE2\x82", u"a\xDCE2\xDC82"},
      {"an overlong slash", "\xC0\xAF", u"\xDCC0\xDCAF"},
      {"an encoded surrogate", "\xED\xB2\x80", u"\xDCED\xDCB2\xDC80"},
      {"an emoji", "\xF0\x9F\x8E\xAC", u"\U0001F3AC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fromUtf8KeepingBytes(c.bytes), c.text);
    EXPECT_EQ(toUtf8KeepingBytes(c.text), c.bytes);
#ifndef _WIN32  // POSIX names are bytes; Windows names are UTF-16 already
    EXPECT_EQ(toNativePath(c.text), c.bytes);
#endif
  }
  EXPECT_EQ(toUtf8(u"caf\xDCE9"), "caf\xEF\xBF\xBD");
}

}  // namespace
}  // namespace kelvaro
