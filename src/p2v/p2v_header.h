// buildP2vHeader: the 512 bytes of the P2vHeader. The reader (p2v_reader.h)
// decodes the same table.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "p2v/p2v_format.h"
#include "p2v/p2v_layout.h"

namespace kelvaro {

using P2vHeader = std::array<std::uint8_t, p2v::kHeaderSize>;

P2vHeader buildP2vHeader(std::int32_t frameRate, const P2vLayout& layout,
                         const std::array<std::uint8_t, p2v::kWavHeaderCopySize>& wavHeaderBytes,
                         const std::array<std::uint8_t, p2v::kBmpHeaderCopySize>& bitmapHeaderBytes,
                         std::u16string_view title, std::u16string_view description);

}  // namespace kelvaro
