// Round trips through the real kelvaro-cli: create, then inspect and extract
// every frame and the audio; each bitmap comes back as the first
// bitmap-size bytes of its input file, the audio as the WAV bytes the run used.
#include <gtest/gtest.h>

#include <cstdio>

#include "analysis/wav_header.h"
#include "cli/cli_run.h"
#include "p2v/p2v_layout.h"
#include "platform/little_endian.h"
#include "support/fixtures.h"

namespace kelvaro {
namespace {

using inspect_test::CliRun;
using inspect_test::runCli;
using inspect_test::runProgram;
using testing::Bytes;
using little_endian::loadLe16;
using little_endian::loadLe32;

// Builds a WAV file and numbered bitmaps, runs create on them, and compares what inspect and
// extract give with bytes worked out here from the same inputs. A table row picks the layout,
// framePath turns an index into an input name (7 gives frame0007.bmp), and one parameterized test
// body serves the whole table. The runs form a chain: clip.p2v from create is what the later
// commands read, so a failed create or extract ends the case at once instead of adding misleading
// mismatches.
std::string framePath(const std::filesystem::path& dir, int index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame%04d.bmp", index);
  return (dir / name).string();
}

// With sampleInputs set, wav and bitmapSize go unused, but first, last and audioOffset must still
// describe what the generator makes: 12 frames are indexes 0 to 11.
struct Case {
  std::string_view name;
  bool sampleInputs;  // made by kelvaro-samples (its defaults, 12 frames)
  testing::WavSpec wav;
  std::size_t bitmapSize;
  std::int32_t frameRate;
  int first;
  int last;
  std::size_t audioOffset;  // where the WAV file's audio begins
};

class RoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(RoundTrip, ExtractGivesBackTheInputs) {
  const Case& c = GetParam();
  testing::TempDir dir;
  const std::filesystem::path in = dir / "in";
  std::filesystem::create_directory(in);
  const std::string wavPath = (in / "tone.wav").string();
  if (c.sampleInputs) {
    const CliRun made = runProgram(KELVARO_SAMPLES_EXE, {"--out", in.string(), "--frames", "12"}, dir.path());
    ASSERT_EQ(made.status, 0) << made.err;
  } else {
    testing::writeFile(wavPath, testing::makeWav(c.wav));
    for (int i = c.first; i <= c.last; ++i) {
      testing::writeFile(framePath(in, i), testing::makeBmp(320, 240, 24, c.bitmapSize, static_cast<std::uint8_t>(i)));
    }
  }
  const Bytes wav = testing::readFile(wavPath);
  // The size is read from the last bitmap on disk, which also covers the generated inputs, whose
  // row holds 0 for it.
  const std::size_t bitmapSize = testing::readFile(framePath(in, c.last)).size();

  std::vector<std::string> create = {"create", "--wav", wavPath, "--last-bitmap", framePath(in, c.last),
                                     "--frame-rate", std::to_string(c.frameRate), "--output",
                                     (dir / "clip.p2v").string()};
  // Rows that start at 0 leave the option out and so test the default start; the row that starts
  // at 1 has to name its first file.
  if (c.first != 0) {
    create.push_back("--first-bitmap");
    create.push_back(framePath(in, c.first));
  }
  const CliRun created = runCli(create, dir.path());
  ASSERT_EQ(created.status, 0) << created.err;
  const CliRun inspected = runCli({"inspect", (dir / "clip.p2v").string()}, dir.path());
  EXPECT_EQ(inspected.status, 0) << inspected.out;

  const CliRun extracted =
      runCli({"extract", (dir / "clip.p2v").string(), "--all", "--audio", "--output", (dir / "out").string()},
             dir.path());
  ASSERT_EQ(extracted.status, 0) << extracted.err;

  const int frames = c.last - c.first + 1;
  // The width follows the highest output index, not the count: 10 frames give clip0 to clip9, 11
  // give clip00 to clip10.
  const int digits = frames - 1 >= 10 ? 2 : 1;  // the cases hold at most 99 frames
  for (int k = 0; k < frames; ++k) {
    SCOPED_TRACE(k);
    char name[32];
    std::snprintf(name, sizeof name, "clip%0*d.bmp", digits, k);
    // Output names count from 0 whatever the first input index is: with first = 1, clip0.bmp is
    // compared with frame0001.bmp.
    Bytes input = testing::readFile(framePath(in, c.first + k));
    input.resize(bitmapSize);
    EXPECT_EQ(testing::readFile(dir / "out" / name), input);
  }

