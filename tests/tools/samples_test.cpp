// kelvaro-samples: runs the built generator into a temporary folder and reads
// back the bitmaps and the WAV file it writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/little_endian.h"

namespace {

namespace fs = std::filesystem;
using kelvaro::little_endian::loadLe16;
using kelvaro::little_endian::loadLe32;

// Runs the generator as a child process through the shell and compares the bytes it leaves on disk
// with values worked out by hand in case tables. The fixture makes a root folder per test;
// generate() puts --out in front of the arguments and hands them to run(), which quotes them,
// redirects both output streams into files beside the output folder and reads those back into a
// RunResult. The tests then load the bitmaps and the WAV file as byte vectors and read header
// fields at fixed little-endian offsets. Everything has to be read before TearDown, which deletes
// the root. Refused command lines go to run() directly, because generate() expects success.
struct RunResult {
  bool succeeded = false;
  std::string out;
  std::string err;
};

// Single quotes stop sh from expanding anything, but cannot hold a single quote themselves. Each
// one therefore closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'. An empty argument becomes '' and so still counts as an argument.
std::string shellQuote(std::string_view s) {
  std::string q(1, '\'');
  for (const char c : s) {
    if (c == '\'') {
      q.append("'\\''");
    } else {
      q.push_back(c);
    }
  }
  q.push_back('\'');
  return q;
}

// Binary mode keeps every byte as stored. A file that cannot be opened gives an empty string and
// no error, so callers find a missing file by its size or content.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Converting char to uint8_t is modulo 256, so a byte 0x80 arrives as 128 even where char is
// signed. A missing file gives an empty vector, so the size is to be checked before the data is
// indexed.
std::vector<std::uint8_t> readBytes(const fs::path& path) {
  const std::string text = readText(path);
  return {text.begin(), text.end()};
}

// Reinterprets the 32 bits as two's complement: the stored height 0xFFFFFFFC of a top-down bitmap
// reads as -4.
std::int32_t loadLe32Signed(const std::uint8_t* p) { return static_cast<std::int32_t>(loadLe32(p)); }

// GoogleTest builds the test's name from this, so the names in a case table must be unique and
// made of letters, digits and underscores.
template <class Case>
std::string caseName(const testing::TestParamInfo<Case>& c) {
  return std::string(c.param.name);
}

// A default-made directory_iterator is the end, so the distance is the number of entries directly
// in dir, subfolders included. The iterator throws when dir does not exist; check that first where
// it may be absent.
std::size_t countFiles(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// A fresh folder per test, removed afterwards; the generator writes into
// outDir(), its stdout and stderr are kept beside it.
class SamplesTest : public testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // For a parameterised test both parts contain a slash, as in Samples/BmpLayoutTest and
    // HeadersDescribeTheFile/Bgrx32. They are replaced below so that the name stays a single
    // folder and not a nested path.
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    // The process id keeps test processes that run side by side apart, and the test's name does so
    // within one process. TempDir is GoogleTest's function here, not a folder object that cleans
    // up after itself.
    m_root = fs::path(testing::TempDir()) / ("kelvaro_samples_" + std::to_string(::getpid()) + "_" + name);
    // Process ids are reused, so a run that was killed before its TearDown may have left a folder
    // of this name with old files in it.
    fs::remove_all(m_root);
    fs::create_directories(m_root);
  }
  void TearDown() override { fs::remove_all(m_root); }

  // SetUp creates only the root, so the generator has to make this folder itself. That lets
  // ErrorTest see whether a refused run wrote anything.
  fs::path outDir() const { return m_root / "out"; }

  RunResult run(const std::vector<std::string>& args) const {
    std::string command = shellQuote(KELVARO_SAMPLES_EXE);
    for (const auto& a : args) command.append(" ").append(shellQuote(a));
    // The redirections truncate, so with several runs in one test each result holds the output of
    // its own run only.
    command.append(" >").append(shellQuote((m_root / "stdout.txt").string()));
    command.append(" 2>").append(shellQuote((m_root / "stderr.txt").string()));
    RunResult r;
    // system() gives 0 only when the shell ran and the command ended with status 0; a non-zero
    // exit and a crash both count as failure.
    r.succeeded = std::system(command.c_str()) == 0;
    r.out = readText(m_root / "stdout.txt");
    r.err = readText(m_root / "stderr.txt");
    return r;
  }

