// The rules every dialog front end shares: the "%d" reading of the
// frame-rate box, the show rule for texts, the file-filter grammar and the
// minimised icon's place.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "commands/create_video.h"
#include "dialog/dialog_behaviour.h"
#include "dialog/dialog_integer.h"
#include "dialog/file_filter.h"

namespace kelvaro {
namespace {

// Drives four dialog helpers through tables that pair an input with the exact result expected. The
// rows for parseDialogInteger become one test each, while those for textNeedsUpdate, parseFilter
// and minimisedIconOrigin are looped over inside a single test, where SCOPED_TRACE puts the row's
// name on a failure and EXPECT lets the later rows still run. No state passes between rows, so
// their order does not matter.
struct IntegerCase {
  std::string_view name;
  std::u16string_view text;
  // Empty when the text holds no number, which differs from reading 0: "0x1F" gives 0, "fps" gives
  // nothing.
  std::optional<std::int32_t> expected;
};

class DialogInteger : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(DialogInteger, ReadsLikePercentD) { EXPECT_EQ(parseDialogInteger(GetParam().text), GetParam().expected); }

// A value outside the 32-bit range keeps its low 32 bits instead of being clamped or rejected. For
// -99999999999, taking 23 times 4294967296 from 99999999999 leaves 1215752191, and the sign makes
// it -1215752191. Leading white space counts towards the 63 characters, so a 9 after 63 blanks is
// not seen.
constexpr std::array kIntegerCases = {
    IntegerCase{"plain", u"30", 30},
    IntegerCase{"trailing_text", u"25 fps", 25},
    IntegerCase{"negative", u"-3", -3},
    IntegerCase{"plus_sign", u"+7", 7},
    IntegerCase{"leading_white_space", u" \t\r\n\v\f12", 12},
    IntegerCase{"trailing_garbage_right_after", u"12abc", 12},
    IntegerCase{"leading_zeros", u"007", 7},
    IntegerCase{"hex_reads_the_zero", u"0x1F", 0},
    IntegerCase{"empty", u"", std::nullopt},
    IntegerCase{"only_white_space", u"   ", std::nullopt},
    IntegerCase{"word", u"fps", std::nullopt},
    IntegerCase{"sign_alone", u"-", std::nullopt},
    IntegerCase{"space_after_sign", u"- 5", std::nullopt},
    IntegerCase{"two_signs", u"+-5", std::nullopt},
    IntegerCase{"decimal_point_first", u".5", std::nullopt},
    IntegerCase{"fraction_reads_whole_part", u"29.97", 29},
    IntegerCase{"full_width_digit_is_no_digit", u"\uFF13", std::nullopt},
    IntegerCase{"no_break_space_is_no_white_space", u"\u00A05", std::nullopt},
    IntegerCase{"int_max", u"2147483647", 2147483647},
    IntegerCase{"int_min", u"-2147483648", -2147483647 - 1},
    IntegerCase{"above_range_wraps", u"2147483648", -2147483647 - 1},
    IntegerCase{"far_above_range_wraps", u"99999999999999999999", 1661992959},
    IntegerCase{"below_range_wraps", u"-99999999999", -1215752191},
    // Only the first 63 characters are read.
    IntegerCase{"number_inside_63", u"                                                              9", 9},
    IntegerCase{"number_past_63", u"                                                               9", std::nullopt},
    IntegerCase{"digits_cut_at_63",
                u"000000000000000000000000000000000000000000000000000000000000123456", 123},
};

// GoogleTest builds the test's name from the row's name, which must therefore be unique and made
// of letters, digits and underscores; the looped tables below may use spaces.
INSTANTIATE_TEST_SUITE_P(Cases, DialogInteger, ::testing::ValuesIn(kIntegerCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(DialogText, ABoxShowingTheTextIsLeftAloneUpTo256Characters) {
  using namespace std::string_literals;
  // Owns its strings because the rows of 256 and 257 characters are built at run time and would
  // leave a view dangling.
  struct Case {
    std::string_view name;
    std::u16string current;
    std::u16string next;
    bool update;
  };
  // The comparison covers 256 characters, so equal texts of 257 still ask for an update. The new
  // text ends at its first zero, so "ab", zero, "cd" matches a box showing "ab". The s suffix
  // keeps the characters after the zero, which a plain literal would lose on its way into the
  // string.
  const std::array cases = {
      Case{"same", u"My P2 Video", u"My P2 Video", false},
      Case{"different", u"My P2 Video", u"Other", true},
      Case{"same 256", std::u16string(256, u'x'), std::u16string(256, u'x'), false},
      Case{"same 257", std::u16string(257, u'x'), std::u16string(257, u'x'), true},
      Case{"zero cuts the member", u"ab", u"ab\0cd"s, false},
      Case{"zero first", u"", u"\0x"s, false},
      Case{"empty into text", u"text", u"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(textNeedsUpdate(c.current, c.next), c.update);
  }
}

TEST(FileFilter, PairsUpToTheClosingBar) {
  struct Case {
    std::string_view name;
    std::u16string_view filter;
    std::vector<FilterPair> pairs;
  };
  // Parts are taken in twos, description then pattern, until one is empty or missing; a
  // description left without a pattern is dropped. In "A|*.a||B|*.b||" the empty part after *.a
  // ends the list, so B never becomes a pair.
  const std::array cases = {
      Case{"bitmap picker", kBitmapFilter,
           {{u"First BMP image of series (*.bmp)", u"*.bmp"}, {u"All Files (*.*)", u"*.*"}}},
      Case{"wav picker", kWavFilter, {{u"wav file (*.wav)", u"*.wav"}, {u"All Files (*.*)", u"*.*"}}},
      Case{"save dialog", kP2vSaveFilter, {{u"P2 Video File (*.p2v)", u"*.p2v"}, {u"All Files (*.*)", u"*.*"}}},
      Case{"two patterns", u"Bitmaps|*.bmp;*.dib||", {{u"Bitmaps", u"*.bmp;*.dib"}}},
      Case{"one closing bar", u"Text (*.txt)|*.txt|", {{u"Text (*.txt)", u"*.txt"}}},
      Case{"no closing bars", u"A|*.a", {{u"A", u"*.a"}}},
      Case{"description without pattern", u"A|*.a|B||", {{u"A", u"*.a"}}},
      Case{"stops at the empty part", u"A|*.a||B|*.b||", {{u"A", u"*.a"}}},
      Case{"pattern missing", u"Text (*.txt)", {}},
      Case{"empty", u"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseFilter(c.filter), c.pairs);
  }
}

TEST(MinimisedIcon, CentredWithTruncation) {
  struct Case {
    std::string_view name;
    int width, height, cx, cy;
    std::pair<int, int> origin;
  };
  // Each origin is (client - icon + 1) / 2 in integer division: a width of 101 gives (101 - 32 +
  // 1) / 2 = 35. Rounding down instead of toward zero would turn -10 and -15 into -11 and -16.
  const std::array cases = {
      Case{"even", 100, 60, 32, 32, {34, 14}},
      Case{"odd rounds up", 101, 61, 32, 32, {35, 15}},
      Case{"icon size", 32, 32, 32, 32, {0, 0}},
      Case{"client smaller than icon", 10, 0, 32, 32, {-10, -15}},  // -21/2 and -31/2 truncate toward zero
      Case{"empty client", 0, 0, 32, 32, {-15, -15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(minimisedIconOrigin(c.width, c.height, c.cx, c.cy), c.origin);
  }
}

}  // namespace
}  // namespace kelvaro
