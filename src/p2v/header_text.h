// toHeaderText: a title or description in its 8-bit form for the header.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvaro {

// The text in the thread's 8-bit code page, cut to its first 99 bytes
// (without regard to character boundaries); no terminating zero.
std::string toHeaderText(std::u16string_view text);

// When toHeaderText cuts text: "title: 130 bytes in the 8-bit code page;
// only the first 99 are stored" (name: "title" or "description"). Nothing
// for a text that fits.
std::optional<std::string> headerTextCutNote(std::string_view name, std::u16string_view text);

}  // namespace kelvaro
