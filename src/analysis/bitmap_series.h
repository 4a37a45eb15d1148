// BitmapSeries: the numbered bitmap files of one video, derived from the
// last and first file titles, and frameBitmapPath, which names frame i.
//
// Name grammar: title = prefix digits, where digits is the longest run of
// '0'..'9' at the end of the last title that does not include its first
// character. A frame path is folder + prefix + the last digitCount
// characters of i written with "%010d" + ".BMP".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvaro {

struct BitmapSeries {
  std::u16string folder;  // the last bitmap path up to its last separator
  std::u16string prefix;
  std::int32_t digitCount = 0;
  std::int32_t firstIndex = 0;
  std::int32_t lastIndex = 0;
  std::int32_t bitmapFileSize = 0;  // the last bitmap's length, low 32 bits
};

// The title the first bitmap takes in the all-zeros mode: fourteen zeros.
inline constexpr char16_t kAllZerosTitle[] = u"00000000000000";

// lastIndex and digitCount from the last title (wrapping 32-bit sums).
struct TrailingDigits {
  std::int32_t value = 0;
  std::int32_t digitCount = 0;
};
TrailingDigits trailingDigits(std::u16string_view lastTitle);

// firstIndex: the first title's digits at the last title's positions.
// Nothing when the first title is too short (the invalid-argument failure).
std::optional<std::int32_t> firstIndexOf(std::u16string_view firstTitle, std::size_t lastTitleLength);

// The prefix: the first L - digitCount characters of the last title.
std::u16string seriesPrefix(std::u16string_view lastTitle, std::int32_t digitCount);

// "%0*d" with width 10, then the last digitCount characters.
std::u16string frameDigits(std::int32_t index, std::int32_t digitCount);

// (bytes + 511) / 512 in 32-bit signed arithmetic: the sectors that hold
// bytes (a sum past 2^31 - 1 wraps, as the log's figure does).
std::int32_t sectorsFor(std::int32_t bytes);

// The path of frame i's bitmap file.
std::u16string frameBitmapPath(const BitmapSeries& series, std::int32_t index);

}  // namespace kelvaro
