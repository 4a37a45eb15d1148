// The quoting of command_line.h.
#include "platform/command_line.h"

namespace kelvaro {

std::wstring commandLineWord(std::wstring_view word) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;  // the run of them just passed, not yet written
  for (const wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote each backslash is doubled and the quote escaped by one more.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  // The closing quote follows: the backslashes before it are doubled too.
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

}  // namespace kelvaro
