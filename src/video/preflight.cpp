// preflightVideo: createVideo's road without the output file. The frame loop
// of create_video.cpp is the reference: the same FramePaths and lookup, the
// same size rule, the same order of the three stops inside one index.
#include "preflight.h"

#include <algorithm>
#include <filesystem>

#include "create_video.h"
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

// Series longer than this are walked through one listing of their folder
// instead of one open per index (a title such as shot1700000000 gives 1.7
// billion indices, nearly all of them missing).
constexpr std::int64_t kOpenEveryIndexUpTo = std::int64_t{1} << 20;
// A longer series is listed only when each name serves at most this many indices.
constexpr std::int64_t kListedRepeats = 8;

// Every x in [lo, hi] with x = v (mod modulus), in ascending order.
void addClass(std::vector<std::int64_t>& out, std::int64_t lo, std::int64_t hi, std::int64_t v, std::int64_t modulus) {
  if (lo > hi) return;
  for (std::int64_t x = lo + ((v - lo) % modulus + modulus) % modulus; x <= hi; x += modulus) out.push_back(x);
}

// The indices of the series whose frame name the folder holds (without
// regard to ASCII case), ascending; nothing when the folder cannot be
// listed. A frame's digits are the last digitCount characters of "%010d",
// so a name's digits fix the index modulo a power of ten (and its sign).
std::optional<std::vector<std::int32_t>> listedIndices(const BitmapSeries& series, FramePaths& paths) {
  std::error_code ec;
  const std::filesystem::path folder(toNativePath(series.folder.empty() ? std::u16string_view(u".") : std::u16string_view(series.folder)));
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  const NativePath prefix = asciiLower(toNativePath(series.prefix));
  const NativePath extension = asciiLower(toNativePath(u".BMP"));
  const std::int64_t first = series.firstIndex;
  const std::int64_t last = series.lastIndex;
  std::vector<std::int64_t> candidates;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return std::nullopt;
    const NativePath name = asciiLower(it->path().filename().native());
    if (name.size() < prefix.size() + extension.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - extension.size(), extension.size(), extension) != 0) {
      continue;
    }
    NativePath digits = name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
    const bool minus = !digits.empty() && digits[0] == '-';
    if (minus) digits.erase(0, 1);
    if (digits.empty() || digits.size() > 11) continue;
    std::int64_t value = 0;
    std::int64_t modulus = 1;
    bool allDigits = true;
    for (const auto c : digits) {
      allDigits = allDigits && c >= '0' && c <= '9';
      value = value * 10 + (c - '0');
      modulus *= 10;
    }
    if (!allDigits) continue;
    const std::size_t before = candidates.size();
    if (minus) {
      candidates.push_back(-value);
    } else {
      addClass(candidates, std::max<std::int64_t>(first, 0), last, value, modulus);  // i >= 0
      const std::size_t negatives = candidates.size();
      addClass(candidates, std::max<std::int64_t>(1, -last), -first, value, modulus);  // |i| for i < 0
      for (std::size_t k = negatives; k < candidates.size(); ++k) candidates[k] = -candidates[k];
    }
    // Keep only the indices whose own frame name this is.
    const auto kept = std::remove_if(candidates.begin() + static_cast<std::ptrdiff_t>(before), candidates.end(),
                                     [&](std::int64_t i) {
                                       return i < first || i > last ||
                                              asciiLower(paths.fileName(static_cast<std::int32_t>(i))) != name;
                                     });
    candidates.erase(kept, candidates.end());
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  std::vector<std::int32_t> indices;
  indices.reserve(candidates.size());
  for (const std::int64_t i : candidates) indices.push_back(static_cast<std::int32_t>(i));
  return indices;
}

