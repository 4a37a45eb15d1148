// Decoded YUV pictures (NV12, I420, YUY2, as Media Foundation's decoders
// give them) into the pixel rows of a bottom-up BMP: deinterlaced where
// asked, colour-converted by the picture's matrix and range, scaled with a
// bicubic filter (or, at its own size, converted as it is), cropped, turned
// and letterboxed as placePicture says.
// Portable; the FFmpeg import does the same with swscale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "analysis/bmp_header.h"
#include "import/import_plan.h"

namespace kelvaro::import_mf {

enum class YuvLayout {
  kNv12,  // a Y plane, then one plane of interleaved U and V at half width and height
  kI420,  // a Y plane, then a U plane and a V plane at half width and height
  kYuy2,  // one plane of Y0 U Y1 V, chroma at half width
};

enum class YuvMatrix { kBt601, kBt709 };

struct YuvPicture {
  YuvLayout layout = YuvLayout::kNv12;
  int width = 0;
  int height = 0;
  std::size_t stride = 0;     // bytes from one row of the first plane to the next
  std::size_t planeRows = 0;  // rows of the first plane before the next begins (at least height)
  std::span<const std::uint8_t> bytes;
  bool fullRange = false;  // 0-255 (JPEG), else 16-235 and 16-240
  YuvMatrix matrix = YuvMatrix::kBt601;
};

// The bytes a picture of this shape needs; 0 when the shape is impossible.
std::size_t yuvPictureBytes(YuvLayout layout, std::size_t stride, std::size_t planeRows, int height);

// Copies the rows of the second field of an interlaced picture (the odd
// rows when topFieldFirst, else the even ones; of 4:2:0 chroma, its rows
// alike) from second into first, both pictures of this shape: a source
// that makes a whole picture of each field on its own (two a frame, the
// first field's rows kept as they were decoded) gives the decoded picture
// back so. Requires: first and second hold yuvPictureBytes of the shape.
void weaveSecondField(YuvLayout layout, std::size_t stride, std::size_t planeRows, int height, bool topFieldFirst,
                      std::span<std::uint8_t> first, std::span<const std::uint8_t> second);

class PicturePlacer {
 public:
  PicturePlacer(const BmpLayout& layout, import::Fit fit, int quarterTurns);

  // Fills the pixels of file (a whole BMP file of the layout, headers
  // written) with picture. aspect: its pixels' shape. interlaced: the
  // picture holds two fields, the top one first when topFieldFirst, and is
  // shown at its first field's time (deinterlacePlane): the other field's
  // rows are made from the pictures decoded before and after it (of the
  // same shape; none before for the first picture, none after for the last).
  // Requires: picture.bytes (and before's, after's) holds yuvPictureBytes of its shape.
  void place(const YuvPicture& picture, import::AspectRatio aspect, bool interlaced, bool topFieldFirst,
             std::span<std::uint8_t> file, const YuvPicture* before = nullptr, const YuvPicture* after = nullptr);

 private:
  struct Taps {
    std::vector<int> first;      // the first source sample of each output sample
    std::vector<int> count;      // how many
    std::vector<float> weights;  // count[i] weights per output sample, at i x maxTaps
    int maxTaps = 0;
  };
  static Taps taps(double start, double span, int sourceSize, int outSize);
  void resample(const float* plane, int planeWidth, int planeHeight, const Taps& x, const Taps& y,
                std::vector<float>& out);
  void cropUnscaled(YuvLayout layout, int planeChromaWidth);
  void toPixels(std::span<std::uint8_t> pixels, bool fullRange, YuvMatrix matrix);
  static void unpack(const YuvPicture& picture, std::vector<float>& luma, std::vector<float>& u,
                     std::vector<float>& v);

  BmpLayout m_layout;
  import::Fit m_fit;
  int m_quarterTurns;
  int m_sourceWidth = -1;
  int m_sourceHeight = -1;
  import::AspectRatio m_sourceAspect{0, 0};
  import::Placement m_placement;
  int m_scaledWidth = 0;
  int m_scaledHeight = 0;
  bool m_unscaled = false;  // shown at its own size: chroma as it is, colours in fixed point
  Taps m_lumaX, m_lumaY, m_chromaX, m_chromaY;
  YuvLayout m_layoutSeen = YuvLayout::kNv12;
  // the planes as floats, the intermediate rows and the scaled planes
  std::vector<float> m_y, m_u, m_v, m_rows, m_scaledY, m_scaledU, m_scaledV;
  std::vector<float> m_beforeY, m_beforeU, m_beforeV, m_afterY, m_afterU, m_afterV, m_field;
};

}  // namespace kelvaro::import_mf
