// The window tests' environment.
#include "preview/preview_test_env.h"

#include <cstdlib>
#include <string>

#include <QApplication>
#include <gtest/gtest.h>

#include "preview/picture_view.h"
#include "ui/ui_test_support.h"

namespace kelvaro::preview::testing {

// Prepares the process for window tests and gives them helpers to show a picture and check its
// pixels. The environment is changed only while no application exists, so that the toolkit starts
// with it in place. A test shows distinctPixels through showAtSize, then hands a grab of the view
// and the same picture to expectSharpSquares.
void ensurePreviewApplication() {
  if (QApplication::instance() == nullptr) {
    // The process id keeps test programs that run at the same time out of each other's folders.
    const auto base = std::filesystem::path(::testing::TempDir()) / ("kelvaro-preview-env-" + std::to_string(::getpid()));
    std::filesystem::create_directories(base / "home");
    std::filesystem::create_directories(base / "runtime");
    // The XDG rules ask for a runtime folder that its owner alone can access.
    std::filesystem::permissions(base / "runtime", std::filesystem::perms::owner_all);
    ::setenv("HOME", (base / "home").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (base / "runtime").c_str(), 1);
  }
  ui::testing_support::ensureApplication();
}

QString qPath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

void showAtSize(PictureView& view, QSize size, const QImage& image) {
  // A widget is not resized below its minimum size, so this comes before resize.
  view.setMinimumSize(1, 1);
  view.resize(size);
  view.showImage(image);
}

QImage distinctPixels(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    // Red and green stay within a byte up to 6 columns and 4 rows; blue alternates like a
    // chessboard.
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(40 * x + 20, 60 * y + 30, (x + y) % 2 == 0 ? 200 : 50));
  }
  return image;
}

void expectSharpSquares(const QImage& shot, QRect deviceRect, const QImage& image, int multiple) {
  ASSERT_EQ(deviceRect.size(), image.size() * multiple);
  int wrong = 0;
  for (int y = 0; y < deviceRect.height(); ++y) {
    for (int x = 0; x < deviceRect.width(); ++x) {
      // At multiple 4, device columns 4 to 7 all divide down to picture column 1.
      const QRgb expected = image.pixel(x / multiple, y / multiple);
      // Only mismatches raise the count, and the first three get their own message.
      if (shot.pixel(deviceRect.left() + x, deviceRect.top() + y) != expected && wrong++ < 3) {
        ADD_FAILURE() << "device pixel (" << deviceRect.left() + x << ", " << deviceRect.top() + y << ") is not frame pixel ("
                      << x / multiple << ", " << y / multiple << ")'s colour";
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "device pixels off";
}

}  // namespace kelvaro::preview::testing
