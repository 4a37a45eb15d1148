// PicturePlacer (yuv_picture.h). The planes are scaled one by one, as
// swscale does: each output sample is a bicubic blend (B = 0, C = 0.6) of the
// source samples around its centre, the filter widened by the factor when
// the picture shrinks; chroma is sited between its luma samples.
//
// A picture shown at its own size is not scaled, as swscale does not scale
// it either: each chroma sample is taken as it is for the pixels it covers
// (two by two in 4:2:0, two side by side in 4:2:2), and the colours are
// made in fixed point, each term of the matrix rounded down on its own.
// That is how the Linux import's pictures of that size are made (to the
// value, measured on every Y, U and V), where a blend of chroma rows and
// rounding to nearest came to 31 dB against them at colour edges.
#include "import_mf/yuv_picture.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "import_mf/deinterlacer.h"

namespace kelvaro::import_mf {

namespace {

constexpr double kCubicA = -0.6;

double cubic(double x) {
  x = std::fabs(x);
  if (x < 1) return ((kCubicA + 2) * x - (kCubicA + 3)) * x * x + 1;
  if (x < 2) return ((kCubicA * x - 5 * kCubicA) * x + 8 * kCubicA) * x - 4 * kCubicA;
  return 0;
}

std::uint8_t clampByte(float v) {
  return static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::lround(v)), 0, 255));
}

int chromaRowsOf(YuvLayout layout, int height) { return layout == YuvLayout::kYuy2 ? height : (height + 1) / 2; }

// A coefficient in the fixed point of the unscaled conversion: 13 bits of fraction.
constexpr int kFractionBits = 13;
int fixedPoint(double c) { return static_cast<int>(std::lround(c * (1 << kFractionBits))); }
// c x a, rounded down (toward minus infinity, as an arithmetic shift does)
int term(int a, int c) { return (a * c) >> kFractionBits; }
int sampleOf(float v) { return static_cast<int>(std::lround(v)); }

}  // namespace

std::size_t yuvPictureBytes(YuvLayout layout, std::size_t stride, std::size_t planeRows, int height) {
  if (height <= 0 || planeRows < static_cast<std::size_t>(height)) return 0;
  const auto h = static_cast<std::size_t>(height);
  switch (layout) {
    case YuvLayout::kNv12: return stride * planeRows + stride * ((h + 1) / 2);
    case YuvLayout::kI420: return stride * planeRows + 2 * ((stride + 1) / 2) * ((planeRows + 1) / 2);
    case YuvLayout::kYuy2: return stride * h;
  }
  return 0;
}

void weaveSecondField(YuvLayout layout, std::size_t stride, std::size_t planeRows, int height, bool topFieldFirst,
                      std::span<std::uint8_t> first, std::span<const std::uint8_t> second) {
  assert(first.size() >= yuvPictureBytes(layout, stride, planeRows, height) && second.size() >= first.size());
  // the rows of one plane at offset: the second field's of each rowBytes
  const auto weavePlane = [&](std::size_t offset, std::size_t rowBytes, int rows) {
    for (int y = topFieldFirst ? 1 : 0; y < rows; y += 2) {
      const std::size_t at = offset + static_cast<std::size_t>(y) * rowBytes;
      std::copy_n(second.begin() + static_cast<std::ptrdiff_t>(at), rowBytes,
                  first.begin() + static_cast<std::ptrdiff_t>(at));
    }
  };
  const int chromaRows = (height + 1) / 2;
  switch (layout) {
    case YuvLayout::kNv12:
      weavePlane(0, stride, height);
      weavePlane(stride * planeRows, stride, chromaRows);
      break;
    case YuvLayout::kI420: {
      const std::size_t chromaStride = (stride + 1) / 2;
      const std::size_t u = stride * planeRows;
      weavePlane(0, stride, height);
      weavePlane(u, chromaStride, chromaRows);
      weavePlane(u + chromaStride * ((planeRows + 1) / 2), chromaStride, chromaRows);
      break;
    }
    case YuvLayout::kYuy2: weavePlane(0, stride, height); break;
  }
}

PicturePlacer::PicturePlacer(const BmpLayout& layout, import::Fit fit, int quarterTurns)
    : m_layout(layout), m_fit(fit), m_quarterTurns(quarterTurns) {}

