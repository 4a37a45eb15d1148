// Fuzz target: createVideo from start to end over files in memory
// (MemoryFileSystem: no disk is touched), on arbitrary WAV and BMP bytes,
// frame rate, series and planted faults. Whichever way the run ends, it must
// be the ending the inputs call for: a complete run leaves exactly the file
// the inputs make (header fields, every record, read back by the .p2v
// reader), and any other ending shows one message or raises one failure and
// leaves the chosen path as it was (no output, or the old one byte for
// byte), no temporary file, every input unchanged and no file open.
//
// Input: WAV bytes | BMP bytes | trailer (12 bytes), where the trailer is
//   offset  size  field
//   0       2     BMP length, LE16 (the last bytes before the trailer; less when the input is short)
//   2       4     frame rate, LE32 (signed)
//   6       1     frames: 1 + value % 4
//   7       1     series: bit 0 it starts at index 1 (first title frame0001), else at 0
//                 (all-zeros mode); bit 1 the files are named ".bmp", found without regard
//                 to case; bit 2 a file exists at the chosen path; bit 3 the output goes
//                 into the frames' folder
//   8       1     fault (value % 9): 0 none, 1 frame k missing, 2 frame k one byte short,
//                 3 frame k 100 bytes longer, 4 frame k is a folder, 5 reads of frame k
//                 fail (EIO), 6 reads of the WAV fail (EIO), 7 writes fail (ENOSPC) once
//                 16 x parameter bytes are written, 8 the output's folder is missing
//   9       1     k: value % frames (the frame the fault strikes)
//   10      2     parameter, LE16
// Frame i is the BMP bytes with one byte changed by i, so records differ.
// Inputs whose audio area would pass 1 MiB are skipped: the run obtains that
// buffer, and the memory limit is for finding faults, not that.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commands/create_video.h"
#include "commands/host.h"
#include "p2v/p2v_reader.h"
#include "platform/failure.h"
#include "platform/little_endian.h"
#include "platform/memory_file_system.h"
#include "platform/text.h"

namespace {

using kelvaro::little_endian::loadLe16;
using kelvaro::little_endian::loadLe32;
using Bytes = std::vector<std::uint8_t>;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "create_fuzz: check failed: %s\n", what);
  std::abort();
}

class FuzzHost final : public kelvaro::Host {
 public:
  kelvaro::FormValues values;
  std::vector<std::u16string> messages;
  std::u16string outputPath;
  std::vector<std::int32_t> positions;
  std::optional<std::int32_t> range;
  int shows = 0;

  kelvaro::FormValues& formValues() override { return values; }
  bool loadFormValues() override { return true; }
  void showFormValues() override { ++shows; }
  void messageBox(std::u16string_view text) override { messages.emplace_back(text); }
  void setProgressRange(std::int32_t maximum) override { range = maximum; }
  void setProgressPosition(std::int32_t position) override { positions.push_back(position); }
  std::optional<kelvaro::SaveAnswer> askSavePath(const kelvaro::SaveRequest&) override {
    if (outputPath.empty()) return std::nullopt;
    return kelvaro::SaveAnswer{outputPath, true};
  }
  void reportError(std::u16string_view, kelvaro::ErrorSeverity) override {}
};

enum class Fault { kNone, kFrameMissing, kFrameShort, kFrameLonger, kFrameFolder, kFrameReadFails, kWavReadFails,
                   kDiskFull, kOutputFolderMissing };

std::optional<std::size_t> tagEnd(std::span<const std::uint8_t> wav) {
  static constexpr std::uint8_t kTag[] = {'d', 'a', 't', 'a'};
  int state = 0;
  for (std::size_t i = 36; i < wav.size(); ++i) {
    if (wav[i] == kTag[state]) {
      if (++state == 4) return i + 1;
    } else {
      state = 0;
    }
  }
  return std::nullopt;
}

std::uint64_t roundUp(std::uint64_t n) { return (n + 511) / 512 * 512; }

std::string framePath(const std::string& folder, int index, bool lowerCase) {
  char name[32];
  std::snprintf(name, sizeof name, "frame%04d.%s", index, lowerCase ? "bmp" : "BMP");
  return folder + name;
}

// How a run ends: a message of its own, or a failure of one kind and cause.
struct Ending {
  std::u16string message;  // empty for a failure
  kelvaro::FailureKind failure = kelvaro::FailureKind::kFile;
  kelvaro::FileCause cause = kelvaro::FileCause::kOther;
  std::string failurePath;
  // The bytes written to the output before this ending (header, records).
  std::uint64_t bytesWritten = 0;
  // The loop was reached: the progress range is set, positions up to lastPosition.
  bool loop = false;
  std::int32_t lastPosition = 0;
  bool complete() const { return message == u"Video creation complete."; }
};

