// PictureView: a frame's picture, scaled up by the largest whole multiple
// that fits and drawn without smoothing, so that every stored pixel shows as
// a sharp square; black around it.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace kelvaro::preview {

class PictureView final : public QWidget {
 public:
  explicit PictureView(QWidget* parent = nullptr);

  // Shows image; a null image shows text (why there is no picture) instead.
  void showImage(const QImage& image);
  void showText(const QString& text);
  const QImage& image() const { return m_image; }

  // The whole multiple the picture is drawn at, at least 1, and where.
  int scale() const;
  QRect pictureRect() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage m_image;
  QString m_text;
};

}  // namespace kelvaro::preview