  // Runs with --out outDir() in front of args and expects success.
  RunResult generate(std::vector<std::string> args) const {
    // Inserting in front leaves the case's own options in their order behind --out. The vector is
    // taken by value, so the caller's table is not changed.
    args.insert(args.begin(), {"--out", outDir().string()});
    RunResult r = run(args);
    // A fatal ASSERT needs a function that returns void, so this is an EXPECT: the test goes on
    // after a failed run, and its own size checks have to stop it.
    EXPECT_TRUE(r.succeeded) << r.err;
    return r;
  }

 private:
  fs::path m_root;
};

// ---------------------------------------------------------------------------
// Bitmap headers and sizes

struct BmpCase {
  std::string_view name;
  std::vector<std::string> args;
  std::int32_t width;
  std::int32_t height;  // as stored: negative for top-down rows
  std::uint16_t bitsPerPixel;
  // Bytes per stored row, rounded up to a multiple of 4: 17 pixels of 3 bytes are 51, stored as
  // 52.
  std::uint32_t stride;
  // Headers (54 bytes), the palette if there is one, then stride x rows.
  std::uint32_t fileSize;
};

// The sizes follow from the options. The default is 320 x 3 = 960 bytes a row, and 960 x 240 + 54
// = 230454. At 8 bits the palette adds 256 x 4 bytes, so pixels start at 1078, and 17 bytes a row
// are padded to 20, five times. At 32 bits a row is a multiple of 4 already and has no padding.
const BmpCase kBmpCases[] = {
    {"Default320x240x24", {"--frames", "2"}, 320, 240, 24, 960, 230454},
    {"OddWidthRowsPadded", {"--frames", "2", "--width", "17", "--height", "3"}, 17, 3, 24, 52, 54 + 156},
    {"Grey8WithPalette", {"--frames", "2", "--width", "17", "--height", "5", "--bpp", "8"}, 17, 5, 8, 20, 1078 + 100},
    {"Bgrx32", {"--frames", "2", "--width", "16", "--height", "16", "--bpp", "32"}, 16, 16, 32, 64, 54 + 1024},
    {"TopDownNegativeHeight", {"--frames", "2", "--width", "8", "--height", "4", "--top-down"}, 8, -4, 24, 24, 54 + 96},
};

// GoogleTest finds this overload by the argument's type and prints the case's name in failure
// messages in place of the raw bytes of the struct.
void PrintTo(const BmpCase& c, std::ostream* os) { *os << c.name; }

// SamplesTest is a testing::Test already, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class BmpLayoutTest : public SamplesTest, public testing::WithParamInterface<BmpCase> {};

