// The series rules, by hand: digits are the ASCII codes 0x30..0x39 only, sums
// and weights wrap modulo 2^32, and no call depends on a locale.
#include "analysis/bitmap_series.h"

#include <algorithm>

#include "platform/text.h"

namespace kelvaro {

namespace {

bool isAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::int32_t asSigned(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// The tail of frame i's file name, ASCII: the last digitCount characters of
// "%010d" (sign first, then zeros up to ten characters), then ".BMP".
struct FrameNameTail {
  char chars[11 + 4];
  std::size_t size = 0;
};

FrameNameTail frameNameTail(std::int32_t index, std::int32_t digitCount) {
  char number[11];  // "-2147483648" is the longest
  std::size_t n = 0;
  const bool negative = index < 0;
  std::uint32_t magnitude = negative ? 0u - static_cast<std::uint32_t>(index) : static_cast<std::uint32_t>(index);
  char reversed[10];
  std::size_t digits = 0;
  do {
    reversed[digits++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) number[n++] = '-';
  for (std::size_t width = digits + (negative ? 1 : 0); width < 10; ++width) number[n++] = '0';
  while (digits > 0) number[n++] = reversed[--digits];
  const std::size_t keep = std::min(static_cast<std::size_t>(digitCount < 0 ? 0 : digitCount), n);
  FrameNameTail tail;
  for (std::size_t k = n - keep; k < n; ++k) tail.chars[tail.size++] = number[k];
  for (const char c : {'.', 'B', 'M', 'P'}) tail.chars[tail.size++] = c;
  return tail;
}

template <class String>
void appendTail(String& out, const FrameNameTail& tail) {
  for (std::size_t k = 0; k < tail.size; ++k) out.push_back(static_cast<typename String::value_type>(tail.chars[k]));
}

template <class Char>
Char lowerAscii(Char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}

template <class Char>
bool equalsIgnoringAsciiCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (lowerAscii(a[k]) != lowerAscii(b[k])) return false;
  }
  return true;
}

// The smallest x >= lo with x = v (mod modulus).
std::int64_t firstInClass(std::int64_t lo, std::int64_t v, std::int64_t modulus) {
  return lo + ((v - lo) % modulus + modulus) % modulus;
}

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
  const FrameNameTail tail = frameNameTail(index, digitCount);
  return std::u16string(tail.chars, tail.chars + tail.size - 4);  // without ".BMP"
}

std::int32_t sectorsFor(std::int32_t bytes) {
  return asSigned(static_cast<std::uint32_t>(bytes) + 511u) / 512;
}

std::u16string frameBitmapPath(const BitmapSeries& series, std::int32_t index) {
  std::u16string path = series.folder;
  path += series.prefix;
  appendTail(path, frameNameTail(index, series.digitCount));
  return path;
}

FrameNames::FrameNames(const BitmapSeries& series)
    : m_displayStem(series.folder + series.prefix),
      m_folder(toNativePath(series.folder)),
      m_lowerPrefix(toNativePath(series.prefix)),
      m_digitCount(series.digitCount),
      m_firstIndex(series.firstIndex),
      m_lastIndex(series.lastIndex),
      m_native(m_folder + m_lowerPrefix),
      m_stemSize(m_native.size()) {
  for (auto& c : m_lowerPrefix) c = lowerAscii(c);
}

std::u16string FrameNames::display(std::int32_t index) const {
  std::u16string path = m_displayStem;
  appendTail(path, frameNameTail(index, m_digitCount));
  return path;
}

const NativePath& FrameNames::native(std::int32_t index) {
  m_native.resize(m_stemSize);
  appendTail(m_native, frameNameTail(index, m_digitCount));
  return m_native;
}

FrameNames::NativeView FrameNames::fileName(std::int32_t index) {
  return NativeView(native(index)).substr(m_folder.size());
}

std::optional<FrameNames::ParsedName> FrameNames::parse(NativeView name) const {
  const NativeView prefix(m_lowerPrefix);
  constexpr std::size_t kExtension = 4;  // ".BMP"
  if (name.size() < prefix.size() + kExtension || !equalsIgnoringAsciiCase(name.substr(0, prefix.size()), prefix)) {
    return std::nullopt;
  }
  const NativeView extension = name.substr(name.size() - kExtension);
  for (std::size_t k = 0; k < kExtension; ++k) {
    if (lowerAscii(extension[k]) != ".bmp"[k]) return std::nullopt;
  }
  NativeView digits = name.substr(prefix.size(), name.size() - prefix.size() - kExtension);
  ParsedName parsed;
  parsed.negative = !digits.empty() && digits[0] == '-';
  if (parsed.negative) digits.remove_prefix(1);
  // The digits a frame's name can hold: min(digitCount, 10) without a sign;
  // with one, 9 or 10 (the sign is kept only by 10 digits or more).
  const auto unsignedDigits = static_cast<std::size_t>(std::min(std::max(m_digitCount, 0), 10));
  if (parsed.negative ? m_digitCount < 10 || digits.size() < 9 || digits.size() > 10 : digits.size() != unsignedDigits) {
    return std::nullopt;
  }
  for (const auto c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    parsed.value = parsed.value * 10 + (c - '0');
    parsed.modulus *= 10;
  }
  return parsed;
}

std::optional<std::int64_t> FrameNames::keyOfName(NativeView name) const {
  const std::optional<ParsedName> parsed = parse(name);
  if (!parsed) return std::nullopt;
  return parsed->negative ? -1 - parsed->value : parsed->value;
}

std::int64_t FrameNames::key(std::int32_t index) const {
  const FrameNameTail tail = frameNameTail(index, m_digitCount);
  std::size_t k = 0;
  const bool negative = tail.size > 4 && tail.chars[0] == '-';
  if (negative) ++k;
  std::int64_t value = 0;
  for (; k + 4 < tail.size; ++k) value = value * 10 + (tail.chars[k] - '0');
  return negative ? -1 - value : value;
}

void FrameNames::forEachIndexWithKey(std::int64_t key, const std::function<bool(std::int32_t)>& visit) {
  const bool negative = key < 0;
  std::int64_t value = negative ? -1 - key : key;
  // The digits keyOfName read: min(digitCount, 10) of them without a sign;
  // with one, 9 below 10^9 and 10 from there.
  std::size_t digits = negative ? (value < 1000000000 ? 9 : 10)
                                : static_cast<std::size_t>(std::min(std::max(m_digitCount, 0), 10));
  NativePath name = m_lowerPrefix;
  if (negative) name.push_back('-');
  const std::size_t start = name.size();
  name.resize(start + digits, '0');
  while (digits > 0) {
    name[start + --digits] = static_cast<NativePath::value_type>('0' + value % 10);
    value /= 10;
  }
  for (const char c : {'.', 'B', 'M', 'P'}) name.push_back(static_cast<NativePath::value_type>(c));
  forEachIndexNamed(name, visit);
}

void FrameNames::forEachIndexNamed(NativeView name, const std::function<bool(std::int32_t)>& visit) {
  const std::optional<ParsedName> parsed = parse(name);
  if (!parsed) return;
  const bool negative = parsed->negative;
  const std::int64_t value = parsed->value;
  const std::int64_t modulus = parsed->modulus;
  const std::int64_t first = m_firstIndex;
  const std::int64_t last = m_lastIndex;
  // Tries index i against its own name; false when visit says stop.
  auto tryIndex = [&](std::int64_t i) {
    const auto index = static_cast<std::int32_t>(i);
    return !equalsIgnoringAsciiCase(fileName(index), name) || visit(index);
  };
  if (negative) {
    if (-value >= first && -value <= last) tryIndex(-value);
    return;
  }
  // i >= 0: its digits are those of i itself.
  for (std::int64_t i = firstInClass(std::max<std::int64_t>(first, 0), value, modulus); i <= last; i += modulus) {
    if (!tryIndex(i)) return;
  }
  // i < 0 whose kept digits hold no sign: those of |i|.
  for (std::int64_t a = firstInClass(std::max<std::int64_t>(1, -last), value, modulus); a <= -first; a += modulus) {
    if (!tryIndex(-a)) return;
  }
}

}  // namespace kelvaro
