// What a person sees: every text fits its control at small and large font
// sizes, and pictures of both dialogs (written to KELVARO_SCREENSHOT_DIR
// when it is set, for docs/).
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <gtest/gtest.h>
#include <unistd.h>

#include "dialog/control_ids.h"
#include "support/fixtures.h"
#include "ui/kelvaro_dlg.h"
#include "ui/ui_test_support.h"

namespace kelvaro::ui {
namespace {

// The width a control needs to show its text whole.
int neededWidth(const QWidget& widget) {
  // The text is measured as one line in the label's own font. An empty label needs nothing and so
  // fits any width.
  if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
    return label->text().isEmpty() ? 0 : label->fontMetrics().horizontalAdvance(label->text());
  }
  // The size hint covers the frame or the check mark along with the text. QAbstractButton takes in
  // push buttons and check boxes alike.
  if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) return button->sizeHint().width();
  // 0 passes any width, so a line edit, for one, is not held to the length of its text.
  return 0;
}

// A check box is measured by its size hint, which has room for the indicator. Push buttons and
// line edits are measured by their font height alone, so the frame around the text does not count
// here as it does in a button's width.
int neededHeight(const QWidget& widget) {
  if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
    return label->text().isEmpty() ? 0 : label->fontMetrics().height();
  }
  if (qobject_cast<const QCheckBox*>(&widget) != nullptr) return widget.sizeHint().height();
  if (const auto* button = qobject_cast<const QPushButton*>(&widget)) return button->fontMetrics().height();
  if (const auto* line = qobject_cast<const QLineEdit*>(&widget)) return line->fontMetrics().height();
  return 0;
}

struct FitCase {
  std::string_view name;
  int pointSize;
};

class UiTextFits : public ::testing::TestWithParam<FitCase> {};

TEST_P(UiTextFits, EveryTextFitsItsControl) {
  testing_support::ensureApplication();
  for (const DialogTemplate* tmpl : {&kKelvaroDialogTemplate, &kAboutDialogTemplate}) {
    // A copy, so that the shared template keeps its own font size for the other cases.
    DialogTemplate scaled = *tmpl;
    scaled.fontPointSize = GetParam().pointSize;
    TemplateDialog dialog(scaled);
    dialog.Create();
    // Direct children only: widgets that the toolkit builds inside a control are not controls of
    // the template.
    for (const QWidget* widget : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // isHidden asks whether the widget itself was hidden. A check for visibility would also
      // depend on whether the dialog is on the screen.
      if (widget->isHidden()) continue;
      SCOPED_TRACE(widget->objectName().toStdString());
      EXPECT_LE(neededWidth(*widget), widget->width());
      EXPECT_LE(neededHeight(*widget), widget->height());
    }
    dialog.EndDialog(kIdCancel);
  }
}

// The three sizes are separate tests, named by their case. gtest allows only letters, digits and
// underscores in such names.
INSTANTIATE_TEST_SUITE_P(Fonts, UiTextFits,
                         ::testing::ValuesIn(std::array{FitCase{"template_size", 8}, FitCase{"larger", 11},
                                                      FitCase{"large", 16}}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The image goes to the test's temporary folder on each run, and to the named folder as well when
// the variable is set and not empty. QImage::save makes no folders, so that one must exist
// already.
void save(const QImage& image, const char* fileName) {
  const QString temp = QDir(QString::fromStdString(::testing::TempDir())).filePath(QString::fromLatin1(fileName));
  EXPECT_TRUE(image.save(temp));
  if (const char* dir = std::getenv("KELVARO_SCREENSHOT_DIR"); dir != nullptr && *dir != '\0') {
    EXPECT_TRUE(image.save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(fileName))));
  }
}

// The dialog after Create Video has completed on a 90-frame series.
TEST(DialogScreenshot, BothDialogs) {
  testing_support::ensureApplication();
  testing_support::ScriptedPrompts prompts;
  // A short folder name: the path boxes show it. The process id keeps two
  // runs of the suite on one machine out of each other's way.
  const auto samples = std::filesystem::path(::testing::TempDir()) / ("kelvaro-samples-" + std::to_string(::getpid()));
  // Files left under the same process id would mix with the series, so the folder is emptied
  // before it is filled.
  std::filesystem::remove_all(samples);
  std::filesystem::create_directory(samples);
  // Frames 0 to 89 make 90 files, the last being frame0089.bmp. The WAV file gets 5880 bytes of
  // sound for each of them, hence the 90 there too.
  kelvaro::testing::writeSeries(samples, "frame", ".bmp", 0, 89, 230454);
  kelvaro::testing::writeFile(samples / "tone.wav",
                              kelvaro::testing::makeWav(kelvaro::testing::WavSpec{.audioBytes = 5880 * 90}));
  CKelvaroDlg dlg;
  dlg.Create();
  // The open answers are taken from the front in the order of the clicks: the bitmap for
  // findLastBitmap, then the WAV file for findWav. Clicks in another order would put the paths in
  // the wrong boxes.
  prompts.m_openAnswers = {kelvaro::testing::u16(samples / "frame0089.bmp"), kelvaro::testing::u16(samples / "tone.wav")};
  prompts.m_saveAnswers = {kelvaro::testing::u16(samples / "Output.p2v")};
  dlg.findChild<QPushButton*>(QStringLiteral("findLastBitmap"))->click();
  dlg.findChild<QPushButton*>(QStringLiteral("findWav"))->click();
  dlg.findChild<QPushButton*>(QStringLiteral("createVideo"))->click();
  // Exactly one message, so no error box came before it and the picture shows a completed run.
  ASSERT_EQ(prompts.messageTexts(), std::vector<std::u16string>{u"Video creation complete."});
  const QImage main = dlg.grab().toImage();
  // grab gives an image in device pixels, so the dialog's size is scaled by the pixel ratio before
  // the two are compared.
  EXPECT_EQ(main.size(), dlg.size() * dlg.devicePixelRatio());
  save(main, "dialog.png");

  CAboutDlg about;
  about.Create();
  const QImage picture = about.grab().toImage();
  EXPECT_EQ(picture.size(), about.size() * about.devicePixelRatio());
  save(picture, "about.png");
  about.EndDialog(kIdOk);
  dlg.EndDialog(kIdCancel);
  std::filesystem::remove_all(samples);
}

}  // namespace
}  // namespace kelvaro::ui
