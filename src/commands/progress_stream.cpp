// The lines of an import's progress stream: written by kelvaro-cli-import,
// read by the Import Video window (progress_stream.h has their grammar).
#include "commands/progress_stream.h"

#include <charconv>

#include "platform/text.h"

namespace kelvaro::progress_stream {

namespace {

constexpr std::string_view kProgress = "progress ";
constexpr std::string_view kDone = "done ";
constexpr std::string_view kFailed = "failed ";
constexpr std::string_view kTooLarge = "too-large ";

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
    const std::size_t blank = rest.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const std::optional<std::int64_t> first = count(rest.substr(0, blank));
    const std::optional<std::int64_t> second = count(rest.substr(blank + 1));
    if (!first || !second) return std::nullopt;
    if (prefix == kTooLarge) {
      if (*second < 1) return std::nullopt;
      return Line{Kind::kTooLarge, 0, 0, {}, *first, *second};
    }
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

}  // namespace kelvaro::progress_stream
