// Text rules of the data exchange, reachable by tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvaro::ui::internal {

// A text exchange leaves a box alone that already shows the text, up to this length.
inline constexpr std::size_t kUnchangedTextLimit = 256;

// The text as "%d" reads it (kelvaro::parseDialogInteger, shared with the
// Windows dialog): nothing when no number starts the first 63 characters;
// a number beyond the signed 32-bit range wraps modulo 2^32.
std::optional<std::int32_t> parseDialogInteger(std::u16string_view text);

// The text up to its first zero character: what a box can show of it.
std::u16string_view upToFirstZero(std::u16string_view text);

// A multi-line box keeps lines as paragraphs; the member keeps CR LF
// between them. raw is the document's raw text: paragraph (U+2029) and
// line (U+2028) separators become CR LF.
std::u16string fromMultiLineBoxText(std::u16string_view raw);

}  // namespace kelvaro::ui::internal
