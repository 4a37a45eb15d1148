// The "%d" reading of a dialog box, by hand: no locale, no C library call.
#include "dialog/dialog_integer.h"

#include <algorithm>

namespace kelvaro {

namespace {

constexpr bool isCSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
constexpr bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

std::optional<std::int32_t> parseDialogInteger(std::u16string_view text) {
  text = text.substr(0, std::min(text.size(), kIntegerReadLimit));
  // With no zero character, find gives npos, and min turns that into the full size, so the text
  // stays whole.
  text = text.substr(0, std::min(text.size(), text.find(u'\0')));
  std::size_t i = 0;
  while (i < text.size() && isCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  // One sign is taken and no space after it, so "+-5" and "- 5" both give nothing.
  if (i >= text.size() || !isDigit(text[i])) return std::nullopt;
  std::uint32_t value = 0;
  // Unsigned arithmetic wraps by definition where signed overflow would be undefined: "4294967297"
  // gives 1.
  for (; i < text.size() && isDigit(text[i]); ++i) value = value * 10u + static_cast<std::uint32_t>(text[i] - u'0');
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

}  // namespace kelvaro
