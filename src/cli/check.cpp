// kelvaro-cli check: the analysis report of info, then what create would do
// with the same inputs, one line per finding, and a verdict line. Writes nothing.
#include <cinttypes>
#include <cstdio>
#include <new>
#include <string>

#include "cli_host.h"
#include "cli_options.h"
#include "commands.h"
#include "failure.h"
#include "header_text.h"
#include "preflight.h"
#include "run_advice.h"
#include "text.h"

namespace kelvaro::cli {

namespace {

// Runs shown on a finding line before the rest are counted only.
constexpr std::size_t kRunsShown = 10;

void line(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fputc('\n', stdout);
}

// fmt must hold exactly one conversion, for a double; a result longer than 63 characters is cut.
std::string format(const char* fmt, double v) {
  char text[64];
  std::snprintf(text, sizeof text, fmt, v);
  return text;
}

std::string utf8(std::u16string_view text) { return toUtf8(text); }

std::string plural(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "5 to 7, 12 (4 frames)", the first runs only when there are many.
std::string runsText(const IndexRuns& runs) {
  std::string text;
  std::size_t shown = 0;
  for (const IndexRun& run : runs.runs()) {
    if (shown == kRunsShown) {
      // With 13 runs, ten are listed and this adds "(3 more runs)". The frame count at the end
      // still covers the runs left out.
      text += ", ... (" + std::to_string(runs.runs().size() - shown) + " more runs)";
      break;
    }
    if (shown++ > 0) text += ", ";
    text += std::to_string(run.first);
    if (run.last != run.first) text += " to " + std::to_string(run.last);
  }
  return text + " (" + plural(runs.count(), "frame", "frames") + ")";
}

std::string shapeText(const BitmapShape& s) {
  return std::to_string(s.width) + " x " + std::to_string(s.height) + ", " + std::to_string(s.bitCount) + " bpp";
}

// "3.000 s (0:00:03.000)".
std::string durationText(double seconds) {
  // Adding 0.5 rounds to the nearest millisecond before the split: 3661.5 s becomes 3661500 ms and
  // prints as 1:01:01.500. Hours are not wrapped into days. The cast needs a value that is not
  // negative.
  const auto millis = static_cast<std::uint64_t>(seconds * 1000.0 + 0.5);
  char text[96];
  std::snprintf(text, sizeof text, "%.3f s (%" PRIu64 ":%02" PRIu64 ":%02" PRIu64 ".%03" PRIu64 ")", seconds,
                millis / 3600000, millis / 60000 % 60, millis / 1000 % 60, millis % 1000);
  return text;
}

// The header keeps 99 bytes of each text in the 8-bit code page.
void textFindings(const char* name, std::u16string_view text) {
  const std::string bytes = toAnsiCodePage(text);
  if (bytes.size() > toHeaderText(text).size()) {
    line(std::string(name) + ": " + std::to_string(bytes.size()) +
         " bytes in the 8-bit code page; only the first 99 are stored");
  }
  // A round trip finds the loss: a replaced character comes back as '?' and no longer equals the
  // original. A '?' typed by the user survives the trip and raises no finding.
  if (fromWindows1252(bytes) != text) {
    line(std::string(name) + ": characters outside the 8-bit code page are stored as '?'");
  }
}

// Requires r.layout to be set; it is dereferenced without a test. runCheck keeps this rule by
// calling findings only when there is a layout.
void audioFindings(const PreflightReport& r) {
  const P2vLayout& layout = *r.layout;
  // An empty series can have a frame count of zero or below; cast unclamped, a negative count
  // would become a huge unsigned one.
  const std::uint64_t frames = layout.frameCount > 0 ? static_cast<std::uint64_t>(layout.frameCount) : 0;
  const auto perFrame = static_cast<std::uint64_t>(layout.audioBytesPerFrame);
  // This case goes first because the other branch divides the leftover bytes by perFrame.
  if (perFrame == 0) {
    line("audio: none stored (" + std::to_string(layout.samplesPerFrame) + " samples per frame at " +
         std::to_string(r.wav.sampleRate) + " samples/s and " + std::to_string(r.frameRate) + " frames/s)");
  } else {
    std::string text = "audio: " + std::to_string(r.audioBytesAvailable) + " bytes behind the \"data\" tag, " +
                       std::to_string(perFrame) + " per frame (" + std::to_string(layout.samplesPerFrame) +
                       " samples): ";
    // The unsigned subtraction relies on framesWithAudio equalling frames only when the audio
    // covers them all; otherwise it would wrap. For 10 frames of 1470 bytes and 16170 bytes
    // available, 1470 bytes are left, which is 1 frame of audio.
    if (r.framesWithAudio == frames) {
      const std::uint64_t left = r.audioBytesAvailable - frames * perFrame;
      text += "enough for all " + plural(frames, "frame", "frames") + ", ";
      text += left == 0 ? std::string("nothing left over")
                        : std::to_string(left) + " bytes (" + plural(left / perFrame, "frame", "frames") +
                              " of audio) left over";
    } else {
      // The stop index is that of the first frame without its full audio: from first index 5 with
      // 3 frames covered, indexes 5 to 7 have sound and the failure comes at 8. The sum is made in
      // 64 bits so that a high first index cannot overflow it.
      text += "enough for " + std::to_string(r.framesWithAudio) + " of " + std::to_string(frames) + " frames; " +
              plural(frames - r.framesWithAudio, "frame", "frames") +
              " of audio missing, \"Wav file read fail 1.\" at index " +
              std::to_string(std::int64_t{r.series.firstIndex} + static_cast<std::int64_t>(r.framesWithAudio));
    }
    line(text);
  }

  // The exact share of one frame against what the integer rules keep:
  // samples = rate / fps drops the remainder, bytes = bits / 8 drops a half byte.
  const double bytesPerSecond = static_cast<double>(r.wav.channels) * r.wav.bitsPerSample * r.wav.sampleRate / 8.0;
  // A header with zero channels, bits or sample rate would make exactBytes zero, and the drift
  // below would divide zero by zero.
  if (bytesPerSecond > 0) {
    const double exactSamples = static_cast<double>(r.wav.sampleRate) / r.frameRate;
    const double exactBytes = bytesPerSecond / r.frameRate;
    const double dropped = exactBytes - static_cast<double>(perFrame);
    // The lost share of a frame, scaled to the 60000 ms of a minute. For 44100 samples/s, stereo,
    // 16 bits at 24 frames/s, a frame needs 7350 bytes; keeping 1837 of 1837.5 samples stores
    // 7348, so 2 bytes are dropped and the drift is 16.3 ms per minute.
    const double driftMs = dropped / exactBytes * 60000.0;
    std::string text = "audio dropped per frame: " + format("%.6g", dropped) + " bytes (" +
                       format("%.6g", exactSamples) + " samples per frame, " + std::to_string(layout.samplesPerFrame) +
                       " kept); ";
    text += dropped > 0 ? "the sound falls short of the picture by " + format("%.1f", driftMs) + " ms per minute"
                        : "no drift";
    line(text);
  }
}

// Prints what the preflight collected, in a fixed order: series, frame problems, audio, texts,
// then output size and speed. The frame tests are independent of each other, so one report can
// show several kinds. Requires r.layout to be set.
void findings(const PreflightReport& r, const FormValues& v) {
  const P2vLayout& layout = *r.layout;
  const BitmapSeries& s = r.series;
  if (layout.frameCount > 0) {
    line("series: " + plural(static_cast<std::uint64_t>(layout.frameCount), "frame", "frames") + ", index " +
         std::to_string(s.firstIndex) + " to " + std::to_string(s.lastIndex) + ", each read as " +
         std::to_string(r.bitmapFileLength) + " bytes (" + std::to_string(layout.videoSectorsPerFrame) +
         " sectors)");
  } else {
    line("series: no frame (first index " + std::to_string(s.firstIndex) + " is above last index " +
         std::to_string(s.lastIndex) + ")");
  }
  if (!r.missing.empty()) line("missing frames: " + runsText(r.missing));
  if (!r.shorter.empty()) {
    line("frames shorter than the last bitmap (" + std::to_string(r.bitmapFileLength) + " bytes): " +
         runsText(r.shorter));
  }
  if (!r.longer.empty()) {
    line("frames longer than the last bitmap (only their first " + std::to_string(r.bitmapFileLength) +
         " bytes are stored): " + runsText(r.longer));
  }
  // firstOtherShape is dereferenced untested, so the preflight must set it whenever otherShape
  // holds a run. The same bond ties firstSizeFieldDiffers to sizeFieldDiffers below.
  if (!r.otherShape.empty()) {
    line("frames whose width, height or bit count differ from the last bitmap's (" + shapeText(r.lastShape) +
         "): " + runsText(r.otherShape) + "; index " + std::to_string(r.firstOtherShape->first) + " is " +
         shapeText(r.firstOtherShape->second));
  }
  if (!r.sizeFieldDiffers.empty()) {
    const PreflightReport::SizeField& f = *r.firstSizeFieldDiffers;
    line("warning: frames whose BMP header gives a file size other than their file's: " + runsText(r.sizeFieldDiffers) +
         "; index " + std::to_string(f.index) + " says " + std::to_string(f.recorded) + " bytes and holds " +
         std::to_string(f.length));
  }
  // Players take the bitmap's size from the header's copy of the last bitmap.
  const std::uint64_t videoArea = static_cast<std::uint64_t>(layout.videoSectorsPerFrame) * 512;
  // The limit is the area rounded up to whole sectors, not the file length. With 3 sectors the
  // area is 1536 bytes: a size field of 1536 passes, 1537 brings the warning.
  if (r.lastSizeField > videoArea) {
    line("warning: the last bitmap's header gives " + std::to_string(r.lastSizeField) + " bytes, more than the " +
         std::to_string(videoArea) + "-byte video area its file makes; inspect and players will call the output "
         "inconsistent");
  }
  if (r.namesRepeatFrom) {
    line("frames from index " + std::to_string(*r.namesRepeatFrom) + " to " + std::to_string(s.lastIndex) +
         " repeat the names of the frames before them (" + std::to_string(s.digitCount) +
         "-digit names); they were not opened again");
  }
  audioFindings(r);
  textFindings("title", v.m_title);
  textFindings("description", v.m_description);

  const std::uint64_t planned = layout.fileSize();
  line("output: " + std::to_string(planned) + " bytes (" + plural(planned / 512, "sector", "sectors") + "), " +
       plural(layout.frameCount > 0 ? static_cast<std::uint64_t>(layout.frameCount) : 0, "frame record",
              "frame records") +
       " of " + std::to_string(layout.frameRecordSize()) + " bytes");
  // Clamped like the counts above, so an empty series plays for 0.000 s and durationText is not
  // handed a negative time.
  const double frames = layout.frameCount > 0 ? static_cast<double>(layout.frameCount) : 0.0;
  line("playing time: " + durationText(frames / r.frameRate));
  if (layout.frameCount > 0) {
    // MB here means 1,000,000 bytes, not 1,048,576.
    line("read rate: " + format("%.3f", readBytesPerSecond(layout, r.frameRate) / 1e6) + " MB/s (" +
         std::to_string(layout.frameRecordSize()) + "-byte frame records at " + std::to_string(r.frameRate) +
         " frames/s): the card and the board must read this fast to play the file");
  }
  if (const auto warning = fat32Warning(planned)) line(utf8(*warning));
}

// The log as it stands, as info prints it: CR LF as LF, or byte-exact.
void printLog(const std::u16string& log, bool raw) {
  std::u16string text;
  text.reserve(log.size());
  for (std::size_t i = 0; i < log.size(); ++i) {
    // Only a CR directly before an LF is dropped; a lone CR, or one that ends the log, is kept.
    // The length test comes before log[i + 1] is read.
    if (!raw && log[i] == u'\r' && i + 1 < log.size() && log[i + 1] == u'\n') continue;
    text.push_back(log[i]);
  }
  writeText(stdout, text);
}

}  // namespace

// Runs the preflight, prints the log it left, then the findings and the verdict on stdout.
// Problems with the inputs do not end the command early: they are turned into a stop reason in the
// report, so that the verdict line is still printed.
int runCheck(const Args& args) {
  InputOptions o = parseInputOptions(args, OptionSet::kCheck);
  // The values are moved into the host, so from here on they are read through host.formValues(),
  // not o.values.
  CliHost host(std::move(o.values), std::nullopt, false, stderr);
  PreflightReport report;
  try {
    // When this throws, nothing is assigned and report keeps its defaults. Without a layout the
    // findings are skipped, and the verdict falls to "before the first frame".
    report = preflightVideo(host);
  } catch (const Failure& failure) {
    // Shown as the error report shows it; create would end here too.
    report.stop = PreflightStop::kFailure;
    report.stopText = failure.text().empty() ? std::u16string(kInternalErrorText) : failure.text();
    host.reportError(report.stopText, ErrorSeverity::kStop);
    if (!failure.advice().empty()) host.advise(failure.advice());
  } catch (const std::bad_alloc&) {
    report.stop = PreflightStop::kFailure;
    report.stopText = u"Out of memory.";
    host.reportError(report.stopText, ErrorSeverity::kOutOfMemory);
  }

  // The log lives in the host, not in the report, so lines appended before a failure are printed
  // too.
  const std::u16string& log = host.formValues().m_log;
  printLog(log, o.rawLog);
  // A log cut short ends inside a line ("Data String = junk"): the findings start on their own.
  if (!log.empty() && log.back() != u'\n') std::fputc('\n', stdout);
  // The layout decides, not the stop reason: a run that would stop at a frame still gets its full
  // findings.
  if (report.layout) findings(report, host.formValues());
  const bool inLoop = report.stop == PreflightStop::kMissingFrame || report.stop == PreflightStop::kShortFrame ||
                      report.stop == PreflightStop::kAudioRunsOut ||
                      (report.stop == PreflightStop::kFailure && report.layout.has_value());
  // An analysis stop skips this line but still gets the "before the first frame" verdict below.
  if (report.stop != PreflightStop::kNone && report.stop != PreflightStop::kAnalysis) {
    line("create would write nothing: a file already at the output path keeps its bytes");
  }
  if (report.stop == PreflightStop::kNone) {
    line("create would complete");
  } else if (inLoop) {
    // stopIndex is printed only for stops among the frames. A failure counts as one only if the
    // layout was already there; an earlier failure has no frame to name.
    line("create would stop at index " + std::to_string(report.stopIndex) + ": " + utf8(report.stopText));
  } else {
    line("create would stop before the first frame: " + utf8(report.stopText));
  }
  // Pushes the buffered report out before any advice, so that the two keep their order when both
  // streams show on one terminal.
  std::fflush(stdout);
  // What create would advise after its message.
  const FormValues& v = host.formValues();
  // The facts dereference the layout, and inLoop alone does not prove there is one: three of its
  // stop reasons do not test for it.
  if (report.layout && inLoop) {
    const FrameStopFacts facts{report.series,    v.m_lastBitmapPath,         v.m_wavPath,
                               report.wav,       *report.layout,             report.frameRate,
                               report.bitmapFileLength, report.audioBytesAvailable};
    if (const auto advice = frameStopAdvice(report.stopText, report.stopIndex, facts)) host.advise(*advice);
  }
  // Only the stop reason sets the exit code. Warnings such as differing shapes or audio drift
  // still give 0 when create would complete.
  return report.stop == PreflightStop::kNone ? 0 : 1;
}

}  // namespace kelvaro::cli
