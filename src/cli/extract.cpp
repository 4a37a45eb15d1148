// kelvaro-cli extract FILE.p2v (--frame K | --all) [--audio] --output DIR-or-FILE [--force]:
// frames back as .bmp files, trimmed to the bitmap size the header's bitmap
// copy records, and the audio of the frames present as a PCM WAV file.
#include <array>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "cli_host.h"
#include "cli_options.h"
#include "commands.h"
#include "failure.h"
#include "file.h"
#include "p2v_reader.h"
#include "path.h"
#include "text.h"
#include "wav_header.h"

namespace kelvaro::cli {

namespace {

// A bitmap file is at least its file header and info header.
constexpr std::uint32_t kBmpHeaderBytes = 54;

// Ends extract with status 1 after a "kelvaro-cli: ..." line on stderr.
struct ExtractError {
  std::u16string text;
  bool isError = true;  // false for a refusal that is no failure (an existing file)
};

void note(std::u16string_view text) {
  std::fputs("kelvaro-cli: ", stderr);
  writeText(stderr, text);
  std::fputc('\n', stderr);
}

std::u16string u16(const std::string& ascii) { return asciiToUtf16(ascii); }

std::string padded(std::uint64_t k, std::size_t digits) {
  std::string text = std::to_string(k);
  if (text.size() < digits) text.insert(0, digits - text.size(), '0');
  return text;
}

// Refuses a file extract must not write: the file it reads, its own
// stdout or stderr, a folder, or (without --force) a file that exists.
void checkTarget(const std::u16string& path, bool force, FileId input) {
  const NativePath native = toNativePath(path);
  if (const std::optional<FileId> id = fileIdOf(native); id && *id == input) {
    throw ExtractError{path + u" is the file being read"};
  }
  if (isStandardStream(native)) throw ExtractError{path + u" is this run's own stdout or stderr"};
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::symlink_status(std::filesystem::path(native), ec);
  if (std::filesystem::exists(st)) {
    if (std::filesystem::is_directory(st)) throw ExtractError{path + u" is a folder"};
    if (!force) throw ExtractError{path + u" exists (use --force to replace it)", false};
  }
}

// A file written under a temporary name and given its own only when whole:
// a failed extract leaves no 0-byte or partial file behind.
AtomicFile openOutput(const std::u16string& path, FileId input) {
  const FileId inputs[] = {input};
  std::optional<AtomicFile> file = AtomicFile::tryCreate(path, inputs);
  if (!file) throw ExtractError{path + u" cannot be opened for writing"};
  return std::move(*file);
}

struct Request {
  std::u16string input;
  std::optional<std::int32_t> frame;
  bool all = false;
  bool audio = false;
  std::u16string output;
  bool force = false;
};

Request parse(const Args& args) {
  Request r;
  bool haveInput = false, haveOutput = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const std::string name = arg.substr(0, arg.find('='));
    if (name == "--frame") {
      const std::string value = optionValue(args, i, name);
      const std::optional<std::int32_t> k = parseInt32(value);
      if (!k || *k < 0) throw UsageError{"--frame takes a frame number from 0, not '" + value + "'"};
      r.frame = *k;
    } else if (arg == "--all") {
      r.all = true;
    } else if (arg == "--audio") {
      r.audio = true;
    } else if (arg == "--force") {
      r.force = true;
    } else if (name == "--output") {
      r.output = pathArgument(optionValue(args, i, name));
      haveOutput = true;
    } else if (!arg.empty() && arg[0] == '-') {
      throw UsageError{"unknown option '" + arg + "'"};
    } else if (haveInput) {
      throw UsageError{"extract takes one file, not also '" + arg + "'"};
    } else {
      r.input = pathArgument(arg);
      haveInput = true;
    }
  }
  if (!haveInput) throw UsageError{"missing FILE.p2v"};
  if (r.frame && r.all) throw UsageError{"--frame and --all exclude each other"};
  if (!r.frame && !r.all && !r.audio) throw UsageError{"missing --frame K, --all or --audio"};
  if (!haveOutput || r.output.empty()) throw UsageError{"missing --output DIR-or-FILE"};
  return r;
}

int extract(const Request& r) {
  P2vReader reader(r.input);
  const P2vInfo& info = reader.info();
  if (!info.header) {
    throw ExtractError{r.input + u" is no whole .p2v file: its header holds " + u16(std::to_string(info.fileLength)) +
                       u" of 512 bytes"};
  }
  if (!info.consistent()) {
    for (const P2vInconsistency& problem : info.inconsistencies) note(r.input + u": " + u16(problem.text));
    throw ExtractError{r.input + u" has an inconsistent header; nothing extracted"};
  }
  const std::uint64_t present = info.recordsPresent;
  // Records of 0 sectors take no room, so a short file can claim any number
  // of them; there is nothing in them to extract.
  if (present > 0 && info.frameRecordSize == std::uint64_t{0}) {
    throw ExtractError{r.input + u" holds frame records of 0 sectors: there is nothing to extract"};
  }
  if (r.frame && static_cast<std::uint64_t>(*r.frame) >= present) {
    throw ExtractError{u"frame " + u16(std::to_string(*r.frame)) + u" is not in " + r.input + u": it holds " +
                       u16(std::to_string(present)) + u" whole frame records"};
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
    throw ExtractError{r.input + u": the header's bitmap copy gives frames of " + u16(std::to_string(info.bmp.fileSize)) +
                       u" bytes, fewer than the 54 of a BMP header: there is no bitmap to extract"};
  }

  const std::uint64_t audioBytes = present * static_cast<std::uint64_t>(*info.audioBytesPerFrame);
  if (r.audio && audioBytes > kMaxWavDataSize) {
    throw ExtractError{u"the audio, " + u16(std::to_string(audioBytes)) +
                       u" bytes, does not fit the 32-bit sizes of a WAV file"};
  }

  // Nothing is written until every target is known to be writable.
  for (std::uint64_t k = firstFrame; k < firstFrame + frameCount; ++k) checkTarget(bitmapPath(k), r.force, reader.fileId());
  if (r.audio) checkTarget(wavPath, r.force, reader.fileId());
  if (!oneFile) {
    const std::filesystem::path dir(toNativePath(r.output));
    std::error_code ec;
    if (std::filesystem::exists(dir, ec)) {
      if (!std::filesystem::is_directory(dir, ec)) throw ExtractError{r.output + u" is not a folder"};
    } else if (!std::filesystem::create_directory(dir, ec)) {
      throw ExtractError{r.output + u" cannot be created as a folder"};
    }
  }
  if (r.all && present < info.plannedFrames) {
    note(r.input + u" holds " + u16(std::to_string(present)) + u" of " + u16(std::to_string(info.plannedFrames)) +
         u" frame records; extracting those");
  }

  // Sized only when a record is read, so a record in the file bounds it.
  std::vector<std::uint8_t> bitmap(anyFrame ? info.bmp.fileSize : 0);
  for (std::uint64_t k = firstFrame; k < firstFrame + frameCount; ++k) {
    reader.readVideo(k, bitmap);
    AtomicFile out = openOutput(bitmapPath(k), reader.fileId());
    out.write(bitmap.data(), bitmap.size());
    out.commit();
    if (r.frame) {
      std::printf("wrote %s (%zu bytes)\n", toUtf8(bitmapPath(k)).c_str(), bitmap.size());
    }
  }
  if (r.all) {
    std::printf("wrote %llu bitmaps to %s", static_cast<unsigned long long>(frameCount), toUtf8(r.output).c_str());
    if (frameCount > 0) {
      std::printf(" (%s to %s)", toUtf8(fileNameOf(bitmapPath(0))).c_str(),
                  toUtf8(fileNameOf(bitmapPath(frameCount - 1))).c_str());
    }
    std::printf("\n");
  }

  if (r.audio) {
    const auto dataSize = static_cast<std::uint32_t>(audioBytes);
    AtomicFile out = openOutput(wavPath, reader.fileId());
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
    out.commit();
    std::printf("wrote %s (%llu bytes, the audio of %llu frames)\n", toUtf8(wavPath).c_str(),
                static_cast<unsigned long long>(kWavHeaderSize + audioBytes),
                static_cast<unsigned long long>(present));
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace

int runExtract(const Args& args) {
  const Request request = parse(args);
  try {
    return extract(request);
  } catch (const ExtractError& e) {
    std::fflush(stdout);
    note(e.isError ? u"error: " + e.text : e.text);
  } catch (const Failure& failure) {
    std::fflush(stdout);
    note(u"error: " + (failure.text().empty() ? std::u16string(kInternalErrorText) : failure.text()));
  } catch (const std::bad_alloc&) {
    note(u"error: Out of memory.");
  }
  return 1;
}

}  // namespace kelvaro::cli
