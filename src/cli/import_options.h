// kelvaro-cli import's command line, parsed with CLI11 into the settings of
// a video import (import_settings.h) and where the files go.
//
//   kelvaro-cli import VIDEO --output FILE.p2v [--force]
//   kelvaro-cli import VIDEO... --output-dir DIR [--jobs N] [--force]
//     [--size WxH] [--fit letterbox|crop|stretch] [--frame-rate N] [--sample-rate N]
//     [--channels 1|2] [--bits 8|16] [--bmp-bits 24|16|8] [--start T] [--duration T]
//     [--title TEXT] [--description TEXT] [--allow-large] [--verbose]
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import_settings.h"

namespace kelvaro::cli {

inline constexpr int kMaxImportJobs = 16;  // the temporary files an interrupt can remove

struct ImportRequest {
  std::vector<std::u16string> inputs;
  std::optional<std::u16string> output;     // --output: one input, this file
  std::optional<std::u16string> outputDir;  // --output-dir: DIR/NAME.p2v for each input
  int jobs = 1;
  bool force = false;
  bool verbose = false;
  import::ImportSettings settings;
};

// Parses the words after "import" (UTF-8). Throws UsageError.
ImportRequest parseImportOptions(const std::vector<std::string>& args);

// A time such as 90, 12.5, 1:30 or 01:02:03.25, in microseconds; nothing
// when the text is none of these.
std::optional<std::int64_t> parseClockTime(std::string_view text);

}  // namespace kelvaro::cli
