// The picture under fractional screen scaling (QT_SCALE_FACTOR=1.5, set
// before the application is made, so this suite has a process of its own):
// each frame pixel is a whole square of device pixels, never 1 or 2 wide.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include <QImage>
#include <QPixmap>

#include "preview/picture_view.h"
#include "preview/preview_window.h"
#include "preview/sound_output.h"
#include "support/fixtures.h"
#include <QCoreApplication>
#include <QLabel>
#include <QScreen>
#include <cstdio>
#include "preview/preview_test_env.h"

namespace kelvaro::preview {
namespace {

TEST(PreviewScaling, WholeSquaresOfDevicePixelsAtOneAndAHalf) {
  ::setenv("QT_SCALE_FACTOR", "1.5", 1);
  testing::ensurePreviewApplication();
  struct Case {
    std::string_view name;
    QSize view;  // logical pixels
    Zoom zoom;   // in device pixels
  };
  const Case cases[] = {
      // 15 x 9 logical pixels are 22 x 13 device pixels: 4 device pixels a
      // frame pixel, where 3 logical ones would be 4.5.
      {"FourNotThreeLogical", {15, 9}, {4, 1}},
      // 7 x 5 are 10 x 7: twice, where once logical would be 1.5.
      {"TwoNotOneLogical", {7, 5}, {2, 1}},
      {"SixIsFourLogical", {23, 14}, {6, 1}},
  };
  const QImage image = testing::distinctPixels(5, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureView view;
    testing::showAtSize(view, c.view, image);
    if (view.devicePixelRatioF() != 1.5) GTEST_SKIP() << "the screen's ratio is " << view.devicePixelRatioF();
    EXPECT_EQ(view.zoom(), c.zoom);
    const QPixmap shot = view.grab();
    ASSERT_EQ(shot.devicePixelRatio(), 1.5);
    testing::expectSharpSquares(shot.toImage(), view.devicePictureRect(), image, c.zoom.multiple);
  }
}

}  // namespace
}  // namespace kelvaro::preview

namespace kelvaro::preview {
namespace {

// A sound output whose time never moves: the player waits for it.
class StillSound final : public SoundOutput {
 public:
  bool start(std::uint64_t) override { return true; }
  void stop() override {}
  std::int64_t processedMicros() const override { return 0; }
  bool fedToTheEnd() const override { return false; }
  std::u16string failure() const override { return {}; }
};

// The window opens at the size for the largest whole zoom in device pixels,
// and a status line that grows and wraps ("Waiting for the sound device" in
// a narrow window) takes no height from the picture.
TEST(PreviewScaling, OpensAtAWholeZoomOfDevicePixelsAndKeepsIt) {
  ::setenv("QT_SCALE_FACTOR", "1.5", 1);
  testing::ensurePreviewApplication();
  const kelvaro::testing::TempDir dir;
  kelvaro::testing::writeFile(dir / "v.p2v", testing::makeP2v({.bmp = {.width = 80, .height = 60}, .frames = 2}));
  testing::ManualTime time;
  PreviewWindow window(&time, [](PreviewVideo&) { return SoundChoice{std::make_unique<StillSound>(), {}}; });
  ASSERT_TRUE(window.openFile(testing::qPath(dir / "v.p2v")));
  window.show();
  QCoreApplication::processEvents();
  const PictureView& picture = window.picture();
  if (picture.devicePixelRatioF() != 1.5) GTEST_SKIP() << "the screen's ratio is " << picture.devicePixelRatioF();
  const Zoom opened = picture.zoom();
  EXPECT_GE(opened.multiple, 2);
  // The view holds the picture at that zoom, in device pixels.
  EXPECT_EQ(picture.devicePictureRect().size(), opened.applied(QSize(80, 60)));
  // A width at which the status line fits while playing and wraps while waiting.
  auto* status = window.findChild<QLabel*>("status");
  ASSERT_NE(status, nullptr);
  const QString playing = status->text();
  const QString waiting = QString(playing).replace(QStringLiteral("Playing"), QStringLiteral("Waiting for the sound device"));
  const int labelWidth = status->fontMetrics().horizontalAdvance(playing) + 4;
  ASSERT_LT(labelWidth, status->fontMetrics().horizontalAdvance(waiting));
  window.resize(window.width() - status->width() + labelWidth, window.height());
  QCoreApplication::processEvents();
  const QSize pictureSize = picture.size();
  const Zoom zoom = picture.zoom();
  time.set(PreviewWindow::kWaitingMicros + 1);
  window.tick();
  ASSERT_TRUE(window.waitingForSound());
  ASSERT_EQ(status->text(), waiting);
  QCoreApplication::processEvents();
  EXPECT_EQ(picture.size(), pictureSize);
  EXPECT_EQ(picture.zoom(), zoom);
}

}  // namespace
}  // namespace kelvaro::preview
