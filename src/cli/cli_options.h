// Parsing kelvaro-cli's arguments into the dialog's members, as the dialog's
// pickers and defaults would set them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "form_values.h"

namespace kelvaro::cli {

// A usage error: the text says what is wrong (exit status 2).
struct UsageError {
  std::string text;
};

struct InputOptions {
  FormValues values;  // paths, titles, frame rate, title, description
  std::optional<std::u16string> outputPath;
  bool force = false;
  bool rawLog = false;
};

enum class OptionSet {
  kInfo,    // --wav --last-bitmap [--first-bitmap | --first-is-zero] [--raw-log]
  kCreate,  // the same and --frame-rate --title --description --output --force
  kCheck,   // as create, without --output and --force
};

// Parses args (the words after the command name, UTF-8). Throws UsageError.
InputOptions parseInputOptions(const std::vector<std::string>& args, OptionSet set);

// A whole decimal number within signed 32 bits, sign allowed; nothing otherwise.
std::optional<std::int32_t> parseInt32(std::string_view text);

// Splits "--name=value"; returns the value of a long option that takes one,
// taking the next word when no '=' is given. Throws UsageError when missing.
std::string optionValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name);

// UTF-8 argument to UTF-16; throws UsageError for invalid UTF-8.
std::u16string argumentText(const std::string& arg, const std::string& option);

// A file name as the system gives it: any bytes, kept byte for byte (names
// that are not UTF-8 are legal on Linux); messages show them lossily.
std::u16string pathArgument(const std::string& arg);

}  // namespace kelvaro::cli