void walkSeries(PreflightReport& r) {
  const P2vLayout& layout = *r.layout;
  const BitmapSeries& series = r.series;
  FramePaths paths(series);
  FrameLookup lookup;
  std::array<std::uint8_t, kShapeBytes> header{};

  // One index as the frame loop meets it: open, size, then the BMP header's shape.
  auto visit = [&](std::int32_t i) {
    try {
      std::optional<File> frame = openFrameFile(paths, lookup, i);
      if (!frame) {
        r.missing.add(i);
        stopAt(r, PreflightStop::kMissingFrame, i, u"BMP File read fail 1.");
        return;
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
      if (const std::uint32_t recorded = little_endian::loadLe32(header.data() + 2); recorded != length) {
        r.sizeFieldDiffers.add(i);
        if (!r.firstSizeFieldDiffers) r.firstSizeFieldDiffers = PreflightReport::SizeField{i, recorded, length};
      }
      const BitmapShape shape = shapeOf(header.data());
      if (!(shape == r.lastShape)) {
        r.otherShape.add(i);
        if (!r.firstOtherShape) r.firstOtherShape = std::make_pair(i, shape);
      }
    } catch (const Failure& failure) {
      // A read refused by the system: create's error report at this frame.
      stopAt(r, PreflightStop::kFailure, i, failure.text());
    }
  };
  // Indices first .. last that no name in the folder can serve.
  auto missingRun = [&](std::int64_t first, std::int64_t last) {
    if (first > last) return;
    r.missing.addRange(static_cast<std::int32_t>(first), static_cast<std::int32_t>(last));
    stopAt(r, PreflightStop::kMissingFrame, static_cast<std::int32_t>(first), u"BMP File read fail 1.");
  };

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
  std::optional<std::vector<std::int32_t>> listed;
  // A listing serves a long series whose names hardly repeat (timestamps);
  // names that repeat many times would give a candidate per repeat.
  if (huge && series.digitCount > 0 && (period == 0 || count / period <= kListedRepeats)) {
    listed = listedIndices(series, paths);
  }
  if (listed) {
    std::int64_t next = series.firstIndex;
    for (const std::int32_t i : *listed) {
      missingRun(next, std::int64_t{i} - 1);
      visit(i);
      next = std::int64_t{i} + 1;
    }
    missingRun(next, series.lastIndex);
  } else if (huge) {
    // Walked as far as create would go: to the first frame that stops it, or
    // to the frame whose audio runs out; and once every name of the series
    // has been opened, the rest only repeat them.
    const std::int64_t reach = r.framesWithAudio < frames
                                   ? series.firstIndex + static_cast<std::int64_t>(r.framesWithAudio)
                                   : std::int64_t{series.lastIndex};
    for (std::int64_t wide = series.firstIndex; wide <= reach; ++wide) {
      visit(static_cast<std::int32_t>(wide));
      if (r.stop != PreflightStop::kNone) break;
      // For i < 0 the digits are those of |i|: each sign has the names once.
      const std::int64_t segmentStart = wide >= 0 && series.firstIndex < 0 ? 0 : series.firstIndex;
      if (period != 0 && wide - segmentStart + 1 >= period && wide < reach) {
        r.namesRepeatFrom = static_cast<std::int32_t>(wide + 1);
        break;
      }
    }
  } else {
    for (std::int64_t wide = series.firstIndex; wide <= series.lastIndex; ++wide) {
      visit(static_cast<std::int32_t>(wide));
    }
  }

  if (r.framesWithAudio < frames) {
    const auto index = static_cast<std::int32_t>(series.firstIndex + static_cast<std::int64_t>(r.framesWithAudio));
    // A frame that stops at this index itself stops before its audio is read:
    // stopAt keeps the stop recorded first at an index.
    stopAt(r, PreflightStop::kAudioRunsOut, index, u"Wav file read fail 1.");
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
  r.lastShape = shapeOf(analysis->bitmapHeaderBytes.data());
  r.lastSizeField = little_endian::loadLe32(analysis->bitmapHeaderBytes.data() + 2);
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
  if (r.layout->frameCount < 1) {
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
