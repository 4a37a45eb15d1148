// PictureView: a frame's picture, scaled by the largest whole multiple of
// device pixels that fits (or, for a picture larger than the view, divided
// by the smallest whole number that makes it fit), drawn without smoothing
// when enlarged, so that every stored pixel shows as a sharp square of
// device pixels; black around it. The picture is never cropped.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace kelvaro::preview {

// A whole-number scale: multiple x for enlargement, 1 / divisor for
// reduction; one of the two is 1.
struct Zoom {
  int multiple = 1;
  int divisor = 1;

  QSize applied(QSize size) const;
  friend bool operator==(const Zoom&, const Zoom&) = default;
};

// The largest zoom at which a picture of size fits into space (both in the
// same pixels): the largest whole multiple, at least 1; below that the
// smallest whole divisor. Requires: picture is not empty.
Zoom zoomToFit(QSize picture, QSize space);

class PictureView final : public QWidget {
 public:
  explicit PictureView(QWidget* parent = nullptr);

  // Shows image; a null image shows text (why there is no picture) instead.
  void showImage(const QImage& image);
  void showText(const QString& text);
  const QImage& image() const { return m_image; }

  // The zoom in device pixels the picture is drawn at, and where: in device
  // pixels and in the widget's own (logical) coordinates.
  Zoom zoom() const;
  QRect devicePictureRect() const;
  QRectF pictureRect() const;

  // The size at which a picture of pictureSize shows at zoom, in the
  // widget's coordinates; the window sets it as this view's preferred size.
  void setPreferredPictureSize(QSize pictureSize, Zoom zoom);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage m_image;
  QString m_text;
  QSize m_preferred{640, 480};
};

}  // namespace kelvaro::preview
