// The file-filter text of the open and save dialogs, read once for every
// front end: "Name (*.x)|*.x|All Files (*.*)|*.*||".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvaro {

// One pair of a filter text: what the user reads and the patterns, ';'
// between two patterns.
struct FilterPair {
  std::u16string description;
  std::u16string pattern;
  friend bool operator==(const FilterPair&, const FilterPair&) = default;
};

// The grammar is the system's own reading of the text once every '|' is a
// zero character: parts separated by '|'; the list ends at the first empty
// part or at the end of the text; the parts pair up as description and
// pattern, and a description left without its pattern is dropped.
//   "A|*.a|B|*.b||" -> (A, *.a), (B, *.b)     "A|*.a" -> (A, *.a)
//   "A|*.a|B||"     -> (A, *.a)               "A|*.a||B|*.b||" -> (A, *.a)
std::vector<FilterPair> parseFilter(std::u16string_view filter);

}  // namespace kelvaro
