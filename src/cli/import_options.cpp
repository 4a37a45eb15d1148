// kelvaro-cli import's options on its subcommand. CLI11's messages become
// the usage errors every command gives (exit status 2).
#include "cli/import_options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "import/import_plan.h"

namespace kelvaro::cli {

// Reads the parts left to right, each new one multiplying the total so far by 60, so the same loop
// serves SS, MM:SS and HH:MM:SS. For 01:02:03.25 the total goes 1, 62, 3723 seconds, and the
// fraction adds 250,000 to give 3,723,250,000 microseconds. Empty text, a sign or a space gives
// nothing, since every part has to begin with a digit.
std::optional<std::int64_t> parseClockTime(std::string_view text) {
  // [[HH:]MM:]SS[.fraction]: up to two whole parts before the seconds
  std::int64_t whole = 0;
  int parts = 0;
  std::size_t i = 0;
  for (;;) {
    std::size_t j = i;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    // Nine digits at most keep from_chars within range, so its result needs no check. They also
    // bound the total: 999999999:59:59 is about 3.6e12 seconds, or 3.6e18 microseconds, which
    // still fits in 64 bits.
    if (j == i || j - i > 9) return std::nullopt;
    std::int64_t value = 0;
    std::from_chars(text.data() + i, text.data() + j, value);
    // The first part has no such limit, so 90 and 90:00 are both accepted while 1:75 is refused.
    if (parts > 0 && value >= 60) return std::nullopt;  // minutes and seconds after a colon
    whole = whole * 60 + value;
    ++parts;
    i = j;
    // After a third part a colon is not consumed. The loop ends with i on it, and the test for
    // leftover text at the end refuses 1:2:3:4.
    if (i < text.size() && text[i] == ':' && parts < 3) {
      ++i;
      continue;
    }
    break;
  }
  std::int64_t micros = whole * 1'000'000;
  if (i < text.size() && text[i] == '.') {
    ++i;
    // The weight of the first decimal digit in microseconds. It falls to 0 after six digits, so
    // longer fractions still parse but add nothing: .25 is 2 * 100,000 + 5 * 10,000.
    std::int64_t scale = 100'000;
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      micros += (text[i] - '0') * scale;  // digits past the sixth are dropped
      scale /= 10;
      ++i;
    }
    // A point needs at least one digit after it, so "12." is refused.
    if (i == start) return std::nullopt;
  }
  // Whatever the loops did not consume, such as a unit in "90s", makes the whole text invalid.
  if (i != text.size()) return std::nullopt;
  return micros;
}

namespace {

// "WxH" with each side from 1 to 4096.
std::pair<int, int> parseSize(const std::string& text) {
  // Splits at the first x of either case. Without one, both sides stay empty and the test below
  // stops at !w, before it indexes text, so an empty text is refused as well.
  const std::size_t x = text.find_first_of("xX");
  const std::optional<std::int32_t> w = x == std::string::npos ? std::nullopt : parseInt32(text.substr(0, x));
  const std::optional<std::int32_t> h = x == std::string::npos ? std::nullopt : parseInt32(text.substr(x + 1));
  if (!w || !h || *w < 1 || *h < 1 || *w > 4096 || *h > 4096 || text[0] == '+' || text[x + 1] == '+') {
    throw UsageError{"--size takes WIDTHxHEIGHT with each side from 1 to 4096, such as 320x240, not '" + text + "'"};
  }
  return {*w, *h};
}

// Turns the empty result of parseClockTime into a usage error that names the option, so --start
// and --duration share one message.
std::int64_t clockOption(const std::string& option, const std::string& text) {
  const std::optional<std::int64_t> t = parseClockTime(text);
  if (!t) throw UsageError{option + " takes seconds or [HH:]MM:SS, such as 90, 12.5 or 1:30, not '" + text + "'"};
  return *t;
}

}  // namespace

// 4 cores give 5 jobs, and 15 or more give the limit of 16.
int defaultImportJobs(unsigned cores) {
  // hardware_concurrency() may say 0 when it cannot tell: one job then.
  return cores == 0 ? 1 : static_cast<int>(std::min<unsigned>(cores + 1, kMaxImportJobs));
}

