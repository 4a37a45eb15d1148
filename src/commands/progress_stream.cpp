// The lines of an import's progress stream: written by kelvaro-cli-import,
// read by the Import Video window (progress_stream.h has their grammar).
#include "commands/progress_stream.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "platform/text.h"

namespace kelvaro::progress_stream {

namespace {

// The blank after each keyword is part of the prefix. formatLine and parseLine share these
// constants, so a bare "done" is no known line, while "done " is a done line with empty text.
constexpr std::string_view kProgress = "progress ";
constexpr std::string_view kDone = "done ";
constexpr std::string_view kFailed = "failed ";
constexpr std::string_view kTooLarge = "too-large ";

// The backslash itself must be doubled: a path such as C:\new goes out as C:\\new, or unescaped
// would read its \n as a line break. Going byte by byte is sound in UTF-8, where no byte of a
// longer character equals an ASCII one.
std::string escaped(const std::u16string& text) {
  std::string out;
  for (const char c : toUtf8KeepingBytes(text)) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::u16string> unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // Steps onto the character after the backslash. A backslash at the very end, or one before
    // anything but a backslash or n, refuses the whole text.
    if (++i == text.size()) return std::nullopt;
    if (text[i] == '\\') {
      out += '\\';
    } else if (text[i] == 'n') {
      out += '\n';
    } else {
      return std::nullopt;
    }
  }
  return fromUtf8KeepingBytes(out);
}

// A count of digits alone (no sign, no blank), within 63 bits.
std::optional<std::int64_t> count(std::string_view digits) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars takes a minus sign and stops without error at the first character that is no digit,
  // so "-0" and "12x" are refused here; too large a number comes back in error.
  if (digits.empty() || digits[0] == '-' || error != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::string formatLine(const Line& line) {
  switch (line.kind) {
    case Kind::kProgress:
      return std::string(kProgress) + std::to_string(line.done) + " " + std::to_string(line.planned) + "\n";
    case Kind::kDone:
      return std::string(kDone) + escaped(line.text) + "\n";
    case Kind::kFailed:
      return std::string(kFailed) + escaped(line.text) + "\n";
    case Kind::kTooLarge:
      return std::string(kTooLarge) + std::to_string(line.framesThatFit) + " " + std::to_string(line.frameRate) + "\n";
  }
  return {};
}

std::optional<Line> parseLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  for (const std::string_view prefix : {kProgress, kTooLarge}) {
    if (!line.starts_with(prefix)) continue;
    const std::string_view rest = line.substr(prefix.size());
    // Only the first blank splits the figures. In "progress 1 2 3" the second part is "2 3", which
    // count refuses.
    const std::size_t blank = rest.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const std::optional<std::int64_t> first = count(rest.substr(0, blank));
    const std::optional<std::int64_t> second = count(rest.substr(blank + 1));
    if (!first || !second) return std::nullopt;
    if (prefix == kTooLarge) {
      // A rate below 1 is refused because tooLargeText divides by it; zero frames are accepted.
      if (*second < 1) return std::nullopt;
      return Line{Kind::kTooLarge, 0, 0, {}, *first, *second};
    }
    // Keeps done <= planned for the reader; "progress 0 0" passes.
    if (*first > *second) return std::nullopt;
    return Line{Kind::kProgress, *first, *second, {}};
  }
  for (const auto& [prefix, kind] : {std::pair{kDone, Kind::kDone}, std::pair{kFailed, Kind::kFailed}}) {
    if (!line.starts_with(prefix)) continue;
    const std::optional<std::u16string> text = unescaped(line.substr(prefix.size()));
    if (!text) return std::nullopt;
    return Line{kind, 0, 0, *text};
  }
  return std::nullopt;
}

namespace {

// "1 minute", "2 minutes": a count and its noun, singular for 1.
std::u16string counted(std::int64_t n, std::u16string_view one, std::u16string_view many) {
  // The number is capped at the 32-bit maximum before the cast, so a huge count shows as
  // 2147483647 instead of wrapping.
  return formatDecimal(static_cast<std::int32_t>(std::min<std::int64_t>(n, std::numeric_limits<std::int32_t>::max()))) +
         u" " + std::u16string(n == 1 ? one : many);
}

}  // namespace

std::u16string tooLargeText(std::int64_t framesThatFit, std::int64_t frameRate) {
  // Guards the division below for a caller whose rate did not come through parseLine.
  frameRate = std::max<std::int64_t>(frameRate, 1);
  const std::int64_t seconds = framesThatFit / frameRate;  // cut, not rounded: that much fits
  std::u16string length;
  const auto add = [&length](std::int64_t n, std::u16string_view one, std::u16string_view many) {
    if (n == 0) return;
    if (!length.empty()) length += u" ";
    length += counted(n, one, many);
  };
  // 100000 frames at 25 fps are 4000 seconds: "1 hour 6 minutes 40 seconds". Parts that are zero
  // are left out, so 3600 seconds give just "1 hour".
  add(seconds / 3600, u"hour", u"hours");
  add(seconds / 60 % 60, u"minute", u"minutes");
  add(seconds % 60, u"second", u"seconds");
  if (length.empty()) length = u"less than a second";
  return u"The video is too long for one file on a FAT32 card (4 GiB). At these settings a file holds up to " +
         length + u" (" + counted(framesThatFit, u"frame", u"frames") + u" at " +
         formatDecimal(static_cast<std::int32_t>(frameRate)) +
         u" fps). Choose a smaller size or a lower frame rate, or import a shorter part of the video "
         u"(kelvaro-cli import --start and --duration).";
}

// Each kind has its own field, so a failed line after a too-large one leaves both set, as
// verdictOf needs. A later line of the same kind replaces the earlier one's values.
void RunEnd::take(const Line& line) {
  switch (line.kind) {
    case Kind::kProgress:
      break;
    case Kind::kDone:
      completed = true;
      break;
    case Kind::kFailed:
      failure = line.text;
      break;
    case Kind::kTooLarge:
      tooLarge = std::pair{line.framesThatFit, line.frameRate};
      break;
  }
}

// The order of the tests decides. A cancel that comes after the done line does not count as
// cancelled, since the video is already whole. A done line with an unclean exit is not completed:
// it falls through to the failure, if any, or to unexplained.
Verdict verdictOf(const RunEnd& end, bool cancelRequested, bool exitedCleanly) {
  if (cancelRequested && !end.completed) return {Ending::kCancelled, {}, {}};
  if (end.completed && exitedCleanly) return {Ending::kCompleted, {}, {}};
  // Must stand before the plain failure test, which would also match and drop the figures. A
  // too-large line without a failed line ends as unexplained.
  if (end.failure && end.tooLarge) {
    // the window's words, and kelvaro-cli's (with its figures) as the detail
    return {Ending::kFailed, tooLargeText(end.tooLarge->first, end.tooLarge->second), *end.failure};
  }
  if (end.failure) return {Ending::kFailed, *end.failure, {}};
  return {Ending::kUnexplained, {}, {}};
}

std::u16string lastErrorLine(std::string_view errorOutput) {
  constexpr std::string_view kBlanks = " \t\n\v\f\r";
  const std::size_t last = errorOutput.find_last_not_of(kBlanks);
  if (last == std::string_view::npos) return {};
  // Cutting the trailing blanks first makes the last LF found below the one before the last line
  // with content.
  errorOutput = errorOutput.substr(0, last + 1);
  const std::size_t lineStart = errorOutput.find_last_of('\n') + 1;  // 0 when it is the only line
  std::string_view line = errorOutput.substr(lineStart);
  // The line ends in a character that is not blank, so the search always finds one.
  line.remove_prefix(line.find_first_not_of(kBlanks));
  // Tried in this order, once each: "kelvaro-cli: error: no space" loses both prefixes and leaves
  // "no space".
  for (const std::string_view prefix : {std::string_view("kelvaro-cli: "), std::string_view("error: ")}) {
    if (line.substr(0, prefix.size()) == prefix) line.remove_prefix(prefix.size());
  }
  return fromUtf8KeepingBytes(line);
}

}  // namespace kelvaro::progress_stream
