// kelvaro-cli import's options on its CLI11 subcommand, and the settings of
// a video import (import_settings.h) and where the files go, once parsed.
//
//   kelvaro-cli import VIDEO --output FILE.p2v [--force]
//   kelvaro-cli import VIDEO... --output-dir DIR [--jobs N] [--force]
//     [--size WxH] [--fit letterbox|crop|stretch] [--frame-rate N] [--sample-rate N]
//     [--channels 1|2] [--bits 8|16] [--bmp-bits 24|16|8] [--start T] [--duration T]
//     [--title TEXT] [--description TEXT] [--allow-large] [--verbose]
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "import/import_settings.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace kelvaro::cli {

inline constexpr int kMaxImportJobs = 16;  // the temporary files an interrupt can remove
// One job more than the machine has cores, at most kMaxImportJobs: the
// fastest on a folder of short clips (docs/performance.md), without the
// memory of sixteen jobs on a machine of two cores.
int defaultImportJobs(unsigned cores);

inline constexpr int kMaxImportThreads = 64;  // FFmpeg's decoding threads per video
inline constexpr char kProgressStreamOption[] = "--progress-stream";

struct ImportRequest {
  std::vector<std::u16string> inputs;
  std::optional<std::u16string> output;     // --output: one input, this file
  std::optional<std::u16string> outputDir;  // --output-dir: DIR/NAME.p2v for each input
  int jobs = 1;  // --jobs, else defaultImportJobs()
  bool force = false;
  bool verbose = false;
  bool progressStream = false;  // --progress-stream: stdout carries the lines of progress_stream.h
  import::ImportSettings settings;
};

class ImportOptions {
 public:
  // Adds the options to the import subcommand.
  explicit ImportOptions(CLI::App& command);
  // The request, once the words are parsed. Throws UsageError.
  ImportRequest request() const;

 private:
  std::vector<std::string> m_inputs;
  std::string m_output, m_outputDir, m_size, m_fit = "letterbox", m_start, m_duration, m_title, m_description;
  // Numbers as typed: their own messages refuse what is not a whole number.
  std::string m_frameRate, m_sampleRate, m_channels, m_bits, m_bmpBits, m_jobs, m_threads;
  bool m_force = false, m_verbose = false, m_allowLarge = false;
  CLI::Option* m_outputOption;
  CLI::Option* m_outputDirOption;
  CLI::Option* m_sizeOption;
  CLI::Option* m_frameRateOption;
  CLI::Option* m_sampleRateOption;
  CLI::Option* m_channelsOption;
  CLI::Option* m_bitsOption;
  CLI::Option* m_bmpBitsOption;
  CLI::Option* m_jobsOption;
  CLI::Option* m_threadsOption;
  CLI::Option* m_startOption;
  CLI::Option* m_durationOption;
  CLI::Option* m_titleOption;
  CLI::Option* m_descriptionOption;
};

// Adds the import subcommand with its options to parser; what it gives
// refuses the words import does not know and the settings that do not hold
// (UsageError), and runs run with the request.
std::function<Outcome()> addImportSubcommand(CLI::App& parser, std::function<Outcome(const ImportRequest&)> run);

// A time such as 90, 12.5, 1:30 or 01:02:03.25, in microseconds; nothing
// when the text is none of these.
std::optional<std::int64_t> parseClockTime(std::string_view text);

// For a launcher that cannot hand the import over: "this build has no video
// import (WHY)" on stderr, with what to do instead. Returns kNotCompleted.
Outcome noVideoImport(const std::string& why);

}  // namespace kelvaro::cli
