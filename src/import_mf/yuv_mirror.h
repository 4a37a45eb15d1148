// A decoded YUV picture mirrored in place (left and right swapped), for a
// track whose display matrix mirrors it: the picture is then placed (turned,
// scaled) as any other, as the FFmpeg import mirrors before it turns.
// Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "import_mf/yuv_picture.h"

namespace kelvaro::import_mf {

// Mirrors the width x height picture held in bytes (its shape as in
// YuvPicture: layout, stride, planeRows); chroma samples are mirrored as
// whole samples (a pair of luma columns each).
// Requires: bytes holds yuvPictureBytes of the shape; stride at least the row's bytes.
void mirrorYuvColumns(YuvLayout layout, std::size_t stride, std::size_t planeRows, int width, int height,
                      std::span<std::uint8_t> bytes);

}  // namespace kelvaro::import_mf
