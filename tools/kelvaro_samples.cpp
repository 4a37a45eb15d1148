// kelvaro-samples: writes a numbered series of uncompressed BMP files and a
// PCM WAV tone into one folder, the inputs Kelvaro's tests and benchmarks run
// on. It writes the headers with the tool's own BMP and WAV header writers
// (src/analysis) and shares nothing else with the converter it feeds.
//
// USAGE
//   kelvaro-samples --out DIR [--frames N=90] [--width W=320] [--height H=240]
//                   [--bpp 24|8|32 (24)] [--prefix frame] [--digits 4] [--first 0]
//                   [--ext bmp] [--sample-rate 44100] [--channels 2] [--bits 16]
//                   [--fps 30] [--wav tone.wav] [--list-chunk]
//                   [--audio-seconds S (default frames/fps)] [--top-down]
//                   [--flash-every N]
// On success it prints "first: PATH", "last: PATH" and "wav: PATH" and exits
// 0; a bad option exits 2 and a failed write exits 1, each with one "error:"
// line on stderr.
#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "analysis/bmp_header.h"
#include "analysis/wav_header.h"
#include "platform/little_endian.h"

namespace {

using kelvaro::little_endian::putLe16;
using kelvaro::little_endian::putLe32;

constexpr std::string_view kUsage =
    "usage: kelvaro-samples --out DIR [--frames N=90] [--width W=320] [--height H=240]\n"
    "                       [--bpp 24|8|32 (24)] [--prefix frame] [--digits 4] [--first 0]\n"
    "                       [--ext bmp] [--sample-rate 44100] [--channels 2] [--bits 16]\n"
    "                       [--fps 30] [--wav tone.wav] [--list-chunk]\n"
    "                       [--audio-seconds S (default frames/fps)] [--top-down]\n"
    "                       [--flash-every N]\n"
    "Writes DIR/PREFIX<index>.EXT for indices first .. first+frames-1 (index zero-padded\n"
    "to --digits) and DIR/<wav>, a 440 Hz PCM tone. With --list-chunk a 26-byte LIST\n"
    "chunk stands between \"fmt \" and \"data\", which then begins at byte 70.\n"
    "With --flash-every N the frames are black but every Nth (N, 2N, ...), which is white,\n"
    "and the sound is silent but a 1 ms click where each white frame's sound begins (at\n"
    "sample frame k x floor(rate / fps) for frame k): a clip for checking that a player\n"
    "shows a frame's picture with its sound.\n";

// A bad command line: exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that could not be written: exit status 1.
class WriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A non-negative decimal number held exactly as digits / 10^scale, so that
// "0.1" seconds at 44100 Hz gives exactly 4410 sample frames.
struct Decimal {
  std::uint64_t digits = 0;
  std::uint64_t denominator = 1;
};

struct Options {
  std::filesystem::path outDir;
  std::uint32_t frameCount = 90;
  std::uint32_t width = 320;
  std::uint32_t height = 240;
  std::uint16_t bitsPerPixel = 24;
  std::string prefix = "frame";
  std::uint32_t digitCount = 4;
  std::uint32_t firstIndex = 0;
  std::string extension = "bmp";
  std::uint32_t sampleRate = 44100;
  std::uint16_t channels = 2;
  std::uint16_t bitsPerSample = 16;
  std::uint32_t frameRate = 30;
  std::string wavName = "tone.wav";
  bool listChunk = false;
  std::optional<Decimal> audioSeconds;
  bool topDown = false;
  std::uint32_t flashEvery = 0;  // 0: the moving picture and the tone
};

// ---------------------------------------------------------------------------
// Command line

std::uint64_t parseUnsigned(std::string_view option, std::string_view text, std::uint64_t min,
                            std::uint64_t max) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max) {
    throw UsageError(std::string(option) + " takes a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max) + ", not \"" + std::string(text) + "\"");
  }
  return value;
}

// Digits with at most one '.', at most 9 of them after it.
Decimal parseDecimal(std::string_view option, std::string_view text) {
  constexpr std::size_t kMaxFractionDigits = 9;
  constexpr std::uint64_t kMaxDigits = 1'000'000'000'000'000'000ULL;  // keeps digits x 10 in 64 bits
  Decimal d;
  bool seenDot = false;
  bool seenDigit = false;
  std::size_t fractionDigits = 0;
  for (const char c : text) {
    if (c == '.' && !seenDot) {
      seenDot = true;
    } else if (c >= '0' && c <= '9' && d.digits < kMaxDigits && fractionDigits < kMaxFractionDigits) {
      seenDigit = true;
      d.digits = d.digits * 10 + static_cast<std::uint64_t>(c - '0');
      if (seenDot) {
        ++fractionDigits;
        d.denominator *= 10;
      }
    } else {
      seenDigit = false;
      break;
    }
  }
  if (!seenDigit) {
    throw UsageError(std::string(option) + " takes a number of seconds such as 3 or 2.5, not \"" +
                     std::string(text) + "\"");
  }
  return d;
}

