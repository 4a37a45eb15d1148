// createVideo: analyse, ask where to save, lay out, write the header, then
// one frame record per index: two reads and two writes from buffers
// obtained once. The output is written under a temporary name and takes the
// chosen name only when the run completes.
#include "create_video.h"

#include <algorithm>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "failure.h"
#include "file.h"
#include "frame_lookup.h"
#include "frame_paths.h"
#include "host.h"
#include "input_analysis.h"
#include "little_endian.h"
#include "p2v_header.h"
#include "p2v_layout.h"
#include "text.h"

namespace kelvaro {

namespace {

// The smallest x in [lo, hi] with x = v (mod modulus); nothing when none.
std::optional<std::int64_t> firstInClass(std::int64_t lo, std::int64_t hi, std::int64_t v, std::int64_t modulus) {
  if (lo > hi) return std::nullopt;
  const std::int64_t x = lo + ((v - lo) % modulus + modulus) % modulus;
  if (x > hi) return std::nullopt;
  return x;
}

// The indices of the series whose frame could carry the digits of name, one
// of each kind: the frame digits of i ("%010d", its last digitCount
// characters) depend only on |i| modulo 10^k for k digits, or on i itself
// when they hold its sign, so one index per class and sign decides. A walk
// over the whole range would take minutes for a title such as
// frame2147483647.
std::vector<std::int32_t> candidateIndices(const NativePath& lowerName, const NativePath& lowerPrefix,
                                           const BitmapSeries& series) {
  std::vector<std::int32_t> out;
  const NativePath extension = toNativePath(u".bmp");
  if (series.firstIndex > series.lastIndex) return out;
  if (lowerName.size() < lowerPrefix.size() + extension.size() || lowerName.compare(0, lowerPrefix.size(), lowerPrefix) != 0 ||
      lowerName.compare(lowerName.size() - extension.size(), extension.size(), extension) != 0) {
    return out;
  }
  NativePath digits = lowerName.substr(lowerPrefix.size(), lowerName.size() - lowerPrefix.size() - extension.size());
  const bool negative = !digits.empty() && digits[0] == '-';
  if (negative) digits.erase(0, 1);
  if (digits.size() > 11) return out;
  std::int64_t value = 0;
  std::int64_t modulus = 1;
  for (const auto c : digits) {
    if (c < '0' || c > '9') return out;
    value = value * 10 + (c - '0');
    modulus *= 10;
  }
  const std::int64_t first = series.firstIndex;
  const std::int64_t last = series.lastIndex;
  if (negative) {
    if (-value >= first && -value <= last) out.push_back(static_cast<std::int32_t>(-value));
    return out;
  }
  if (const auto i = firstInClass(std::max<std::int64_t>(first, 0), last, value, modulus)) {
    out.push_back(static_cast<std::int32_t>(*i));
  }
  if (const auto a = firstInClass(std::max<std::int64_t>(1, -std::min<std::int64_t>(last, -1)), -first, value, modulus)) {
    out.push_back(static_cast<std::int32_t>(-*a));
  }
  return out;
}

// True when the existing file at output is a frame file of the series,
// however its path is spelled. Only a file the folder holds can be a frame,
// so the series is looked at only when the folder holds the output's file.
bool outputIsAFrame(const std::u16string& output, const BitmapSeries& series) {
  std::vector<NativePath> names;
  if (const std::optional<FileId> id = fileIdOf(toNativePath(output))) {
    names = namesWithIdentity(toNativePath(series.folder), *id);
  } else {
    // A new file in the frames' folder whose name a frame path would find
    // (the same name, or the same without regard to case) would stand in
    // for that frame in the loop.
    const std::u16string outputFolder = folderOf(output);
    const std::optional<FileId> here = fileIdOf(toNativePath(outputFolder.empty() ? u"." : outputFolder));
    const std::optional<FileId> frames = fileIdOf(toNativePath(series.folder.empty() ? u"." : series.folder));
    if (here && frames && *here == *frames) names.push_back(toNativePath(fileNameOf(output)));
  }
  if (names.empty()) return false;
  FramePaths paths(series);
  const NativePath lowerPrefix = asciiLower(toNativePath(series.prefix));
  for (const NativePath& held : names) {
    const NativePath lowerHeld = asciiLower(held);
    for (const std::int32_t i : candidateIndices(lowerHeld, lowerPrefix, series)) {
      if (asciiLower(paths.fileName(i)) == lowerHeld) return true;
    }
  }
  return false;
}

// The identities of the files the user named as inputs that exist.
std::vector<FileId> namedInputs(const InputAnalysis& analysis, const FormValues& v) {
  std::vector<FileId> inputs = {analysis.wav.id(), analysis.lastBitmapId};
  // The first bitmap takes no part in the run, but the user named it: it may
  // lie outside the series' folder, where no frame path would find it.
  if (const std::optional<FileId> first = fileIdOf(toNativePath(v.m_firstBitmapPath))) inputs.push_back(*first);
  return inputs;
}

}  // namespace

std::u16string noFrameText(std::int32_t firstIndex, std::int32_t lastIndex) {
  return u"No frame to write: the first index, " + formatDecimal(firstIndex) + u", is above the last index, " +
         formatDecimal(lastIndex) + u".";
}

void createVideo(Host& host) {
  host.loadFormValues();  // a refused frame rate is already reported; go on
  FormValues& v = host.formValues();
  v.m_log = u"Creating Video...\r\n";

  std::optional<InputAnalysis> analysis = analyseInputs(host, AnalysisVariant::kCreateVideo);
  if (!analysis) return;
  const BitmapSeries& series = analysis->series;
  // The analysis is done with the WAV file: other runs may read it too now.
  analysis->wav.shareReading();

  const std::optional<std::u16string> outputPath =
      host.askSavePath(SaveRequest{kP2vSaveFilter, kP2vDefaultExtension, kP2vInitialName, true});
  if (!outputPath) return;

  // Every size is settled before anything is opened for writing, so a run
  // refused here leaves the chosen file as it was.
  const LayoutResult result = computeP2vLayout(analysis->wavHeader, analysis->bitmapFileLength, v.m_frameRate,
                                               series.firstIndex, series.lastIndex);
  if (std::holds_alternative<InvalidFrameRate>(result)) {
    host.messageBox(u"Invalid Frame Rate.");
    return;
  }
  if (const auto* outOfRange = std::get_if<LayoutOutOfRange>(&result)) throw Failure::layout(outOfRange->text);
  const P2vLayout& layout = std::get<P2vLayout>(result);
  if (layout.frameCount < 1) {
    host.messageBox(noFrameText(series.firstIndex, series.lastIndex));
    return;
  }

  // The output must be none of the run's inputs: the WAV file, the last and
  // the first bitmap, or a frame file, however the path is spelled.
  const std::vector<FileId> inputs = namedInputs(*analysis, v);
  std::optional<AtomicFile> output;
  if (!outputIsAFrame(*outputPath, series)) output = AtomicFile::tryCreate(*outputPath, inputs);
  if (!output) {
    host.messageBox(u"Unable to open output file.");
    return;
  }

  const std::uint8_t* bmp = analysis->bitmapHeaderBytes.data();
  const WavHeader& wav = analysis->wavHeader;
  appendLogLine(v.m_log, u"video framerate = ", v.m_frameRate);
  appendLogLine(v.m_log, u"#frames = ", layout.frameCount);
  appendLogLine(v.m_log, u"#blocks video per frame = ", layout.videoSectorsPerFrame);
  appendLogLine(v.m_log, u"#blocks audio per frame = ", layout.audioSectorsPerFrame);
  appendLogLine(v.m_log, u"width of video = ", static_cast<std::int32_t>(little_endian::loadLe32(bmp + 18)));
  appendLogLine(v.m_log, u"height of video = ", static_cast<std::int32_t>(little_endian::loadLe32(bmp + 22)));
  appendLogLine(v.m_log, u"bpp of image = ", static_cast<std::int16_t>(little_endian::loadLe16(bmp + 28)));
  appendLogLine(v.m_log, u"# audio channels = ", wav.channels);
  appendLogLine(v.m_log, u"# audio samples/s = ", static_cast<std::int32_t>(wav.sampleRate));
  appendLogLine(v.m_log, u"# audio samples/frame = ", static_cast<std::int32_t>(layout.samplesPerFrame));

  const P2vHeader header =
      buildP2vHeader(v.m_frameRate, layout, wav.bytes, analysis->bitmapHeaderBytes, v.m_title, v.m_description);
  output->write(header.data(), header.size());

  {
    // Obtained once; every frame's data goes to the start and the whole
    // buffer is written, so the tail is the area's padding (zero).
    std::vector<std::uint8_t> audio(static_cast<std::size_t>(layout.audioSectorsPerFrame) * p2v::kSectorSize);
    std::vector<std::uint8_t> video(static_cast<std::size_t>(layout.videoSectorsPerFrame) * p2v::kSectorSize);
    const auto bitmapBytes = static_cast<std::size_t>(analysis->bitmapFileLength);
    const auto audioBytes = static_cast<std::size_t>(layout.audioBytesPerFrame);

    host.setProgressRange(series.lastIndex);
    FramePaths paths(series);
    FrameLookup lookup;
    for (std::int64_t wide = series.firstIndex; wide <= series.lastIndex; ++wide) {
      const auto i = static_cast<std::int32_t>(wide);
      host.setProgressPosition(i);
      {
        std::optional<File> frame = openFrameFile(paths, lookup, i);
        if (!frame) {
          host.messageBox(u"BMP File read fail 1.");
          return;
        }
        if (frame->read(video.data(), bitmapBytes) < bitmapBytes) {
          host.messageBox(u"BMP File read fail 2.");
          return;
        }
        output->write(video.data(), video.size());
      }  // the frame file closes here
      if (analysis->wav.read(audio.data(), audioBytes) < audioBytes) {
        host.messageBox(u"Wav file read fail 1.");
        return;
      }
      output->write(audio.data(), audio.size());
    }
  }  // the buffers are given up here

  // Completion: the output is on the device, under its name, before it is
  // called complete. Every earlier return leaves the temporary file to the
  // AtomicFile, which removes it.
  output->commit();
  analysis->wav.close();
  host.showFormValues();
  host.messageBox(u"Video creation complete.");
}

}  // namespace kelvaro
