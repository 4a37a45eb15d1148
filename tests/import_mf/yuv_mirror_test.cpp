// mirrorYuvColumns on pictures built in code: in each layout, at an odd and
// an even width, every luma and chroma sample lands on its mirrored column,
// and the padding past the row is left alone.
#include "import_mf/yuv_mirror.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvaro::import_mf {
namespace {

TEST(MirrorYuvColumns, EverySampleToItsMirroredColumn) {
  struct Case {
    const char* name;
    YuvLayout layout;
    int width;
  };
  const Case cases[] = {{"Nv12Even", YuvLayout::kNv12, 6}, {"Nv12Odd", YuvLayout::kNv12, 5},
                        {"I420Even", YuvLayout::kI420, 6}, {"I420Odd", YuvLayout::kI420, 5},
                        {"Yuy2Even", YuvLayout::kYuy2, 6}, {"Yuy2Odd", YuvLayout::kYuy2, 5}};
  constexpr int kHeight = 4;
  constexpr std::size_t kPlaneRows = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t stride = c.layout == YuvLayout::kYuy2 ? 16 : 8;  // padding past each row
    std::vector<std::uint8_t> bytes(yuvPictureBytes(c.layout, stride, kPlaneRows, kHeight));
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const std::vector<std::uint8_t> before = bytes;
    mirrorYuvColumns(c.layout, stride, kPlaneRows, c.width, kHeight, bytes);
    const std::size_t w = static_cast<std::size_t>(c.width);
    const std::size_t cw = (w + 1) / 2;
    // (offset of sample x in row r) for each plane, and how many samples a row has
    const auto expectMirrored = [&](std::size_t planeAt, std::size_t rowBytes, std::size_t rows, std::size_t count,
                                    std::size_t size, std::size_t step, std::size_t firstByte) {
      for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t x = 0; x < count; ++x) {
          for (std::size_t b = 0; b < size; ++b) {
            const std::size_t from = planeAt + r * rowBytes + firstByte + x * step + b;
            const std::size_t to = planeAt + r * rowBytes + firstByte + (count - 1 - x) * step + b;
            ASSERT_EQ(bytes[to], before[from]) << "row " << r << " sample " << x;
          }
        }
      }
    };
    switch (c.layout) {
      case YuvLayout::kNv12:
        expectMirrored(0, stride, kHeight, w, 1, 1, 0);
        expectMirrored(stride * kPlaneRows, stride, kHeight / 2, cw, 2, 2, 0);
        break;
      case YuvLayout::kI420:
        expectMirrored(0, stride, kHeight, w, 1, 1, 0);
        expectMirrored(stride * kPlaneRows, stride / 2, kHeight / 2, cw, 1, 1, 0);
        expectMirrored(stride * kPlaneRows + stride / 2 * kPlaneRows / 2, stride / 2, kHeight / 2, cw, 1, 1, 0);
        break;
      case YuvLayout::kYuy2:
        expectMirrored(0, stride, kHeight, w, 1, 2, 0);   // Y
        expectMirrored(0, stride, kHeight, cw, 1, 4, 1);  // U
        expectMirrored(0, stride, kHeight, cw, 1, 4, 3);  // V
        break;
    }
    // the padding past the row keeps its bytes
    const std::size_t rowBytes = c.layout == YuvLayout::kYuy2 ? 4 * cw : w;
    EXPECT_EQ(bytes[stride - 1], before[stride - 1]);
    EXPECT_LT(rowBytes, stride);
  }
}

}  // namespace
}  // namespace kelvaro::import_mf
