// The findings of kelvaro-cli check, as lines.
#include "commands/check_findings.h"

#include <cinttypes>
#include <cstdio>
#include <new>

#include "commands/host.h"
#include "commands/run_advice.h"
#include "p2v/header_text.h"
#include "platform/failure.h"
#include "platform/text.h"

namespace kelvaro {

namespace {

// Runs shown on a finding line before the rest are counted only.
constexpr std::size_t kRunsShown = 10;

// The format string must take exactly one double, such as "%.3f"; a result longer than 63
// characters would be cut to fit the buffer.
std::string format(const char* fmt, double v) {
  char text[64];
  std::snprintf(text, sizeof text, fmt, v);
  return text;
}

// Zero takes the plural form: 0 gives "0 frames", 1 gives "1 frame".
std::string plural(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "5 to 7, 12 (4 frames)", the first runs only when there are many.
std::string runsText(const IndexRuns& runs) {
  std::string text;
  std::size_t shown = 0;
  for (const IndexRun& run : runs.runs()) {
    // At this point shown equals the number of runs already written, so the test fires on the
    // eleventh. With 12 runs, ten are listed and the text goes on with ", ... (2 more runs)". The
    // frame total at the end still covers the runs left out.
    if (shown == kRunsShown) {
      text += ", ... (" + plural(runs.runs().size() - shown, "more run", "more runs") + ")";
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
  // Rounds to the nearest millisecond once, so that hours, minutes, seconds and the fraction are
  // all cut from the same whole number and a carry reaches each of them. 3725.5 s becomes 3725500
  // ms and prints as 1:02:05.500. Hours are not wrapped into days. The cast to an unsigned type
  // needs a value that is not negative.
  const auto millis = static_cast<std::uint64_t>(seconds * 1000.0 + 0.5);
  char text[96];
  std::snprintf(text, sizeof text, "%.3f s (%" PRIu64 ":%02" PRIu64 ":%02" PRIu64 ".%03" PRIu64 ")", seconds,
                millis / 3600000, millis / 60000 % 60, millis / 1000 % 60, millis % 1000);
  return text;
}

// The header keeps 99 bytes of each text in the 8-bit code page.
void textFindings(std::vector<std::string>& lines, const char* name, std::u16string_view text) {
  if (const auto cut = headerTextCutNote(name, text)) lines.push_back(*cut);
  // A text that comes back changed from the trip through the 8-bit code page held characters the
  // page lacks. This is tested apart from the length, so one text can give both findings.
  if (fromWindows1252(toAnsiCodePage(text)) != text) {
    lines.push_back(std::string(name) + ": characters outside the 8-bit code page are stored as '?'");
  }
}

// Needs a settled layout, which checkFindings makes sure of before the call. Adds one line on
// whether the audio lasts for the series and, when the WAV format gives a byte rate, a second on
// the drift between sound and picture.
void audioFindings(std::vector<std::string>& lines, const PreflightReport& r) {
  const P2vLayout& layout = *r.layout;
  const std::uint64_t frames = layout.frameCount > 0 ? static_cast<std::uint64_t>(layout.frameCount) : 0;
  const auto perFrame = static_cast<std::uint64_t>(layout.audioBytesPerFrame);
  // Handled first because the leftover sum below divides by perFrame. It comes about when the
  // frame rate exceeds the sample rate: 20 samples/s at 30 frames/s leaves 0 whole samples per
  // frame.
  if (perFrame == 0) {
    lines.push_back("audio: none stored (" + std::to_string(layout.samplesPerFrame) + " samples per frame at " +
         std::to_string(r.wav.sampleRate) + " samples/s and " + std::to_string(r.frameRate) + " frames/s)");
  } else {
    std::string text = "audio: " + std::to_string(r.audioBytesAvailable) + " bytes behind the \"data\" tag, " +
                       std::to_string(perFrame) + " per frame (" + std::to_string(layout.samplesPerFrame) +
                       " samples): ";
    // Both branches count on framesWithAudio being no higher than frames, since the other one
    // subtracts it from frames without a sign. Equality also means the available bytes cover
    // frames * perFrame, so the subtraction here cannot wrap.
    if (r.framesWithAudio == frames) {
      const std::uint64_t left = r.audioBytesAvailable - frames * perFrame;
      text += "enough for all " + plural(frames, "frame", "frames") + ", ";
      // Whole frames only: 1000 bytes left at 400 per frame count as 2 frames, while 300 bytes
      // give 0 and take the "less than one frame" wording.
      const std::uint64_t framesLeft = left / perFrame;
      text += left == 0         ? std::string("nothing left over")
              : framesLeft == 0 ? std::to_string(left) + " bytes (less than one frame of audio) left over"
                                : std::to_string(left) + " bytes (" + plural(framesLeft, "frame", "frames") +
                                      " of audio) left over";
    } else {
      // The first frame without sound lies framesWithAudio places after the first index: a series
      // from 5 with audio for 10 frames fails at index 15. The sum is made in 64 bits so that a
      // high first index cannot overflow it.
      text += "enough for " + std::to_string(r.framesWithAudio) + " of " + std::to_string(frames) + " frames; " +
              plural(frames - r.framesWithAudio, "frame", "frames") +
              " of audio missing, \"Wav file read fail 1.\" at index " +
              std::to_string(std::int64_t{r.series.firstIndex} + static_cast<std::int64_t>(r.framesWithAudio));
    }
    lines.push_back(text);
  }

  // The exact share of one frame against what the integer rules keep:
  // samples = rate / fps drops the remainder, bytes = bits / 8 drops a half byte.
  const double bytesPerSecond = static_cast<double>(r.wav.channels) * r.wav.bitsPerSample * r.wav.sampleRate / 8.0;
  // A WAV format with zero channels, bits or sample rate gets no drift line; exactBytes would be 0
  // and the share below a division by zero.
  if (bytesPerSecond > 0) {
    // For 16-bit stereo at 44100 samples/s and 24 frames/s, the exact share is 1837.5 samples or
    // 7350 bytes. 1837 samples or 7348 bytes are kept, so 2 bytes are dropped per frame, and 2 /
    // 7350 of a minute is 16.3 ms.
    const double exactSamples = static_cast<double>(r.wav.sampleRate) / r.frameRate;
    const double exactBytes = bytesPerSecond / r.frameRate;
    const double dropped = exactBytes - static_cast<double>(perFrame);
    const double driftMs = dropped / exactBytes * 60000.0;
    std::string text = "audio dropped per frame: " + format("%.6g", dropped) + " bytes (" +
                       format("%.6g", exactSamples) + " samples per frame, " + std::to_string(layout.samplesPerFrame) +
                       " kept); ";
    // When no audio is stored at all, the dropped share is the whole frame and the line gives
    // 60000.0 ms per minute.
    text += dropped > 0 ? "the sound falls short of the picture by " + format("%.1f", driftMs) + " ms per minute"
                        : "no drift";
    lines.push_back(text);
  }
}

}  // namespace

// Turns the preflight's figures into lines and decides nothing: the verdict and the exit status
// follow report.stop. The form values serve for the title and description alone.
std::vector<std::string> checkFindings(const PreflightReport& r, const FormValues& v) {
  std::vector<std::string> lines;
  // A run that ended before the layout was settled has no figures to show; checkVerdict then gives
  // the reason by itself.
  if (!r.layout) return lines;
  const P2vLayout& layout = *r.layout;
  const BitmapSeries& s = r.series;
  if (layout.frameCount > 0) {
    lines.push_back("series: " + plural(static_cast<std::uint64_t>(layout.frameCount), "frame", "frames") + ", index " +
         std::to_string(s.firstIndex) + " to " + std::to_string(s.lastIndex) + ", each read as " +
         std::to_string(r.bitmapFileLength) + " bytes (" + std::to_string(layout.videoSectorsPerFrame) +
         " sectors)");
  } else {
    lines.push_back("series: no frame (first index " + std::to_string(s.firstIndex) + " is above last index " +
         std::to_string(s.lastIndex) + ")");
  }
  if (!r.missing.empty()) lines.push_back("missing frames: " + runsText(r.missing));
  // The example behind a run list (firstCaseClash here, firstOtherShape and firstSizeFieldDiffers
  // below) is dereferenced because the list is not empty. The preflight must therefore fill each
  // list and its example together.
  if (!r.caseClashes.empty()) {
    lines.push_back("frames with two or more files whose names differ only in case (create opens none of them): " +
                    runsText(r.caseClashes) + "; index " + std::to_string(r.firstCaseClash->first) + ": " +
                    toUtf8(pathsText(r.firstCaseClash->second)));
  }
  // A short frame stops create, because BitmapSeriesSource wants the last bitmap's full length
  // from each file.
  if (!r.shorter.empty()) {
    lines.push_back("frames shorter than the last bitmap (" + std::to_string(r.bitmapFileLength) + " bytes): " +
         runsText(r.shorter));
  }
  // Longer frames do not stop create: the source reads the last bitmap's length and leaves the
  // rest of the file unread.
  if (!r.longer.empty()) {
    lines.push_back("frames longer than the last bitmap (only their first " + std::to_string(r.bitmapFileLength) +
         " bytes are stored): " + runsText(r.longer));
  }
  if (!r.otherShape.empty()) {
    lines.push_back("frames whose width, height or bit count differ from the last bitmap's (" + shapeText(r.lastShape) +
         "): " + runsText(r.otherShape) + "; index " + std::to_string(r.firstOtherShape->first) + " is " +
         shapeText(r.firstOtherShape->second));
  }
  if (!r.sizeFieldDiffers.empty()) {
    const PreflightReport::SizeField& f = *r.firstSizeFieldDiffers;
    lines.push_back("warning: frames whose BMP header gives a file size other than their file's: " +
                    runsText(r.sizeFieldDiffers) + "; index " + std::to_string(f.index) + " says " +
                    std::to_string(f.recorded) + " bytes and holds " + std::to_string(f.length));
  }
  // Players take the bitmap's size from the header's copy of the last bitmap.
  const std::uint64_t videoArea = static_cast<std::uint64_t>(layout.videoSectorsPerFrame) * 512;
  // The limit is the area in whole sectors, not the file's exact length. With 3 sectors a size
  // field of 1536 passes and 1537 brings the warning.
  if (r.lastSizeField > videoArea) {
    lines.push_back("warning: the last bitmap's header gives " + std::to_string(r.lastSizeField) +
                    " bytes, more than the " + std::to_string(videoArea) +
                    "-byte video area its file makes; inspect and players will call the output inconsistent");
  }
  if (r.namesRepeatFrom) {
    lines.push_back("frames from index " + std::to_string(*r.namesRepeatFrom) + " to " + std::to_string(s.lastIndex) +
                    " repeat the names of the frames before them (" + std::to_string(s.digitCount) +
                    "-digit names); they were not opened again");
  }
  audioFindings(lines, r);
  textFindings(lines, "title", v.m_title);
  textFindings(lines, "description", v.m_description);

  const std::uint64_t planned = layout.fileSize();
  lines.push_back("output: " + std::to_string(planned) + " bytes (" + plural(planned / 512, "sector", "sectors") + "), " +
       plural(layout.frameCount > 0 ? static_cast<std::uint64_t>(layout.frameCount) : 0, "frame record",
              "frame records") +
       " of " + std::to_string(layout.frameRecordSize()) + " bytes");
  const double frames = layout.frameCount > 0 ? static_cast<double>(layout.frameCount) : 0.0;
  lines.push_back("playing time: " + durationText(frames / r.frameRate));
  // An empty series has no records to read, so it gets no rate; its output size and a playing time
  // of zero are still given.
  if (layout.frameCount > 0) {
    lines.push_back("read rate: " + format("%.3f", readBytesPerSecond(layout, r.frameRate) / 1e6) + " MB/s (" +
                    std::to_string(layout.frameRecordSize()) + "-byte frame records at " +
                    std::to_string(r.frameRate) + " frames/s): the card and the board must read this fast to play "
                    "the file");
  }
  if (const auto warning = fat32Warning(planned)) lines.push_back(toUtf8(*warning));
  return lines;
}

namespace {

// Whether create would stop at a frame: a missing or short one, audio that
// runs out, or a failure once the layout is settled.
bool stopsInTheFrameLoop(const PreflightReport& report) {
  // A failure counts as inside the loop only with a settled layout. checkVerdict and checkAdvice
  // share this test, so advice is never given for a stop that the verdict places before the first
  // frame.
  return report.stop == PreflightStop::kMissingFrame || report.stop == PreflightStop::kShortFrame ||
         report.stop == PreflightStop::kAudioRunsOut ||
         (report.stop == PreflightStop::kFailure && report.layout.has_value());
}

}  // namespace

PreflightReport checkVideo(Host& host) {
  PreflightReport report;
  // When preflightVideo throws, the assignment never happens: report keeps its default values,
  // without anything the preflight had gathered, and only the stop and its text are filled in
  // below.
  if (const std::optional<CommandFailure> failure = runCaught([&] { report = preflightVideo(host); })) {
    // Shown as the error report shows it; create would end here too.
    report.stop = PreflightStop::kFailure;
    report.stopText = failure->text;
    // A failure that carries no kind is reported as out of memory.
    host.reportError(report.stopText, failure->kind ? ErrorSeverity::kStop : ErrorSeverity::kOutOfMemory);
    if (!failure->advice.empty()) host.advise(failure->advice);
  }
  return report;
}

// Gives one line for a run that would complete or that stops in the analysis, and two for other
// stops, the first of them about the output path.
std::vector<std::string> checkVerdict(const PreflightReport& report) {
  std::vector<std::string> lines;
  const bool inLoop = stopsInTheFrameLoop(report);
  if (report.stop != PreflightStop::kNone && report.stop != PreflightStop::kAnalysis) {
    lines.emplace_back("create would write nothing: a file already at the output path keeps its bytes");
  }
  if (report.stop == PreflightStop::kNone) {
    lines.emplace_back("create would complete");
  } else if (inLoop) {
    // The stop index is named for stops in the frame loop alone; an earlier stop has no frame to
    // point to.
    lines.push_back("create would stop at index " + std::to_string(report.stopIndex) + ": " + toUtf8(report.stopText));
  } else {
    lines.push_back("create would stop before the first frame: " + toUtf8(report.stopText));
  }
  return lines;
}

std::optional<std::u16string> checkAdvice(const PreflightReport& report, const FormValues& v) {
  // The layout is tested by itself because a missing frame, a short frame or audio running out
  // counts as in the loop without looking at it, and the facts below dereference it.
  if (!report.layout || !stopsInTheFrameLoop(report)) return std::nullopt;
  // The values are matched by position, so a change to the order of the fields in FrameStopFacts
  // must be followed here.
  const FrameStopFacts facts{report.series,    v.m_lastBitmapPath,         v.m_wavPath,
                             report.wav,       *report.layout,             report.frameRate,
                             report.bitmapFileLength, report.audioBytesAvailable};
  return frameStopAdvice(report.stopText, report.stopIndex, facts);
}

}  // namespace kelvaro
