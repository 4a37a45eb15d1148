// Text helpers: UTF-16 <-> UTF-8, the 8-bit code page stand-in (Windows-1252)
// and the "%d" formatting of the activity log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvaro {

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text);
// UTF-8 to UTF-16; nothing when the bytes are not valid UTF-8.
std::optional<std::u16string> fromUtf8(std::string_view bytes);
// File names as the system gives them: bytes that are not valid UTF-8 (a
// name in Latin-1, say) each become one lone surrogate U+DC80..U+DCFF, and
// toUtf8KeepingBytes gives them back, so every name survives the round trip.
// toUtf8 shows such a unit as U+FFFD.
std::u16string fromUtf8KeepingBytes(std::string_view bytes);
std::string toUtf8KeepingBytes(std::u16string_view text);
// ASCII only (literals, digits); Requires: every byte below 0x80.
std::u16string asciiToUtf16(std::string_view ascii);

// "%d": v as a signed 32-bit decimal, '-' when negative.
std::u16string formatDecimal(std::int32_t v);

// UTF-16 to the thread's 8-bit code page. POSIX stands in Windows-1252 for it;
// a character it lacks becomes '?' (a surrogate pair as one '?').
std::string toAnsiCodePage(std::u16string_view text);
// The reverse, for showing header text (inspect): Windows-1252 bytes to UTF-16.
std::u16string fromWindows1252(std::string_view bytes);

}  // namespace kelvaro
