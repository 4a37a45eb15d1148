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
  // "%010d" written backwards from the end of number: digits, zeros, sign.
  char number[11];  // "-2147483648" is the longest
  std::size_t start = sizeof number;
  const bool negative = index < 0;
  std::uint32_t magnitude = negative ? 0u - static_cast<std::uint32_t>(index) : static_cast<std::uint32_t>(index);
  do {
    number[--start] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  const std::size_t width = negative ? 9 : 10;  // the sign counts in the ten
  while (sizeof number - start < width) number[--start] = '0';
  if (negative) number[--start] = '-';
  const std::size_t n = sizeof number - start;
  const std::size_t keep = std::min(static_cast<std::size_t>(digitCount < 0 ? 0 : digitCount), n);
  FrameNameTail tail;
  std::copy(number + sizeof number - keep, number + sizeof number, tail.chars);
  std::copy_n(".BMP", 4, tail.chars + keep);
  tail.size = keep + 4;
  return tail;
}

template <class Char>
Char lowerAscii(Char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}

template <class String>
void appendTail(String& out, const FrameNameTail& tail, std::size_t cut = 0) {
  out.append(tail.chars, tail.chars + tail.size - cut);
}

// The tail matches name's end, without regard to ASCII case when ignoreCase.
template <class Char>
bool tailIs(const FrameNameTail& tail, std::basic_string_view<Char> rest, bool ignoreCase) {
  if (rest.size() != tail.size) return false;
  for (std::size_t k = 0; k < tail.size; ++k) {
    const Char t = static_cast<Char>(tail.chars[k]);
    if (ignoreCase ? lowerAscii(rest[k]) != lowerAscii(t) : rest[k] != t) return false;
  }
  return true;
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

template <class Visit>
void FrameNames::forEachIndexParsed(const ParsedName& parsed, NativeView name, Visit&& visit) const {
  const bool negative = parsed.negative;
  const std::int64_t value = parsed.value;
  const std::int64_t modulus = parsed.modulus;
  const std::int64_t first = m_firstIndex;
  const std::int64_t last = m_lastIndex;
  // The prefix matched when the name was parsed: index i is tried by its
  // tail (digits and ".BMP") alone. False when visit says stop.
  const NativeView tail = name.substr(m_lowerPrefix.size());
  auto tryIndex = [&](std::int64_t i) {
    const auto index = static_cast<std::int32_t>(i);
    const FrameNameTail built = frameNameTail(index, m_digitCount);
    return !tailIs(built, tail, true) || visit(index, built);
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

void FrameNames::forEachIndexNamed(NativeView name, const std::function<bool(std::int32_t)>& visit) {
  if (const std::optional<ParsedName> parsed = parse(name)) {
    forEachIndexParsed(*parsed, name, [&](std::int32_t index, const FrameNameTail&) { return visit(index); });
  }
}

std::optional<FrameNames::NamedFrame> FrameNames::firstFrameNamed(NativeView name) const {
  const std::optional<ParsedName> parsed = parse(name);
  if (!parsed) return std::nullopt;
  const std::int64_t key = parsed->negative ? -1 - parsed->value : parsed->value;
  // Exact: the prefix as the series spells it, and the tail as built.
  const NativeView prefix = NativeView(m_native).substr(m_folder.size(), m_stemSize - m_folder.size());
  const bool exactPrefix = name.substr(0, prefix.size()) == prefix;
  if (!parsed->negative && m_firstIndex >= 0) {
    // Every index is >= 0, so a frame's digits are those of its index, which
    // parse read: the first index of the name's class is its frame.
    const std::int64_t index = firstInClass(m_firstIndex, parsed->value, parsed->modulus);
    if (index > m_lastIndex) return std::nullopt;
    const NativeView extension = name.substr(name.size() - 4);
    const bool exact = exactPrefix && std::equal(extension.begin(), extension.end(), ".BMP");
    return NamedFrame{key, static_cast<std::int32_t>(index), exact};
  }
  std::optional<NamedFrame> found;
  forEachIndexParsed(*parsed, name, [&](std::int32_t index, const FrameNameTail& built) {
    found = NamedFrame{key, index, exactPrefix && tailIs(built, name.substr(prefix.size()), false)};
    return false;
  });
  return found;
}

const NativePath& FrameNames::nativeSpelled(std::int32_t index, NativeView prefix, NativeView extension) {
  constexpr std::size_t kExtension = 4;  // ".BMP"
  m_spelled.assign(m_folder);
  m_spelled += prefix;
  appendTail(m_spelled, frameNameTail(index, m_digitCount), kExtension);
  m_spelled += extension;
  return m_spelled;
}

}  // namespace kelvaro