Options parseOptions(std::span<char*> args) {
  constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
  constexpr std::uint64_t kMaxIndex = std::numeric_limits<std::int32_t>::max();  // Kelvaro's indices are signed 32-bit
  Options o;
  bool haveOut = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--list-chunk") {
      o.listChunk = true;
      continue;
    }
    if (arg == "--top-down") {
      o.topDown = true;
      continue;
    }
    if (i + 1 >= args.size()) {
      throw UsageError(arg.starts_with("--") ? std::string(arg) + " needs a value"
                                             : "unexpected argument \"" + std::string(arg) + "\"");
    }
    const std::string_view value = args[++i];
    if (arg == "--out") {
      if (value.empty()) throw UsageError("--out needs a folder");
      o.outDir = std::filesystem::path(value);
      haveOut = true;
    } else if (arg == "--frames") {
      o.frameCount = static_cast<std::uint32_t>(parseUnsigned(arg, value, 1, kMaxIndex));
    } else if (arg == "--width") {
      o.width = static_cast<std::uint32_t>(parseUnsigned(arg, value, 1, kMaxIndex));
    } else if (arg == "--height") {
      o.height = static_cast<std::uint32_t>(parseUnsigned(arg, value, 1, kMaxIndex));
    } else if (arg == "--bpp") {
      if (value != "8" && value != "24" && value != "32") {
        throw UsageError("--bpp takes 8, 24 or 32, not \"" + std::string(value) + "\"");
      }
      o.bitsPerPixel = static_cast<std::uint16_t>(parseUnsigned(arg, value, 8, 32));
    } else if (arg == "--prefix") {
      if (value.find('/') != std::string_view::npos) throw UsageError("--prefix must not contain '/'");
      o.prefix = value;
    } else if (arg == "--digits") {
      o.digitCount = static_cast<std::uint32_t>(parseUnsigned(arg, value, 0, 20));
    } else if (arg == "--first") {
      o.firstIndex = static_cast<std::uint32_t>(parseUnsigned(arg, value, 0, kMaxIndex));
    } else if (arg == "--ext") {
      if (value.find('/') != std::string_view::npos) throw UsageError("--ext must not contain '/'");
      o.extension = value;
    } else if (arg == "--sample-rate") {
      o.sampleRate = static_cast<std::uint32_t>(parseUnsigned(arg, value, 1, kMax32));
    } else if (arg == "--channels") {
      o.channels = static_cast<std::uint16_t>(parseUnsigned(arg, value, 1, 64));
    } else if (arg == "--bits") {
      if (value != "8" && value != "16" && value != "24" && value != "32") {
        throw UsageError("--bits takes 8, 16, 24 or 32, not \"" + std::string(value) + "\"");
      }
      o.bitsPerSample = static_cast<std::uint16_t>(parseUnsigned(arg, value, 8, 32));
    } else if (arg == "--fps") {
      o.frameRate = static_cast<std::uint32_t>(parseUnsigned(arg, value, 1, kMax32));
    } else if (arg == "--wav") {
      if (value.empty()) throw UsageError("--wav needs a file name");
      o.wavName = value;
    } else if (arg == "--flash-every") {
      o.flashEvery = static_cast<std::uint32_t>(parseUnsigned(arg, value, 1, kMaxIndex));
    } else if (arg == "--audio-seconds") {
      o.audioSeconds = parseDecimal(arg, value);
    } else {
      throw UsageError("unknown option \"" + std::string(arg) + "\"");
    }
  }
  if (!haveOut) throw UsageError("--out DIR is required");
  if (static_cast<std::uint64_t>(o.firstIndex) + o.frameCount - 1 > kMaxIndex) {
    throw UsageError("--first + --frames - 1 must stay at most 2147483647");
  }
  return o;
}