TEST_P(BmpLayoutTest, HeadersDescribeTheFile) {
  const BmpCase& c = GetParam();
  generate(c.args);
  for (const char* name : {"frame0000.bmp", "frame0001.bmp"}) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> bmp = readBytes(outDir() / name);
    // Fatal, because all reads below go through a bare pointer and rely on the file having its
    // full length.
    ASSERT_EQ(bmp.size(), c.fileSize);
    const std::uint8_t* p = bmp.data();
    // 14 bytes of file header and 40 of info header make 54; the 256 palette entries of 4 bytes
    // move the pixels on to 1078.
    const std::uint32_t pixelOffset = c.bitsPerPixel == 8 ? 1078 : 54;
    const auto rows = static_cast<std::uint32_t>(c.height < 0 ? -c.height : c.height);
    EXPECT_EQ(p[0], 'B');
    EXPECT_EQ(p[1], 'M');
    EXPECT_EQ(loadLe32(p + 2), c.fileSize);        // bfSize
    EXPECT_EQ(loadLe32(p + 6), 0u);                // bfReserved1, bfReserved2
    EXPECT_EQ(loadLe32(p + 10), pixelOffset);      // bfOffBits
    EXPECT_EQ(loadLe32(p + 14), 40u);              // biSize
    EXPECT_EQ(loadLe32Signed(p + 18), c.width);    // biWidth
    EXPECT_EQ(loadLe32Signed(p + 22), c.height);   // biHeight
    EXPECT_EQ(loadLe16(p + 26), 1u);               // biPlanes
    EXPECT_EQ(loadLe16(p + 28), c.bitsPerPixel);   // biBitCount
    EXPECT_EQ(loadLe32(p + 30), 0u);               // biCompression
    EXPECT_EQ(loadLe32(p + 34), c.stride * rows);  // biSizeImage
    EXPECT_EQ(loadLe32(p + 46), c.bitsPerPixel == 8 ? 256u : 0u);  // biClrUsed
    if (c.bitsPerPixel == 8) {
      for (std::uint32_t i = 0; i < 256; ++i) {
        const std::uint8_t* entry = p + 54 + 4 * i;
        // The palette is a grey ramp: entry i is i in blue, green and red, with the fourth byte
        // zero. The assertion is fatal so that a wrong palette reports one entry and not 256.
        ASSERT_TRUE(entry[0] == i && entry[1] == i && entry[2] == i && entry[3] == 0) << "palette entry " << i;
      }
    }
    // the pad bytes at the end of every row are zero
    const std::uint32_t rowBytes = static_cast<std::uint32_t>(c.width) * c.bitsPerPixel / 8;
    for (std::uint32_t row = 0; row < rows; ++row) {
      for (std::uint32_t b = rowBytes; b < c.stride; ++b) {
        ASSERT_EQ(bmp[pixelOffset + row * c.stride + b], 0) << "row " << row << " byte " << b;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, BmpLayoutTest, testing::ValuesIn(kBmpCases),
                         caseName<BmpCase>);

// The two series have different prefixes so that both can stand in the same output folder. Only
// pixel rows are compared, since the headers differ in the sign of the height.
TEST_F(SamplesTest, TopDownStoresTheSamePictureRowsReversed) {
  const std::vector<std::string> common = {"--frames", "1", "--width", "21", "--height", "9"};
  std::vector<std::string> bottomUp = common;
  bottomUp.insert(bottomUp.end(), {"--prefix", "up"});
  std::vector<std::string> topDown = common;
  topDown.insert(topDown.end(), {"--prefix", "down", "--top-down"});
  generate(bottomUp);
  generate(topDown);
  const std::vector<std::uint8_t> up = readBytes(outDir() / "up0000.bmp");
  const std::vector<std::uint8_t> down = readBytes(outDir() / "down0000.bmp");
  ASSERT_EQ(up.size(), down.size());
  constexpr std::size_t kStride = 64;  // 21 x 3 bytes, padded to 4
  for (std::size_t row = 0; row < 9; ++row) {
    SCOPED_TRACE(row);
    const auto upRow = up.begin() + static_cast<std::ptrdiff_t>(54 + row * kStride);
    // Stored row 0 of one file is the last stored row of the other: for row 0 the offset here is
    // 54 + 8 x 64 = 566, for row 8 it is 54.
    const auto downRow = down.begin() + static_cast<std::ptrdiff_t>(54 + (8 - row) * kStride);
    EXPECT_TRUE(std::equal(upRow, upRow + kStride, downRow));
  }
}

TEST_F(SamplesTest, EveryFrameHasItsOwnPicture) {
  generate({"--frames", "3", "--width", "64", "--height", "48"});
  const std::vector<std::uint8_t> f0 = readBytes(outDir() / "frame0000.bmp");
  const std::vector<std::uint8_t> f1 = readBytes(outDir() / "frame0001.bmp");
  const std::vector<std::uint8_t> f2 = readBytes(outDir() / "frame0002.bmp");
  EXPECT_NE(f0, f1);
  EXPECT_NE(f1, f2);
  // With equal headers, the difference found between frames 0 and 1 above must lie in their
  // pixels.
  EXPECT_TRUE(std::equal(f0.begin(), f0.begin() + 54, f1.begin())) << "frames share their headers";
}

// --flash-every: black frames but every Nth, white; silence but a click
// where each white frame's sound begins (sample frame k x floor(rate / fps)).
TEST_F(SamplesTest, FlashFramesAreWhiteAndClickWhereTheirSoundBegins) {
  struct Case {
    std::string_view name;
    std::string bits;
    // The value of a silent sample's most significant byte: 16-bit samples are signed around 0,
    // while 8-bit samples in a WAV file are unsigned around 0x80.
    std::uint8_t quiet;
  };
  const Case cases[] = {{"SixteenBit", "16", 0}, {"EightBit", "8", 0x80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases write the same file names, so the first one's files go, or they could stand in
    // for files that the second failed to write.
    fs::remove_all(outDir());
    generate({"--frames", "7", "--width", "4", "--height", "2", "--flash-every", "3", "--fps", "10", "--sample-rate",
              "8000", "--channels", "1", "--bits", c.bits});
    for (int k = 0; k < 7; ++k) {
      SCOPED_TRACE(k);
      const std::vector<std::uint8_t> bmp = readBytes(outDir() / ("frame000" + std::to_string(k) + ".bmp"));
      ASSERT_GT(bmp.size(), 54u);
      // With --flash-every 3 the white frames among 0 to 6 are 3 and 6. Frame 0 is black although
      // 3 divides it.
      const bool white = k == 3 || k == 6;
      // The first stored row is 4 pixels of 3 bytes, 12 bytes without padding. One row is enough
      // to tell a white frame from a black one.
      EXPECT_TRUE(std::all_of(bmp.begin() + 54, bmp.begin() + 54 + 12, [&](std::uint8_t b) { return b == (white ? 255 : 0); }));
    }
    const std::vector<std::uint8_t> wav = readBytes(outDir() / "tone.wav");
    const std::size_t bytesPerSample = c.bits == "8" ? 1 : 2;
    // One frame's sound is 8000 / 10 = 800 sample frames, so seven need 5600 bytes at 8 bits, or
    // 11200 at 16 bits, behind the 44-byte header.
    ASSERT_EQ(wav.size(), 44 + 7 * 800 * bytesPerSample);
    // Loud samples: the first 8 (1 ms) of frames 3 and 6, 800 sample frames each.
    std::vector<std::size_t> loud;
    for (std::size_t n = 0; n < 7 * 800; ++n) {
      // Samples are little-endian, so the last byte of each is its most significant one: byte 44 +
      // 2n + 1 for 16 bits, byte 44 + n for 8 bits.
      if (wav[44 + n * bytesPerSample + bytesPerSample - 1] != c.quiet) loud.push_back(n);
    }
    std::vector<std::size_t> expected;
    // 3 x 800 = 2400 and 6 x 800 = 4800. Comparing whole lists of positions also fails on a click
    // that is too long, or on sound anywhere else.
    for (const std::size_t start : {2400u, 4800u}) {
      for (std::size_t n = start; n < start + 8; ++n) expected.push_back(n);
    }
    EXPECT_EQ(loud, expected);
  }
}

// ---------------------------------------------------------------------------
// File names and the report on stdout

struct NameCase {
  std::string_view name;
  std::vector<std::string> args;
  std::string first;
  std::string last;
  std::string wav;
  // Bitmaps only; the check adds one for the WAV file.
  std::size_t bitmapCount;
};

// The last index is first + frames - 1: 995 + 10 - 1 = 1004. --digits sets a least width, not a
// fixed one, so with two digits the series runs frame98, frame99, frame100, and with zero digits
// the numbers are not padded.
const NameCase kNameCases[] = {
    {"Defaults", {}, "frame0000.bmp", "frame0089.bmp", "tone.wav", 90},
    {"PrefixDigitsFirstExt",
     {"--frames", "10", "--width", "4", "--height", "4", "--prefix", "clip_", "--digits", "6", "--first", "995",
      "--ext", "BMP", "--wav", "sound.wav"},
     "clip_000995.BMP", "clip_001004.BMP", "sound.wav", 10},
    {"IndexWiderThanDigits", {"--frames", "3", "--width", "4", "--height", "4", "--digits", "2", "--first", "98"},
     "frame98.bmp", "frame100.bmp", "tone.wav", 3},
    {"NoPadding", {"--frames", "4", "--width", "4", "--height", "4", "--digits", "0", "--first", "7"}, "frame7.bmp",
     "frame10.bmp", "tone.wav", 4},
    {"OneFrame", {"--frames", "1", "--width", "4", "--height", "4", "--first", "12"}, "frame0012.bmp", "frame0012.bmp",
     "tone.wav", 1},
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class NameTest : public SamplesTest, public testing::WithParamInterface<NameCase> {};

TEST_P(NameTest, WritesTheNumberedSeriesAndReportsIt) {
  const NameCase& c = GetParam();
  const RunResult r = generate(c.args);
  const std::string dir = outDir().string() + "/";
  // The whole of stdout is compared, so the order of the three lines and the absence of other
  // output are part of what callers of the generator may rely on.
  EXPECT_EQ(r.out, "first: " + dir + c.first + "\nlast: " + dir + c.last + "\nwav: " + dir + c.wav + "\n");
  EXPECT_TRUE(fs::is_regular_file(outDir() / c.first));
  EXPECT_TRUE(fs::is_regular_file(outDir() / c.last));
  EXPECT_TRUE(fs::is_regular_file(outDir() / c.wav));
  // The names in between are not checked one by one; the count catches a gap in the series or a
  // stray extra file.
  EXPECT_EQ(countFiles(outDir()), c.bitmapCount + 1);
}

INSTANTIATE_TEST_SUITE_P(Samples, NameTest, testing::ValuesIn(kNameCases),
                         caseName<NameCase>);

// ---------------------------------------------------------------------------
// WAV layout

struct WavCase {
  std::string_view name;
  std::vector<std::string> args;
  bool listChunk;
  std::uint16_t channels;
  std::uint32_t sampleRate;
  std::uint16_t bitsPerSample;
  // Samples per channel, so the length in bytes is this times the block alignment.
  std::uint32_t sampleFrames;
};

// Lengths are seconds x sample rate: 90 / 30 x 44100 = 132300, and 1.5 x 48000 = 72000. Every case
// here gives an even number of data bytes, so the pad byte that RIFF asks for after an odd chunk
// does not enter into the expected file size.
const WavCase kWavCases[] = {
    // 90 frames at 30 fps: 3 s
    {"Canonical44Bytes", {}, false, 2, 44100, 16, 132300},
    {"ListChunkPutsDataAt70", {"--list-chunk"}, true, 2, 44100, 16, 132300},
    // 7 frames at 24 fps: 12862.5 sample frames, rounded up
    {"RoundsUpToCoverTheFrames", {"--frames", "7", "--fps", "24"}, false, 2, 44100, 16, 12863},
    {"AudioSecondsExactDecimal", {"--audio-seconds", "0.1"}, false, 2, 44100, 16, 4410},
    {"AudioSecondsZero", {"--audio-seconds", "0", "--list-chunk"}, true, 2, 44100, 16, 0},
    {"Mono8Bit22050", {"--channels", "1", "--bits", "8", "--sample-rate", "22050", "--audio-seconds", "2"}, false, 1,
     22050, 8, 44100},
    {"Stereo24Bit48000", {"--bits", "24", "--sample-rate", "48000", "--audio-seconds", "1.5"}, false, 2, 48000, 24,
     72000},
    {"Mono32Bit8000",
     {"--channels", "1", "--bits", "32", "--sample-rate", "8000", "--audio-seconds", "1", "--list-chunk"}, true, 1,
     8000, 32, 8000},
};

void PrintTo(const WavCase& c, std::ostream* os) { *os << c.name; }

class WavLayoutTest : public SamplesTest, public testing::WithParamInterface<WavCase> {};

TEST_P(WavLayoutTest, HeaderChunksAndLength) {
  const WavCase& c = GetParam();
  // Cases that leave out --frames write 90 bitmaps, so these are kept tiny. The case's own options
  // follow.
  std::vector<std::string> args = {"--width", "4", "--height", "4"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  generate(args);

  const std::vector<std::uint8_t> wav = readBytes(outDir() / "tone.wav");
  // Bytes for one sample of every channel: 2 x 24 / 8 = 6, so 72000 sample frames take 432000
  // bytes.
  const std::uint32_t blockAlign = c.channels * c.bitsPerSample / 8u;
  const std::uint32_t dataSize = c.sampleFrames * blockAlign;
  // The RIFF header takes 12 bytes and the fmt chunk 8 + 16, which puts the next chunk at 36. A
  // LIST chunk of 8 + 26 bytes moves data on to 70.
  const std::size_t dataAt = c.listChunk ? 70 : 36;
  ASSERT_EQ(wav.size(), dataAt + 8 + dataSize);
  const std::uint8_t* p = wav.data();
  // The view points into wav's own memory and has no ending zero; it is valid as long as the
  // vector is unchanged.
  const auto tag = [&](std::size_t at) { return std::string_view(reinterpret_cast<const char*>(p + at), 4); };
  EXPECT_EQ(tag(0), "RIFF");
  EXPECT_EQ(loadLe32(p + 4), wav.size() - 8);              // riffSize
  EXPECT_EQ(tag(8), "WAVE");
  EXPECT_EQ(tag(12), "fmt ");
  EXPECT_EQ(loadLe32(p + 16), 16u);                        // fmtSize
  EXPECT_EQ(loadLe16(p + 20), 1u);                         // audioFormat: PCM
  EXPECT_EQ(loadLe16(p + 22), c.channels);
  EXPECT_EQ(loadLe32(p + 24), c.sampleRate);
  EXPECT_EQ(loadLe32(p + 28), c.sampleRate * blockAlign);  // byteRate
  EXPECT_EQ(loadLe16(p + 32), blockAlign);
  EXPECT_EQ(loadLe16(p + 34), c.bitsPerSample);
  if (c.listChunk) {
    EXPECT_EQ(tag(36), "LIST");
    EXPECT_EQ(loadLe32(p + 40), 26u);
    EXPECT_EQ(tag(44), "INFO");
  }
  EXPECT_EQ(tag(dataAt), "data");
  EXPECT_EQ(loadLe32(p + dataAt + 4), dataSize);

  // The samples never spell "data": a tag search that runs on past the
  // real tag (or a file whose tag is patched away) must not stop inside them.
  const std::string_view samples(reinterpret_cast<const char*>(p + dataAt + 8), dataSize);
  EXPECT_EQ(samples.find("data"), std::string_view::npos);
  // A single sample frame, or none, cannot show a tone, and samples[0] may not be read from an
  // empty view.
  if (dataSize > blockAlign) {
    EXPECT_NE(samples.find_first_not_of(samples[0]), std::string_view::npos) << "a tone, not silence";
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, WavLayoutTest, testing::ValuesIn(kWavCases),
                         caseName<WavCase>);

// ---------------------------------------------------------------------------
// Bad command lines: exit status non-zero, one "error:" line, nothing written

struct ErrorCase {
  std::string_view name;
  std::vector<std::string> args;  // given after --out DIR
  // A part of the message: it is searched for behind the "error: " that stderr must begin with.
  std::string_view message;
  // Defaults to true, so that only the case about the missing option has to mention it.
  bool giveOut = true;
};

// The last three cases are about limits. Index 2147483647 is allowed, but a second frame would
// need 2147483648. 30000 s x 44100 x 4 bytes is 5292000000, past the 4294967295 that a 32-bit size
// can hold, and so are the 40000 x 40000 x 3 = 4800000000 bytes of a bitmap.
const ErrorCase kErrorCases[] = {
    {"MissingOut", {"--frames", "3"}, "--out DIR is required", false},
    {"UnknownOption", {"--colour", "red"}, "unknown option \"--colour\""},
    {"MissingValue", {"--width"}, "--width needs a value"},
    {"NotANumber", {"--width", "3x"}, "--width takes a whole number"},
    {"ZeroFrames", {"--frames", "0"}, "--frames takes a whole number from 1"},
    {"Bpp16", {"--bpp", "16"}, "--bpp takes 8, 24 or 32"},
    {"Bits12", {"--bits", "12"}, "--bits takes 8, 16, 24 or 32"},
    {"NegativeSeconds", {"--audio-seconds", "-1"}, "--audio-seconds takes a number of seconds"},
    {"IndexPastInt32", {"--first", "2147483647", "--frames", "2"}, "must stay at most 2147483647"},
    {"AudioPast32Bits", {"--audio-seconds", "30000"}, "do not fit a WAV file's 32-bit sizes"},
    {"BitmapPast32Bits", {"--width", "40000", "--height", "40000"}, "does not fit the 32-bit size of a BMP file"},
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class ErrorTest : public SamplesTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorTest, RefusesWithAMessage) {
  const ErrorCase& c = GetParam();
  std::vector<std::string> args = c.args;
  if (c.giveOut) args.insert(args.begin(), {"--out", outDir().string()});
  const RunResult r = run(args);
  EXPECT_FALSE(r.succeeded);
  EXPECT_TRUE(r.err.starts_with("error: ")) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty());
  // An output folder that was created but left empty is accepted. Existence is tested first
  // because countFiles throws on a missing folder.
  EXPECT_FALSE(fs::exists(outDir()) && countFiles(outDir()) > 0) << "nothing is written";
}

INSTANTIATE_TEST_SUITE_P(Samples, ErrorTest, testing::ValuesIn(kErrorCases),
                         caseName<ErrorCase>);

}  // namespace
