// preflightVideo: createVideo's road without the output file. The frame loop
// of create_video.cpp is the reference: the same FramePaths and lookup, the
// same size rule, the same order of the three stops inside one index.
#include "preflight.h"

#include <algorithm>

#include "failure.h"
#include "file.h"
#include "frame_lookup.h"
#include "frame_paths.h"
#include "host.h"
#include "input_analysis.h"
#include "little_endian.h"
#include "p2v_format.h"

namespace kelvaro {

namespace {

// The bytes of a BMP header the shape needs: up to the bit count at 28-29.
constexpr std::size_t kShapeBytes = 30;

BitmapShape shapeOf(const std::uint8_t* header) {
  return BitmapShape{static_cast<std::int32_t>(little_endian::loadLe32(header + 18)),
                     static_cast<std::int32_t>(little_endian::loadLe32(header + 22)),
                     static_cast<std::int16_t>(little_endian::loadLe16(header + 28))};
}

// Records the first stop in the frame loop's order: lower index first, and
// within one index the frame's own stops before the audio's.
void stopAt(PreflightReport& r, PreflightStop stop, std::int32_t index, std::u16string text) {
  if (r.stop != PreflightStop::kNone && r.stopIndex <= index) return;
  r.stop = stop;
  r.stopIndex = index;
  r.stopText = std::move(text);
}

void walkSeries(PreflightReport& r) {
  const P2vLayout& layout = *r.layout;
  const BitmapSeries& series = r.series;
  FramePaths paths(series);
  FrameLookup lookup;
  std::array<std::uint8_t, kShapeBytes> header{};
  for (std::int64_t wide = series.firstIndex; wide <= series.lastIndex; ++wide) {
    const auto i = static_cast<std::int32_t>(wide);
    try {
      std::optional<File> frame = openFrameFile(paths, lookup, i);
      if (!frame) {
        r.missing.add(i);
        stopAt(r, PreflightStop::kMissingFrame, i, u"BMP File read fail 1.");
        continue;
      }
      const std::uint64_t length = frame->length();
      if (length < r.bitmapFileLength) {
        r.shorter.add(i);
        stopAt(r, PreflightStop::kShortFrame, i, u"BMP File read fail 2.");
      } else if (length > r.bitmapFileLength) {
        r.longer.add(i);
      }
      header.fill(0);
      frame->read(header.data(), header.size());
      const BitmapShape shape = shapeOf(header.data());
      if (!(shape == r.lastShape)) {
        r.otherShape.add(i);
        if (!r.firstOtherShape) r.firstOtherShape = std::make_pair(i, shape);
      }
    } catch (const Failure& failure) {
      // A read refused by the system: create's error report at this frame.
      stopAt(r, PreflightStop::kFailure, i, failure.text());
    }
  }

  // The WAV file is read strictly forward, audioBytesPerFrame per frame.
  const std::uint64_t frames = layout.frameCount > 0 ? static_cast<std::uint64_t>(layout.frameCount) : 0;
  const auto audioBytes = static_cast<std::uint64_t>(layout.audioBytesPerFrame);
  r.framesWithAudio = audioBytes == 0 ? frames : std::min(frames, r.audioBytesAvailable / audioBytes);
  if (r.framesWithAudio < frames) {
    const auto index = static_cast<std::int32_t>(series.firstIndex + static_cast<std::int64_t>(r.framesWithAudio));
    // A frame that stops at this index itself stops before its audio is read:
    // stopAt keeps the stop recorded first at an index.
    stopAt(r, PreflightStop::kAudioRunsOut, index, u"Wav file read fail 1.");
  }

  const std::uint64_t record = layout.frameRecordSize();
  switch (r.stop) {
    case PreflightStop::kNone: r.outputLength = layout.fileSize(); break;
    case PreflightStop::kAudioRunsOut:
      r.outputLength = p2v::kHeaderSize + r.framesWithAudio * record +
                       static_cast<std::uint64_t>(layout.videoSectorsPerFrame) * p2v::kSectorSize;
      break;
    default:
      r.outputLength =
          p2v::kHeaderSize + static_cast<std::uint64_t>(std::int64_t{r.stopIndex} - series.firstIndex) * record;
      break;
  }
}

}  // namespace

void IndexRuns::add(std::int32_t index) {
  ++m_count;
  if (!m_runs.empty() && std::int64_t{m_runs.back().last} + 1 == index) {
    m_runs.back().last = index;
  } else {
    m_runs.push_back(IndexRun{index, index});
  }
}

PreflightReport preflightVideo(Host& host) {
  host.loadFormValues();  // a refused frame rate is already reported; go on
  FormValues& v = host.formValues();
  v.m_log = kPreflightOpeningLine;

  PreflightReport r;
  std::optional<InputAnalysis> analysis = analyseInputs(host, AnalysisVariant::kCreateVideo);
  if (!analysis) {
    r.stop = PreflightStop::kAnalysis;
    r.stopText = u"Read Failed.";
    return r;
  }
  r.analysed = true;
  r.wav = analysis->wavHeader;
  r.series = analysis->series;
  r.bitmapFileLength = analysis->bitmapFileLength;
  r.lastShape = shapeOf(analysis->bitmapHeaderBytes.data());
  r.frameRate = v.m_frameRate;
  const std::uint64_t wavLength = analysis->wav.length();
  r.audioBytesAvailable = wavLength > analysis->audioOffset ? wavLength - analysis->audioOffset : 0;

  const LayoutResult result = computeP2vLayout(analysis->wavHeader, analysis->bitmapFileLength, v.m_frameRate,
                                               r.series.firstIndex, r.series.lastIndex);
  if (std::holds_alternative<InvalidFrameRate>(result)) {
    r.stop = PreflightStop::kInvalidFrameRate;
    r.stopText = u"Invalid Frame Rate.";
    return r;
  }
  if (const auto* outOfRange = std::get_if<LayoutOutOfRange>(&result)) {
    r.stop = PreflightStop::kLayoutOutOfRange;
    r.stopText = Failure::layout(outOfRange->text).text();
    return r;
  }
  r.layout = std::get<P2vLayout>(result);

  // The WAV file stays held, as in the run, while the frames are opened.
  walkSeries(r);
  analysis->wav.close();
  return r;
}

}  // namespace kelvaro