// start and span: the crop along this axis, in the plane's samples (a
// chroma plane's are half the luma's), sample k's centre at k + 0.5.
PicturePlacer::Taps PicturePlacer::taps(double start, double span, int sourceSize, int outSize) {
  Taps t;
  const double scale = span / outSize;
  const double widen = std::max(1.0, scale);
  const int radius = static_cast<int>(std::ceil(2 * widen));
  t.maxTaps = 2 * radius;
  // the crop's samples: the filter reads none outside it
  const int lo = std::clamp(static_cast<int>(std::floor(start)), 0, sourceSize - 1);
  const int hi = std::clamp(static_cast<int>(std::ceil(start + span)) - 1, lo, sourceSize - 1);
  const auto n = static_cast<std::size_t>(outSize);
  const auto m = static_cast<std::size_t>(t.maxTaps);
  t.first.resize(n);
  t.count.resize(n);
  t.weights.assign(n * m, 0.0f);
  std::vector<double> w(m);
  for (std::size_t i = 0; i < n; ++i) {
    // the output sample's centre as a position among the plane's samples
    const double position = start + (static_cast<double>(i) + 0.5) * scale - 0.5;
    const int first = static_cast<int>(std::floor(position)) - radius + 1;
    double sum = 0;
    for (std::size_t k = 0; k < m; ++k) {
      w[k] = cubic((first + static_cast<int>(k) - position) / widen);
      sum += w[k];
    }
    // taps outside the crop fold onto its edge samples
    const int from = std::clamp(first, lo, hi);
    const int to = std::clamp(first + t.maxTaps - 1, lo, hi);
    t.first[i] = from;
    t.count[i] = to - from + 1;
    float* out = t.weights.data() + i * m;
    for (std::size_t k = 0; k < m; ++k) {
      const int index = std::clamp(first + static_cast<int>(k), lo, hi);
      out[index - from] += static_cast<float>(w[k] / (sum != 0 ? sum : 1));
    }
  }
  return t;
}

// Scales a plane by x and y into out (x's output width by y's output height).
void PicturePlacer::resample(const float* plane, int planeWidth, int planeHeight, const Taps& x, const Taps& y,
                             std::vector<float>& out) {
  const std::size_t outWidth = x.first.size();
  const std::size_t outHeight = y.first.size();
  const auto pw = static_cast<std::size_t>(planeWidth);
  m_rows.assign(outWidth * static_cast<std::size_t>(planeHeight), 0.0f);
  for (std::size_t r = 0; r < static_cast<std::size_t>(planeHeight); ++r) {
    const float* in = plane + r * pw;
    float* row = m_rows.data() + r * outWidth;
    for (std::size_t i = 0; i < outWidth; ++i) {
      const float* w = x.weights.data() + i * static_cast<std::size_t>(x.maxTaps);
      const float* s = in + x.first[i];
      float v = 0;
      for (int k = 0; k < x.count[i]; ++k) v += w[k] * s[k];
      row[i] = v;
    }
  }
  out.assign(outWidth * outHeight, 0.0f);
  for (std::size_t j = 0; j < outHeight; ++j) {
    const float* w = y.weights.data() + j * static_cast<std::size_t>(y.maxTaps);
    float* row = out.data() + j * outWidth;
    for (int k = 0; k < y.count[j]; ++k) {
      const float* in = m_rows.data() + static_cast<std::size_t>(y.first[j] + k) * outWidth;
      const float wk = w[k];
      for (std::size_t i = 0; i < outWidth; ++i) row[i] += wk * in[i];
    }
  }
}

