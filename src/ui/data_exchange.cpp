// The text rules of the data exchange.
#include <algorithm>
#include <limits>

#include "data_exchange_internal.h"

namespace kelvaro::ui::internal {

namespace {

constexpr bool isCSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
constexpr bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

std::optional<std::int32_t> parseDialogInteger(std::u16string_view text) {
  text = text.substr(0, std::min(text.size(), kIntegerTextLimit));
  std::size_t i = 0;
  while (i < text.size() && isCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  if (i == text.size() || !isDigit(text[i])) return std::nullopt;
  // Accumulate the magnitude, held at one past the 32-bit range so an
  // overlong number still reads to its end.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    magnitude = std::min(kLimit, magnitude * 10 + (text[i] - u'0'));
  }
  const std::int64_t value = negative ? -magnitude : std::min(magnitude, kLimit - 1);
  return static_cast<std::int32_t>(value);
}

std::u16string_view upToFirstZero(std::u16string_view text) {
  return text.substr(0, std::min(text.size(), text.find(u'\0')));
}

std::u16string fromMultiLineBoxText(std::u16string_view raw) {
  std::u16string text;
  text.reserve(raw.size());
  for (const char16_t c : raw) {
    if (c == u'\u2029' || c == u'\u2028') {
      text += u"\r\n";
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace kelvaro::ui::internal
