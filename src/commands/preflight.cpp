// preflightVideo: createVideo's road without the output file. It walks the
// series with the same SeriesWalk and FrameFiles rule as the run, with a
// visitor that reads only what it reports and writes nothing; the order of
// the three stops inside one index is the run's.
#include "commands/preflight.h"

#include <algorithm>
#include <functional>

#include "analysis/bmp_header.h"
#include "commands/bitmap_series_source.h"
#include "commands/create_video.h"
#include "commands/frame_files.h"
#include "commands/host.h"
#include "commands/input_analysis.h"
#include "p2v/p2v_format.h"
#include "platform/failure.h"
#include "platform/file.h"

namespace kelvaro {

namespace {

// The bytes of a BMP header the check reads: from its size field (bytes 2-5)
// to the bit count (bytes 28-29).
constexpr std::size_t kShapeBytes = 30;

BitmapShape shapeOf(const BmpInfo& info) {
  return BitmapShape{info.width, info.height, static_cast<std::int16_t>(info.bitsPerPixel)};
}

// Records the first stop in the frame loop's order: lower index first, and
// within one index the frame's own stops before the audio's.
void stopAt(PreflightReport& r, PreflightStop stop, std::int32_t index, std::u16string text) {
  if (r.stop != PreflightStop::kNone && r.stopIndex <= index) return;
  r.stop = stop;
  r.stopIndex = index;
  r.stopText = std::move(text);
}

// Series longer than this are walked through one listing of their folder
// instead of one open per index (a title such as shot1700000000 gives 1.7
// billion indices, nearly all of them missing).
constexpr std::int64_t kOpenEveryIndexUpTo = std::int64_t{1} << 20;
// A longer series is listed only when each name serves at most this many indices.
constexpr std::int64_t kListedRepeats = 8;

// The check's visitor on the series walk: for each frame its length and the
// start of its BMP header, nothing more read and nothing written; unlike the
// run it goes on past every stop, to count them all.
class CheckVisitor final : public FrameVisitor {
 public:
  // goOn: asked after each frame whether the walk goes on (a bounded walk).
  CheckVisitor(PreflightReport& r, FrameFiles& files, std::function<bool(std::int32_t)> goOn = {})
      : m_r(r), m_files(files), m_goOn(std::move(goOn)) {}

  bool frame(std::int32_t i, File* file) override {
    if (file == nullptr) {
      if (std::vector<std::u16string> names = m_files.caseClashes(i); !names.empty()) {
        m_r.caseClashes.add(i);
        if (!m_r.firstCaseClash) m_r.firstCaseClash = std::make_pair(i, std::move(names));
        stopAt(m_r, PreflightStop::kMissingFrame, i, kFrameNotOpened);
      } else {
        missing(i, i);
      }
      return !m_goOn || m_goOn(i);
    }
    try {
      const std::uint64_t length = file->length();
      if (length < m_r.bitmapFileLength) {
        m_r.shorter.add(i);
        stopAt(m_r, PreflightStop::kShortFrame, i, kFrameTooShort);
      } else if (length > m_r.bitmapFileLength) {
        m_r.longer.add(i);
      }
      m_header.fill(0);
      file->read(m_header.data(), m_header.size());
      const BmpInfo info = readBmpInfo(m_header);
      if (info.fileSize != length) {
        m_r.sizeFieldDiffers.add(i);
        if (!m_r.firstSizeFieldDiffers) m_r.firstSizeFieldDiffers = PreflightReport::SizeField{i, info.fileSize, length};
      }
      const BitmapShape shape = shapeOf(info);
      if (!(shape == m_r.lastShape)) {
        m_r.otherShape.add(i);
        if (!m_r.firstOtherShape) m_r.firstOtherShape = std::make_pair(i, shape);
      }
    } catch (const Failure& failure) {
      // A read refused by the system: create's error report at this frame.
      stopAt(m_r, PreflightStop::kFailure, i, m_files.failureNaming(failure, i).text());
    }
    return !m_goOn || m_goOn(i);
  }

  // Indices first .. last that no name in the folder can serve.
  bool missing(std::int32_t first, std::int32_t last) override {
    m_r.missing.addRange(first, last);
    stopAt(m_r, PreflightStop::kMissingFrame, first, kFrameNotOpened);
    return true;
  }