// The planes of picture as floats: luma at its size, u and v at the chroma's.
void PicturePlacer::unpack(const YuvPicture& picture, std::vector<float>& luma, std::vector<float>& u,
                           std::vector<float>& v) {
  const auto w = static_cast<std::size_t>(picture.width);
  const auto h = static_cast<std::size_t>(picture.height);
  const auto cw = static_cast<std::size_t>((picture.width + 1) / 2);
  const auto ch = static_cast<std::size_t>(chromaRowsOf(picture.layout, picture.height));
  luma.resize(w * h);
  u.resize(cw * ch);
  v.resize(cw * ch);
  const std::uint8_t* base = picture.bytes.data();
  const std::size_t stride = picture.stride;
  switch (picture.layout) {
    case YuvLayout::kNv12: {
      const std::uint8_t* uv = base + stride * picture.planeRows;
      for (std::size_t r = 0; r < h; ++r) {
        for (std::size_t x = 0; x < w; ++x) luma[r * w + x] = base[r * stride + x];
      }
      for (std::size_t r = 0; r < ch; ++r) {
        for (std::size_t x = 0; x < cw; ++x) {
          u[r * cw + x] = uv[r * stride + 2 * x];
          v[r * cw + x] = uv[r * stride + 2 * x + 1];
        }
      }
      break;
    }
    case YuvLayout::kI420: {
      const std::size_t chromaStride = (stride + 1) / 2;
      const std::uint8_t* uPlane = base + stride * picture.planeRows;
      const std::uint8_t* vPlane = uPlane + chromaStride * ((picture.planeRows + 1) / 2);
      for (std::size_t r = 0; r < h; ++r) {
        for (std::size_t x = 0; x < w; ++x) luma[r * w + x] = base[r * stride + x];
      }
      for (std::size_t r = 0; r < ch; ++r) {
        for (std::size_t x = 0; x < cw; ++x) {
          u[r * cw + x] = uPlane[r * chromaStride + x];
          v[r * cw + x] = vPlane[r * chromaStride + x];
        }
      }
      break;
    }
    case YuvLayout::kYuy2: {
      for (std::size_t r = 0; r < h; ++r) {
        const std::uint8_t* row = base + r * stride;
        for (std::size_t x = 0; x < w; ++x) luma[r * w + x] = row[2 * x];
        for (std::size_t x = 0; x < cw; ++x) {
          u[r * cw + x] = row[4 * x + 1];
          v[r * cw + x] = row[4 * x + 3];
        }
      }
      break;
    }
  }
}

void PicturePlacer::place(const YuvPicture& picture, import::AspectRatio aspect, bool interlaced, bool topFieldFirst,
                          std::span<std::uint8_t> file, const YuvPicture* before, const YuvPicture* after) {
  assert(picture.bytes.size() >= yuvPictureBytes(picture.layout, picture.stride, picture.planeRows, picture.height));
  const std::span<std::uint8_t> pixels = file.subspan(m_layout.pixelOffset);
  const int width = picture.width;
  const int height = picture.height;
  if (width != m_sourceWidth || height != m_sourceHeight || aspect.num != m_sourceAspect.num ||
      aspect.den != m_sourceAspect.den || picture.layout != m_layoutSeen) {
    m_sourceWidth = width;
    m_sourceHeight = height;
    m_sourceAspect = aspect;
    m_layoutSeen = picture.layout;
    m_placement = import::placePicture(width, height, aspect, m_quarterTurns, static_cast<int>(m_layout.width),
                                       static_cast<int>(m_layout.height), m_fit);
    // black (index 0 of the 3-3-2 palette too) wherever the picture is not
    std::fill(pixels.begin(), pixels.end(), std::uint8_t{0});
    const bool sideways = m_placement.quarterTurns % 2 != 0;
    m_scaledWidth = sideways ? m_placement.picture.height : m_placement.picture.width;
    m_scaledHeight = sideways ? m_placement.picture.width : m_placement.picture.height;
    const import::Rect& s = m_placement.source;
    const double chromaY = picture.layout == YuvLayout::kYuy2 ? 1.0 : 2.0;
    // swscale's own unscaled conversion takes 4:2:0 at an even height only
    m_unscaled = s.width == m_scaledWidth && s.height == m_scaledHeight &&
                 (picture.layout == YuvLayout::kYuy2 || m_scaledHeight % 2 == 0);
    m_lumaX = taps(s.x, s.width, width, m_scaledWidth);
    m_lumaY = taps(s.y, s.height, height, m_scaledHeight);
    // chroma to half the output's width, each sample shared by two pixels,
    // as swscale makes RGB: the FFmpeg import's pictures and these agree
    m_chromaX = taps(s.x / 2.0, s.width / 2.0, (width + 1) / 2, (m_scaledWidth + 1) / 2);
    m_chromaY = taps(s.y / chromaY, s.height / chromaY, chromaRowsOf(picture.layout, height), m_scaledHeight);
  }

  unpack(picture, m_y, m_u, m_v);
  const int cw = (width + 1) / 2;
  const int ch = chromaRowsOf(picture.layout, height);
  if (interlaced) {
    const auto sameShape = [&](const YuvPicture* other) {
      return other && other->layout == picture.layout && other->width == width && other->height == height;
    };
    const bool hasBefore = sameShape(before);
    const bool hasAfter = sameShape(after);
    if (hasBefore) unpack(*before, m_beforeY, m_beforeU, m_beforeV);
    if (hasAfter) unpack(*after, m_afterY, m_afterU, m_afterV);
    // 4:2:0 chroma rows alternate between the fields as well
    const auto deinterlace = [&](std::vector<float>& plane, const std::vector<float>& previous,
                                 const std::vector<float>& following, int planeWidth, int planeHeight) {
      m_field.resize(plane.size());
      deinterlacePlane(hasBefore ? std::span<const float>(previous) : std::span<const float>(), plane,
                       hasAfter ? std::span<const float>(following) : std::span<const float>(), planeWidth,
                       planeHeight, topFieldFirst, m_field);
      plane.swap(m_field);
    };
    deinterlace(m_y, m_beforeY, m_afterY, width, height);
    deinterlace(m_u, m_beforeU, m_afterU, cw, ch);
    deinterlace(m_v, m_beforeV, m_afterV, cw, ch);
  }
  if (m_unscaled) {
    cropUnscaled(picture.layout, cw);
  } else {
    resample(m_y.data(), width, height, m_lumaX, m_lumaY, m_scaledY);
    resample(m_u.data(), cw, ch, m_chromaX, m_chromaY, m_scaledU);
    resample(m_v.data(), cw, ch, m_chromaX, m_chromaY, m_scaledV);
  }
  toPixels(pixels, picture.fullRange, picture.matrix);
}