// CLI11 keeps references to the members bound here and writes to them while parsing, so this
// object must stay at one address until the parse is over. The Option pointers belong to the App;
// request() uses them to tell an option that was given from one left out.
ImportOptions::ImportOptions(CLI::App& c) {
  c.add_option("VIDEO", m_inputs, std::string("the videos to import (any file ") + KELVARO_IMPORT_DECODER + " reads)");
  m_outputOption = c.add_option("--output", m_output, "the .p2v file to write (one VIDEO)")->type_name("FILE.p2v");
  m_outputDirOption = c.add_option("--output-dir", m_outputDir,
                                   "write DIR/NAME.p2v for each VIDEO (NAME: its file name without extension)")
                          ->type_name("DIR");
  CLI::Option* jobs = c.add_option("--jobs", m_jobs, "import N videos at once, the cores shared among them (1 to 16, default: one more than the cores, at most 16)")->type_name("N");
  m_threadsOption = c.add_option("--threads", m_threads,
                                 "decoding threads per video, 1 to 64 (default: the cores, shared among the jobs)")
                        ->type_name("N");
  c.add_flag("--force", m_force, "replace files that exist");
  c.add_flag("--verbose", m_verbose, std::string("show ") + KELVARO_IMPORT_DECODER + "'s own messages, where it has any");
  c.add_flag("--allow-large", m_allowLarge, "write a file past 4 GiB - 1, which a FAT32 card cannot hold");
  m_sizeOption = c.add_option("--size", m_size, "the bitmap size (default 320x240)")->type_name("WxH");
  c.add_option("--fit", m_fit,
               "letterbox (default: the whole picture, black bars), crop (fill the bitmap, cut the edges) or "
               "stretch (fill it, shapes ignored)")
      ->type_name("MODE")
      ->check(CLI::IsMember({"letterbox", "crop", "stretch"}));
  m_frameRateOption =
      c.add_option("--frame-rate", m_frameRate, "frames per second, 1 to 1000 (default: the video's, rounded)")
          ->type_name("N");
  m_sampleRateOption = c.add_option("--sample-rate", m_sampleRate,
                                    "sound samples per second; a whole multiple of the frame rate (default: the "
                                    "multiple nearest 44100, e.g. 44112 at 24 fps; 1000 to 384000)")
                           ->type_name("N");
  m_channelsOption = c.add_option("--channels", m_channels, "mono or stereo (default: mono for a mono video)")
                         ->type_name("1|2");
  m_bitsOption =
      c.add_option("--bits", m_bits, "bits per sound sample (default 16; 8-bit sound is unsigned)")->type_name("8|16");
  m_bmpBitsOption =
      c.add_option("--bmp-bits", m_bmpBits, "bits per pixel: 24 (default), 16 (RGB555) or 8 (fixed 3-3-2 palette)")
          ->type_name("24|16|8");
  m_startOption =
      c.add_option("--start", m_start, "begin at T into the video: seconds (12.5) or [HH:]MM:SS[.frac] (1:30)")->type_name("T");
  m_durationOption =
      c.add_option("--duration", m_duration, "import T of it (default: to the end of the picture)")->type_name("T");
  m_titleOption = c.add_option("--title", m_title, "stored in the header (default: the video's file name)")
                      ->type_name("TEXT");
  m_descriptionOption =
      c.add_option("--description", m_description, "stored in the header (default \"Video file for Propeller II\")")
          ->type_name("TEXT");
  m_jobsOption = jobs;
  // CLI11 itself refuses these combinations during the parse: --output together with --output-dir,
  // and --jobs without --output-dir. request() can therefore test the two outputs one after the
  // other.
  m_outputOption->excludes(m_outputDirOption);
  jobs->needs(m_outputDirOption);
}

