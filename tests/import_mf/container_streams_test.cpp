// listContainerStreams over clips the ffmpeg program makes: the formats each
// container lists, what it states of the picture, and files that are no
// container or are cut short.
#include "import_mf/container_streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "support/fixtures.h"
#include "support/process.h"

namespace kelvaro::import_mf {
namespace {

namespace fs = std::filesystem;

// The ffmpeg program, from PATH; empty when there is none.
std::string ffmpeg() { return testing::programOnPath("ffmpeg"); }

const std::string kPicture = "testsrc2=size=64x48:rate=25:duration=0.4";
const std::string kTone = "sine=frequency=440:sample_rate=44100:duration=0.4";

struct ClipCase {
  std::string name;
  std::string file;
  std::vector<std::string> args;  // ffmpeg's, after the inputs
  bool sound;                     // a tone is given as a second input
  std::u16string container;
  std::u16string video;
  std::u16string audio;           // empty: none listed
  bool interlaced;                // stated as interlaced (progressive, or not said: false)
  double pixelAspect;             // stated, or 1 where not said
  bool statesLength;
};

class ContainerStreamsTest : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ContainerStreamsTest, ListsTheFormatsAndWhatItStates) {
  if (ffmpeg().empty()) GTEST_SKIP() << "the ffmpeg program is not installed";
  const ClipCase& c = GetParam();
  testing::TempDir dir;
  const fs::path clip = dir / c.file;
  std::vector<std::string> argv = {ffmpeg(), "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", kPicture};
  if (c.sound) argv.insert(argv.end(), {"-f", "lavfi", "-i", kTone});
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  argv.push_back(clip.string());
  const testing::ProcessResult made = testing::runProcess(argv);
  ASSERT_EQ(made.exitCode, 0) << made.err;

  const ContainerStreams got = listContainerStreams(testing::u16(clip));
  EXPECT_EQ(got.container, c.container);
  const ListedStream* video = got.first(StreamKind::kVideo);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->format, c.video);
  EXPECT_EQ(video->interlaced.value_or(false), c.interlaced);
  const import::AspectRatio aspect = video->pixelAspect.value_or(import::AspectRatio{1, 1});
  EXPECT_EQ(static_cast<double>(aspect.num) / aspect.den, c.pixelAspect);
  EXPECT_EQ(video->endMicros.has_value(), c.statesLength);
  if (video->endMicros) {
    EXPECT_NEAR(static_cast<double>(*video->endMicros), 400000.0, 40000.0);
  }
  const ListedStream* sound = got.first(StreamKind::kSound);
  if (c.audio.empty()) {
    EXPECT_EQ(sound, nullptr);
  } else {
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->format, c.audio);
    // MP4's sample entry holds 2 for every sound (a fixed field of the format): not read
    EXPECT_EQ(sound->channels, c.container == u"MP4" ? 0 : 1);
  }
}