// The crop of the planes into the scaled ones, for a picture at its own
// size: luma as it is, and for each pair of output columns (and each row)
// the chroma sample that covers them. The crop's chroma starts at the
// sample that covers its first column and row (an odd crop offset rounded
// down, as a cropped frame's chroma planes start).
void PicturePlacer::cropUnscaled(YuvLayout layout, int planeChromaWidth) {
  const import::Rect& s = m_placement.source;
  const auto sw = static_cast<std::size_t>(m_scaledWidth);
  const auto scw = (sw + 1) / 2;
  const auto sh = static_cast<std::size_t>(m_scaledHeight);
  const auto width = static_cast<std::size_t>(m_sourceWidth);
  const auto cw = static_cast<std::size_t>(planeChromaWidth);
  m_scaledY.resize(sw * sh);
  m_scaledU.resize(scw * sh);
  m_scaledV.resize(scw * sh);
  const bool halfRows = layout != YuvLayout::kYuy2;
  for (std::size_t j = 0; j < sh; ++j) {
    const std::size_t row = static_cast<std::size_t>(s.y) + j;
    std::copy_n(m_y.begin() + static_cast<std::ptrdiff_t>(row * width + static_cast<std::size_t>(s.x)), sw,
                m_scaledY.begin() + static_cast<std::ptrdiff_t>(j * sw));
    const std::size_t chromaRow = halfRows ? static_cast<std::size_t>(s.y / 2) + j / 2 : row;
    const std::size_t from = chromaRow * cw + static_cast<std::size_t>(s.x / 2);
    std::copy_n(m_u.begin() + static_cast<std::ptrdiff_t>(from), scw,
                m_scaledU.begin() + static_cast<std::ptrdiff_t>(j * scw));
    std::copy_n(m_v.begin() + static_cast<std::ptrdiff_t>(from), scw,
                m_scaledV.begin() + static_cast<std::ptrdiff_t>(j * scw));
  }
}

