// kelvaro-cli's commands, once their options are parsed. Each gives an
// outcome; main maps it to the exit status in one place.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/copy_to_card.h"
#include "commands/extraction.h"
#include "commands/form_values.h"

namespace CLI {
class App;
}  // namespace CLI

namespace kelvaro::cli {

enum class Outcome {
  kDone = 0,          // the run completed (check: create would; inspect: a whole, consistent file)
  kNotCompleted = 1,  // it did not
  kUsage = 2,         // the command line was wrong
};

// A usage error: the text says what is wrong (Outcome::kUsage).
struct UsageError {
  std::string text;
};

// The words of a command line.
// A whole decimal number within signed 32 bits, sign allowed; nothing otherwise.
std::optional<std::int32_t> parseInt32(std::string_view text);
// A number option: a whole number from min to max, or a usage error
// "--jobs takes a whole number from 1 to 16, not 'abc'".
std::int32_t wholeNumberOption(const std::string& option, const std::string& word, std::int32_t min,
                               std::int32_t max);
// A number option with a few values: one of them, or a usage error
// "--bits takes 8 or 16, not '12'".
std::int32_t choiceOption(const std::string& option, const std::string& word, std::initializer_list<std::int32_t> values);
// The words the parser left to the command (unknown options, words past its
// files), without the "--" that ends the options: "-- -clip.mp4" names a
// file that starts with '-'.
std::vector<std::string> wordsLeftOver(const CLI::App& command);
// A text (a title, say) from UTF-8; a usage error for bytes that are not UTF-8.
std::u16string argumentText(const std::string& word, const std::string& option);
// A file name as the system gives it: any bytes, kept byte for byte (names
// that are not UTF-8 are legal on Linux); messages show them lossily.
std::u16string pathArgument(const std::string& word);

// info, create and check: the dialog's members as the pickers and defaults set them.
struct InputOptions {
  FormValues values;
  std::optional<std::u16string> outputPath;  // create
  bool force = false;                        // create
  bool rawLog = false;
};

Outcome runInfo(InputOptions options);
Outcome runCreate(InputOptions options);
Outcome runCheck(InputOptions options);
Outcome runInspect(const std::u16string& path, bool json);
Outcome runExtract(const ExtractRequest& request);
// card PATH [--json]: the card report of a folder on a mounted card or a card image.
Outcome runCard(const std::u16string& path, bool json);
// copy FILE.p2v... DEST [--force]: each file into the folder on a card, in one piece.
Outcome runCopy(const CopyRequest& request);

// import: adds its subcommand to the parser and gives what runs it once the
// words are parsed (in a build without video import, a command that says so).
std::function<Outcome()> addImportCommand(CLI::App& parser);

}  // namespace kelvaro::cli
