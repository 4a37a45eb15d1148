// toHeaderText: a title or description in its 8-bit form for the header.
#pragma once

#include <string>
#include <string_view>

namespace kelvaro {

// The text in the thread's 8-bit code page, cut to its first 99 bytes
// (without regard to character boundaries); no terminating zero.
std::string toHeaderText(std::u16string_view text);

}  // namespace kelvaro
