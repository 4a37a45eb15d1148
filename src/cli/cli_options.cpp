// kelvaro-cli argument parsing.
#include "cli_options.h"

#include <limits>
#ifdef _WIN32
#include <algorithm>
#endif

#include "path.h"
#include "text.h"

namespace kelvaro::cli {

// Builds InputOptions from the words after a command name, starting with the dialog's defaults and
// overwriting them as options turn up. parseInputOptions walks the words once, and optionValue
// moves the shared index on when a value is a word of its own. Texts are converted by
// argumentText, file names by pathOption and pathArgument, numbers by parseInt32. Rules that span
// several options are tested after the walk, so the order of the words does not matter to them; a
// repeated option keeps its last value.
std::optional<std::int32_t> parseInt32(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Refuses an empty text and a lone sign.
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // Allows one past the maximum, 2147483648, because the sign is applied later and -2147483648
    // is valid. Stopping here also keeps a long run of digits from overflowing the 64-bit value.
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  // Decides the case let through above: 2147483648 is refused, -2147483648 passes.
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

// Expects args[i] to start with name. "--title=" gives an empty value; without '=' the next word
// is taken even if it looks like an option. i is left on the word used, so the caller's loop steps
// past it.
std::string optionValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name) {
  const std::string& arg = args[i];
  if (arg.size() > name.size() && arg[name.size()] == '=') return arg.substr(name.size() + 1);
  if (i + 1 >= args.size()) throw UsageError{"option " + name + " needs a value"};
  return args[++i];
}

std::u16string argumentText(const std::string& arg, const std::string& option) {
  std::optional<std::u16string> text = fromUtf8(arg);
  if (!text) throw UsageError{"the value of " + option + " is not valid UTF-8"};
  return *text;
}

std::u16string pathArgument(const std::string& arg) { return fromUtf8KeepingBytes(arg); }

namespace {

// The file name an option takes; an empty one names no file (a shell
// variable that was never set, say), which is a usage error.
std::u16string pathOption(const std::vector<std::string>& args, std::size_t& i, const std::string& name) {
  const std::string value = optionValue(args, i, name);
  if (value.empty()) throw UsageError{name + " needs a file name, not an empty text"};
  return pathArgument(value);
}

}  // namespace

InputOptions parseInputOptions(const std::vector<std::string>& args, OptionSet set) {
  InputOptions o;
  FormValues& v = o.values;
  // The values the dialog opens with.
  v.m_frameRate = kDefaultFrameRate;
  // Zero is already the default, so --first-is-zero changes no value and serves only the conflict
  // test after the loop.
  v.m_firstIsZero = 1;
  v.m_title = kDefaultTitle;
  v.m_description = kDefaultDescription;

  bool haveWav = false, haveLast = false, haveFirst = false, firstIsZero = false;
  // True for kCheck as well, which is why --output and --force compare set with kCreate
  // themselves.
  const bool create = set != OptionSet::kInfo;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Cut at the first '=', so "--title=a=b" has the name "--title" and the value "a=b"; without
    // '=' the whole word is the name.
    const std::string name = arg.substr(0, arg.find('='));
    if (name == "--wav") {
      v.m_wavPath = pathOption(args, i, name);
      haveWav = true;
    } else if (name == "--last-bitmap") {
      v.m_lastBitmapPath = pathOption(args, i, name);
      v.m_lastBitmapTitle = fileTitleOf(v.m_lastBitmapPath);
      haveLast = true;
    } else if (name == "--first-bitmap") {
      v.m_firstBitmapPath = pathOption(args, i, name);
      v.m_firstBitmapTitle = fileTitleOf(v.m_firstBitmapPath);
      v.m_firstIsZero = 0;
      haveFirst = true;
    } else if (arg == "--first-is-zero") {
      // Flags compare the whole word, not the name, so "--first-is-zero=1" ends up as an unknown
      // option.
      firstIsZero = true;
    } else if (arg == "--raw-log") {
      o.rawLog = true;
    } else if (create && name == "--frame-rate") {
      const std::string text = optionValue(args, i, name);
      const std::optional<std::int32_t> rate = parseInt32(text);
      if (!rate) throw UsageError{"--frame-rate takes a whole number within 32 bits, not '" + text + "'"};
      v.m_frameRate = *rate;
    } else if (create && name == "--title") {
      v.m_title = argumentText(optionValue(args, i, name), name);
    } else if (create && name == "--description") {
      v.m_description = argumentText(optionValue(args, i, name), name);
    } else if (set == OptionSet::kCreate && name == "--output") {
      o.outputPath = pathOption(args, i, name);
    } else if (set == OptionSet::kCreate && arg == "--force") {
      o.force = true;
    } else {
      throw UsageError{"unknown option '" + arg + "'"};
    }
  }
#ifdef _WIN32
  // Windows takes '/' and '\\' alike, but the series' folder ends at the last
  // backslash: spell the bitmap paths with backslashes, then take the titles
  // again. The WAV and output paths stay as typed, as messages name them.
  for (std::u16string* path : {&v.m_lastBitmapPath, &v.m_firstBitmapPath}) {
    std::replace(path->begin(), path->end(), u'/', u'\\');
  }
  // Only for paths that were given; the other title keeps what it had.
  if (haveLast) v.m_lastBitmapTitle = fileTitleOf(v.m_lastBitmapPath);
  if (haveFirst) v.m_firstBitmapTitle = fileTitleOf(v.m_firstBitmapPath);
#endif
  if (haveFirst && firstIsZero) throw UsageError{"--first-bitmap and --first-is-zero exclude each other"};
  if (!haveWav) throw UsageError{"missing --wav FILE"};
  if (!haveLast) throw UsageError{"missing --last-bitmap FILE"};
  if (set == OptionSet::kCreate && !o.outputPath) throw UsageError{"missing --output FILE"};
  return o;
}

}  // namespace kelvaro::cli