// ---------------------------------------------------------------------------
// Output files

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Writes bytes to path in one unbuffered write per call, so a frame is one
// write(2) straight from the caller's buffer.
class OutputFile {
 public:
  explicit OutputFile(const std::string& path) : m_path(path), m_file(std::fopen(path.c_str(), "wb")) {
    if (!m_file) fail();
    std::setvbuf(m_file.get(), nullptr, _IONBF, 0);
  }

  void write(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), m_file.get()) != bytes.size()) fail();
  }

  void close() {
    if (std::fclose(m_file.release()) != 0) fail();
  }

 private:
  [[noreturn]] void fail() const {
    throw WriteError("cannot write " + m_path + ": " + std::strerror(errno));
  }

  std::string m_path;
  std::unique_ptr<std::FILE, FileCloser> m_file;
};

// ---------------------------------------------------------------------------
// Bitmaps

// The bitmap's sizes; a file past the 32-bit sizes of BMP is a usage error.
kelvaro::BmpLayout bitmapLayout(const Options& o) {
  const std::optional<kelvaro::BmpLayout> l = kelvaro::bmpLayout(o.width, o.height, o.bitsPerPixel);
  if (!l) {
    throw UsageError("a " + std::to_string(o.width) + " x " + std::to_string(o.height) +
                     " bitmap does not fit the 32-bit size of a BMP file");
  }
  return *l;
}

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
};

// Draws into the pixel rows of one bitmap in picture coordinates (y = 0 is
// the top row, whichever way the rows are stored).
class Canvas {
 public:
  Canvas(std::span<std::uint8_t> pixels, const kelvaro::BmpLayout& l, bool topDown)
      : m_pixels(pixels), m_layout(l), m_bytesPerPixel(l.bitsPerPixel / 8u), m_topDown(topDown) {}

  void set(std::uint32_t x, std::uint32_t y, Rgb c) {
    if (x >= m_layout.width || y >= m_layout.height) return;  // clip
    const std::uint64_t row = m_topDown ? y : m_layout.height - 1 - y;
    std::uint8_t* p = m_pixels.data() + row * m_layout.stride + std::uint64_t{x} * m_bytesPerPixel;
    if (m_bytesPerPixel == 1) {
      p[0] = static_cast<std::uint8_t>((c.r * 77u + c.g * 150u + c.b * 29u) >> 8);  // luma
    } else {
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
      if (m_bytesPerPixel == 4) p[3] = 0;
    }
  }

  void fillRect(std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h, Rgb c) {
    const std::uint32_t x1 = std::min(m_layout.width, x0 + w);
    const std::uint32_t y1 = std::min(m_layout.height, y0 + h);
    for (std::uint32_t y = y0; y < y1; ++y) {
      for (std::uint32_t x = x0; x < x1; ++x) set(x, y, c);
    }
  }

 private:
  std::span<std::uint8_t> m_pixels;
  const kelvaro::BmpLayout& m_layout;
  std::uint32_t m_bytesPerPixel;
  bool m_topDown;
};

// 5 x 7 digits, one byte per row, bit 4 the leftmost column.
constexpr std::array<std::array<std::uint8_t, 7>, 10> kDigitFont = {{
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
}};
inline constexpr std::uint32_t kGlyphWidth = 5;
inline constexpr std::uint32_t kGlyphHeight = 7;
inline constexpr std::uint32_t kGlyphAdvance = kGlyphWidth + 1;

// Dark digits on a light box at the top left, scaled with the picture.
void drawNumber(Canvas& canvas, std::string_view digits, std::uint32_t scale) {
  const auto count = static_cast<std::uint32_t>(digits.size());
  canvas.fillRect(0, 0, (count * kGlyphAdvance + 1) * scale, (kGlyphHeight + 2) * scale, Rgb{255, 255, 224});
  for (std::uint32_t d = 0; d < count; ++d) {
    const auto& glyph = kDigitFont[static_cast<std::size_t>(digits[d] - '0')];
    for (std::uint32_t row = 0; row < kGlyphHeight; ++row) {
      for (std::uint32_t col = 0; col < kGlyphWidth; ++col) {
        if ((glyph[row] >> (kGlyphWidth - 1 - col)) & 1u) {
          canvas.fillRect((1 + d * kGlyphAdvance + col) * scale, (1 + row) * scale, scale, scale, Rgb{16, 16, 64});
        }
      }
    }
  }
}

// index written in decimal, zero-padded on the left to at least width digits.
void appendPaddedIndex(std::string& out, std::uint32_t index, std::uint32_t width) {
  std::array<char, 16> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), index);
  const auto length = static_cast<std::uint32_t>(end - buffer.data());
  if (length < width) out.append(width - length, '0');
  out.append(buffer.data(), end);
}

