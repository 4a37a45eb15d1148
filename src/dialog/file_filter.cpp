// The file-filter grammar.
#include "dialog/file_filter.h"

#include <algorithm>

namespace kelvaro {

std::vector<FilterPair> parseFilter(std::u16string_view filter) {
  std::vector<std::u16string_view> parts;
  std::size_t start = 0;
  while (start < filter.size()) {
    // A last part without a bar ends at the text's end; start then lands one past it and stops the
    // loop.
    const std::size_t bar = std::min(filter.find(u'|', start), filter.size());
    if (bar == start) break;  // the empty part that closes the list
    parts.push_back(filter.substr(start, bar - start));
    start = bar + 1;
  }
  std::vector<FilterPair> pairs;
  // Writing i + 1 < size avoids the unsigned wrap of size - 1 on an empty list.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    pairs.push_back(FilterPair{std::u16string(parts[i]), std::u16string(parts[i + 1])});
  }
  return pairs;
}

}  // namespace kelvaro