Ending messageEnding(std::u16string text) {
  Ending e;
  e.message = std::move(text);
  return e;
}

Ending failureEnding(kelvaro::FailureKind kind, kelvaro::FileCause cause, std::string path) {
  Ending e;
  e.failure = kind;
  e.cause = cause;
  e.failurePath = std::move(path);
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 12) return 0;
  const std::uint8_t* trailer = data + size - 12;
  const std::size_t bmpLength = std::min<std::size_t>(loadLe16(trailer), size - 12);
  const std::span<const std::uint8_t> wav(data, size - 12 - bmpLength);
  const std::span<const std::uint8_t> bmp(data + wav.size(), bmpLength);
  const auto frameRate = static_cast<std::int32_t>(loadLe32(trailer + 2));
  const int frames = 1 + trailer[6] % 4;
  const bool startsAtOne = (trailer[7] & 1) != 0;
  const bool lowerCase = (trailer[7] & 2) != 0;
  const bool outputExists = (trailer[7] & 4) != 0;
  const bool outputBesideFrames = (trailer[7] & 8) != 0;
  const auto fault = static_cast<Fault>(trailer[8] % 9);
  const int faultFrame = trailer[9] % frames;
  const std::uint64_t writeBudget = std::uint64_t{16} * loadLe16(trailer + 10);

  std::uint8_t header[44] = {};
  std::copy_n(wav.begin(), std::min<std::size_t>(wav.size(), 44), header);
  const std::uint64_t channels = loadLe16(header + 22);
  const std::uint64_t bits = loadLe16(header + 34);
  const std::uint32_t sampleRate = loadLe32(header + 24);
  const std::uint64_t samples = frameRate >= 1 ? sampleRate / static_cast<std::uint32_t>(frameRate) : 0;
  const std::uint64_t audioBytes = channels * bits * samples / 8;
  if (audioBytes > (std::uint64_t{1} << 20)) return -1;  // not kept in the corpus

  // The files: the WAV and the series in /clip/, the output in /out/.
  static kelvaro::MemoryFileSystem files;
  files.install();
  files.clear();
  const std::string clip = "/clip/";
  const int first = startsAtOne ? 1 : 0;
  const int last = first + frames - 1;
  files.addFile(clip + "tone.wav", wav);
  std::vector<Bytes> frameBytes;  // what each frame file holds (empty for a missing one)
  std::vector<bool> frameIsFile;
  for (int k = 0; k < frames; ++k) {
    Bytes bytes(bmp.begin(), bmp.end());
    if (!bytes.empty()) bytes[bytes.size() / 2] = static_cast<std::uint8_t>(bytes[bytes.size() / 2] ^ (k + 1));
    bool isFile = true;
    const std::string path = framePath(clip, first + k, lowerCase);
    if (k == faultFrame) {
      if (fault == Fault::kFrameShort && !bytes.empty()) bytes.pop_back();
      if (fault == Fault::kFrameLonger) bytes.insert(bytes.end(), 100, 0xAB);
      if (fault == Fault::kFrameMissing || fault == Fault::kFrameFolder) isFile = false;
      if (fault == Fault::kFrameFolder) files.addFolder(path);
    }
    if (isFile) files.addFile(path, bytes);
    if (k == faultFrame && fault == Fault::kFrameReadFails) files.failReadsOf(path, EIO);
    frameBytes.push_back(isFile ? bytes : Bytes{});
    frameIsFile.push_back(isFile);
  }
  if (fault == Fault::kWavReadFails) files.failReadsOf(clip + "tone.wav", EIO);
  const std::string outFolder = fault == Fault::kOutputFolderMissing ? "/gone/" : outputBesideFrames ? clip : "/out/";
  if (fault != Fault::kOutputFolderMissing) files.addFolder(outFolder);
  const std::string outPath = outFolder + "video.p2v";
  const Bytes oldOutput{'o', 'l', 'd'};
  if (outputExists && fault != Fault::kOutputFolderMissing) files.addFile(outPath, oldOutput);
  const std::vector<kelvaro::NativePath> before = files.filePaths();
  std::vector<Bytes> beforeBytes;
  for (const auto& path : before) beforeBytes.push_back(*files.bytesOf(path));
  if (fault == Fault::kDiskFull) files.failWritesAfter(writeBudget, ENOSPC);

  // The ending the inputs call for, step by step in the run's order.
  const std::string wavPath = clip + "tone.wav";
  const std::string lastPath = framePath(clip, last, lowerCase);
  const std::optional<std::size_t> tag = tagEnd(wav);
  const Bytes& measureFrame = frameBytes.back();
  const std::uint64_t measure = measureFrame.size();
  const std::uint64_t videoArea = roundUp(measure);
  const std::uint64_t audioArea = roundUp(audioBytes);
  const std::size_t audioStart = tag ? std::min(wav.size(), *tag + 4) : 0;
  Ending want;
  const bool lastFaulted = faultFrame == frames - 1;
  if (fault == Fault::kWavReadFails) {
    want = failureEnding(kelvaro::FailureKind::kFile, kelvaro::FileCause::kHardwareIo, wavPath);
  } else if (!tag) {
    want = messageEnding(u"Read Failed.");
  } else if (lastFaulted && fault == Fault::kFrameMissing) {
    want = failureEnding(kelvaro::FailureKind::kFile, kelvaro::FileCause::kNotFound, lastPath);
  } else if (lastFaulted && fault == Fault::kFrameFolder) {
    want = failureEnding(kelvaro::FailureKind::kFile, kelvaro::FileCause::kNotRegularFile, lastPath);
  } else if (lastFaulted && fault == Fault::kFrameReadFails) {
    want = failureEnding(kelvaro::FailureKind::kFile, kelvaro::FileCause::kHardwareIo, lastPath);
  } else if (frameRate < 1) {
    want = messageEnding(u"Invalid Frame Rate.");
  } else if (fault == Fault::kOutputFolderMissing) {
    want = messageEnding(u"Unable to open output file.");
  } else {
    want.loop = true;
    want.bytesWritten = 512;
    want.message = u"Video creation complete.";
    for (int k = 0; k < frames; ++k) {
      want.lastPosition = first + k;
      if (!frameIsFile[static_cast<std::size_t>(k)]) {
        want.message = u"BMP File read fail 1.";
        break;
      }
      if (k == faultFrame && fault == Fault::kFrameReadFails && measure > 0) {
        want.message.clear();
        want.cause = kelvaro::FileCause::kHardwareIo;
        want.failurePath = framePath(clip, first + k, false);
        break;
      }
      if (frameBytes[static_cast<std::size_t>(k)].size() < measure) {
        want.message = u"BMP File read fail 2.";
        break;
      }
      want.bytesWritten += videoArea;
      if (audioStart + (static_cast<std::uint64_t>(k) + 1) * audioBytes > wav.size()) {
        want.message = u"Wav file read fail 1.";
        break;
      }
      want.bytesWritten += audioArea;
    }
  }
  // A write fault strikes once the writes pass the budget. Records are
  // gathered into large writes, so a run that ends early may end before its
  // bytes reach the disk: then its own ending stands. A run that completes
  // writes every byte, so there the fault must strike.
  const bool diskFullPossible = fault == Fault::kDiskFull && want.loop && want.bytesWritten > writeBudget;

  FuzzHost host;
  kelvaro::FormValues& v = host.values;
  v.m_wavPath = kelvaro::fromUtf8(wavPath).value();
  v.m_lastBitmapPath = kelvaro::fromUtf8(lastPath).value();
  v.m_lastBitmapTitle = kelvaro::fromUtf8(framePath("", last, false).substr(0, 9)).value();
  v.m_firstBitmapTitle = u"frame0001";
  v.m_firstIsZero = startsAtOne ? kelvaro::CheckState::kClear : kelvaro::CheckState::kTicked;
  v.m_frameRate = frameRate;
  v.m_title = u"t\u00e9";
  v.m_description = u"d";
  host.outputPath = kelvaro::fromUtf8(outPath).value();

  std::optional<kelvaro::Failure> failure;
  try {
    kelvaro::createVideo(host);
  } catch (const kelvaro::Failure& f) {
    failure = f;
  }

  // Nothing is left open, no input changed, no temporary file remains.
  check(files.openCount() == 0, "every file is closed when the run returns");
  const std::vector<kelvaro::NativePath> after = files.filePaths();
  const bool completed = failure == std::nullopt && host.messages == std::vector<std::u16string>{u"Video creation complete."};
  std::vector<kelvaro::NativePath> expectedAfter = before;
  if (completed && !outputExists) {
    expectedAfter.push_back(outPath);
    std::sort(expectedAfter.begin(), expectedAfter.end());
  }
  check(after == expectedAfter, "the files afterwards: the inputs, and the output only when complete");
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] == outPath && completed) continue;
    check(*files.bytesOf(before[i]) == beforeBytes[i], "every input, and an old output, unchanged");
  }

  // The ending.
  const bool diskFull = diskFullPossible && (want.complete() || (failure && failure->cause() == kelvaro::FileCause::kDiskFull));
  if (diskFull) {
    check(failure && failure->kind() == kelvaro::FailureKind::kFile && failure->cause() == kelvaro::FileCause::kDiskFull,
          "a full disk ends the run with its failure");
    check(failure->path() == host.outputPath, "the disk-full failure names the output");
    check(host.messages.empty() || (!want.complete() && host.messages == std::vector<std::u16string>{want.message}),
          "a full disk is never reported complete");
  } else if (!want.message.empty()) {
    check(!failure, "no failure where the inputs call for a message");
    check(host.messages == std::vector<std::u16string>{want.message}, "the message the inputs call for, once");
  } else {
    check(failure.has_value() && host.messages.empty(), "a failure and no message");
    check(failure->kind() == want.failure && failure->cause() == want.cause, "the failure's kind and cause");
    check(failure->path() == kelvaro::fromUtf8(want.failurePath).value(), "the failure names the file");
  }
  if (want.loop && !failure) {
    check(host.range == last, "progress range 0 .. lastIndex");
    check(!host.positions.empty() && host.positions.back() == want.lastPosition, "the last position set");
    for (std::size_t k = 0; k < host.positions.size(); ++k) {
      check(host.positions[k] == first + static_cast<std::int32_t>(k), "positions follow the indices");
    }
  }
  if (!want.loop) check(!host.range && host.positions.empty(), "no progress before the frames");
  if (!completed) {
    check(host.shows <= 1, "only the analysis' show form values before an early ending");
    return 0;
  }
  check(want.complete() && !diskFull, "complete only when the inputs call for it");
  check(host.shows == 2, "the whole log is shown at completion");

  // The complete file: length, header fields, every record byte for byte.
  const Bytes& out = *files.bytesOf(outPath);
  const std::uint64_t record = videoArea + audioArea;
  check(out.size() == 512 + static_cast<std::uint64_t>(frames) * record, "the header and the written records");
  check(videoArea % 512 == 0 && audioArea % 512 == 0, "every area is whole sectors");
  const std::optional<kelvaro::P2vHeaderFields> fields = kelvaro::decodeP2vHeader(out);
  check(fields.has_value(), "a header");
  std::uint8_t bmpHeader[54] = {};
  std::copy_n(measureFrame.begin(), std::min<std::size_t>(measureFrame.size(), 54), bmpHeader);
  check(fields->magic == 0x46563250 && fields->version == 1, "magic and version");
  check(fields->frameRate == frameRate && fields->frameCount == frames, "frame rate and count");
  check(fields->width == static_cast<std::int32_t>(loadLe32(bmpHeader + 18)) &&
            fields->height == static_cast<std::int32_t>(loadLe32(bmpHeader + 22)) &&
            fields->bitsPerPixel == static_cast<std::int16_t>(loadLe16(bmpHeader + 28)),
        "the picture's fields from the last bitmap");
  check(fields->audioChannels == channels && fields->audioSampleRate == sampleRate &&
            fields->samplesPerFrame == samples,
        "the sound's fields");
  check(static_cast<std::uint64_t>(fields->videoSectorsPerFrame) * 512 == videoArea &&
            static_cast<std::uint64_t>(fields->audioSectorsPerFrame) * 512 == audioArea,
        "the areas' sector counts");
  check(fields->wavHeaderOffset == 100 && fields->bmpHeaderOffset == 200 && fields->titleOffset == 300 &&
            fields->descriptionOffset == 400,
        "the block offsets");
  check(std::memcmp(fields->wavHeaderCopy.data(), header, 44) == 0, "the WAV header copy");
  check(std::memcmp(fields->bmpHeaderCopy.data(), bmpHeader, 54) == 0, "the bitmap header copy");
  check(fields->title == "t\xe9" && fields->description == "d", "the title and description in the code page");

  const kelvaro::P2vInfo info = kelvaro::examineP2v(std::span(out).first(512), out.size());
  check(info.complete() && info.recordsPresent == static_cast<std::uint64_t>(frames) && info.trailingBytes == 0,
        "the reader finds every record and nothing behind them");
  kelvaro::P2vReader reader(host.outputPath);
  Bytes area;
  for (int k = 0; k < frames; ++k) {
    const Bytes& frame = frameBytes[static_cast<std::size_t>(k)];
    area.assign(videoArea, 0xEE);
    reader.readVideo(static_cast<std::uint64_t>(k), area);
    check(std::equal(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(measure), area.begin()),
          "each video area starts with its frame's first bytes");
    check(std::all_of(area.begin() + static_cast<std::ptrdiff_t>(measure), area.end(), [](std::uint8_t b) { return b == 0; }),
          "zero padding behind the bitmap");
    area.assign(audioArea, 0xEE);
    reader.readAudio(static_cast<std::uint64_t>(k), area);
    const std::size_t from = audioStart + static_cast<std::size_t>(k) * audioBytes;
    check(std::equal(wav.begin() + static_cast<std::ptrdiff_t>(from),
                     wav.begin() + static_cast<std::ptrdiff_t>(from + audioBytes), area.begin()),
          "each audio area holds the frame's stretch of the WAV");
    check(std::all_of(area.begin() + static_cast<std::ptrdiff_t>(audioBytes), area.end(), [](std::uint8_t b) { return b == 0; }),
          "zero padding behind the audio");
  }
  return 0;
}