// With --flash-every N: frames N, 2N, ... are white and carry a click.
bool isFlashFrame(const Options& o, std::uint64_t k) { return o.flashEvery != 0 && k != 0 && k % o.flashEvery == 0; }

// Writes every bitmap of the series from one buffer that holds the headers,
// which every frame shares, and the pixel rows, redrawn per frame.
void writeBitmaps(const Options& o, std::string& firstPath, std::string& lastPath) {
  const kelvaro::BmpLayout l = bitmapLayout(o);
  std::vector<std::uint8_t> file(l.fileSize, 0);
  kelvaro::putBmpHeaders(file, l, kelvaro::BmpPalette::kGrey,
                         o.topDown ? kelvaro::BmpRows::kTopDown : kelvaro::BmpRows::kBottomUp);
  const std::span<std::uint8_t> pixels = std::span(file).subspan(l.pixelOffset);

  // The still background: red across, green down, a steady blue.
  std::vector<std::uint8_t> background(pixels.size(), 0);
  Canvas backgroundCanvas(background, l, o.topDown);
  for (std::uint32_t y = 0; y < l.height; ++y) {
    for (std::uint32_t x = 0; x < l.width; ++x) {
      backgroundCanvas.set(x, y,
                           Rgb{static_cast<std::uint8_t>(std::uint64_t{x} * 255 / std::max(1u, l.width - 1)),
                               static_cast<std::uint8_t>(std::uint64_t{y} * 255 / std::max(1u, l.height - 1)), 96});
    }
  }

  const std::uint32_t barWidth = std::max(1u, l.width / 16);
  const std::uint32_t barStep = std::max(1u, l.width / 64);
  const std::uint32_t scale = std::max(1u, std::min(l.width, l.height) / 48);
  std::string dir = o.outDir.string();
  if (!dir.empty() && dir.back() != '/') dir += '/';
  std::string path;
  std::string digits;
  Canvas canvas(pixels, l, o.topDown);
  for (std::uint32_t k = 0; k < o.frameCount; ++k) {
    const std::uint32_t index = o.firstIndex + k;
    if (o.flashEvery != 0) {
      const std::uint8_t level = isFlashFrame(o, k) ? 255 : 0;
      canvas.fillRect(0, 0, l.width, l.height, Rgb{level, level, level});
    } else {
      std::copy(background.begin(), background.end(), pixels.begin());
      const auto barX = static_cast<std::uint32_t>(std::uint64_t{k} * barStep % l.width);
      for (std::uint32_t x = 0; x < barWidth; ++x) canvas.fillRect((barX + x) % l.width, 0, 1, l.height, Rgb{255, 255, 255});
      digits.clear();
      appendPaddedIndex(digits, index, o.digitCount);
      drawNumber(canvas, digits, scale);
    }

    path.assign(dir).append(o.prefix);
    appendPaddedIndex(path, index, o.digitCount);
    path.append(".").append(o.extension);
    OutputFile out(path);
    out.write(file);
    out.close();
    if (k == 0) firstPath = path;
    if (k + 1 == o.frameCount) lastPath = path;
  }
}

// ---------------------------------------------------------------------------
// Sound

// WAV file: the canonical 44-byte header (canonicalWavHeader), or with
// --list-chunk a LIST chunk spliced in between its "fmt " chunk and its
// "data" chunk header:
//   offset  size  field          meaning
//   0       36    (canonical)    "RIFF", riffSize, "WAVE" and the 16-byte "fmt " chunk
//   36      4     listTag        "LIST"
//   40      4     listSize       26
//   44      4     infoTag        "INFO"
//   48      4     softwareTag    "ISFT"
//   52      4     softwareSize   14
//   56      14    software       "Kelvaro tools" and a zero byte
//   70      8     (canonical)    "data", dataSize
//   78      ...   samples        interleaved, little-endian; 8-bit samples unsigned
inline constexpr std::size_t kFmtEnd = 36;
inline constexpr std::string_view kSoftwareName{"Kelvaro tools\0", 14};
inline constexpr std::size_t kListPayloadSize = 4 + 4 + 4 + kSoftwareName.size();
inline constexpr std::size_t kListChunkSize = 4 + 4 + kListPayloadSize;
static_assert(kListPayloadSize == 26 && kFmtEnd + kListChunkSize == 70);

inline constexpr double kToneHz = 440.0;

