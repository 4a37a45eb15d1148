// The text rules of the data exchange: "%d" reading of the frame-rate box,
// zero characters, the log box's line ends.
#include <array>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

#include "data_exchange_internal.h"
#include "dialog_layer.h"
#include "prompts.h"

namespace kelvaro::ui {
namespace {

struct IntegerCase {
  std::string_view name;
  std::u16string_view text;
  std::optional<std::int32_t> expected;
};

class UiDialogInteger : public testing::TestWithParam<IntegerCase> {};

TEST_P(UiDialogInteger, ReadsLikePercentD) {
  EXPECT_EQ(internal::parseDialogInteger(GetParam().text), GetParam().expected);
}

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

INSTANTIATE_TEST_SUITE_P(Cases, UiDialogInteger, testing::ValuesIn(kIntegerCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(UiDialogText, ShowStopsAtTheFirstZero) {
  using namespace std::string_view_literals;
  EXPECT_EQ(internal::upToFirstZero(u"ab\0cd"sv), u"ab");
  EXPECT_EQ(internal::upToFirstZero(u"\0x"sv), u"");
  EXPECT_EQ(internal::upToFirstZero(u"whole"sv), u"whole");
}

TEST(UiDialogText, MultiLineBoxGivesCrLfBetweenLines) {
  EXPECT_EQ(internal::fromMultiLineBoxText(u"a\u2029b\u2029"), u"a\r\nb\r\n");
  EXPECT_EQ(internal::fromMultiLineBoxText(u"a\u2028b"), u"a\r\nb");
  EXPECT_EQ(internal::fromMultiLineBoxText(u"no breaks"), u"no breaks");
}

struct FilterCase {
  std::string_view name;
  std::u16string_view filter;
  std::vector<FilterPair> pairs;
  QStringList qt;
};

TEST(UiFilterText, PairsAndQtNameFilters) {
  const std::array cases = {
      FilterCase{"bitmap picker",
                 u"First BMP image of series (*.bmp)|*.bmp|All Files (*.*)|*.*||",
                 {{u"First BMP image of series (*.bmp)", u"*.bmp"}, {u"All Files (*.*)", u"*.*"}},
                 {QStringLiteral("First BMP image of series (*.bmp)"), QStringLiteral("All Files (*)")}},
      FilterCase{"wav picker",
                 u"wav file (*.wav)|*.wav|All Files (*.*)|*.*||",
                 {{u"wav file (*.wav)", u"*.wav"}, {u"All Files (*.*)", u"*.*"}},
                 {QStringLiteral("wav file (*.wav)"), QStringLiteral("All Files (*)")}},
      FilterCase{"save dialog",
                 u"P2 Video File (*.p2v)|*.p2v|All Files (*.*)|*.*||",
                 {{u"P2 Video File (*.p2v)", u"*.p2v"}, {u"All Files (*.*)", u"*.*"}},
                 {QStringLiteral("P2 Video File (*.p2v)"), QStringLiteral("All Files (*)")}},
      FilterCase{"two patterns, description without them",
                 u"Bitmaps|*.bmp;*.dib||",
                 {{u"Bitmaps", u"*.bmp;*.dib"}},
                 {QStringLiteral("Bitmaps (*.bmp *.dib)")}},
      FilterCase{"missing final bar still ends", u"Text (*.txt)|*.txt|", {{u"Text (*.txt)", u"*.txt"}},
                 {QStringLiteral("Text (*.txt)")}},
      FilterCase{"pattern missing", u"Text (*.txt)", {}, {}},
      FilterCase{"empty", u"", {}, {}},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseFilter(c.filter), c.pairs);
    EXPECT_EQ(qtNameFilters(c.filter), c.qt);
  }
}

}  // namespace
}  // namespace kelvaro::ui