// An Option tests true when it was on the command line. Settings whose option was not given are
// left as ImportSettings initialises them. The checks run in order and the first that fails
// throws, so one error is reported at a time.
ImportRequest ImportOptions::request() const {
  ImportRequest r;
  import::ImportSettings& s = r.settings;
  // The cores are shared among the jobs (importBatch); a folder of fewer
  // videos has one job for each.
  r.jobs = *m_jobsOption ? wholeNumberOption("--jobs", m_jobs, 1, kMaxImportJobs)
                         : defaultImportJobs(std::thread::hardware_concurrency());
  if (*m_threadsOption) s.decodeThreads = wholeNumberOption("--threads", m_threads, 1, kMaxImportThreads);
  r.force = m_force;
  r.verbose = m_verbose;
  s.allowLarge = m_allowLarge;
  if (m_inputs.empty()) throw UsageError{"missing VIDEO"};
  for (const std::string& input : m_inputs) r.inputs.push_back(pathArgument(input));
  if (*m_outputOption) {
    if (m_inputs.size() > 1) throw UsageError{"--output takes one VIDEO; for several, use --output-dir DIR"};
    // An option given with an empty value still counts as given, so the emptiness needs its own
    // test.
    if (m_output.empty()) throw UsageError{"--output needs a file name"};
    r.output = pathArgument(m_output);
  } else if (*m_outputDirOption) {
    if (m_outputDir.empty()) throw UsageError{"--output-dir needs a folder"};
    r.outputDir = pathArgument(m_outputDir);
  } else {
    throw UsageError{"missing --output FILE.p2v (or --output-dir DIR)"};
  }

  if (*m_sizeOption) std::tie(s.width, s.height) = parseSize(m_size);
  // The IsMember check admits just three words, so what is neither crop nor stretch is letterbox,
  // which is also the member's initial value.
  s.fit = m_fit == "crop" ? import::Fit::kCrop : m_fit == "stretch" ? import::Fit::kStretch : import::Fit::kLetterbox;
  if (*m_frameRateOption) s.frameRate = wholeNumberOption("--frame-rate", m_frameRate, 1, 1000);
  if (*m_sampleRateOption) {
    s.sampleRate = static_cast<std::uint32_t>(wholeNumberOption("--sample-rate", m_sampleRate, 1000, 384000));
  }
  if (*m_channelsOption) s.channels = static_cast<std::uint16_t>(choiceOption("--channels", m_channels, {1, 2}));
  if (*m_bitsOption) s.bitsPerSample = static_cast<std::uint16_t>(choiceOption("--bits", m_bits, {8, 16}));
  if (*m_bmpBitsOption) s.bitmapBits = static_cast<std::uint16_t>(choiceOption("--bmp-bits", m_bmpBits, {24, 16, 8}));
  if (*m_startOption) s.startMicros = clockOption("--start", m_start);
  if (*m_durationOption) {
    s.durationMicros = clockOption("--duration", m_duration);
    // parseClockTime gives no negative times, so this catches zero: 0:00, or a fraction too small
    // to count, such as 0.0000004. A --start of 0 is fine.
    if (*s.durationMicros <= 0) throw UsageError{"--duration must be more than 0"};
  }
  if (*m_titleOption) s.title = argumentText(m_title, "--title");
  if (*m_descriptionOption) s.description = argumentText(m_description, "--description");

  // With both rates given, one that does not divide is known now.
  if (s.frameRate && s.sampleRate && *s.sampleRate % static_cast<std::uint32_t>(*s.frameRate) != 0) {
    // For example, 44100 at 24 frames per second leaves a remainder of 12; the multiples of 24 on
    // either side are 44088 and 44112. The range check on --frame-rate keeps the divisor at 1 or
    // more.
    const import::NearbyRates nearby = import::nearbySampleRates(*s.sampleRate, *s.frameRate);
    throw UsageError{"--sample-rate " + std::to_string(*s.sampleRate) +
                     " gives no whole number of samples per frame at --frame-rate " + std::to_string(*s.frameRate) +
                     "; the nearest rates that do are " + std::to_string(nearby.below) + " and " +
                     std::to_string(nearby.above)};
  }
  return r;
}

// Works in two stages: the options are registered now, and the function returned reads them, so it
// must be called after parser has parsed. It holds a plain pointer to the subcommand, so parser
// must still exist then.
std::function<Outcome()> addImportSubcommand(CLI::App& parser, std::function<Outcome(const ImportRequest&)> run) {
  CLI::App* command =
      parser.add_subcommand("import", std::string("turn a video file (any that ") + KELVARO_IMPORT_DECODER +
                                          " reads) into a .p2v file in one step");
  // Shared because the returned function must be copyable and CLI11 refers to the members. Once
  // this function returns, the returned one is the sole owner, so it has to be kept through the
  // parse.
  const auto options = std::make_shared<ImportOptions>(*command);
  return [command, options, run = std::move(run)] {
    // Words import does not know stay with it or pass up to the top level;
    // CLI11's own message refuses them.
    std::vector<std::string> unknown = wordsLeftOver(*command);
    for (const std::string& word : wordsLeftOver(*command->get_parent())) unknown.push_back(word);
    // --progress-stream: the lines of commands/progress_stream.h on stdout,
    // for the program that shows the run (the dialog's Import Video window).
    // Not in the help, which stays the user's.
    const bool progressStream = std::erase(unknown, std::string(kProgressStreamOption)) > 0;
    // Tested before request(), so a mistyped option is reported ahead of a missing output or a bad
    // value. The CLI11 exception is built just for its wording and is thrown as a UsageError.
    if (!unknown.empty()) throw UsageError{CLI::ExtrasError(unknown).what()};
    ImportRequest request = options->request();
    // request() knows nothing of this flag, since it was never registered as an option and was
    // picked out of the leftover words.
    request.progressStream = progressStream;
    return run(request);
  };
}

// The reason is placed inside parentheses in the middle of a sentence, so callers pass a phrase
// without a final full stop. The outcome is returned so that a launcher's handOver can report and
// give up in one statement.
Outcome noVideoImport(const std::string& why) {
  std::fprintf(stderr,
               "kelvaro-cli: error: this build has no video import (%s); make BMP files and a WAV file with ffmpeg "
               "and use create\n",
               why.c_str());
  return Outcome::kNotCompleted;
}

}  // namespace kelvaro::cli
