// UTF-16 <-> UTF-8, the Windows-1252 stand-in for the thread's code page, "%d".
#include "platform/text.h"

#include <array>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kelvaro {

namespace {

// Converts between UTF-16, UTF-8 and an 8-bit code page. UTF-8 is read through decodeUtf8At and
// appendUtf16 and written through toUtf8 and appendUtf8. The strict and the byte-keeping readers
// share that path and differ in what a bad byte does: one gives up, the other stores an escape
// unit that toUtf8KeepingBytes turns back into the byte. The code page goes through the system on
// Windows and through kCp1252High elsewhere.
bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The lead byte's top bits tell the length and each later byte carries six bits: U+20AC gives E2
// 82 AC. The range is not checked here, so callers pass at most 0x10FFFF and no surrogate.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Windows-1252 bytes 0x80..0x9F; 0 marks the five bytes the code page leaves
// undefined, which Windows maps to the C1 control of the same number.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

#ifndef _WIN32  // Windows converts with WideCharToMultiByte instead
// Outside 0x80 to 0x9F the byte equals the code unit; inside, the position in the table gives it:
// U+2019 is entry 18 and becomes 0x92. U+0080 is in no entry, so it becomes '?'.
char windows1252Byte(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (std::size_t i = 0; i < kCp1252High.size(); ++i) {
    if (kCp1252High[i] == c) return static_cast<char>(0x80 + i);
  }
  return '?';
}
#endif

}  // namespace

std::string toUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // The length test comes before the look at the next unit, so a high surrogate at the very end
    // counts as a lone one.
    if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      appendUtf8(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00u));
      ++i;
    } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
      appendUtf8(out, 0xFFFD);
    } else {
      appendUtf8(out, c);
    }
  }
  return out;
}

namespace {

// Decodes the UTF-8 sequence at bytes[i]: its code point and length, or
// false when it is not valid UTF-8 (overlong, a surrogate, cut short, ...).
bool decodeUtf8At(std::string_view bytes, std::size_t i, char32_t& cp, std::size_t& length) {
  const auto b0 = static_cast<unsigned char>(bytes[i]);
  std::size_t extra = 0;
  // The smallest code point that needs this length. C0 80 decodes to 0, below its minimum of 0x80,
  // and is refused as overlong.
  char32_t minimum = 0;
  if (b0 < 0x80) {
    cp = b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1Fu, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0Fu, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07u, minimum = 0x10000;
  } else {
    return false;
  }
  // Makes sure the last continuation byte exists before the loop reads any of them.
  if (i + extra >= bytes.size() && extra > 0) return false;
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(bytes[i + k]);
    if ((b & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b & 0x3Fu);
  }
  // The bit patterns alone still allow values past Unicode's end: F4 90 80 80 gives 0x110000.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  length = extra + 1;
  return true;
}

void appendUtf16(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000) {
    // Taking off 0x10000 leaves 20 bits, ten for each half: U+1F600 leaves 0xF600, which gives
    // D83D and DE00.
    out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

// A byte that is no part of valid UTF-8 stands in UTF-16 as a lone low
// surrogate, U+DC80 to U+DCFF, which no valid text holds.
constexpr char16_t kByteEscape = 0xDC00;

}  // namespace

std::optional<std::u16string> fromUtf8(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t cp = 0;
    std::size_t length = 0;
    if (!decodeUtf8At(bytes, i, cp, length)) return std::nullopt;
    appendUtf16(out, cp);
    i += length;
  }
  return out;
}

std::u16string fromUtf8KeepingBytes(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t cp = 0;
    std::size_t length = 0;
    if (decodeUtf8At(bytes, i, cp, length)) {
      appendUtf16(out, cp);
      i += length;
    } else {
      // Only one byte is escaped before decoding is tried again, so valid text right after it is
      // kept. Bytes below 0x80 always decode, so the unit lies in U+DC80 to U+DCFF: a stray E9
      // becomes U+DCE9.
      out.push_back(static_cast<char16_t>(kByteEscape + static_cast<unsigned char>(bytes[i])));
      ++i;
    }
  }
  return out;
}

std::string toUtf8KeepingBytes(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  // Runs one step past the end, so that the last stretch of ordinary text is written by the same
  // lines as the others.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    // A low surrogate after a high one is half of a real pair and no escape: U+1F480 is D83D DC80,
    // and taking its second unit for a byte would break the character.
    const bool escape = i < text.size() && text[i] >= kByteEscape + 0x80 && text[i] <= kByteEscape + 0xFF &&
                        (i == 0 || !isHighSurrogate(text[i - 1]));
    if (i < text.size() && !escape) continue;
    out += toUtf8(text.substr(start, i - start));
    if (escape) out.push_back(static_cast<char>(text[i] - kByteEscape));
    start = i + 1;
  }
  return out;
}

// Where char is signed, a byte of 0x80 would widen to 0xFF80, hence the ASCII requirement.
std::u16string asciiToUtf16(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The magnitude is unsigned because 2147483648, that of the lowest value, does not fit in an
// int32_t. Digits come out lowest first and are appended in reverse.
std::u16string formatDecimal(std::int32_t v) {
  // Built by hand: the log's digits never depend on a locale.
  std::uint32_t magnitude = v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  char16_t digits[12];
  std::size_t n = 0;
  // The test comes last so that 0 still gives one digit.
  do {
    digits[n++] = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  std::u16string out;
  if (v < 0) out.push_back(u'-');
  while (n > 0) out.push_back(digits[--n]);
  return out;
}

std::string toAnsiCodePage(std::u16string_view text) {
#ifdef _WIN32
  if (text.empty()) return {};
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int wideLength = static_cast<int>(text.size());
  // The first call has no buffer and only asks for the size. The length is passed explicitly, so
  // no terminator is counted or written.
  const int n = WideCharToMultiByte(CP_THREAD_ACP, 0, wide, wideLength, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_THREAD_ACP, 0, wide, wideLength, out.data(), n, nullptr, nullptr);
  return out;
#else
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      ++i;  // one character outside the code page, one substitute
      out.push_back('?');
    } else {
      out.push_back(windows1252Byte(c));
    }
  }
  return out;
#endif
}

std::u16string fromWindows1252(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    // Every byte has a result, so this cannot fail: 0x80 gives U+20AC from the table, and 0xE9
    // stays U+00E9.
    out.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : static_cast<char16_t>(b));
  }
  return out;
}

}  // namespace kelvaro
