// PreviewVideo over .p2v files the tests write: what it shows and plays of
// whole, truncated and damaged files, and its message for files that are
// not .p2v videos.
#include <gtest/gtest.h>

#include <string_view>

#include "platform/little_endian.h"
#include "platform/text.h"
#include "preview/preview_fixtures.h"
#include "preview/preview_video.h"
#include "support/fixtures.h"

namespace kelvaro::preview {
namespace {

using kelvaro::testing::TempDir;
using testing::Bytes;
using testing::P2vSpec;

// Checks PreviewVideo by building .p2v files in memory, changing or cutting their bytes, writing
// them to a temporary folder and opening them. Files expected to open go through openOk, and
// centreColour reads a decoded frame's colour for comparison with the one the fixture gave it.
// Files expected to be refused go through openError, which returns the message as text. Damage
// that leaves the file usable is expected in notes(), while a wrong start or an unusable header
// value makes open return a message instead. openOk returns null after reporting a failure, so
// callers assert the pointer before using it.
std::unique_ptr<PreviewVideo> openOk(const std::filesystem::path& path) {
  auto opened = PreviewVideo::open(kelvaro::testing::u16(path));
  if (auto* error = std::get_if<std::u16string>(&opened)) {
    ADD_FAILURE() << toUtf8(*error);
    return nullptr;
  }
  return std::move(std::get<std::unique_ptr<PreviewVideo>>(opened));
}

// A file that opens against expectation yields "(opened)", which equals none of the expected
// messages, so the caller's comparison fails and shows what happened.
std::string openError(const std::filesystem::path& path) {
  auto opened = PreviewVideo::open(kelvaro::testing::u16(path));
  if (!std::holds_alternative<std::u16string>(opened)) return "(opened)";
  return toUtf8(std::get<std::u16string>(opened));
}

// Decodes frame k and reads the middle column of the row with the highest index, at(2, 2) for a 5
// x 3 picture. A frame that does not decode is reported as a test failure and gives 0, so the
// caller still runs on.
std::uint32_t centreColour(PreviewVideo& video, std::uint64_t k) {
  const BmpDecodeResult result = video.picture(k);
  if (const auto* problem = std::get_if<BmpProblem>(&result)) {
    ADD_FAILURE() << problem->text;
    return 0;
  }
  const auto& image = std::get<RgbImage>(result);
  return image.at(image.width / 2, image.height - 1);
}

// The accented letter in the title checks that text outside ASCII comes back from the file
// unchanged.
TEST(PreviewVideo, ShowsEveryFrameAndItsAudio) {
  const TempDir dir;
  const P2vSpec form{.frames = 5, .title = u"Caf\u00e9 bars", .description = u"Five frames"};
  kelvaro::testing::writeFile(dir / "bars.p2v", testing::makeP2v(form));
  auto video = openOk(dir / "bars.p2v");
  ASSERT_TRUE(video);
  EXPECT_EQ(video->frameCount(), 5u);
  EXPECT_EQ(video->frameRate(), 30);
  EXPECT_EQ(video->title(), u"Caf\u00e9 bars");
  EXPECT_EQ(video->description(), u"Five frames");
  EXPECT_TRUE(video->notes().empty());
  const auto& format = std::get<SoundFormat>(video->sound());
  EXPECT_EQ(format.channels, 1u);
  EXPECT_EQ(format.sampleRate, 8000u);
  EXPECT_EQ(format.bitsPerSample, 16);
  // The division comes first and drops the remainder: 8000 / 30 is 266 whole samples, times 2
  // bytes gives 532. Multiplying first would give 533, which splits a sample.
  EXPECT_EQ(format.bytesPerFrame, 8000 / 30 * 2);
  // Out of order, as seeking reads them.
  for (const std::uint64_t k : {4u, 0u, 2u, 1u, 3u}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(centreColour(*video, k), testing::frameColour(k));
    const auto audio = video->audio(k);
    EXPECT_EQ(Bytes(audio.begin(), audio.end()), testing::frameAudio(form, k));
  }
}

// A sound format and what is expected of it: a SoundFormat when it can be played, otherwise the
// reason for silence.
struct SoundCase {
  std::string_view name;
  kelvaro::testing::WavSpec wav;
  std::int32_t frameRate;
  std::string_view silentBecause;  // empty: the sound is played
};

// At 20 samples and 30 frames per second, 20 / 30 leaves 0 whole samples for a frame, hence no
// sound in the file. The Adpcm case keeps 16 bits per sample, a depth that is played as PCM, so
// its format tag is what rules it out.
TEST(PreviewVideo, PlaysTheSoundItCanAndSaysWhyNot) {
  const SoundCase cases[] = {
      {"Pcm8Stereo", {.channels = 2, .sampleRate = 8000, .bitsPerSample = 8}, 25, ""},
      {"Pcm32", {.channels = 1, .sampleRate = 8000, .bitsPerSample = 32}, 25, ""},
      {"Float32", {.audioFormat = 3, .channels = 1, .sampleRate = 8000, .bitsPerSample = 32}, 25, ""},
      {"FrameRateAboveSampleRate", {.channels = 1, .sampleRate = 20, .bitsPerSample = 16}, 30, "the file holds no sound"},
      {"FourBit", {.channels = 1, .sampleRate = 8000, .bitsPerSample = 4}, 25, "sound of 4 bits per sample is not played"},
      {"Pcm24", {.channels = 2, .sampleRate = 8000, .bitsPerSample = 24}, 25, ""},
      {"TwelveBit", {.channels = 1, .sampleRate = 8000, .bitsPerSample = 12}, 25,
       "sound of 12 bits per sample is not played"},
      {"Float64", {.audioFormat = 3, .channels = 1, .sampleRate = 8000, .bitsPerSample = 64}, 25,
       "sound of 64 bits per sample is not played"},
      {"Adpcm", {.audioFormat = 2, .channels = 1, .sampleRate = 8000, .bitsPerSample = 16}, 25,
       "the sound is not PCM (format tag 2)"},
  };
  for (const SoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    kelvaro::testing::writeFile(dir / "v.p2v", testing::makeP2v({.frameRate = c.frameRate, .frames = 2, .wav = c.wav}));
    auto video = openOk(dir / "v.p2v");
    ASSERT_TRUE(video);
    if (c.silentBecause.empty()) {
      ASSERT_TRUE(std::holds_alternative<SoundFormat>(video->sound()));
      // Format tag 3 means IEEE float in a WAV header, so Float32 has to be marked as floating
      // point and the integer formats must not be.
      EXPECT_EQ(std::get<SoundFormat>(video->sound()).floatingPoint, c.wav.audioFormat == 3);
    } else {
      ASSERT_TRUE(std::holds_alternative<std::u16string>(video->sound()));
      EXPECT_EQ(toUtf8(std::get<std::u16string>(video->sound())), c.silentBecause);
    }
    // This runs for the silent cases too: sound that cannot be played must not keep the frames
    // from showing.
    EXPECT_EQ(centreColour(*video, 1), testing::frameColour(1));
  }
}

// ---- truncated and damaged files open up to their last whole frame.

struct CutCase {
  std::string_view name;
  std::uint64_t keepFrames;     // whole records kept
  std::uint64_t extraBytes;     // bytes of the next record kept
  std::string_view note;
};

// The header still promises 6 frames after the cut, so a file that ends exactly between two
// records is noted as well. A file of nothing but the header opens too, with 0 frames and a note.
TEST(PreviewVideo, TruncatedFileShowsItsWholeFrames) {
  const P2vSpec form{.frames = 6};
  const Bytes whole = testing::makeP2v(form);
  const CutCase cases[] = {
      {"InsideFrame3", 3, 700, "The file ends inside frame 3 of 6: frames 0 to 2 are shown."},
      {"OnARecordBoundary", 4, 0, "The file ends inside frame 4 of 6: frames 0 to 3 are shown."},
      {"InsideTheAudioOfFrame0", 0, 512 + 5, "The file ends inside frame 0 of 6: no frame can be shown."},
      {"HeaderAlone", 0, 0, "The file ends inside frame 0 of 6: no frame can be shown."},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    // The offset of record keepFrames is where the first record not kept whole begins. For
    // InsideTheAudioOfFrame0 the extra 512 + 5 bytes pass the 512-byte video area and end 5 bytes
    // into the audio.
    const std::uint64_t length = testing::recordOffset(form, c.keepFrames) + c.extraBytes;
    kelvaro::testing::writeFile(dir / "cut.p2v", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
    auto video = openOk(dir / "cut.p2v");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->frameCount(), c.keepFrames);
    EXPECT_EQ(video->plannedFrames(), 6u);
    ASSERT_EQ(video->notes().size(), 1u);
    EXPECT_EQ(toUtf8(video->notes()[0]), c.note);
    // With no frame kept, keepFrames - 1 would wrap around to a huge unsigned frame number.
    if (c.keepFrames > 0) {
      EXPECT_EQ(centreColour(*video, c.keepFrames - 1), testing::frameColour(c.keepFrames - 1));
    }
  }
}

// Neither kind of damage touches the frame records, so the file opens with one note for each, the
// version first.
TEST(PreviewVideo, DamagedHeaderIsNotedAndTheFramesStillShow) {
  const TempDir dir;
  Bytes file = testing::makeP2v({.frames = 2});
  little_endian::putLe32(file.data() + 4, 2);  // version
  file.resize(file.size() + 100, 0);           // bytes behind the last record
  kelvaro::testing::writeFile(dir / "d.p2v", file);
  auto video = openOk(dir / "d.p2v");
  ASSERT_TRUE(video);
  ASSERT_EQ(video->notes().size(), 2u);
  EXPECT_EQ(toUtf8(video->notes()[0]), "Damaged header: version 2, not 1.");
  EXPECT_EQ(toUtf8(video->notes()[1]), "Damaged header: 100 bytes follow the last frame record.");
  EXPECT_EQ(centreColour(*video, 1), testing::frameColour(1));
}

// A frame whose stored bytes are no BMP is reported for that frame alone.
TEST(PreviewVideo, FrameThatIsNoBitmapIsReported) {
  const TempDir dir;
  const P2vSpec form{.frames = 3};
  Bytes file = testing::makeP2v(form);
  // A record begins with its frame's BMP, so this replaces the "B" of "BM". The file keeps its
  // length, and the records on either side stay where they were.
  file[testing::recordOffset(form, 1)] = 'X';
  kelvaro::testing::writeFile(dir / "f.p2v", file);
  auto video = openOk(dir / "f.p2v");
  ASSERT_TRUE(video);
  const BmpDecodeResult bad = video->picture(1);
  ASSERT_TRUE(std::holds_alternative<BmpProblem>(bad));
  EXPECT_EQ(std::get<BmpProblem>(bad).text, "does not start with \"BM\"");
  EXPECT_EQ(centreColour(*video, 2), testing::frameColour(2));
}

// ---- files the player cannot open: a sentence that names the file.

struct RefusedCase {
  std::string_view name;
  Bytes bytes;
  // The message starts with the path, which differs for each temporary folder, so the test puts
  // the path in front when comparing.
  std::string_view messageAfterPath;
};

// The Bmp case is 200 x 200 so that it is longer than the 512-byte header; its wrong start is then
// what gets reported, not its length.
TEST(PreviewVideo, RefusesFilesThatAreNotP2vVideos) {
  Bytes frameRateZero = testing::makeP2v({.frames = 1});
  little_endian::putLe32(frameRateZero.data() + 8, 0);
  Bytes negativeSectors = testing::makeP2v({.frames = 1});
  // Read as a signed 32-bit number, these bits are -1, the value the message gives.
  little_endian::putLe32(negativeSectors.data() + 40, 0xFFFFFFFF);
  Bytes hugeArea = testing::makeP2v({.frames = 1});
  // 1048576 sectors of 512 bytes make the 536870912 bytes in the message. The file itself stays
  // small: the size the header claims is enough to refuse it.
  little_endian::putLe32(hugeArea.data() + 40, 1u << 20);  // 512 MiB video areas
  Bytes cutInsideTheHeader = testing::makeP2v({});
  // The first 300 bytes are kept as they were, so the start of the file is still right and only
  // its length is wrong.
  cutInsideTheHeader.resize(300);
  const RefusedCase cases[] = {
      {"Wav", kelvaro::testing::makeWav({}), " is not a .p2v video: it does not start with \"P2VF\"."},
      {"Bmp", testing::makeFrameBmp({.width = 200, .height = 200}, 0),
       " is not a .p2v video: it does not start with \"P2VF\"."},
      {"Empty", {}, " is not a .p2v video: it is 0 bytes long, shorter than the 512-byte header."},
      {"CutInsideTheHeader", cutInsideTheHeader,
       " is not a .p2v video: it is 300 bytes long, shorter than the 512-byte header."},
      {"FrameRateZero", frameRateZero, " cannot be played: its frame rate 0 is below 1."},
      {"NegativeSectors", negativeSectors, " cannot be played: its video sectors per frame -1 is negative."},
      {"HugeVideoAreas", hugeArea, " cannot be played: its video areas of 536870912 bytes are too large for a frame."},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const auto path = dir / "input.p2v";
    kelvaro::testing::writeFile(path, c.bytes);
    EXPECT_EQ(openError(path), path.string() + std::string(c.messageAfterPath));
  }
}

TEST(PreviewVideo, MissingFileIsNamed) {
  const TempDir dir;
  const auto path = dir / "missing.p2v";
  EXPECT_EQ(openError(path), path.string() + " was not found.");
}

// clockText takes milliseconds. Minutes stand unpadded until there is an hour to show, then get
// two digits: 61'005 gives 1:01.005, while 3'723'004 gives 1:02:03.004.
TEST(ClockText, MinutesSecondsAndMillis) {
  EXPECT_EQ(clockText(0), u"0:00.000");
  EXPECT_EQ(clockText(1'234), u"0:01.234");
  EXPECT_EQ(clockText(61'005), u"1:01.005");
  EXPECT_EQ(clockText(3'600'000 + 2 * 60'000 + 3'004), u"1:02:03.004");
}

}  // namespace
}  // namespace kelvaro::preview