 private:
  PreflightReport& m_r;
  FrameFiles& m_files;
  std::function<bool(std::int32_t)> m_goOn;
  std::array<std::uint8_t, kShapeBytes> m_header{};
};

void walkSeries(PreflightReport& r) {
  const P2vLayout& layout = *r.layout;
  const BitmapSeries& series = r.series;
  FrameFiles files(series);

  // The WAV file is read strictly forward, audioBytesPerFrame per frame.
  const std::uint64_t frames = layout.frameCount > 0 ? static_cast<std::uint64_t>(layout.frameCount) : 0;
  const auto audioBytes = static_cast<std::uint64_t>(layout.audioBytesPerFrame);
  r.framesWithAudio = audioBytes == 0 ? frames : std::min(frames, r.audioBytesAvailable / audioBytes);

  const std::int64_t count = std::int64_t{series.lastIndex} - series.firstIndex + 1;
  // Frame names repeat every 10^digitCount indices (0: never within 32 bits).
  std::int64_t period = 0;
  if (series.digitCount < 10) {
    period = 1;
    for (std::int32_t d = 0; d < series.digitCount; ++d) period *= 10;
  }
  const bool huge = count > kOpenEveryIndexUpTo;
  if (huge && series.digitCount > 0 && (period == 0 || count / period <= kListedRepeats)) {
    // A listing serves a long series whose names hardly repeat (timestamps);
    // names that repeat many times would give a candidate per repeat.
    SeriesWalk walk(files, series.firstIndex, series.lastIndex, SeriesWalk::Order::kListedOnly);
    CheckVisitor visitor(r, files);
    while (walk.step(visitor)) {
    }
  } else if (huge) {
    // Walked as far as create would go: to the first frame that stops it, or
    // to the frame whose audio runs out; and once every name of the series
    // has been opened, the rest only repeat them.
    const std::int64_t reach = r.framesWithAudio < frames
                                   ? series.firstIndex + static_cast<std::int64_t>(r.framesWithAudio)
                                   : std::int64_t{series.lastIndex};
    SeriesWalk walk(files, series.firstIndex, static_cast<std::int32_t>(reach));
    CheckVisitor visitor(r, files, [&](std::int32_t i) {
      if (r.stop != PreflightStop::kNone) return false;
      // For i < 0 the digits are those of |i|: each sign has the names once.
      const std::int64_t segmentStart = i >= 0 && series.firstIndex < 0 ? 0 : series.firstIndex;
      if (period != 0 && i - segmentStart + 1 >= period && i < reach) {
        r.namesRepeatFrom = i + 1;
        return false;
      }
      return true;
    });
    while (walk.step(visitor)) {
    }
  } else {
    SeriesWalk walk(files, series.firstIndex, series.lastIndex);
    CheckVisitor visitor(r, files);
    while (walk.step(visitor)) {
    }
  }

  if (r.framesWithAudio < frames) {
    const auto index = static_cast<std::int32_t>(series.firstIndex + static_cast<std::int64_t>(r.framesWithAudio));
    // A frame that stops at this index itself stops before its audio is read:
    // stopAt keeps the stop recorded first at an index.
    stopAt(r, PreflightStop::kAudioRunsOut, index, kAudioRanOut);
  }
}

}  // namespace

void IndexRuns::add(std::int32_t index) { addRange(index, index); }

void IndexRuns::addRange(std::int32_t first, std::int32_t last) {
  m_count += static_cast<std::uint64_t>(std::int64_t{last} - first + 1);
  if (!m_runs.empty() && std::int64_t{m_runs.back().last} + 1 == first) {
    m_runs.back().last = last;
  } else {
    m_runs.push_back(IndexRun{first, last});
  }
}

PreflightReport preflightVideo(Host& host) {
  host.loadFormValues();  // a refused frame rate is already reported; go on
  FormValues& v = host.formValues();
  v.m_log = kPreflightOpeningLine;

  PreflightReport r;
  std::optional<InputAnalysis> analysis = analyseInputs(host, AnalysisVariant::kCreateVideo, Sharing::kShared);
  if (!analysis) {
    r.stop = PreflightStop::kAnalysis;
    r.stopText = u"Read Failed.";
    return r;
  }
  r.analysed = true;
  r.wav = analysis->wavHeader;
  r.series = analysis->series;
  r.bitmapFileLength = analysis->bitmapFileLength;
  const BmpInfo last = readBmpInfo(analysis->bitmapHeaderBytes);
  r.lastShape = shapeOf(last);
  r.lastSizeField = last.fileSize;
  r.frameRate = v.m_frameRate;
  const std::uint64_t wavLength = analysis->wav.length();
  r.audioBytesAvailable = wavLength > analysis->audioOffset ? wavLength - analysis->audioOffset : 0;

  SeriesLayout settled;
  try {
    settled = settleSeriesLayout(*analysis, v.m_frameRate);
  } catch (const Failure& failure) {
    if (failure.kind() != FailureKind::kLayout) throw;
    r.stop = PreflightStop::kLayoutOutOfRange;
    r.stopText = failure.text();
    return r;
  }
  if (settled.stop == LayoutStop::kInvalidFrameRate) {
    r.stop = PreflightStop::kInvalidFrameRate;
    r.stopText = u"Invalid Frame Rate.";
    return r;
  }
  r.layout = settled.layout;
  if (settled.stop == LayoutStop::kNoFrame) {
    r.stop = PreflightStop::kNoFrame;
    r.stopText = noFrameText(r.series.firstIndex, r.series.lastIndex);
    return r;
  }

  // The WAV file stays held, as in the run, while the frames are opened.
  walkSeries(r);
  analysis->wav.close();
  return r;
}

}  // namespace kelvaro
