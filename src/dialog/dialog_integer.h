// The integer kind of the dialog's data exchange: how a box's text loads as
// a number, shared by every dialog front end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvaro {

// What a load shows when the box meant for a whole number holds none.
inline constexpr char16_t kEnterAnInteger[] = u"Enter an integer.";

// How many characters of a box an integer exchange reads.
inline constexpr std::size_t kIntegerReadLimit = 63;

// The "%d" reading of a box: at most its first 63 characters (up to a zero
// character); white space (space, tab, CR, LF, VT, FF) skipped, an optional
// sign, at least one digit; whatever follows is ignored ("25 fps" gives 25).
// The value wraps modulo 2^32 like the C library's conversion. Nothing when
// no number begins the text.
std::optional<std::int32_t> parseDialogInteger(std::u16string_view text);

}  // namespace kelvaro
