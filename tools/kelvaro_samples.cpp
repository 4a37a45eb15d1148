// kelvaro-samples: writes a numbered series of uncompressed BMP files and a
// PCM WAV tone into one folder, the inputs Kelvaro's tests and benchmarks run
// on. Standard library only; it shares no code with the converter it feeds.
//
// USAGE
//   kelvaro-samples --out DIR [--frames N=90] [--width W=320] [--height H=240]
//                   [--bpp 24|8|32 (24)] [--prefix frame] [--digits 4] [--first 0]
//                   [--ext bmp] [--sample-rate 44100] [--channels 2] [--bits 16]
//                   [--fps 30] [--wav tone.wav] [--list-chunk]
//                   [--audio-seconds S (default frames/fps)] [--top-down]
// On success it prints "first: PATH", "last: PATH" and "wav: PATH" and exits
// 0; a bad option exits 2 and a failed write exits 1, each with one "error:"
// line on stderr.
#include <algorithm>
#include <array>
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

#include "little_endian.h"

namespace {

using kelvaro::little_endian::putLe16;
using kelvaro::little_endian::putLe32;

constexpr std::string_view kUsage =
    "usage: kelvaro-samples --out DIR [--frames N=90] [--width W=320] [--height H=240]\n"
    "                       [--bpp 24|8|32 (24)] [--prefix frame] [--digits 4] [--first 0]\n"
    "                       [--ext bmp] [--sample-rate 44100] [--channels 2] [--bits 16]\n"
    "                       [--fps 30] [--wav tone.wav] [--list-chunk]\n"
    "                       [--audio-seconds S (default frames/fps)] [--top-down]\n"
    "Writes DIR/PREFIX<index>.EXT for indices first .. first+frames-1 (index zero-padded\n"
    "to --digits) and DIR/<wav>, a 440 Hz PCM tone. With --list-chunk a 26-byte LIST\n"
    "chunk stands between \"fmt \" and \"data\", which then begins at byte 70.\n";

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

// BMP file: a 14-byte file header, a 40-byte info header, a grey palette for
// 8 bpp, then the pixel rows, each padded to a multiple of 4 bytes.
//   offset  size  field            meaning
//   0       2     bfType           "BM"
//   2       4     bfSize           length of the whole file
//   6       2     bfReserved1      0
//   8       2     bfReserved2      0
//   10      4     bfOffBits        offset of the first pixel row
//   14      4     biSize           40
//   18      4     biWidth          pixels per row
//   22      4     biHeight         rows; negative when the first row is the top one
//   26      2     biPlanes         1
//   28      2     biBitCount       8, 24 or 32
//   30      4     biCompression    0 (BI_RGB, uncompressed)
//   34      4     biSizeImage      stride x rows
//   38      4     biXPelsPerMeter  2835 (72 dpi)
//   42      4     biYPelsPerMeter  2835
//   46      4     biClrUsed        256 for 8 bpp, else 0
//   50      4     biClrImportant   0
//   54      1024  palette          8 bpp only: entry i is B = G = R = i, then 0
inline constexpr std::size_t kBmpFileHeaderSize = 2 + 4 + 2 + 2 + 4;
inline constexpr std::size_t kBmpInfoHeaderSize = 4 + 4 + 4 + 2 + 2 + 4 + 4 + 4 + 4 + 4 + 4;
inline constexpr std::size_t kBmpHeadersSize = kBmpFileHeaderSize + kBmpInfoHeaderSize;
inline constexpr std::size_t kGreyPaletteSize = 256 * 4;
static_assert(kBmpFileHeaderSize == 14 && kBmpInfoHeaderSize == 40);

struct BitmapLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bytesPerPixel = 0;
  std::uint64_t stride = 0;  // bytes per row, padding included
  std::uint64_t pixelOffset = 0;
  std::uint64_t fileSize = 0;
};

