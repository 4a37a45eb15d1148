// PictureView: whole-number scaling in device pixels, nearest-neighbour
// drawing when enlarged.
#include "preview/picture_view.h"

#include <algorithm>
#include <cmath>

#include <QPaintEvent>
#include <QPainter>

namespace kelvaro::preview {

QSize Zoom::applied(QSize size) const {
  return {std::max(1, size.width() * multiple / divisor), std::max(1, size.height() * multiple / divisor)};
}

Zoom zoomToFit(QSize picture, QSize space) {
  const int multiple = std::min(space.width() / picture.width(), space.height() / picture.height());
  if (multiple >= 1) return Zoom{multiple, 1};
  // The smallest divisor that brings both sides within the space.
  const auto ceilDiv = [](int a, int b) { return b <= 0 ? a : (a + b - 1) / b; };
  return Zoom{1, std::max({2, ceilDiv(picture.width(), std::max(1, space.width())),
                           ceilDiv(picture.height(), std::max(1, space.height()))})};
}

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
  setObjectName("picture");
  // Tells Qt not to erase the background first; paintEvent keeps its side by filling the whole
  // widget with black.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(160, 120);
}

void PictureView::showImage(const QImage& image) {
  m_image = image;
  m_text.clear();
  update();
}

void PictureView::showText(const QString& text) {
  m_image = QImage();
  m_text = text;
  update();
}

// The view's size in device pixels: its logical size times the screen's
// ratio (1.5 under QT_SCALE_FACTOR=1.5), rounded down.
namespace {
QSize deviceSizeOf(const QWidget& widget) {
  const qreal ratio = widget.devicePixelRatioF();
  return {static_cast<int>(std::floor(widget.width() * ratio)), static_cast<int>(std::floor(widget.height() * ratio))};
}
}  // namespace

Zoom PictureView::zoom() const {
  if (m_image.isNull()) return {};
  return zoomToFit(m_image.size(), deviceSizeOf(*this));
}

QRect PictureView::devicePictureRect() const {
  if (m_image.isNull()) return {};
  const QSize device = deviceSizeOf(*this);
  const QSize size = zoom().applied(m_image.size());
  return {QPoint((device.width() - size.width()) / 2, (device.height() - size.height()) / 2), size};
}

QRectF PictureView::pictureRect() const {
  const QRect device = devicePictureRect();
  const qreal ratio = devicePixelRatioF();
  return {device.x() / ratio, device.y() / ratio, device.width() / ratio, device.height() / ratio};
}

void PictureView::setPreferredPictureSize(QSize pictureSize, Zoom zoom) {
  const QSize device = zoom.applied(pictureSize);
  const qreal ratio = devicePixelRatioF();
  // At a fractional ratio the window's size in device pixels is rounded,
  // and the view may come out a logical pixel short: one to spare keeps
  // the zoom.
  const int spare = ratio == std::floor(ratio) ? 0 : 1;
  m_preferred = QSize(static_cast<int>(std::ceil(device.width() / ratio)) + spare,
                      static_cast<int>(std::ceil(device.height() / ratio)) + spare);
  updateGeometry();
}

QSize PictureView::sizeHint() const { return m_preferred; }

void PictureView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (!m_image.isNull()) {
    // Drawn in device pixels, so that a whole multiple stays whole at any
    // screen ratio; a reduced picture is smoothed, an enlarged one not.
    painter.setTransform(QTransform::fromScale(1.0 / devicePixelRatioF(), 1.0 / devicePixelRatioF()));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, zoom().divisor > 1);
    painter.drawImage(devicePictureRect(), m_image);
  } else if (!m_text.isEmpty()) {
    painter.setPen(Qt::white);
    painter.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, m_text);
  }
}

}  // namespace kelvaro::preview
