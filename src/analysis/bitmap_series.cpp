// The series rules, by hand: digits are the ASCII codes 0x30..0x39 only, sums
// and weights wrap modulo 2^32, and no call depends on a locale.
#include "bitmap_series.h"

#include "text.h"

namespace kelvaro {

namespace {

bool isAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::int32_t asSigned(std::uint32_t v) { return static_cast<std::int32_t>(v); }

}  // namespace

TrailingDigits trailingDigits(std::u16string_view lastTitle) {
  std::uint32_t value = 0;
  std::uint32_t weight = 1;
  std::int32_t count = 0;
  // Position 0, the first character, never counts.
  for (std::size_t p = lastTitle.size(); p-- > 1;) {
    const char16_t c = lastTitle[p];
    if (!isAsciiDigit(c)) break;
    value += static_cast<std::uint32_t>(c - u'0') * weight;
    weight *= 10;
    ++count;
  }
  return {asSigned(value), count};
}

std::optional<std::int32_t> firstIndexOf(std::u16string_view firstTitle, std::size_t lastTitleLength) {
  std::uint32_t value = 0;
  std::uint32_t weight = 1;
  const std::size_t f = firstTitle.size();
  // The walk uses the last title's positions, not the first title's own end.
  for (std::size_t p = lastTitleLength; p-- > 1;) {
    if (p > f) return std::nullopt;
    if (p == f) break;  // the end of the text counts as no digit
    const char16_t c = firstTitle[p];
    if (!isAsciiDigit(c)) break;
    value += static_cast<std::uint32_t>(c - u'0') * weight;
    weight *= 10;
  }
  return asSigned(value);
}

std::u16string seriesPrefix(std::u16string_view lastTitle, std::int32_t digitCount) {
  return std::u16string(lastTitle.substr(0, lastTitle.size() - static_cast<std::size_t>(digitCount)));
}

std::u16string frameDigits(std::int32_t index, std::int32_t digitCount) {
  // "%0*d" with width 10: the sign first, then zeros up to ten characters.
  std::u16string number = formatDecimal(index);
  const bool negative = index < 0;
  if (number.size() < 10) number.insert(negative ? 1 : 0, 10 - number.size(), u'0');
  const auto keep = static_cast<std::size_t>(digitCount);
  return keep >= number.size() ? number : number.substr(number.size() - keep);
}

std::int32_t sectorsFor(std::int32_t bytes) {
  return asSigned(static_cast<std::uint32_t>(bytes) + 511u) / 512;
}

std::u16string frameBitmapPath(const BitmapSeries& series, std::int32_t index) {
  std::u16string path = series.folder;
  path += series.prefix;
  path += frameDigits(index, series.digitCount);
  path += u".BMP";
  return path;
}

}  // namespace kelvaro