void putTag(std::uint8_t* p, std::string_view tag) { std::copy(tag.begin(), tag.begin() + 4, p); }

std::uint64_t audioSampleFrames(const Options& o) {
  if (o.audioSeconds) {
    // ceil(seconds x rate), exact for decimal seconds
    if (o.audioSeconds->digits > std::numeric_limits<std::uint64_t>::max() / o.sampleRate) {
      throw UsageError("--audio-seconds is too long for a WAV file");
    }
    const std::uint64_t scaled = o.audioSeconds->digits * o.sampleRate;
    return (scaled + o.audioSeconds->denominator - 1) / o.audioSeconds->denominator;
  }
  // just enough for frames / fps seconds, rounded up
  return (std::uint64_t{o.frameCount} * o.sampleRate + o.frameRate - 1) / o.frameRate;
}

// One second of the tone, every channel alike. 440 Hz makes a whole number
// of periods per second, so the block repeats without a seam. The amplitude
// is half of full scale, which keeps the high byte of every sample outside
// 0x61..0x74: the letters of "data" never appear among the samples (only
// 8-bit samples reach those values, and at 8000 Hz and up the sine moves too
// little per sample to step d-a-t-a): the only "data" in the file is the
// tag, so patching those four bytes gives a WAV with no tag at all.
// A clip shorter than a second gets only the sample frames it needs.
std::vector<std::uint8_t> oneSecondOfTone(const Options& o, std::uint32_t blockAlign, std::uint64_t sampleFrames) {
  const std::uint32_t bytesPerSample = o.bitsPerSample / 8u;
  const auto blockFrames = static_cast<std::uint32_t>(std::min<std::uint64_t>(o.sampleRate, sampleFrames));
  std::vector<std::uint8_t> block(std::uint64_t{blockFrames} * blockAlign);
  const double amplitude = std::ldexp(1.0, o.bitsPerSample - 2) - 1.0;
  for (std::uint32_t n = 0; n < blockFrames; ++n) {
    const double s = std::sin(2.0 * std::numbers::pi * kToneHz * n / o.sampleRate);
    const auto value = static_cast<std::int32_t>(std::lround(s * amplitude));
    std::uint8_t* frame = block.data() + std::uint64_t{n} * blockAlign;
    for (std::uint32_t c = 0; c < o.channels; ++c) {
      std::uint8_t* p = frame + c * bytesPerSample;
      if (bytesPerSample == 1) {
        p[0] = static_cast<std::uint8_t>(128 + value);  // 8-bit PCM is unsigned
      } else {
        const auto bits = static_cast<std::uint32_t>(value);
        for (std::uint32_t b = 0; b < bytesPerSample; ++b) p[b] = static_cast<std::uint8_t>(bits >> (8 * b));
      }
    }
  }
  return block;
}

struct WavLayout {
  std::uint32_t blockAlign = 0;
  std::uint32_t byteRate = 0;
  std::uint32_t dataSize = 0;
  std::uint32_t riffSize = 0;
  std::size_t headerSize = 0;  // bytes in front of the first sample
};

WavLayout wavLayout(const Options& o) {
  WavLayout w;
  w.blockAlign = o.channels * (o.bitsPerSample / 8u);
  w.headerSize = kelvaro::kWavHeaderSize + (o.listChunk ? kListChunkSize : 0);
  const std::uint64_t byteRate = std::uint64_t{o.sampleRate} * w.blockAlign;
  const std::uint64_t dataSize = audioSampleFrames(o) * w.blockAlign;
  const std::uint64_t riffSize = w.headerSize - 8 + dataSize;
  if (byteRate > std::numeric_limits<std::uint32_t>::max()) {
    throw UsageError("a byte rate of " + std::to_string(byteRate) + " does not fit a WAV header");
  }
  if (riffSize > std::numeric_limits<std::uint32_t>::max()) {
    throw UsageError(std::to_string(dataSize) + " bytes of audio do not fit a WAV file's 32-bit sizes");
  }
  w.byteRate = static_cast<std::uint32_t>(byteRate);
  w.dataSize = static_cast<std::uint32_t>(dataSize);
  w.riffSize = static_cast<std::uint32_t>(riffSize);
  return w;
}

