// The Qt side of the exchange's text rules: the log box's line ends and the
// filter text as Qt name filters (the rules themselves are tests/dialog's).
#include <array>
#include <string_view>

#include <gtest/gtest.h>

#include "dialog/file_filter.h"
#include "ui/kelvaro_dlg.h"
#include "ui/prompts.h"

namespace kelvaro::ui {
namespace {

// Pins two pure text conversions with literal expectations, so neither test creates an application
// or a widget. One turns the separators of a multi-line box into CR LF. The other feeds each
// bar-separated filter string twice, once to parseFilter for description and pattern pairs and
// once to qtNameFilters for the strings a Qt file dialog takes.
TEST(UiDialogText, MultiLineBoxGivesCrLfBetweenLines) {
  // U+2029 ends a paragraph and U+2028 breaks a line inside one; both become CR LF, and a trailing
  // separator keeps its own, so two separators give two line ends.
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
  // For Qt, "*.*" becomes "*", since Qt would match only names with a dot. Patterns missing from
  // the description are appended, with spaces in place of semicolons: "Bitmaps" gives "Bitmaps
  // (*.bmp *.dib)".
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
