// buildP2vHeader: the 512 bytes of the P2vHeader, built from a source's
// facts and the layout, the same way for every source. The reader
// (p2v_reader.h) decodes the same table.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "p2v/frame_source.h"
#include "p2v/p2v_format.h"
#include "p2v/p2v_layout.h"

namespace kelvaro {

using P2vHeader = std::array<std::uint8_t, p2v::kHeaderSize>;

// layout is the one computeP2vLayout gives for source's facts at frameRate.
P2vHeader buildP2vHeader(const FrameSourceFacts& source, std::int32_t frameRate, const P2vLayout& layout,
                         std::u16string_view title, std::u16string_view description);

}  // namespace kelvaro