// Converts the scaled planes to the bitmap's pixels and copies them into the
// placement's rectangle, turning them. Bitmap rows are stored bottom-up:
// picture row y is stored row height-1-y.
void PicturePlacer::toPixels(std::span<std::uint8_t> pixels, bool fullRange, YuvMatrix matrix) {
  // R = Y' + (2 - 2 Kr) V', B = Y' + (2 - 2 Kb) U', G from the rest
  const double kr = matrix == YuvMatrix::kBt709 ? 0.2126 : 0.299;
  const double kb = matrix == YuvMatrix::kBt709 ? 0.0722 : 0.114;
  const double kg = 1 - kr - kb;
  const double lumaGain = fullRange ? 1.0 : 255.0 / 219.0;
  const double chromaScale = fullRange ? 1.0 : 255.0 / 224.0;
  const double rvGain = (2 - 2 * kr) * chromaScale;
  const double buGain = (2 - 2 * kb) * chromaScale;
  const double guGain = -(2 - 2 * kb) * kb / kg * chromaScale;
  const double gvGain = -(2 - 2 * kr) * kr / kg * chromaScale;
  const auto lumaScale = static_cast<float>(lumaGain);
  const float lumaOffset = fullRange ? 0.0f : 16.0f;
  const auto rv = static_cast<float>(rvGain);
  const auto bu = static_cast<float>(buGain);
  const auto gu = static_cast<float>(guGain);
  const auto gv = static_cast<float>(gvGain);

  // the same in fixed point, for pictures at their own size
  const int fixedLuma = fixedPoint(lumaGain);
  const int fixedRv = fixedPoint(rvGain);
  const int fixedBu = fixedPoint(buGain);
  const int fixedGu = fixedPoint(guGain);
  const int fixedGv = fixedPoint(gvGain);
  const int fixedOffset = static_cast<int>(lumaOffset);

  const auto sw = static_cast<std::size_t>(m_scaledWidth);
  const int sh = m_scaledHeight;
  const auto rgbAt = [&](int sx, int sy, std::uint8_t(&bgr)[3]) {
    const std::size_t i = static_cast<std::size_t>(sy) * sw + static_cast<std::size_t>(sx);
    const std::size_t ci = static_cast<std::size_t>(sy) * ((sw + 1) / 2) + static_cast<std::size_t>(sx) / 2;
    if (m_unscaled) {
      const int y = term(sampleOf(m_scaledY[i]) - fixedOffset, fixedLuma);
      const int u = sampleOf(m_scaledU[ci]) - 128;
      const int v = sampleOf(m_scaledV[ci]) - 128;
      bgr[0] = static_cast<std::uint8_t>(std::clamp(y + term(u, fixedBu), 0, 255));
      bgr[1] = static_cast<std::uint8_t>(std::clamp(y + term(u, fixedGu) + term(v, fixedGv), 0, 255));
      bgr[2] = static_cast<std::uint8_t>(std::clamp(y + term(v, fixedRv), 0, 255));
      return;
    }
    const float y = (m_scaledY[i] - lumaOffset) * lumaScale;
    const float u = m_scaledU[ci] - 128.0f;
    const float v = m_scaledV[ci] - 128.0f;
    bgr[0] = clampByte(y + bu * u);
    bgr[1] = clampByte(y + gu * u + gv * v);
    bgr[2] = clampByte(y + rv * v);
  };
  const import::Rect& p = m_placement.picture;
  const std::size_t bpp = m_layout.bitsPerPixel / 8u;
  for (int y = 0; y < p.height; ++y) {
    const std::size_t storedRow = m_layout.height - 1 - static_cast<std::size_t>(p.y + y);
    std::uint8_t* out = pixels.data() + storedRow * m_layout.stride + static_cast<std::size_t>(p.x) * bpp;
    for (int x = 0; x < p.width; ++x) {
      // the scaled pixel that lands at (x, y) once turned clockwise
      const import::ScaledPixel turned = import::turnedPixel(m_placement.quarterTurns, x, y, m_scaledWidth, sh);
      std::uint8_t bgr[3];
      rgbAt(turned.x, turned.y, bgr);
      std::uint8_t* o = out + static_cast<std::size_t>(x) * bpp;
      switch (m_layout.bitsPerPixel) {
        case 8:  // the 3-3-2 palette's index: red in bits 7-5, green 4-2, blue 1-0
          o[0] = static_cast<std::uint8_t>((bgr[2] & 0xE0) | ((bgr[1] >> 3) & 0x1C) | (bgr[0] >> 6));
          break;
        case 16: {  // RGB555, little-endian
          const auto v = static_cast<std::uint16_t>((bgr[2] >> 3) << 10 | (bgr[1] >> 3) << 5 | (bgr[0] >> 3));
          o[0] = static_cast<std::uint8_t>(v & 0xFF);
          o[1] = static_cast<std::uint8_t>(v >> 8);
          break;
        }
        default: std::memcpy(o, bgr, 3); break;
      }
    }
  }
}

}  // namespace kelvaro::import_mf