BitmapLayout bitmapLayout(const Options& o) {
  BitmapLayout l;
  l.width = o.width;
  l.height = o.height;
  l.bytesPerPixel = o.bitsPerPixel / 8u;
  l.stride = (static_cast<std::uint64_t>(o.width) * o.bitsPerPixel + 31) / 32 * 4;
  l.pixelOffset = kBmpHeadersSize + (o.bitsPerPixel == 8 ? kGreyPaletteSize : 0);
  l.fileSize = l.pixelOffset + l.stride * o.height;
  if (l.fileSize > std::numeric_limits<std::uint32_t>::max()) {
    throw UsageError("a " + std::to_string(o.width) + " x " + std::to_string(o.height) +
                     " bitmap does not fit the 32-bit size of a BMP file");
  }
  return l;
}

// Requires: file holds l.fileSize bytes.
void putBitmapHeaders(std::span<std::uint8_t> file, const BitmapLayout& l, std::uint16_t bitsPerPixel,
                      bool topDown) {
  std::uint8_t* p = file.data();
  const std::int32_t rows = topDown ? -static_cast<std::int32_t>(l.height) : static_cast<std::int32_t>(l.height);
  // file header
  p[0] = 'B';
  p[1] = 'M';                                                     // bfType
  putLe32(p + 2, static_cast<std::uint32_t>(l.fileSize));         // bfSize
  putLe16(p + 6, 0);                                              // bfReserved1
  putLe16(p + 8, 0);                                              // bfReserved2
  putLe32(p + 10, static_cast<std::uint32_t>(l.pixelOffset));     // bfOffBits
  // bitmap header
  putLe32(p + 14, kBmpInfoHeaderSize);                            // biSize
  putLe32(p + 18, l.width);                                       // biWidth
  putLe32(p + 22, static_cast<std::uint32_t>(rows));              // biHeight
  putLe16(p + 26, 1);                                             // biPlanes
  putLe16(p + 28, bitsPerPixel);                                  // biBitCount
  putLe32(p + 30, 0);                                             // biCompression
  putLe32(p + 34, static_cast<std::uint32_t>(l.stride * l.height));  // biSizeImage
  putLe32(p + 38, 2835);                                          // biXPelsPerMeter
  putLe32(p + 42, 2835);                                          // biYPelsPerMeter
  putLe32(p + 46, bitsPerPixel == 8 ? 256 : 0);                   // biClrUsed
  putLe32(p + 50, 0);                                             // biClrImportant
  if (bitsPerPixel == 8) {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint8_t* entry = p + kBmpHeadersSize + 4 * i;
      entry[0] = entry[1] = entry[2] = static_cast<std::uint8_t>(i);  // B, G, R
      entry[3] = 0;
    }
  }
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
  Canvas(std::span<std::uint8_t> pixels, const BitmapLayout& l, bool topDown)
      : m_pixels(pixels), m_layout(l), m_topDown(topDown) {}

  void set(std::uint32_t x, std::uint32_t y, Rgb c) {
    if (x >= m_layout.width || y >= m_layout.height) return;  // clip
    const std::uint64_t row = m_topDown ? y : m_layout.height - 1 - y;
    std::uint8_t* p = m_pixels.data() + row * m_layout.stride + std::uint64_t{x} * m_layout.bytesPerPixel;
    if (m_layout.bytesPerPixel == 1) {
      p[0] = static_cast<std::uint8_t>((c.r * 77u + c.g * 150u + c.b * 29u) >> 8);  // luma
    } else {
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
      if (m_layout.bytesPerPixel == 4) p[3] = 0;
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
  const BitmapLayout& m_layout;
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

// Writes every bitmap of the series from one buffer that holds the headers,
// which every frame shares, and the pixel rows, redrawn per frame.
void writeBitmaps(const Options& o, std::string& firstPath, std::string& lastPath) {
  const BitmapLayout l = bitmapLayout(o);
  std::vector<std::uint8_t> file(static_cast<std::size_t>(l.fileSize), 0);
  putBitmapHeaders(file, l, o.bitsPerPixel, o.topDown);
  const std::span<std::uint8_t> pixels = std::span(file).subspan(static_cast<std::size_t>(l.pixelOffset));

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
    std::copy(background.begin(), background.end(), pixels.begin());
    const auto barX = static_cast<std::uint32_t>(std::uint64_t{k} * barStep % l.width);
    for (std::uint32_t x = 0; x < barWidth; ++x) canvas.fillRect((barX + x) % l.width, 0, 1, l.height, Rgb{255, 255, 255});
    digits.clear();
    appendPaddedIndex(digits, index, o.digitCount);
    drawNumber(canvas, digits, scale);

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

// WAV file: the canonical RIFF header with a 16-byte "fmt " chunk, an
// optional LIST chunk, then the "data" chunk.
//   offset  size  field          meaning
//   0       4     riffTag        "RIFF"
//   4       4     riffSize       file length - 8
//   8       4     waveTag        "WAVE"
//   12      4     fmtTag         "fmt "
//   16      4     fmtSize        16
//   20      2     audioFormat    1 (PCM)
//   22      2     channels
//   24      4     sampleRate     sample frames per second
//   28      4     byteRate       sampleRate x blockAlign
//   32      2     blockAlign     channels x bitsPerSample / 8
//   34      2     bitsPerSample  8, 16, 24 or 32
//   with --list-chunk:
//   36      4     listTag        "LIST"
//   40      4     listSize       26
//   44      4     infoTag        "INFO"
//   48      4     softwareTag    "ISFT"
//   52      4     softwareSize   14
//   56      14    software       "Kelvaro tools" and a zero byte
//   then, at 36 (or 70 with the LIST chunk):
//   +0      4     dataTag        "data"
//   +4      4     dataSize       sample frames x blockAlign
//   +8      ...   samples        interleaved, little-endian; 8-bit samples unsigned
inline constexpr std::size_t kRiffHeaderSize = 4 + 4 + 4;
inline constexpr std::size_t kFmtChunkSize = 4 + 4 + 2 + 2 + 4 + 4 + 2 + 2;
inline constexpr std::string_view kSoftwareName{"Kelvaro tools\0", 14};
inline constexpr std::size_t kListPayloadSize = 4 + 4 + 4 + kSoftwareName.size();
inline constexpr std::size_t kListChunkSize = 4 + 4 + kListPayloadSize;
inline constexpr std::size_t kDataChunkHeaderSize = 4 + 4;
static_assert(kRiffHeaderSize + kFmtChunkSize == 36);
static_assert(kListPayloadSize == 26 && kRiffHeaderSize + kFmtChunkSize + kListChunkSize == 70);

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
  w.headerSize = kRiffHeaderSize + kFmtChunkSize + (o.listChunk ? kListChunkSize : 0) + kDataChunkHeaderSize;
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

std::string writeWav(const Options& o) {
  const WavLayout w = wavLayout(o);
  std::vector<std::uint8_t> header(w.headerSize, 0);
  std::uint8_t* p = header.data();
  putTag(p + 0, "RIFF");                                     // riffTag
  putLe32(p + 4, w.riffSize);                                // riffSize
  putTag(p + 8, "WAVE");                                     // waveTag
  putTag(p + 12, "fmt ");                                    // fmtTag
  putLe32(p + 16, 16);                                       // fmtSize
  putLe16(p + 20, 1);                                        // audioFormat
  putLe16(p + 22, o.channels);                               // channels
  putLe32(p + 24, o.sampleRate);                             // sampleRate
  putLe32(p + 28, w.byteRate);                               // byteRate
  putLe16(p + 32, static_cast<std::uint16_t>(w.blockAlign)); // blockAlign
  putLe16(p + 34, o.bitsPerSample);                          // bitsPerSample
  std::size_t at = kRiffHeaderSize + kFmtChunkSize;
  if (o.listChunk) {
    putTag(p + at + 0, "LIST");                              // listTag
    putLe32(p + at + 4, kListPayloadSize);                   // listSize
    putTag(p + at + 8, "INFO");                              // infoTag
    putTag(p + at + 12, "ISFT");                             // softwareTag
    putLe32(p + at + 16, static_cast<std::uint32_t>(kSoftwareName.size()));  // softwareSize
    std::copy(kSoftwareName.begin(), kSoftwareName.end(), p + at + 20);      // software
    at += kListChunkSize;
  }
  putTag(p + at + 0, "data");                                // dataTag
  putLe32(p + at + 4, w.dataSize);                           // dataSize

  const std::string path = (o.outDir / o.wavName).string();
  OutputFile out(path);
  out.write(header);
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
