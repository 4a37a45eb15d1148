// What the window tests share: the toolkit application, a temporary HOME and
// XDG_RUNTIME_DIR (the sound library writes there), a hand-moved time
// source and .p2v files written for a test.
#pragma once

#include <cstdint>
#include <filesystem>

#include <QImage>
#include <QRect>
#include <QString>

#include "preview/frame_clock.h"
#include "preview/preview_fixtures.h"

namespace kelvaro::preview {
class PictureView;
}

namespace kelvaro::preview::testing {

// Makes the application once, after pointing HOME and XDG_RUNTIME_DIR at
// fresh folders.
void ensurePreviewApplication();

class ManualTime final : public TimeSource {
 public:
  std::int64_t nowMicros() const override { return m_now; }
  void set(std::int64_t micros) { m_now = micros; }

 private:
  std::int64_t m_now = 0;
};

QString qPath(const std::filesystem::path& path);

// Shows image in view at size (logical pixels), with no minimum size in the way.
void showAtSize(PictureView& view, QSize size, const QImage& image);

// A picture whose every pixel differs from its neighbours.
QImage distinctPixels(int width, int height);
// Each pixel of image fills exactly one multiple x multiple square of
// shot's device pixels, starting at deviceRect's corner: no smoothing, no
// square one pixel wider or narrower than the others.
void expectSharpSquares(const QImage& shot, QRect deviceRect, const QImage& image, int multiple);

}  // namespace kelvaro::preview::testing
