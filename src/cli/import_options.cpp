// kelvaro-cli import's options, through CLI11. Its messages become the
// usage errors every command gives (exit status 2).
#include "import_options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>

#include "cli_options.h"
#include "import_plan.h"

namespace kelvaro::cli {

std::optional<std::int64_t> parseClockTime(std::string_view text) {
  // [[HH:]MM:]SS[.fraction]: up to two whole parts before the seconds
  std::int64_t whole = 0;
  int parts = 0;
  std::size_t i = 0;
  for (;;) {
    std::size_t j = i;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    if (j == i || j - i > 9) return std::nullopt;
    std::int64_t value = 0;
    std::from_chars(text.data() + i, text.data() + j, value);
    if (parts > 0 && value >= 60) return std::nullopt;  // minutes and seconds after a colon
    whole = whole * 60 + value;
    ++parts;
    i = j;
    if (i < text.size() && text[i] == ':' && parts < 3) {
      ++i;
      continue;
    }
    break;
  }
  std::int64_t micros = whole * 1'000'000;
  if (i < text.size() && text[i] == '.') {
    ++i;
    std::int64_t scale = 100'000;
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      micros += (text[i] - '0') * scale;  // digits past the sixth are dropped
      scale /= 10;
      ++i;
    }
    if (i == start) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  return micros;
}

namespace {

// "WxH" with each side from 1 to 4096.
std::pair<int, int> parseSize(const std::string& text) {
  const std::size_t x = text.find_first_of("xX");
  const std::optional<std::int32_t> w = x == std::string::npos ? std::nullopt : parseInt32(text.substr(0, x));
  const std::optional<std::int32_t> h = x == std::string::npos ? std::nullopt : parseInt32(text.substr(x + 1));
  if (!w || !h || *w < 1 || *h < 1 || *w > 4096 || *h > 4096 || text[0] == '+' || text[x + 1] == '+') {
    throw UsageError{"--size takes WIDTHxHEIGHT with each side from 1 to 4096, such as 320x240, not '" + text + "'"};
  }
  return {*w, *h};
}

std::int64_t clockOption(const std::string& option, const std::string& text) {
  const std::optional<std::int64_t> t = parseClockTime(text);
  if (!t) throw UsageError{option + " takes seconds or [HH:]MM:SS, such as 90, 12.5 or 1:30, not '" + text + "'"};
  return *t;
}

}  // namespace

ImportRequest parseImportOptions(const std::vector<std::string>& args) {
  ImportRequest r;
  import::ImportSettings& s = r.settings;
  CLI::App app{"kelvaro-cli import", "import"};
  app.set_help_flag();  // kelvaro-cli's own help answers --help

  std::vector<std::string> inputs;
  std::string output, outputDir, size, fit = "letterbox", start, duration, title, description;
  std::int32_t frameRate = 0;
  std::uint32_t sampleRate = 0;
  int channels = 0, bits = 16, bmpBits = 24;
  app.add_option("VIDEO", inputs);
  CLI::Option* outputOption = app.add_option("--output", output);
  CLI::Option* outputDirOption = app.add_option("--output-dir", outputDir);
  CLI::Option* jobsOption = app.add_option("--jobs", r.jobs)->check(CLI::Range(1, kMaxImportJobs));
  app.add_flag("--force", r.force);
  app.add_flag("--verbose", r.verbose);
  app.add_flag("--allow-large", s.allowLarge);
  CLI::Option* sizeOption = app.add_option("--size", size);
  app.add_option("--fit", fit)->check(CLI::IsMember({"letterbox", "crop", "stretch"}));
  CLI::Option* frameRateOption = app.add_option("--frame-rate", frameRate)->check(CLI::Range(1, 1000));
  CLI::Option* sampleRateOption = app.add_option("--sample-rate", sampleRate)->check(CLI::Range(1000u, 384000u));
  CLI::Option* channelsOption = app.add_option("--channels", channels)->check(CLI::IsMember({1, 2}));
  app.add_option("--bits", bits)->check(CLI::IsMember({8, 16}));
  app.add_option("--bmp-bits", bmpBits)->check(CLI::IsMember({24, 16, 8}));
  CLI::Option* startOption = app.add_option("--start", start);
  CLI::Option* durationOption = app.add_option("--duration", duration);
  CLI::Option* titleOption = app.add_option("--title", title);
  CLI::Option* descriptionOption = app.add_option("--description", description);
  outputOption->excludes(outputDirOption);
  jobsOption->needs(outputDirOption);

  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    throw UsageError{e.what()};
  }

  if (inputs.empty()) throw UsageError{"missing VIDEO"};
  for (const std::string& input : inputs) r.inputs.push_back(argumentText(input, "VIDEO"));
  if (*outputOption) {
    if (inputs.size() > 1) throw UsageError{"--output takes one VIDEO; for several, use --output-dir DIR"};
    if (output.empty()) throw UsageError{"--output needs a file name"};
    r.output = argumentText(output, "--output");
  } else if (*outputDirOption) {
    if (outputDir.empty()) throw UsageError{"--output-dir needs a folder"};
    r.outputDir = argumentText(outputDir, "--output-dir");
  } else {
    throw UsageError{"missing --output FILE.p2v (or --output-dir DIR)"};
  }

  if (*sizeOption) std::tie(s.width, s.height) = parseSize(size);
  s.fit = fit == "crop" ? import::Fit::kCrop : fit == "stretch" ? import::Fit::kStretch : import::Fit::kLetterbox;
  if (*frameRateOption) s.frameRate = frameRate;
  if (*sampleRateOption) s.sampleRate = sampleRate;
  if (*channelsOption) s.channels = static_cast<std::uint16_t>(channels);
  s.bitsPerSample = static_cast<std::uint16_t>(bits);
  s.bitmapBits = static_cast<std::uint16_t>(bmpBits);
  if (*startOption) s.startMicros = clockOption("--start", start);
  if (*durationOption) {
    s.durationMicros = clockOption("--duration", duration);
    if (*s.durationMicros <= 0) throw UsageError{"--duration must be more than 0"};
  }
  if (*titleOption) s.title = argumentText(title, "--title");
  if (*descriptionOption) s.description = argumentText(description, "--description");

  // With both rates given, one that does not divide is known now.
  if (s.frameRate && s.sampleRate && *s.sampleRate % static_cast<std::uint32_t>(*s.frameRate) != 0) {
    const import::NearbyRates nearby = import::nearbySampleRates(*s.sampleRate, *s.frameRate);
    throw UsageError{"--sample-rate " + std::to_string(*s.sampleRate) +
                     " gives no whole number of samples per frame at --frame-rate " + std::to_string(*s.frameRate) +
                     "; the nearest rates that do are " + std::to_string(nearby.below) + " and " +
                     std::to_string(nearby.above)};
  }
  return r;
}

}  // namespace kelvaro::cli
