// The extraction: plan, checks, then the writes.
#include "commands/extraction.h"

#include <array>
#include <vector>

#include "analysis/wav_header.h"
#include "p2v/p2v_reader.h"
#include "platform/atomic_file.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/path_query.h"
#include "platform/text.h"

namespace kelvaro {

namespace {

std::u16string u16(const std::string& ascii) { return asciiToUtf16(ascii); }

std::string padded(std::uint64_t k, std::size_t digits) {
  std::string text = std::to_string(k);
  if (text.size() < digits) text.insert(0, digits - text.size(), '0');
  return text;
}

// A bitmap file is at least its file header and info header.
constexpr std::uint32_t kBmpHeaderBytes = 54;

// Refuses a file extract must not write: the file it reads, its own
// stdout or stderr, a folder, or (without --force) a file that exists.
void checkTarget(const std::u16string& path, bool force, FileId input) {
  const NativePath native = toNativePath(path);
  if (const std::optional<FileId> id = fileIdOf(native); id && *id == input) {
    throw ExtractRefusal{path + u" is the file being read"};
  }
  if (const std::optional<std::u16string> refusal = ownStreamRefusal(path)) throw ExtractRefusal{*refusal};
  switch (pathKindOf(path)) {
    case PathKind::kNone: break;
    case PathKind::kFolder: throw ExtractRefusal{OutputRefusal{OutputRefusalReason::kFolder, {}}.text(path)};
    case PathKind::kOther:
      if (!force) throw ExtractRefusal{OutputRefusal{OutputRefusalReason::kExists, {}}.text(path)};
      break;
  }
}

// A file written under a temporary name and given its own only when whole:
// a failed extract leaves no 0-byte or partial file behind.
// Without force a file that appeared since the check is not replaced.
AtomicFile openOutput(const std::u16string& path, FileId input, bool force) {
  const FileId inputs[] = {input};
  AtomicFileOpen opened = AtomicFile::tryCreate(path, AtomicFileOptions{inputs, force});
  if (!opened.file) {
    throw ExtractRefusal{opened.refusal.text(path)};
  }
  return std::move(*opened.file);
}

// Gives the file its name; a file that appeared there meanwhile stays.
void commitOutput(AtomicFile& file, const std::u16string& path) {
  if (const std::optional<OutputRefusal> refusal = file.commit()) throw ExtractRefusal{refusal->text(path)};
}

}  // namespace

void extractFromP2v(const ExtractRequest& r, ExtractListener& listener) {
  P2vReader reader(r.input);
  const P2vInfo& info = reader.info();
  if (!info.header) {
    throw ExtractRefusal{r.input + u" is no whole .p2v file: its header holds " + u16(std::to_string(info.fileLength)) +
                       u" of 512 bytes"};
  }
  if (!info.consistent()) {
    for (const P2vInconsistency& problem : info.inconsistencies) listener.note(r.input + u": " + u16(problem.text));
    throw ExtractRefusal{r.input + u" has an inconsistent header; nothing extracted"};
  }
  const std::uint64_t present = info.recordsPresent;
  // Records of 0 sectors take no room, so a short file can claim any number
  // of them; there is nothing in them to extract.
  if (present > 0 && info.frameRecordSize == std::uint64_t{0}) {
    throw ExtractRefusal{r.input + u" holds frame records of 0 sectors: there is nothing to extract"};
  }
  if (r.frame && static_cast<std::uint64_t>(*r.frame) >= present) {
    // Frames count from 0, so the last one is one below the count: say which to give.
    const std::u16string range =
        present > 0 ? u" (frames 0 to " + u16(std::to_string(present - 1)) + u")" : std::u16string();
    throw ExtractRefusal{u"frame " + u16(std::to_string(*r.frame)) + u" is not in " + r.input + u": it holds " +
                       u16(std::to_string(present)) + u" whole frame records" + range};
  }

  // One file named by --output, or a folder of files named after the input.
  const bool oneFile = (r.frame && !r.audio) || (!r.frame && !r.all);
  const std::u16string name = fileTitleOf(r.input);
  std::u16string folder = r.output;
  if (!oneFile && folder.back() != kFolderSeparator) folder.push_back(kFolderSeparator);
  std::size_t digits = 1;
  for (std::uint64_t n = info.plannedFrames > 0 ? info.plannedFrames - 1 : 0; n >= 10; n /= 10) ++digits;
  auto bitmapPath = [&](std::uint64_t k) {
    return oneFile ? r.output : folder + name + u16(padded(k, digits)) + u".bmp";
  };

  // The frames to write, first .. last, walked twice (check, then write)
  // without a list of names: a header can claim two billion records.
  const bool anyFrame = r.frame.has_value() || (r.all && present > 0);
  const std::uint64_t firstFrame = r.frame ? static_cast<std::uint64_t>(*r.frame) : 0;
  const std::uint64_t frameCount = r.frame ? 1 : (r.all ? present : 0);
  const std::u16string wavPath = oneFile ? r.output : folder + name + u".wav";
  // The bitmap size comes from the header's bitmap copy; one that cannot even
  // hold a BMP header (0 included) is no bitmap to write.
  if (anyFrame && info.bmp.fileSize < kBmpHeaderBytes) {
    throw ExtractRefusal{r.input + u": the header's bitmap copy gives frames of " +
                         u16(std::to_string(info.bmp.fileSize)) +
                         u" bytes, fewer than the 54 of a BMP header: there is no bitmap to extract"};
  }

  const std::uint64_t audioBytes = present * static_cast<std::uint64_t>(*info.audioBytesPerFrame);
  if (r.audio && audioBytes > kMaxWavDataSize) {
    throw ExtractRefusal{u"the audio, " + u16(std::to_string(audioBytes)) +
                       u" bytes, does not fit the 32-bit sizes of a WAV file"};
  }

  // Nothing is written until every target is known to be writable.
  for (std::uint64_t k = firstFrame; k < firstFrame + frameCount; ++k) checkTarget(bitmapPath(k), r.force, reader.fileId());
  if (r.audio) checkTarget(wavPath, r.force, reader.fileId());
  if (!oneFile) {
    if (pathExists(r.output)) {
      if (!isFolder(r.output)) throw ExtractRefusal{r.output + u" is not a folder"};
    } else if (!createFolder(r.output)) {
      throw ExtractRefusal{r.output + u" cannot be created as a folder"};
    }
  }
  if (r.all && present < info.plannedFrames) {
    listener.note(r.input + u" holds " + u16(std::to_string(present)) + u" of " + u16(std::to_string(info.plannedFrames)) +
         u" frame records; extracting those");
  }

  // Sized only when a record is read, so a record in the file bounds it.
  std::vector<std::uint8_t> bitmap(anyFrame ? info.bmp.fileSize : 0);
  for (std::uint64_t k = firstFrame; k < firstFrame + frameCount; ++k) {
    reader.readVideo(k, bitmap);
    AtomicFile out = openOutput(bitmapPath(k), reader.fileId(), r.force);
    out.write(bitmap.data(), bitmap.size());
    commitOutput(out, bitmapPath(k));
    if (r.frame) listener.wroteFrame(bitmapPath(k), bitmap.size());
  }
  if (r.all) {
    listener.wroteAll(frameCount, r.output, frameCount == 0 ? std::u16string() : fileNameOf(bitmapPath(0)),
                      frameCount == 0 ? std::u16string() : fileNameOf(bitmapPath(frameCount - 1)));
  }

  if (r.audio) {
    const auto dataSize = static_cast<std::uint32_t>(audioBytes);
    AtomicFile out = openOutput(wavPath, reader.fileId(), r.force);
    // The WAV copy's format tag too, so mu-law stays mu-law. An extensible tag
    // needs a longer "fmt " chunk and its sub-format, which the 44-byte copy
    // does not hold: PCM stands for it.
    const std::uint16_t format = info.wav.audioFormat == kWavFormatExtensible ? kWavFormatPcm : info.wav.audioFormat;
    const std::array<std::uint8_t, kWavHeaderSize> header =
        canonicalWavHeader(info.wav.channels, info.wav.sampleRate, info.wav.bitsPerSample, dataSize, format);
    out.write(header.data(), header.size());
    std::vector<std::uint8_t> audio(present == 0 ? 0 : static_cast<std::size_t>(*info.audioBytesPerFrame));
    for (std::uint64_t k = 0; k < present; ++k) {
      reader.readAudio(k, audio);
      out.write(audio.data(), audio.size());
    }
    commitOutput(out, wavPath);
    listener.wroteAudio(wavPath, kWavHeaderSize + audioBytes, present);
  }
}


}  // namespace kelvaro
