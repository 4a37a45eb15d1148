// The words of kelvaro-cli's command line: numbers, texts and file names.
#include <limits>

#include "commands.h"
#include "text.h"

namespace kelvaro::cli {

// Turns command-line words into numbers and UTF-16 text, each with its own answer to bad input: a
// malformed or out-of-range number comes back as nothing, and option text that is not valid UTF-8
// throws UsageError naming the option.
std::optional<std::int32_t> parseInt32(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // One past the maximum passes here because -2147483648 has that magnitude and the sign is
    // applied later. Testing at each digit keeps long input from overflowing 64 bits.
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

std::u16string argumentText(const std::string& word, const std::string& option) {
  std::optional<std::u16string> text = fromUtf8(word);
  if (!text) throw UsageError{"the value of " + option + " is not valid UTF-8"};
  return *text;
}

std::u16string pathArgument(const std::string& word) { return fromUtf8KeepingBytes(word); }

}  // namespace kelvaro::cli
