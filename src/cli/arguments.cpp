// The words of kelvaro-cli's command line: numbers, texts and file names.
#include <algorithm>
#include <limits>

#include <CLI/CLI.hpp>

#include "cli/commands.h"
#include "platform/text.h"

namespace kelvaro::cli {

// Accepts one optional sign followed by decimal digits and nothing else: empty text, a lone sign,
// spaces and trailing letters all give nothing. The digits are summed as a positive 64-bit number,
// and the sign is applied at the end.
std::optional<std::int32_t> parseInt32(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // The bound is 2147483648, one more than the largest int32, so that "-2147483648" gets
    // through. The same digits without a minus are refused by the range check below. Stopping here
    // also keeps a long string of digits from overflowing the 64-bit value.
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

// Both bounds are inclusive. Text that is no number and a number out of range end in the same
// UsageError, which quotes the word as typed.
std::int32_t wholeNumberOption(const std::string& option, const std::string& word, std::int32_t min,
                               std::int32_t max) {
  const std::optional<std::int32_t> value = parseInt32(word);
  if (!value || *value < min || *value > max) {
    throw UsageError{option + " takes a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
                     ", not '" + word + "'"};
  }
  return *value;
}

std::int32_t choiceOption(const std::string& option, const std::string& word,
                          std::initializer_list<std::int32_t> values) {
  const std::optional<std::int32_t> value = parseInt32(word);
  if (value && std::find(values.begin(), values.end(), *value) != values.end()) return *value;
  std::string choices;
  for (auto it = values.begin(); it != values.end(); ++it) {
    // The separator goes before each value but the first, and is " or " before the last: 1, 2 and
    // 3 read "1, 2 or 3".
    if (it != values.begin()) choices += it + 1 == values.end() ? " or " : ", ";
    choices += std::to_string(*it);
  }
  throw UsageError{option + " takes " + choices + ", not '" + word + "'"};
}

// Only the first "--" is dropped, as the end-of-options mark. A second one stays in the list as an
// ordinary word.
std::vector<std::string> wordsLeftOver(const CLI::App& command) {
  std::vector<std::string> words = command.remaining();
  const auto mark = std::find(words.begin(), words.end(), "--");
  if (mark != words.end()) words.erase(mark);
  return words;
}

// Strict, unlike pathArgument: malformed UTF-8 is a usage error that names the option.
std::u16string argumentText(const std::string& word, const std::string& option) {
  std::optional<std::u16string> text = fromUtf8(word);
  if (!text) throw UsageError{"the value of " + option + " is not valid UTF-8"};
  return *text;
}

// There is no error path here, so a file name that is not valid UTF-8 is not refused as a usage
// error.
std::u16string pathArgument(const std::string& word) { return fromUtf8KeepingBytes(word); }

}  // namespace kelvaro::cli
