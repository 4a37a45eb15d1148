// A decoded YUV picture mirrored in place (yuv_mirror.h).
#include "import_mf/yuv_mirror.h"

#include <algorithm>
#include <cassert>

namespace kelvaro::import_mf {

namespace {

// Reverses the order of the count samples (size bytes each) at the start of
// each of rows rows, stride bytes apart. Requires: count >= 1.
void reverseSamples(std::uint8_t* first, std::size_t rows, std::size_t stride, std::size_t count, std::size_t size) {
  for (std::size_t r = 0; r < rows; ++r) {
    std::uint8_t* row = first + r * stride;
    for (std::size_t a = 0, b = count - 1; a < b; ++a, --b) {
      std::swap_ranges(row + a * size, row + a * size + size, row + b * size);
    }
  }
}

}  // namespace

void mirrorYuvColumns(YuvLayout layout, std::size_t stride, std::size_t planeRows, int width, int height,
                      std::span<std::uint8_t> bytes) {
  assert(bytes.size() >= yuvPictureBytes(layout, stride, planeRows, height));
  if (width < 2 || height < 1) return;
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  const std::size_t cw = (w + 1) / 2;
  std::uint8_t* base = bytes.data();
  switch (layout) {
    case YuvLayout::kNv12:
      reverseSamples(base, h, stride, w, 1);
      reverseSamples(base + stride * planeRows, (h + 1) / 2, stride, cw, 2);  // U and V side by side
      break;
    case YuvLayout::kI420: {
      const std::size_t chromaStride = (stride + 1) / 2;
      std::uint8_t* u = base + stride * planeRows;
      reverseSamples(base, h, stride, w, 1);
      reverseSamples(u, (h + 1) / 2, chromaStride, cw, 1);
      reverseSamples(u + chromaStride * ((planeRows + 1) / 2), (h + 1) / 2, chromaStride, cw, 1);
      break;
    }
    case YuvLayout::kYuy2:
      // Y0 U Y1 V per two pixels: the lumas at even bytes, U and V at 4m + 1 and 4m + 3
      for (std::size_t r = 0; r < h; ++r) {
        std::uint8_t* row = base + r * stride;
        for (std::size_t a = 0, b = w - 1; a < b; ++a, --b) std::swap(row[2 * a], row[2 * b]);
        for (std::size_t a = 0, b = cw - 1; a < b; ++a, --b) {
          std::swap(row[4 * a + 1], row[4 * b + 1]);
          std::swap(row[4 * a + 3], row[4 * b + 3]);
        }
      }
      break;
  }
}

}  // namespace kelvaro::import_mf
