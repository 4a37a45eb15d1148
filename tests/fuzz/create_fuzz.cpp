// Fuzz target: createVideo from start to end on arbitrary WAV bytes, frame
// rate and bitmap size, over a series of 1 to 3 frames in a temporary
// folder. The output file is compared byte for byte with what the inputs
// call for, whichever way the run ends.
//
// Input: WAV bytes | trailer (8 bytes), where the trailer is
//   offset  size  field
//   0       4     frame rate, LE32 (signed)
//   4       2     bitmap size, LE16, low 11 bits (0 .. 2047 bytes)
//   6       1     frames: 1 + value % 3
//   7       1     flags: bit 0 the last frame is one byte short
// Inputs whose audio area would pass 1 MiB are skipped: the run obtains that
// buffer, zero-filled, and the memory limit is for finding faults, not that.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "create_video.h"
#include "failure.h"
#include "fuzz_files.h"
#include "host.h"
#include "little_endian.h"
#include "text.h"

namespace {

using kelvaro::little_endian::loadLe16;
using kelvaro::little_endian::loadLe32;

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

  kelvaro::FormValues& formValues() override { return values; }
  bool loadFormValues() override { return true; }
  void showFormValues() override {}
  void messageBox(std::u16string_view text) override { messages.emplace_back(text); }
  void setProgressRange(std::int32_t maximum) override { range = maximum; }
  void setProgressPosition(std::int32_t position) override { positions.push_back(position); }
  std::optional<std::u16string> askSavePath(const kelvaro::SaveRequest&) override { return outputPath; }
  void reportError(std::u16string_view, kelvaro::ErrorSeverity) override {}
};


const std::string& workFolder() {
  static const kelvaro::fuzz::WorkFolder folder("kelvaro-create-fuzz");
  static const std::string path = folder.path() + "/";
  return path;
}


std::optional<std::vector<std::uint8_t>> readWhole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
  ::close(fd);
  return bytes;
}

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

std::size_t roundUp(std::size_t n) { return (n + 511) / 512 * 512; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  const std::span<const std::uint8_t> wav(data, size - 8);
  const std::uint8_t* trailer = data + size - 8;
  const auto frameRate = static_cast<std::int32_t>(loadLe32(trailer));
  const std::size_t bitmapSize = loadLe16(trailer + 4) & 0x07FF;
  const int frames = 1 + trailer[6] % 3;
  const bool lastShort = (trailer[7] & 1) != 0;

  std::uint8_t header[44] = {};
  std::memcpy(header, wav.data(), std::min<std::size_t>(wav.size(), 44));
  const std::uint64_t channels = loadLe16(header + 22);
  const std::uint64_t bits = loadLe16(header + 34);
  const std::uint32_t sampleRate = loadLe32(header + 24);
  const std::uint64_t samples = frameRate >= 1 ? sampleRate / static_cast<std::uint32_t>(frameRate) : 0;
  const std::uint64_t audioBits = channels * bits * samples;
  if (audioBits / 8 > (std::uint64_t{1} << 20)) return -1;  // not kept in the corpus
  const std::size_t audioBytes = static_cast<std::size_t>(audioBits / 8);

  // The series f0.BMP .. f<n-1>.BMP; each frame's bytes carry its index.
  const std::string& dir = workFolder();
  std::vector<std::vector<std::uint8_t>> frameBytes;
  for (int i = 0; i < frames; ++i) {
    std::vector<std::uint8_t> bytes(bitmapSize);
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<std::uint8_t>(k * 31 + static_cast<std::size_t>(i) * 7 + 1);
    frameBytes.push_back(bytes);
  }
  // A last frame one byte short makes it the measure: the others are longer.
  if (lastShort && bitmapSize > 0) frameBytes.back().pop_back();
  for (int i = 0; i < 3; ++i) {
    const std::string path = dir + "f" + std::to_string(i) + ".BMP";
    if (i < frames) {
      kelvaro::fuzz::writeWhole(path, frameBytes[static_cast<std::size_t>(i)]);
    } else {
      ::unlink(path.c_str());
    }
  }
  kelvaro::fuzz::writeWhole(dir + "in.wav", wav);
  const std::string outPath = dir + "out.p2v";
  ::unlink(outPath.c_str());

  FuzzHost host;
  kelvaro::FormValues& v = host.values;
  v.m_wavPath = kelvaro::fromUtf8(dir + "in.wav").value();
  v.m_lastBitmapPath = kelvaro::fromUtf8(dir + "f" + std::to_string(frames - 1) + ".BMP").value();
  v.m_lastBitmapTitle = u"f" + kelvaro::formatDecimal(frames - 1);
  v.m_firstIsZero = 1;
  v.m_frameRate = frameRate;
  v.m_title = u"t";
  v.m_description = u"d";
  host.outputPath = kelvaro::fromUtf8(outPath).value();
  const bool noFailure = kelvaro::runCommand(host, &kelvaro::createVideo);
  const std::optional<std::vector<std::uint8_t>> out = readWhole(outPath);

  const std::optional<std::size_t> tag = tagEnd(wav);
  if (!tag) {
    check(noFailure && host.messages == std::vector<std::u16string>{u"Read Failed."}, "Read Failed.");
    check(!out, "no output after Read Failed.");
    return 0;
  }
  check(out.has_value(), "the output is created once the analysis has completed");
  if (frameRate < 1) {
    check(host.messages == std::vector<std::u16string>{u"Invalid Frame Rate."}, "Invalid Frame Rate.");
    check(out->empty(), "an empty output after Invalid Frame Rate.");
    return 0;
  }
  check(noFailure, "no failure for a layout within range");

  // What the run must have written, frame by frame.
  const std::size_t measure = frameBytes.back().size();
  const std::size_t videoArea = roundUp(measure);
  const std::size_t audioArea = roundUp(audioBytes);
  const std::size_t audioStart = std::min(wav.size(), *tag + 4);
  std::vector<std::uint8_t> want;
  std::u16string ending = u"Video creation complete.";
  for (int k = 0; k < frames; ++k) {
    const std::vector<std::uint8_t>& frame = frameBytes[static_cast<std::size_t>(k)];
    std::vector<std::uint8_t> video(videoArea, 0);
    std::copy(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(measure), video.begin());
    want.insert(want.end(), video.begin(), video.end());
    const std::size_t from = audioStart + static_cast<std::size_t>(k) * audioBytes;
    if (from + audioBytes > wav.size()) {
      ending = u"Wav file read fail 1.";
      break;
    }
    std::vector<std::uint8_t> audio(audioArea, 0);
    std::copy(wav.begin() + static_cast<std::ptrdiff_t>(from), wav.begin() + static_cast<std::ptrdiff_t>(from + audioBytes),
              audio.begin());
    want.insert(want.end(), audio.begin(), audio.end());
  }
  check(host.messages == std::vector<std::u16string>{ending}, "the run ends with the message the inputs call for");
  check(out->size() == 512 + want.size(), "the output's length");
  check(std::equal(want.begin(), want.end(), out->begin() + 512), "the frame records byte for byte");
  check(loadLe32(out->data()) == 0x46563250 && loadLe32(out->data() + 12) == static_cast<std::uint32_t>(frames),
        "magic and frame count");
  check(std::memcmp(out->data() + 100, header, 44) == 0, "the WAV header copy");
  check(host.range == frames - 1, "progress range 0 .. lastIndex");
  for (std::size_t k = 0; k < host.positions.size(); ++k) check(host.positions[k] == static_cast<std::int32_t>(k), "positions");
  return 0;
}