// The sound of --flash-every: silence (0x80 for 8-bit samples), and where
// each white frame's sound begins a click of 1 ms at a quarter of full scale
// on every channel, written one video frame's sound at a time.
void writeClicks(const Options& o, const WavLayout& w, OutputFile& out) {
  const std::size_t bytesPerSample = o.bitsPerSample / 8u;
  const std::size_t samplesPerFrame = std::max<std::size_t>(1, o.sampleRate / o.frameRate);
  const std::size_t clickSamples = std::min<std::size_t>(samplesPerFrame, std::max<std::size_t>(1, o.sampleRate / 1000));
  std::vector<std::uint8_t> quiet(samplesPerFrame * w.blockAlign, bytesPerSample == 1 ? 0x80 : 0);
  std::vector<std::uint8_t> click = quiet;
  const auto level = static_cast<std::uint32_t>(std::ldexp(1.0, o.bitsPerSample - 3));
  for (std::size_t n = 0; n < clickSamples * o.channels; ++n) {
    std::uint8_t* p = click.data() + n * bytesPerSample;
    if (bytesPerSample == 1) {
      p[0] = static_cast<std::uint8_t>(0x80 + level);
    } else {
      for (std::size_t b = 0; b < bytesPerSample; ++b) p[b] = static_cast<std::uint8_t>(level >> (8 * b));
    }
  }
  std::uint64_t left = w.dataSize;
  for (std::uint64_t k = 0; left > 0; ++k) {
    const std::vector<std::uint8_t>& block = isFlashFrame(o, k) ? click : quiet;
    const std::uint64_t n = std::min<std::uint64_t>(left, block.size());
    out.write(std::span(block).first(static_cast<std::size_t>(n)));
    left -= n;
  }
}

std::string writeWav(const Options& o) {
  const WavLayout w = wavLayout(o);
  const std::array<std::uint8_t, kelvaro::kWavHeaderSize> canonical =
      kelvaro::canonicalWavHeader(o.channels, o.sampleRate, o.bitsPerSample, w.dataSize);
  std::vector<std::uint8_t> header(canonical.begin(), canonical.begin() + kFmtEnd);
  if (o.listChunk) {
    header.resize(kFmtEnd + kListChunkSize);
    std::uint8_t* p = header.data() + kFmtEnd;
    putTag(p + 0, "LIST");                                                    // listTag
    putLe32(p + 4, kListPayloadSize);                                         // listSize
    putTag(p + 8, "INFO");                                                    // infoTag
    putTag(p + 12, "ISFT");                                                   // softwareTag
    putLe32(p + 16, static_cast<std::uint32_t>(kSoftwareName.size()));        // softwareSize
    std::copy(kSoftwareName.begin(), kSoftwareName.end(), p + 20);            // software
    putLe32(header.data() + 4, w.riffSize);                                   // riffSize, the LIST chunk counted
  }
  header.insert(header.end(), canonical.begin() + kFmtEnd, canonical.end());
  assert(header.size() == w.headerSize);

  const std::string path = (o.outDir / o.wavName).string();
  OutputFile out(path);
  out.write(header);
  if (o.flashEvery != 0) {
    writeClicks(o, w, out);
    out.close();
    return path;
  }
  const std::vector<std::uint8_t> second = oneSecondOfTone(o, w.blockAlign, w.dataSize / w.blockAlign);
  for (std::uint64_t left = w.dataSize; left > 0;) {
    const std::uint64_t n = std::min<std::uint64_t>(left, second.size());
    out.write(std::span(second).first(static_cast<std::size_t>(n)));
    left -= n;
  }
  out.close();
  return path;
}

int run(std::span<char*> args) {
  for (const std::string_view arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
  }
  try {
    const Options o = parseOptions(args);
    // reject impossible sizes before anything is written
    bitmapLayout(o);
    wavLayout(o);
    std::error_code ec;
    std::filesystem::create_directories(o.outDir, ec);
    if (ec) throw WriteError("cannot create folder " + o.outDir.string() + ": " + ec.message());
    std::string firstPath;
    std::string lastPath;
    writeBitmaps(o, firstPath, lastPath);
    const std::string wavPath = writeWav(o);
    std::cout << "first: " << firstPath << "\nlast: " << lastPath << "\nwav: " << wavPath << '\n';
    return 0;
  } catch (const UsageError& e) {
    std::cerr << "error: " << e.what() << "\n(kelvaro-samples --help lists the options)\n";
    return 2;
  } catch (const WriteError& e) {
    std::cerr << "error: " << e.what() << '\n';
    return 1;
  } catch (const std::bad_alloc&) {
    std::cerr << "error: out of memory\n";
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  return run(std::span<char*>(argv, static_cast<std::size_t>(argc)).subspan(argc > 0 ? 1 : 0));
}
