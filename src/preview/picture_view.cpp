// PictureView: whole-multiple scaling with nearest-neighbour drawing.
#include "preview/picture_view.h"

#include <algorithm>

#include <QPaintEvent>
#include <QPainter>

namespace kelvaro::preview {

namespace {
// The picture's first size: about this tall, in whole multiples.
constexpr int kPreferredHeight = 480;
}  // namespace

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
  setObjectName("picture");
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

int PictureView::scale() const {
  if (m_image.isNull()) return 1;
  return std::max(1, std::min(width() / m_image.width(), height() / m_image.height()));
}

QRect PictureView::pictureRect() const {
  if (m_image.isNull()) return {};
  const QSize size = m_image.size() * scale();
  return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

QSize PictureView::sizeHint() const {
  if (m_image.isNull()) return {640, 480};
  return m_image.size() * std::max(1, kPreferredHeight / m_image.height());
}

void PictureView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (!m_image.isNull()) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);  // sharp pixels
    painter.drawImage(pictureRect(), m_image);
  } else if (!m_text.isEmpty()) {
    painter.setPen(Qt::white);
    painter.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, m_text);
  }
}

}  // namespace kelvaro::preview
