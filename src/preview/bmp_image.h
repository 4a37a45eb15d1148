// decodeBmp: the picture a frame's stored bitmap bytes hold, as the player
// shows it. Reads the BMP file header and info header from the bytes
// themselves (8, 16, 24 and 32 bits per pixel, also 1 and 4; bottom-up and
// top-down rows; BI_RGB and BI_BITFIELDS) and never reads past the bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace kelvaro::preview {

// Pixels as 0xFFRRGGBB, rows top first, width x height of them.
struct RgbImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t at(std::int32_t x, std::int32_t y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

// Why bytes do not decode, for the status line ("the bitmap ...").
struct BmpProblem {
  std::string text;
};

using BmpDecodeResult = std::variant<RgbImage, BmpProblem>;

// Decodes bytes as a BMP file. The pixel rows must lie within bytes (a video
// area holds the whole bitmap and its padding); palette entries beyond the
// bytes show black.
BmpDecodeResult decodeBmp(std::span<const std::uint8_t> bytes);

}  // namespace kelvaro::preview