const ClipCase kClips[] = {
    {"H264AacMp4", "a.mp4", {"-c:v", "libx264", "-c:a", "aac"}, true, u"MP4", u"H.264", u"AAC", false, 1, true},
    {"Mpeg4Mp3Avi", "a.avi", {"-c:v", "mpeg4", "-c:a", "libmp3lame"}, true, u"AVI", u"MPEG-4 Part 2", u"MP3", false,
     1, true},
    {"MjpegPcmAvi", "b.avi", {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p", "-c:a", "pcm_s16le"}, true, u"AVI", u"MJPEG",
     u"PCM", false, 1, true},
    {"Wmv2Wma2Asf", "a.wmv", {"-c:v", "wmv2", "-c:a", "wmav2"}, true, u"ASF", u"WMV", u"WMA", false, 1, false},
    {"Vp9OpusWebm", "a.webm", {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-c:a", "libopus"}, true, u"Matroska",
     u"VP9", u"Opus", false, 1, false},
    {"Mp3InMp4", "b.mp4", {"-c:v", "libx264", "-c:a", "libmp3lame"}, true, u"MP4", u"H.264", u"MP3", false, 1, true},
    {"NoSoundMov", "a.mov", {"-c:v", "mjpeg"}, false, u"MP4", u"MJPEG", u"", false, 1, true},
    {"WidePixelsMp4", "c.mp4", {"-vf", "setsar=2/1", "-c:v", "libx264"}, false, u"MP4", u"H.264", u"", false, 2,
     true},
    {"InterlacedMkv", "a.mkv", {"-c:v", "libx264", "-flags", "+ildct+ilme", "-field_order", "tt"}, false, u"Matroska",
     u"H.264", u"", true, 1, false},
};

INSTANTIATE_TEST_SUITE_P(Clips, ContainerStreamsTest, ::testing::ValuesIn(kClips),
                         [](const ::testing::TestParamInfo<ClipCase>& p) { return p.param.name; });

// An interlaced picture's field order, and Matroska's duration of each
// picture (DefaultDuration: 40 ms at 25 frames a second).
TEST(ContainerStreams, FieldOrderAndPictureDuration) {
  if (ffmpeg().empty()) GTEST_SKIP() << "the ffmpeg program is not installed";
  struct Case {
    const char* name;
    const char* file;
    const char* codec;
    const char* order;  // ffmpeg's -field_order
    std::optional<bool> bottomFirst;
    std::optional<std::int64_t> frameNanos;
  };
  const Case cases[] = {
      {"Matroska, top first", "tt.mkv", "libx264", "tt", false, 40'000'000},
      {"Matroska, bottom first", "bb.mkv", "libx264", "bb", true, 40'000'000},
      // ffmpeg writes MOV's 'fiel' for MPEG-2, not for H.264
      {"MOV, top first", "tt.mov", "mpeg2video", "tt", false, std::nullopt},
      {"MOV, bottom first", "bb.mov", "mpeg2video", "bb", true, std::nullopt},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path clip = dir / c.file;
    const testing::ProcessResult made =
        testing::runProcess({ffmpeg(), "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", kPicture, "-c:v",
                             c.codec, "-pix_fmt", "yuv420p", "-flags", "+ildct+ilme", "-field_order", c.order,
                             clip.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const ContainerStreams got = listContainerStreams(testing::u16(clip));
    const ListedStream* video = got.first(StreamKind::kVideo);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->interlaced, std::optional<bool>(true));
    EXPECT_EQ(video->bottomFieldFirst, c.bottomFirst);
    EXPECT_EQ(video->frameNanos, c.frameNanos);
  }
}

// An MP4 track matrix turns the picture: the quarter turns it states,
// clockwise; one that mirrors (a negative determinant) is a mirror first,
// then the turn, as FFmpeg reads the display matrix.
TEST(ContainerStreams, TrackMatrixGivesQuarterTurnsAndMirror) {
  if (ffmpeg().empty()) GTEST_SKIP() << "the ffmpeg program is not installed";
  testing::TempDir dir;
  const fs::path plain = dir / "plain.mp4";
  const testing::ProcessResult made = testing::runProcess(
      {ffmpeg(), "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", kPicture, "-c:v", "libx264", plain.string()});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const testing::Bytes bytes = testing::readFile(plain);
  struct Case {
    const char* name;
    std::int32_t a, b, c, d;
    int turns;
    bool mirrored;
  };
  const Case cases[] = {
      {"none", 0x10000, 0, 0, 0x10000, 0, false},
      {"90 clockwise", 0, 0x10000, -0x10000, 0, 1, false},
      {"180", -0x10000, 0, 0, -0x10000, 2, false},
      {"270 clockwise", 0, -0x10000, 0x10000, 0, 3, false},
      {"mirrored", -0x10000, 0, 0, 0x10000, 0, true},
      {"mirrored upside down", 0x10000, 0, 0, -0x10000, 2, true},
      {"mirrored, 90 clockwise", 0, -0x10000, -0x10000, 0, 1, true},
      {"mirrored, 270 clockwise", 0, 0x10000, 0x10000, 0, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::Bytes turned = bytes;
    const std::string tkhd = "tkhd";
    auto at = std::search(turned.begin(), turned.end(), tkhd.begin(), tkhd.end());
    ASSERT_NE(at, turned.end());
    // the matrix (a b u / c d v / x y w, 32-bit big-endian) starts 40 bytes after the box type
    auto p = at + 4 + 40;
    for (const std::int32_t v : {c.a, c.b, 0, c.c, c.d, 0, 0, 0, 0x40000000}) {
      const auto u = static_cast<std::uint32_t>(v);
      for (int shift = 24; shift >= 0; shift -= 8) *p++ = static_cast<std::uint8_t>(u >> shift);
    }
    testing::writeFile(dir / "turned.mp4", turned);
    const ContainerStreams got = listContainerStreams(testing::u16(dir / "turned.mp4"));
    ASSERT_NE(got.first(StreamKind::kVideo), nullptr);
    EXPECT_EQ(got.first(StreamKind::kVideo)->quarterTurns, c.turns);
    EXPECT_EQ(got.first(StreamKind::kVideo)->mirrored, c.mirrored);
  }
}

// ---------------------------------------------------------------------------
// Files that are no container, or whose headers are damaged: what could be
// read, and no more.

TEST(ContainerStreams, DamagedOrForeignFilesListWhatTheyHold) {
  struct Case {
    const char* name;
    testing::Bytes bytes;
    std::u16string container;
    std::size_t streams;
  };
  const testing::Bytes wave = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
  const testing::Bytes avi = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '};
  testing::Bytes hugeBox = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 2, 0,
                            'i', 's', 'o', 'm', 'm', 'p', '4', '1', 0xFF, 0xFF, 0xFF, 0xF0, 'm', 'o', 'o', 'v'};
  testing::Bytes ebml = {0x1A, 0x45, 0xDF, 0xA3, 0x80, 0x18, 0x53, 0x80, 0x67, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,
                         0xFF, 0xFF, 0xFF, 0x16, 0x54, 0xAE, 0x6B, 0x88};
  const Case cases[] = {
      {"empty file", {}, u"", 0},
      {"a WAV file", wave, u"", 0},
      {"an AVI of its RIFF header alone", avi, u"AVI", 0},
      {"an MP4 whose moov claims more than the file", hugeBox, u"MP4", 0},
      {"a Matroska file whose Tracks claim more than the file", ebml, u"Matroska", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    testing::writeFile(dir / "clip", c.bytes);
    const ContainerStreams got = listContainerStreams(testing::u16(dir / "clip"));
    EXPECT_EQ(got.container, c.container);
    EXPECT_EQ(got.streams.size(), c.streams);
  }
}

TEST(ContainerStreams, AMissingFileIsTheFilesFailure) {
  testing::TempDir dir;
  EXPECT_THROW(listContainerStreams(testing::u16(dir / "none.mp4")), Failure);
}

}  // namespace
}  // namespace kelvaro::import_mf