  const WavHeader header = parseWavHeader([&] {
    std::array<std::uint8_t, kWavHeaderSize> b{};
    std::copy_n(wav.begin(), b.size(), b.begin());
    return b;
  }());
  // Samples per frame are cut to a whole number first: 22050 / 24 gives 918, so 8-bit mono takes
  // 918 bytes a frame. At 4 bits, 22050 / 30 = 735 samples make 367.5 bytes, of which 367 count.
  const auto perFrame = static_cast<std::size_t>(
      *audioBytesPerFrameOf(header.channels, header.bitsPerSample, header.sampleRate / static_cast<std::uint32_t>(c.frameRate)));
  // Audio behind the last frame is left out: 11 frames of 5880 bytes use 64680 bytes, not the 999
  // after them.
  const Bytes used(wav.begin() + static_cast<std::ptrdiff_t>(c.audioOffset),
                   wav.begin() + static_cast<std::ptrdiff_t>(c.audioOffset + perFrame * static_cast<std::size_t>(frames)));
  const Bytes audio = testing::readFile(dir / "out" / "clip.wav");
  ASSERT_GE(audio.size(), 44u);
  EXPECT_EQ(Bytes(audio.begin() + 44, audio.end()), used);
  EXPECT_EQ(std::string(audio.begin(), audio.begin() + 4), "RIFF");
  // A RIFF size does not count the 8 bytes up to its own end, so the 44-byte header adds 36.
  EXPECT_EQ(loadLe32(audio.data() + 4), 36 + used.size());
  EXPECT_EQ(std::string(audio.begin() + 8, audio.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(loadLe16(audio.data() + 20), 1);
  EXPECT_EQ(loadLe16(audio.data() + 22), header.channels);
  EXPECT_EQ(loadLe32(audio.data() + 24), header.sampleRate);
  EXPECT_EQ(loadLe16(audio.data() + 34), header.bitsPerSample);
  EXPECT_EQ(std::string(audio.begin() + 36, audio.begin() + 40), "data");
  EXPECT_EQ(loadLe32(audio.data() + 40), used.size());

  // One frame alone, into the file --output names.
  const CliRun single = runCli({"extract", (dir / "clip.p2v").string(), "--frame", std::to_string(frames - 1),
                             "--output", (dir / "last.bmp").string()},
                            dir.path());
  ASSERT_EQ(single.status, 0) << single.err;
  Bytes last = testing::readFile(framePath(in, c.last));
  last.resize(bitmapSize);
  EXPECT_EQ(testing::readFile(dir / "last.bmp"), last);
}

constexpr std::size_t kCanonicalAudio = 44;
constexpr std::size_t kListAudio = 44 + 8 + 26;  // a 26-byte LIST chunk in front of "data"

// In NoAudioSectors, 20 samples/s at 30 frames/s divide to 0 samples a frame, so the extracted WAV
// must be a bare 44-byte header.
const Case kCases[] = {
    {"SampleInputs", true, {}, 0, 30, 0, 11, kCanonicalAudio},
    {"WorkedExampleListWav", false, {.audioBytes = 5880 * 5, .listChunk = true}, 230454, 30, 1, 5, kListAudio},
    {"NoAudioSectors", false, {.sampleRate = 20, .audioBytes = 0}, 230454, 30, 0, 2, kCanonicalAudio},
    {"BitmapOfOneSector", false, {.audioBytes = 5880 * 4}, 512, 30, 0, 3, kCanonicalAudio},
    {"EightBitMono", false, {.channels = 1, .sampleRate = 22050, .bitsPerSample = 8, .audioBytes = 918 * 3}, 230454,
     24, 0, 2, kCanonicalAudio},
    {"FourBitMono", false, {.channels = 1, .sampleRate = 22050, .bitsPerSample = 4, .audioBytes = 367 * 3 + 1}, 1000,
     30, 0, 2, kCanonicalAudio},
    {"TwoDigitNamesAndAudioLeftOver", false, {.audioBytes = 5880 * 11 + 999}, 2000, 30, 0, 10, kCanonicalAudio},
};

// GoogleTest needs these names unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, RoundTrip, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace kelvaro
