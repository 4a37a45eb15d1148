// The text rules of the data exchange.
#include <algorithm>

#include "data_exchange_internal.h"
#include "dialog_integer.h"

namespace kelvaro::ui::internal {

std::optional<std::int32_t> parseDialogInteger(std::u16string_view text) { return kelvaro::parseDialogInteger(text); }

std::u16string_view upToFirstZero(std::u16string_view text) {
  // Without a zero, find gives npos and min turns that into the full length; "ab\0c" gives "ab".
  // The result points into text's characters.
  return text.substr(0, std::min(text.size(), text.find(u'\0')));
}

std::u16string fromMultiLineBoxText(std::u16string_view raw) {
  std::u16string text;
  // Only a lower bound: each separator becomes two characters.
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
