// A Windows command line, as CreateProcess takes it: the words joined into
// one text that the C runtime (and CommandLineToArgvW) split back into the
// same words. Portable text work, so that Linux tests it too.
#pragma once

#include <string>
#include <string_view>

namespace kelvaro {

// One word, quoted: "word" with every quote escaped and the backslashes
// before a quote, or before the closing quote, doubled; an empty word is "".
// Backslashes elsewhere stay single, so a path reads as it is written.
std::wstring commandLineWord(std::wstring_view word);

}  // namespace kelvaro
