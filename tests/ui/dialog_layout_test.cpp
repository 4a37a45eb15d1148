// Dialog units and the templates turned into widgets: every control sits
// where its row says, at every font size, and resizing moves none.
#include <array>
#include <string_view>

#include <QApplication>
#include <QFont>
#include <QWidget>
#include <gtest/gtest.h>

#include "dialog/dialog_template.h"
#include "ui/dialog_units.h"
#include "ui/kelvaro_dlg.h"
#include "ui/ui_test_support.h"

namespace kelvaro::ui {
namespace {

using testing_support::ensureApplication;

// Checks the path from dialog units to pixels, first the rounding arithmetic alone, then whole
// dialogs built from their templates. The geometry tests ask the created dialog for its base units
// and map each template row with them, so the expected rectangles follow whatever font the machine
// provides. The window tests then look at the finished dialogs: child positions across a resize,
// titles and frame flags. Tests that touch fonts or widgets call ensureApplication first, because
// Qt needs an application object before either.
struct MulDivCase {
  std::string_view name;
  int a, b, c, expected;
};

TEST(UiDialogUnits, MulDivRoundsHalfAwayFromZero) {
  const std::array cases = {
      MulDivCase{"exact", 8, 6, 4, 12},
      MulDivCase{"below half", 1, 5, 4, 1},        // 1.25
      MulDivCase{"half rounds up", 1, 6, 4, 2},    // 1.5
      MulDivCase{"above half", 3, 5, 4, 4},        // 3.75
      MulDivCase{"negative half", -1, 6, 4, -2},   // -1.5
      MulDivCase{"negative divisor", 1, 6, -4, -2},
      MulDivCase{"zero", 0, 13, 8, 0},
  };
  for (const MulDivCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The product is formed before the division and the sign comes from the whole quotient: 1 * 6
    // / -4 is -1.5 and gives -2, where plain integer division would give -1.
    EXPECT_EQ(mulDivRounded(c.a, c.b, c.c), c.expected);
  }
}

TEST(UiDialogUnits, RectMapsBothCornersSoNeighboursStayAdjacent) {
  // With these bases a horizontal unit is 7/4 = 1.75 pixels and a vertical one 15/8 = 1.875, so
  // the edges below land on fractions and the rounding really matters.
  const DialogBaseUnits base{7, 15};
  // 12 + 86 = 98 units: the right edge of one control is the left edge of the next.
  const QRect left = mapDialogRect(12, 102, 86, 25, base);
  const QRect right = mapDialogRect(98, 102, 10, 25, base);
  // Both edges come from the same unit, 98, so both round 171.5 to 172. Rounding a width
  // separately from its position could leave a gap or an overlap of one pixel.
  EXPECT_EQ(left.x() + left.width(), right.x());
  // x 12*7/4 = 21, y 102*15/8 = 191.25, right 98*7/4 = 171.5, bottom 127*15/8 = 238.1
  EXPECT_EQ(left, QRect(21, 191, 172 - 21, 238 - 191));
}

struct FontCase {
  std::string_view name;
  int pointSize;
};

// The parameter is the point size given to both the application font and the template copy.
class UiTemplateGeometry : public testing::TestWithParam<FontCase> {};

TEST_P(UiTemplateGeometry, ControlsSitWhereTheirRowsSay) {
  ensureApplication();
  const QFont saved = QApplication::font();
  QFont font = saved;
  font.setPointSize(GetParam().pointSize);
  QApplication::setFont(font);
  {
    for (const DialogTemplate* tmpl : {&kKelvaroDialogTemplate, &kAboutDialogTemplate}) {
      SCOPED_TRACE(std::string(tmpl == &kAboutDialogTemplate ? "about" : "main"));
      // The template's own point size is the dialog font; the application
      // font only gives the family. Scale the template the same way.
      DialogTemplate scaled = *tmpl;
      scaled.fontPointSize = GetParam().pointSize;
      TemplateDialog dialog(scaled);
      dialog.Create();
      // Read after Create, from the dialog itself: the checks below compare the mapping of the
      // rows, not the font metrics, which differ between machines.
      const DialogBaseUnits base = dialog.baseUnits();
      // A zero base would collapse the expected rectangles to nothing, and the comparisons below
      // would say little.
      ASSERT_GT(base.x, 0);
      ASSERT_GT(base.y, 0);
      EXPECT_EQ(dialog.size(), mapDialogRect(0, 0, tmpl->width, tmpl->height, base).size());
      for (const ControlTemplate& row : tmpl->controls) {
        // The name is passed with its length, so it need not end in a null character.
        const QWidget* widget = dialog.findChild<QWidget*>(QString::fromLatin1(row.objectName.data(),
                                                                               static_cast<qsizetype>(row.objectName.size())));
        ASSERT_NE(widget, nullptr) << row.objectName;
        // Geometry is relative to the parent, as the row's coordinates are to the dialog. At base
        // 7 by 15, a row at 12, 102 sized 86 by 25 has to sit at 21, 191 with 151 by 47 pixels.
        EXPECT_EQ(widget->geometry(), mapDialogRect(row.x, row.y, row.width, row.height, base)) << row.objectName;
      }
      dialog.EndDialog(2);
    }
  }
  QApplication::setFont(saved);
}

// The case names become test name suffixes, so they must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Fonts, UiTemplateGeometry,
                         testing::ValuesIn(std::array{FontCase{"small", 8}, FontCase{"large", 12},
                                                      FontCase{"huge", 20}}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(UiTemplateGeometry, BaseUnitsGrowWithTheFont) {
  ensureApplication();
  QFont small = QApplication::font();
  small.setPointSize(8);
  // Copied from the small font so that family and style match and the point size alone accounts
  // for the difference.
  QFont large = small;
  large.setPointSize(16);
  const DialogBaseUnits a = dialogBaseUnitsOf(small);
  const DialogBaseUnits b = dialogBaseUnitsOf(large);
  EXPECT_GT(b.x, a.x);
  EXPECT_GT(b.y, a.y);
}

TEST(DialogWindow, ResizingMovesNoControl) {
  ensureApplication();
  // Declared before the dialog, so it is destroyed after it.
  testing_support::ScriptedPrompts prompts;
  CKelvaroDlg dlg;
  dlg.Create();
  std::vector<QRect> before;
  // Direct children only: a nested widget's geometry is relative to its own parent and would not
  // show a control moving in the dialog.
  for (const QWidget* child : dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) before.push_back(child->geometry());
  // Wider and flatter at once, so a layout that followed either dimension would shift or resize
  // some child.
  dlg.resize(dlg.width() * 2, dlg.height() / 2);
  std::vector<QRect> after;
  for (const QWidget* child : dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) after.push_back(child->geometry());
  EXPECT_EQ(before, after);
  dlg.EndDialog(2);
}

TEST(DialogWindow, FramesAsTheTemplatesSay) {
  ensureApplication();
  testing_support::ScriptedPrompts prompts;
  CKelvaroDlg dlg;
  dlg.Create();
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Kelvaro"));
  EXPECT_TRUE(dlg.windowFlags().testFlag(Qt::Window));  // a taskbar entry of its own
  EXPECT_FALSE(dlg.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(dlg.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(dlg.windowFlags().testFlag(Qt::WindowCloseButtonHint));
  // Qt fixes a widget's size by making its minimum and maximum equal, so unequal limits mean that
  // the size can still change.
  EXPECT_NE(dlg.minimumSize(), dlg.maximumSize());  // a resizable border
  dlg.EndDialog(2);

  CAboutDlg about;
  about.Create();
  EXPECT_EQ(about.windowTitle(), QStringLiteral("About Kelvaro"));
  EXPECT_EQ(about.minimumSize(), about.maximumSize());  // a fixed frame
  about.EndDialog(2);
}

}  // namespace
}  // namespace kelvaro::ui
