// What a person sees: every text fits its control at small and large font
// sizes, and pictures of both dialogs (written to KELVARO_SCREENSHOT_DIR
// when it is set, for docs/).
#include <array>
#include <cstdlib>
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

#include "about_dlg.h"
#include "kelvaro_dlg.h"
#include "resource_ids.h"
#include "ui_test_support.h"

namespace kelvaro::ui {
namespace {

// The width a control needs to show its text whole.
int neededWidth(const QWidget& widget) {
  if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
    return label->text().isEmpty() ? 0 : label->fontMetrics().horizontalAdvance(label->text());
  }
  if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) return button->sizeHint().width();
  return 0;
}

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

class UiTextFits : public testing::TestWithParam<FitCase> {};

TEST_P(UiTextFits, EveryTextFitsItsControl) {
  testing_support::ensureApplication();
  for (const DialogTemplate* tmpl : {&kKelvaroDialogTemplate, &kAboutDialogTemplate}) {
    DialogTemplate scaled = *tmpl;
    scaled.fontPointSize = GetParam().pointSize;
    CDialogEx dialog(scaled);
    dialog.Create();
    for (const QWidget* widget : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (widget->isHidden()) continue;
      SCOPED_TRACE(widget->objectName().toStdString());
      EXPECT_LE(neededWidth(*widget), widget->width());
      EXPECT_LE(neededHeight(*widget), widget->height());
    }
    dialog.EndDialog(kIdCancel);
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, UiTextFits,
                         testing::ValuesIn(std::array{FitCase{"template_size", 8}, FitCase{"larger", 11},
                                                      FitCase{"large", 16}}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

void save(const QImage& image, const char* fileName) {
  const QString temp = QDir(QString::fromStdString(testing::TempDir())).filePath(QString::fromLatin1(fileName));
  EXPECT_TRUE(image.save(temp));
  if (const char* dir = std::getenv("KELVARO_SCREENSHOT_DIR"); dir != nullptr && *dir != '\0') {
    EXPECT_TRUE(image.save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(fileName))));
  }
}

TEST(DialogScreenshot, BothDialogs) {
  testing_support::ensureApplication();
  testing_support::ScriptedPrompts prompts;
  CKelvaroDlg dlg;
  dlg.Create();
  FormValues& v = dlg.formValues();
  v.m_wavPath = u"/home/me/p2video/sound.wav";
  v.m_lastBitmapPath = u"/home/me/p2video/frame0089.bmp";
  v.m_log = u"Show Info Only\r\nWav filesize = 1411244\r\nData String = data\r\n";
  dlg.showFormValues();
  dlg.setProgressRange(89);
  dlg.setProgressPosition(60);
  const QImage main = dlg.grab().toImage();
  EXPECT_EQ(main.size(), dlg.size() * dlg.devicePixelRatio());
  save(main, "dialog.png");

  CAboutDlg about;
  about.Create();
  const QImage picture = about.grab().toImage();
  EXPECT_EQ(picture.size(), about.size() * about.devicePixelRatio());
  save(picture, "about.png");
  about.EndDialog(kIdOk);
  dlg.EndDialog(kIdCancel);
}

}  // namespace
}  // namespace kelvaro::ui
