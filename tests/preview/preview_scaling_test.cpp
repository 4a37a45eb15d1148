// The picture under fractional screen scaling (QT_SCALE_FACTOR=1.5, set
// before the application is made, so this suite has a process of its own):
// each frame pixel is a whole square of device pixels, never 1 or 2 wide.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include <QImage>
#include <QPixmap>

#include "preview/picture_view.h"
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
