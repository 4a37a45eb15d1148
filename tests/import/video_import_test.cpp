// Video import end to end in process: clips made by ffmpeg from lavfi
// sources, imported into memory, read back with the .p2v reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "analysis/wav_header.h"
#include "commands/import_video.h"
#include "import/clips.h"
#include "platform/byte_vector_sink.h"
#include "platform/little_endian.h"
#include "platform/memory_file_system.h"
#include "platform/text.h"
#include "support/fixtures.h"

namespace kelvaro::import_test {
namespace {

using import::Fit;
using import::ImportSettings;

// Frames whose colour encodes their number, at rate, for seconds, in
// container ext with ffv1 (lossless), and a PCM tone.
std::filesystem::path numberedClip(const std::string& rate, const std::string& seconds, const std::string& ext,
                                   const std::string& size = "16x16") {
  return makeClip("numbered-" + rate + "-" + seconds + "-" + size + "." + ext,
                  {"-f", "lavfi", "-i", "color=c=black:s=" + size + ":r=" + rate + ":d=" + seconds + "," +
                                            numberedColourFilter(),
                   "-f", "lavfi", "-i", "sine=f=440:r=48000:d=" + seconds, "-c:v", "ffv1", "-pix_fmt", "bgr0",
                   "-c:a", "pcm_s16le", "-shortest"});
}

// "red", "blue" or "other": the colour at the centre of frame k.
std::string colourOfPixel(const Imported& got, std::uint64_t k) {
  const Rgb c = got.pixel(k, static_cast<int>(got.facts.bitmap.width / 2), static_cast<int>(got.facts.bitmap.height / 2));
  if (c.r > 200 && c.g < 55 && c.b < 55) return "red";
  if (c.r < 55 && c.g < 55 && c.b > 200) return "blue";
  return "other";
}

ImportSettings tiny(int width = 16, int height = 16) {
  ImportSettings s;
  s.width = width;
  s.height = height;
  return s;
}

// ---------------------------------------------------------------------------
// Frame selection: frame k shows the last source frame at or before k / fps.

TEST(ImportFrames, SelectedByTimestamp) {
  struct Case {
    const char* name;
    std::string sourceRate;  // as ffmpeg takes it
    double sourceFps;
    std::int32_t fps;
    const char* container;
  } cases[] = {
      {"25 to 25", "25", 25, 25, "mkv"},
      {"25 to 30 duplicates", "25", 25, 30, "mkv"},
      {"30 to 25 drops", "30", 30, 25, "mkv"},
      // Matroska rounds times to 1 ms, too coarse to tell 29.97 from 30 near the start
      {"29.97 to 30", "30000/1001", 30000.0 / 1001, 30, "avi"},
      {"29.97 to 30 in mp4 time", "30000/1001", 30000.0 / 1001, 30, "mov"},
      {"24 to 30", "24", 24, 30, "mkv"},
      {"24 to 25", "24", 24, 25, "mkv"},
      {"60 to 30", "60", 60, 30, "mkv"},
      {"30 to 60", "30", 30, 60, "mkv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportSettings s = tiny();
    s.frameRate = c.fps;
    const Imported got = importClip(numberedClip(c.sourceRate, "3", c.container), s);
    EXPECT_FALSE(got.deinterlaced);  // progressive pictures are left as they are
    ASSERT_TRUE(got.info.complete());
    EXPECT_EQ(got.facts.frameCount, 3 * c.fps);
    for (std::uint64_t k = 0; k < got.info.recordsPresent; ++k) {
      // the last source frame n with n / sourceFps <= k / fps, times rounded to the nearest slot
      const int expected = static_cast<int>(std::floor(static_cast<double>(k) * c.sourceFps / c.fps + 1e-9));
      ASSERT_EQ(got.shownNumber(k), expected % 256) << "frame " << k;
    }
  }
}

TEST(ImportFrames, VariableFrameRate) {
  // ten frames at 25 fps, then frames every 0.12 s, then every 0.28 s (the
  // source's clock ticks at 1/25 s)
  const auto clip = makeClip("vfr.mkv", {"-f", "lavfi", "-i", "color=c=black:s=16x16:r=25:d=2," + numberedColourFilter() +
                                                                   ",setpts='if(lt(N,10),N,if(lt(N,20),10+(N-10)*3,40+(N-20)*7))'",
                                         "-fps_mode", "passthrough", "-c:v", "ffv1", "-pix_fmt", "bgr0", "-t", "4"});
  // in ticks of 1/25 s
  const auto ticksOf = [](int n) { return n < 10 ? n : n < 20 ? 10 + (n - 10) * 3 : 40 + (n - 20) * 7; };
  ImportSettings s = tiny();
  s.frameRate = 30;
  const Imported got = importClip(clip, s);
  ASSERT_TRUE(got.info.complete());
  ASSERT_GT(got.facts.frameCount, 60);
  for (std::uint64_t k = 0; k < got.info.recordsPresent; ++k) {
    int expected = 0;
    while (ticksOf(expected + 1) * 30 <= static_cast<int>(k) * 25) ++expected;
    ASSERT_EQ(got.shownNumber(k), expected) << "frame " << k;
  }
}

TEST(ImportFrames, SameBytesWithOneDecodeThreadAndAutomaticThreads) {
  // H.264 with B-frames: frame threads hold pictures back until drained
  const auto clip = makeClip("threads.mp4", {"-f", "lavfi", "-i", "testsrc=s=64x48:r=30:d=4", "-f", "lavfi", "-i",
                                             "sine=f=440:r=44100:d=4", "-c:v", "libx264", "-bf", "3", "-g", "12",
                                             "-c:a", "aac", "-shortest"});
  ImportSettings one = tiny(32, 24);
  one.decodeThreads = 1;
  ImportSettings automatic = tiny(32, 24);
  automatic.decodeThreads = 0;
  const Imported a = importClip(clip, one);
  const Imported b = importClip(clip, automatic);
  EXPECT_EQ(a.facts.frameCount, 120);
  EXPECT_TRUE(a.info.complete());
  EXPECT_TRUE(a.bytes == b.bytes);
}

TEST(ImportFrames, ContainersThatStateNoLengthOrGuessIt) {
  // a raw H.264 stream has no length at all; MPEG program and transport
  // streams guess theirs from timestamps and leave some pictures without one
  struct Case {
    const char* name;
    std::vector<std::string> codec;
  } cases[] = {
      {"raw.h264", {"-c:v", "libx264", "-qp", "0"}},
      {"program.mpg", {"-c:v", "mpeg2video", "-q:v", "1", "-dc", "10"}},
      {"transport.ts", {"-c:v", "mpeg2video", "-q:v", "1", "-dc", "10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-f", "lavfi", "-i", "color=c=black:s=16x16:r=25:d=4," + numberedColourFilter()};
    args.insert(args.end(), c.codec.begin(), c.codec.end());
    args.insert(args.end(), {"-pix_fmt", "yuv420p"});
    ImportSettings s = tiny();
    s.frameRate = 25;
    const Imported got = importClip(makeClip(std::string("no-length-") + c.name, args), s);
    ASSERT_TRUE(got.info.complete());
    ASSERT_EQ(got.facts.frameCount, 100);
    for (std::uint64_t k = 0; k < 100; ++k) ASSERT_EQ(got.shownNumber(k), static_cast<int>(k)) << "frame " << k;
    // nothing tells a cut file from a whole one: the note says what was found
    ASSERT_FALSE(got.notes.empty());
    EXPECT_EQ(toUtf8(got.notes[0]), "the file does not state its length: its picture runs 4.00 s");
  }
}

TEST(ImportFrames, AnAviCutShortIsSaidToBe) {
  // the header states 90 frames; without its index at the end FFmpeg finds
  // what the file still holds
  const auto whole = makeClip("ninety.avi", {"-f", "lavfi", "-i", "color=c=black:s=16x16:r=25:d=3.6," + numberedColourFilter(),
                                             "-f", "lavfi", "-i", "sine=d=3.6:r=48000", "-c:v", "mpeg4", "-q:v", "2",
                                             "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le"});
  const testing::Bytes bytes = testing::readFile(whole);
  testing::TempDir dir;
  ImportSettings s = tiny();
  s.frameRate = 25;
  const Imported complete = importClip(whole, s);
  EXPECT_EQ(complete.facts.frameCount, 90);
  EXPECT_TRUE(complete.info.complete());
  for (const std::size_t percent : {30u, 60u, 75u, 90u}) {
    SCOPED_TRACE(percent);
    const auto cut = dir / ("cut-" + std::to_string(percent) + ".avi");
    testing::writeFile(cut, testing::Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() * percent / 100)));
    std::string text = "(no error)";
    try {
      importClip(cut, s);
    } catch (const import::ImportError& e) {
      text = toUtf8(e.text());
    }
    EXPECT_NE(text.find("is cut short: its picture ends at frame "), std::string::npos) << text;
    EXPECT_NE(text.find(" of 90"), std::string::npos) << text;
  }
}

TEST(ImportFrames, InterlacedPicturesAreDeinterlacedOneForOne) {
  // MPEG-2 coded as interlaced frames (top field first): bwdif sends one
  // picture per picture, and lets the last ones out at the end
  const auto clip = makeClip("interlaced.mkv", {"-f", "lavfi", "-i", "color=c=black:s=16x16:r=25:d=2," + numberedColourFilter(),
                                                "-c:v", "mpeg2video", "-q:v", "1", "-dc", "10", "-flags", "+ildct+ilme", "-top", "1",
                                                "-pix_fmt", "yuv420p"});
  ImportSettings s = tiny();
  s.frameRate = 25;
  const Imported got = importClip(clip, s);
  EXPECT_TRUE(got.deinterlaced);
  ASSERT_TRUE(got.info.complete());
  ASSERT_EQ(got.facts.frameCount, 50);
  for (std::uint64_t k = 0; k < 50; ++k) {
    // a row of the top field, which bwdif keeps as it is
    const Rgb c = got.pixel(k, 8, 0);
    ASSERT_EQ(numberOfColour(c.r, c.g, c.b), static_cast<int>(k)) << "frame " << k;
  }
}

#ifdef __linux__
// The threads this process runs now (its tasks).
int threadCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

TEST(ImportFrames, OneDecodeThreadIsOneThreadForTheDeinterlacerToo) {
  // A job of a batch is given its share of the cores (decodeThreads): bwdif's
  // slice threads must keep to it, or N jobs each start one per core.
  const auto clip = makeClip("interlaced-threads.mkv", {"-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=1", "-c:v", "mpeg2video",
                                                        "-flags", "+ildct+ilme", "-top", "1", "-pix_fmt", "yuv420p"});
  ImportSettings s = tiny();
  s.decodeThreads = 1;
  std::atomic<bool> done{false};
  std::atomic<int> most{0};
  std::thread watcher([&] {
    while (!done) {
      most = std::max(most.load(), threadCount());
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  const int before = threadCount();  // this one and the watcher
  const Imported got = importClip(clip, s);
  done = true;
  watcher.join();
  EXPECT_TRUE(got.deinterlaced);
  EXPECT_TRUE(got.info.complete());
  // at most the writer's own thread beside them
  EXPECT_LE(most.load(), before + 1);
  // and the same pictures as bwdif's one slice thread per core
  ImportSettings automatic = tiny();
  automatic.decodeThreads = 0;
  EXPECT_TRUE(importClip(clip, automatic).bytes == got.bytes);
}
#endif

TEST(ImportFrames, CoverArtIsAStillForTheLengthOfTheSound) {
  // a music file with an attached picture: the picture, red, for its 6 s
  const auto cover = makeClip("cover.png", {"-f", "lavfi", "-i", "color=c=red:s=16x16:d=1", "-frames:v", "1"});
  struct Case {
    const char* name;
    std::optional<std::int32_t> frameRate;
    std::int32_t frames;
  } cases[] = {
      {"song.mp3", std::nullopt, 60}, {"song.m4a", std::nullopt, 60}, {"song.flac", std::nullopt, 60},
      {"song.m4a", 25, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.frameRate ? " at 25" : ""));
    const auto song = makeClip(c.name, {"-f", "lavfi", "-i", "sine=f=440:d=6", "-i", cover.string(), "-map", "0", "-map", "1",
                                        "-c:v", "png", "-disposition:v", "attached_pic"});
    ImportSettings s = tiny();
    s.frameRate = c.frameRate;
    s.sampleRate = 44100;
    const Imported got = importClip(song, s);
    ASSERT_TRUE(got.info.complete());
    EXPECT_EQ(got.facts.frameRate, c.frameRate.value_or(10));
    EXPECT_EQ(got.facts.frameCount, c.frames);
    for (std::uint64_t k = 0; k < got.info.recordsPresent; ++k) ASSERT_EQ(colourOfPixel(got, k), "red") << "frame " << k;
    // the sound sounds in the middle
    const std::span<const std::uint8_t> middle = got.audio(static_cast<std::uint64_t>(c.frames / 2));
    EXPECT_TRUE(std::any_of(middle.begin(), middle.end(), [](std::uint8_t b) { return b > 0x20 && b < 0xE0; }));
    ASSERT_FALSE(got.notes.empty());
    EXPECT_NE(toUtf8(got.notes[0]).find("one still picture (the cover art of its sound)"), std::string::npos)
        << toUtf8(got.notes[0]);
  }
}

TEST(ImportFrames, ARateOutsideWhatAFileTakesIsNamed) {
  // a thousand pictures stamped at 100000 frames per second
  const auto clip = makeClip("fast.nut", {"-f", "lavfi", "-i", "color=c=black:s=16x16:r=100000:d=0.01", "-c:v", "ffv1"});
  const Imported got = importClip(clip, tiny());
  EXPECT_EQ(got.facts.frameRate, 30);
  ASSERT_FALSE(got.notes.empty());
  EXPECT_EQ(toUtf8(got.notes[0]),
            "the video states 100000 frames per second, outside the 1 to 1000 a .p2v file takes: using 30 frames per "
            "second (--frame-rate chooses the rate)");
}

// ---------------------------------------------------------------------------
// Sound: frame k carries samples [k x spf, (k + 1) x spf) of the timeline.

// A sound whose samples count: left n mod 65536 - 32768, right its negation
// minus one, at rate, for seconds. The picture is numbered frames at 25 fps.
std::filesystem::path countingClip(const std::string& name, const std::string& rate, const std::string& seconds,
                                   const std::string& videoSeconds, std::vector<std::string> extra = {},
                                   const std::string& videoCodec = "ffv1") {
  std::vector<std::string> args = {
      "-f", "lavfi", "-i", "color=c=black:s=8x8:r=25:d=" + videoSeconds + "," + numberedColourFilter()};
  args.insert(args.end(), extra.begin(), extra.end());
  const std::vector<std::string> sound = {
      "-f", "lavfi", "-i",
      "aevalsrc=exprs='(mod(n\\,65536)-32768)/32768|(32767-mod(n\\,65536))/32768':s=" + rate + ":d=" + seconds,
      "-c:v", videoCodec, "-pix_fmt", videoCodec == "ffv1" ? "bgr0" : "bgr24", "-c:a", "pcm_s16le"};
  args.insert(args.end(), sound.begin(), sound.end());
  return makeClip(name, args);
}

std::int16_t countingSample(std::int64_t n, int channel) {
  const auto v = static_cast<std::int16_t>((n % 65536) - 32768);
  return channel == 0 ? v : static_cast<std::int16_t>(-1 - v);
}

std::int16_t sampleAt(const Imported& got, std::uint64_t k, std::size_t i, int channel) {
  return static_cast<std::int16_t>(little_endian::loadLe16(got.audio(k).data() + 4 * i + 2 * static_cast<std::size_t>(channel)));
}

TEST(ImportSound, FrameKCarriesItsSliceOfTheCountingSamples) {
  ImportSettings s = tiny(8, 8);
  s.frameRate = 25;
  s.sampleRate = 48000;
  const Imported got = importClip(countingClip("counting.mkv", "48000", "2", "2"), s);
  ASSERT_EQ(got.facts.frameCount, 50);
  ASSERT_EQ(got.facts.samplesPerFrame, 1920u);
  ASSERT_EQ(got.facts.audioBytesPerFrame, 7680u);
  for (std::uint64_t k = 0; k < 50; ++k) {
    for (std::size_t i = 0; i < 1920; ++i) {
      const auto n = static_cast<std::int64_t>(k * 1920 + i);
      ASSERT_EQ(sampleAt(got, k, i, 0), countingSample(n, 0)) << "frame " << k << " sample " << i;
      ASSERT_EQ(sampleAt(got, k, i, 1), countingSample(n, 1)) << "frame " << k << " sample " << i;
    }
  }
  EXPECT_TRUE(got.notes.empty());
}

TEST(ImportSound, MissingShortLongAndDelayed) {
  struct Case {
    const char* name;
    std::filesystem::path clip;
    std::int64_t silentBefore;  // samples of silence at the start
    std::int64_t soundSamples;  // counting samples after them (then silence)
    const char* note;           // part of the note expected, or none
  } cases[] = {
      {"missing", makeClip("no-sound.mkv", {"-f", "lavfi", "-i", "color=c=black:s=8x8:r=25:d=2", "-c:v", "ffv1"}), 96000,
       0, "has no sound: the frames carry silence"},
      {"short", countingClip("short-sound.mkv", "48000", "0.5", "2"), 0, 24000, "the sound ends 1.50 s before the picture"},
      {"long", countingClip("long-sound.mkv", "48000", "5", "2"), 0, 96000, nullptr},
      {"delayed", {}, 24000, 48000, "the sound ends 0.50 s before the picture"},
  };
  // the sound's input starts 0.5 s after the picture's
  cases[3].clip = makeClip("late-sound-2.mkv", {"-f", "lavfi", "-i", "color=c=black:s=8x8:r=25:d=2", "-itsoffset", "0.5",
                                               "-f", "lavfi", "-i",
                                               "aevalsrc=exprs='(mod(n\\,65536)-32768)/32768|(32767-mod(n\\,65536))/32768':s=48000:d=1",
                                               "-c:v", "ffv1", "-c:a", "pcm_s16le"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportSettings s = tiny(8, 8);
    s.frameRate = 25;
    s.sampleRate = 48000;
    s.channels = 2;
    const Imported got = importClip(c.clip, s);
    ASSERT_EQ(got.facts.frameCount, 50);
    ASSERT_TRUE(got.info.complete());
    for (std::int64_t m = 0; m < 96000; ++m) {
      const auto k = static_cast<std::uint64_t>(m / 1920);
      const auto i = static_cast<std::size_t>(m % 1920);
      const std::int64_t n = m - c.silentBefore;
      const bool sounding = n >= 0 && n < c.soundSamples;
      ASSERT_EQ(sampleAt(got, k, i, 0), sounding ? countingSample(n, 0) : 0) << "sample " << m;
      ASSERT_EQ(sampleAt(got, k, i, 1), sounding ? countingSample(n, 1) : 0) << "sample " << m;
    }
    if (c.note) {
      ASSERT_EQ(got.notes.size(), 1u);
      EXPECT_NE(toUtf8(got.notes[0]).find(c.note), std::string::npos) << toUtf8(got.notes[0]);
      // kelvaro-cli puts the video's name before every note: the note does not repeat it.
      EXPECT_EQ(toUtf8(got.notes[0]).find(c.clip.filename().string()), std::string::npos) << toUtf8(got.notes[0]);
    } else {
      EXPECT_TRUE(got.notes.empty());
    }
  }
}

TEST(ImportSound, StartSkipsTheSoundAndThePictureBeforeIt) {
  // QuickTime keeps sound times in samples, Matroska in milliseconds: the
  // sound after a seek stands to the sample in both (Matroska's clusters
  // start every 5 s or so: a seek past the first reads from a later one).
  // An AVI's picture ticks are its frames (1/25 s): a start between two
  // pictures shows the one before it (3.3 s: picture 82, at 3.28 s), as
  // one on a tick shows its own; so does a start less than half a tick
  // before a picture in QuickTime's 1/12800 s and Matroska's 1 ms. Every
  // sample is the one of its time, also at the first frame (an AVI of raw
  // pictures, whose sound a seek to the next picture would begin late).
  struct Case {
    const char* container;
    const char* codec;
    std::int64_t startMicros;
    int firstPicture;  // at 25 fps
  } cases[] = {{"mov", "rawvideo", 1'000'000, 25},  {"mkv", "ffv1", 1'000'000, 25},
               {"mkv", "ffv1", 7'370'000, 184},     {"mkv", "ffv1", 9'010'000, 225},
               {"mkv", "ffv1", 10'500'000, 262},    {"avi", "ffv1", 3'300'000, 82},
               {"avi", "ffv1", 3'320'000, 83},      {"avi", "ffv1", 3'339'000, 83},
               {"avi", "rawvideo", 3'300'000, 82},  {"avi", "rawvideo", 3'320'000, 83},
               {"mov", "rawvideo", 3'319'970, 82},  {"mkv", "ffv1", 3'319'500, 82}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codec) + " in " + c.container + " from " + std::to_string(c.startMicros));
    ImportSettings s = tiny(8, 8);
    s.frameRate = 25;
    s.sampleRate = 48000;
    s.startMicros = c.startMicros;
    s.durationMicros = 500'000;
    const Imported got = importClip(
        countingClip(std::string("counting-12s-") + c.codec + "." + c.container, "48000", "12", "12", {}, c.codec), s);
    ASSERT_EQ(got.facts.frameCount, 13);  // 0.5 s at 25 fps, rounded
    const std::int64_t first = (c.startMicros * 48 + 500) / 1000;  // the sample nearest the start
    for (std::uint64_t k = 0; k < 13; ++k) {
      EXPECT_EQ(got.shownNumber(k), (c.firstPicture + static_cast<int>(k)) % 256) << "frame " << k;
      int wrong = 0;
      for (std::size_t i = 0; i < 1920; ++i) {
        const std::int64_t n = first + static_cast<std::int64_t>(k * 1920 + i);
        wrong += sampleAt(got, k, i, 0) != countingSample(n, 0) || sampleAt(got, k, i, 1) != countingSample(n, 1);
      }
      EXPECT_EQ(wrong, 0) << "samples of frame " << k;
    }
  }
}

TEST(ImportSound, AGapInTheSoundIsSilence) {
  // the sound's packets from 1 s to 1.5 s are missing (a camera dropped
  // them), their timestamps say so: the sound after the gap stays at its time
  const auto clip = makeClip("gap.nut", {"-f", "lavfi", "-i", "color=c=black:s=8x8:r=25:d=2", "-f", "lavfi", "-i",
                                         "aevalsrc=exprs='(mod(n\\,65536)-32768)/32768|(32767-mod(n\\,65536))/32768':"
                                         "s=48000:d=2,aselect='not(between(t\\,1\\,1.5))'",
                                         "-c:v", "ffv1", "-c:a", "pcm_s16le"});
  ImportSettings s = tiny(8, 8);
  s.frameRate = 25;
  s.sampleRate = 48000;
  const Imported got = importClip(clip, s);
  ASSERT_EQ(got.facts.frameCount, 50);
  std::int64_t silent = 0;
  for (std::int64_t m = 0; m < 96000; ++m) {
    const auto k = static_cast<std::uint64_t>(m / 1920);
    const auto i = static_cast<std::size_t>(m % 1920);
    const std::int16_t left = sampleAt(got, k, i, 0);
    const std::int16_t right = sampleAt(got, k, i, 1);
    if (left == 0 && right == 0) {
      ++silent;
      continue;
    }
    // every sample that sounds is the one of its time
    ASSERT_EQ(left, countingSample(m, 0)) << "sample " << m;
    ASSERT_EQ(right, countingSample(m, 1)) << "sample " << m;
  }
  // the frames of 1024 samples that start from 1 s to 1.5 s
  EXPECT_EQ(silent, 24 * 1024);
}

TEST(ImportSound, EightBitsAreUnsignedAndSilenceIs0x80) {
  ImportSettings s = tiny(8, 8);
  s.frameRate = 25;
  s.sampleRate = 48000;
  s.bitsPerSample = 8;
  s.channels = 1;
  const Imported got = importClip(countingClip("short-sound.mkv", "48000", "0.5", "2"), s);
  ASSERT_EQ(got.facts.audioBytesPerFrame, 1920u);
  EXPECT_EQ(got.info.wav.bitsPerSample, 8);
  EXPECT_EQ(got.info.wav.channels, 1);
  for (std::int64_t m = 0; m < 96000; ++m) {
    const std::uint8_t byte = got.audio(static_cast<std::uint64_t>(m / 1920))[static_cast<std::size_t>(m % 1920)];
    // mono: the mean of the two channels, whose counting samples sum to -1
    const std::uint8_t expected = m < 24000 ? static_cast<std::uint8_t>(0x80 + ((countingSample(m, 0) + countingSample(m, 1)) >> 9)) : 0x80;
    ASSERT_NEAR(byte, expected, 1) << "sample " << m;
  }
}

// Over ten minutes the sound keeps step with the picture to the sample: a
// flash at each whole second on the picture, a beep of 100 samples at each
// whole second in the sound.
TEST(ImportSound, NoDriftOverTenMinutes) {
  struct Case {
    const char* name;
    int fps;
    int sourceRate;
    std::optional<std::uint32_t> rate;  // nothing: the default for fps
    std::uint32_t expectedRate;
    int slack;  // samples the resampler may move the beep's onset
  } cases[] = {
      {"30 fps at 44100", 30, 44100, std::nullopt, 44100, 0},
      {"25 fps at 48000", 25, 48000, 48000u, 48000, 0},
      {"24 fps at 44100 resampled", 24, 44100, std::nullopt, 44112, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string fps = std::to_string(c.fps);
    const std::string rate = std::to_string(c.sourceRate);
    // one second made, then looped: the flash is frame 0 of each second, the beep its first 100 samples
    const auto clip = makeClip("drift-" + fps + "-" + rate + ".mkv",
                               {"-f", "lavfi", "-i",
                                "color=c=black:s=8x8:r=" + fps + ":d=1,format=gray,geq=lum='if(eq(N\\,0)\\,255\\,0)',"
                                "loop=loop=-1:size=" + fps,
                                "-f", "lavfi", "-i",
                                "aevalsrc=exprs='if(lt(n\\,100)\\,0.5\\,0)':s=" + rate + ":d=1,aloop=loop=-1:size=" + rate,
                                "-t", "600", "-c:v", "ffv1", "-c:a", "pcm_u8"});
    ImportSettings s = tiny(8, 8);
    s.frameRate = c.fps;
    s.sampleRate = c.rate;
    s.bitsPerSample = 8;
    s.channels = 1;
    const Imported got = importClip(clip, s);
    ASSERT_EQ(got.facts.frameCount, 600 * c.fps);
    ASSERT_EQ(got.facts.sampleRate, c.expectedRate);
    // the resampler's held-back samples were let out: no frame needed silence
    EXPECT_TRUE(got.notes.empty()) << (got.notes.empty() ? "" : toUtf8(got.notes[0]));
    const std::uint32_t spf = got.facts.samplesPerFrame;
    ASSERT_EQ(spf * static_cast<std::uint32_t>(c.fps), c.expectedRate);
    for (int second = 0; second < 600; ++second) {
      const auto k = static_cast<std::uint64_t>(second * c.fps);
      ASSERT_GT(got.pixel(k, 4, 4).r, 200) << "second " << second;
      ASSERT_LT(got.pixel(k + 1, 4, 4).r, 50) << "second " << second;
      // the beep starts at the flash frame's first sample
      const std::span<const std::uint8_t> audio = got.audio(k);
      int onset = -1;
      for (std::size_t i = 0; i < spf && onset < 0; ++i) {
        if (audio[i] > 0x80 + 32) onset = static_cast<int>(i);
      }
      ASSERT_GE(onset, 0) << "second " << second;
      ASSERT_LE(onset, c.slack) << "second " << second;
      if (second > 0) {
        const std::span<const std::uint8_t> before = got.audio(k - 1);
        ASSERT_LT(before[spf - 1 - static_cast<std::size_t>(c.slack)], 0x80 + 32) << "second " << second;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Geometry: fit, non-square pixels, turns, odd widths, bit depths.

// Three bands across a wide picture: green (left quarter), red (middle
// half), blue (right quarter).
std::filesystem::path bandsClip(const std::string& size, const std::string& sar) {
  return makeClip("bands-" + size + "-" + sar + ".mkv",
                  {"-f", "lavfi", "-i",
                   "color=c=red:s=" + size + ":r=25:d=1,format=rgb24,geq=r='if(between(X/W\\,0.25\\,0.75)\\,255\\,0)':"
                   "g='if(lt(X/W\\,0.25)\\,255\\,0)':b='if(gt(X/W\\,0.75)\\,255\\,0)',setsar=" + sar,
                   "-c:v", "ffv1", "-pix_fmt", "bgr0"});
}

enum class Colour { kBlack, kRed, kGreen, kBlue, kOther };

Colour colourOf(Rgb c) {
  const auto high = [](std::uint8_t v) { return v > 200; };
  const auto low = [](std::uint8_t v) { return v < 55; };
  if (low(c.r) && low(c.g) && low(c.b)) return Colour::kBlack;
  if (high(c.r) && low(c.g) && low(c.b)) return Colour::kRed;
  if (low(c.r) && high(c.g) && low(c.b)) return Colour::kGreen;
  if (low(c.r) && low(c.g) && high(c.b)) return Colour::kBlue;
  return Colour::kOther;
}

TEST(ImportGeometry, FitWithNonSquarePixels) {
  struct Point {
    int x;
    int y;
    Colour colour;
  };
  struct Case {
    const char* name;
    std::string size;
    std::string sar;
    Fit fit;
    std::vector<Point> points;  // in a 32 x 16 bitmap
  } cases[] = {
      // 64 x 16 square pixels, or 32 x 16 pixels twice as wide: a 4:1 picture
      {"letterbox", "64x16", "1", Fit::kLetterbox,
       {{16, 0, Colour::kBlack}, {16, 3, Colour::kBlack}, {16, 8, Colour::kRed}, {2, 8, Colour::kGreen},
        {30, 8, Colour::kBlue}, {16, 13, Colour::kBlack}}},
      {"letterbox, wide pixels", "32x16", "2", Fit::kLetterbox,
       {{16, 0, Colour::kBlack}, {16, 3, Colour::kBlack}, {16, 8, Colour::kRed}, {2, 8, Colour::kGreen},
        {30, 8, Colour::kBlue}, {16, 13, Colour::kBlack}}},
      {"crop, wide pixels", "32x16", "2", Fit::kCrop,
       {{0, 0, Colour::kRed}, {31, 15, Colour::kRed}, {16, 8, Colour::kRed}}},
      {"stretch, wide pixels", "32x16", "2", Fit::kStretch,
       {{1, 0, Colour::kGreen}, {1, 15, Colour::kGreen}, {16, 8, Colour::kRed}, {30, 8, Colour::kBlue}}},
      // 16 x 16 pixels half as wide: an 8:16 picture, pillarboxed
      {"letterbox, narrow pixels", "16x16", "1/2", Fit::kLetterbox,
       {{0, 8, Colour::kBlack}, {11, 8, Colour::kBlack}, {16, 8, Colour::kRed}, {20, 8, Colour::kBlack},
        {31, 8, Colour::kBlack}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportSettings s = tiny(32, 16);
    s.fit = c.fit;
    const Imported got = importClip(bandsClip(c.size, c.sar), s);
    ASSERT_TRUE(got.info.complete());
    for (const Point& p : c.points) {
      EXPECT_EQ(static_cast<int>(colourOf(got.pixel(0, p.x, p.y))), static_cast<int>(p.colour)) << p.x << "," << p.y;
    }
  }
}

// A 16 x 8 picture in a QuickTime file whose track matrix turns it; the
// top-left corner is red, the rest blue.
std::filesystem::path matrixClip(const std::string& name, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);

std::filesystem::path turnedClip(int degreesClockwise) {
  // (a b / c d) in 16.16
  std::int32_t a = 0x10000, b = 0, c = 0, d = 0x10000;
  if (degreesClockwise == 90) std::tie(a, b, c, d) = std::make_tuple(0, 0x10000, -0x10000, 0);
  if (degreesClockwise == 180) std::tie(a, b, c, d) = std::make_tuple(-0x10000, 0, 0, -0x10000);
  if (degreesClockwise == 270) std::tie(a, b, c, d) = std::make_tuple(0, -0x10000, 0x10000, 0);
  return matrixClip("turned-" + std::to_string(degreesClockwise), a, b, c, d);
}

std::filesystem::path matrixClip(const std::string& name, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
  const auto plain = makeClip("corner.mov", {"-f", "lavfi", "-i",
                                             "color=c=blue:s=16x8:r=25:d=1,drawbox=x=0:y=0:w=4:h=2:c=red:t=fill",
                                             "-c:v", "rawvideo", "-pix_fmt", "bgr24"});
  testing::Bytes bytes = testing::readFile(plain);
  const std::string tkhd = "tkhd";
  const auto at = std::search(bytes.begin(), bytes.end(), tkhd.begin(), tkhd.end());
  EXPECT_NE(at, bytes.end());
  // the track header's matrix (a b u / c d v / x y w, 32-bit big-endian) starts 40 bytes after the box type
  const std::int32_t matrix[9] = {a, b, 0, c, d, 0, 0, 0, 0x40000000};
  auto p = at + 4 + 40;
  for (const std::int32_t v : matrix) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int shift = 24; shift >= 0; shift -= 8) *p++ = static_cast<std::uint8_t>(u >> shift);
  }
  const auto turned = plain.parent_path() / (name + ".mov");
  testing::writeFile(turned, bytes);
  return turned;
}

TEST(ImportGeometry, DisplayMatrixTurnsThePicture) {
  struct Case {
    int degrees;
    int width;   // of the bitmap: the turned picture's shape
    int height;
    int redX;    // a pixel inside the red corner once turned
    int redY;
  } cases[] = {{0, 16, 8, 1, 0}, {90, 8, 16, 7, 1}, {180, 16, 8, 14, 7}, {270, 8, 16, 0, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    ImportSettings s = tiny(c.width, c.height);
    s.fit = Fit::kStretch;
    const Imported got = importClip(turnedClip(c.degrees), s);
    EXPECT_EQ(colourOf(got.pixel(0, c.redX, c.redY)), Colour::kRed);
    // the opposite corner is blue
    EXPECT_EQ(colourOf(got.pixel(0, c.width - 1 - c.redX, c.height - 1 - c.redY)), Colour::kBlue);
    // letterboxed into a square the turned shape shows as bars on the long side's ends
    ImportSettings square = tiny(16, 16);
    const Imported boxed = importClip(turnedClip(c.degrees), square);
    const bool upright = c.degrees % 180 == 0;
    EXPECT_EQ(colourOf(boxed.pixel(0, upright ? 8 : 0, upright ? 0 : 8)), Colour::kBlack);
    EXPECT_NE(colourOf(boxed.pixel(0, 8, 8)), Colour::kBlack);
  }
}

TEST(ImportGeometry, AMirroringDisplayMatrixMirrorsThePicture) {
  // the red corner of the 16 x 8 picture, top left, where a mirror puts it
  struct Case {
    const char* name;
    std::int32_t a, b, c, d;
    int width;  // of the bitmap: the shape shown
    int height;
    int redX;  // a pixel inside the red corner once shown
    int redY;
  } cases[] = {
      {"left and right swapped", -0x10000, 0, 0, 0x10000, 16, 8, 14, 0},
      {"top and bottom swapped", 0x10000, 0, 0, -0x10000, 16, 8, 1, 7},
      {"across the diagonal", 0, 0x10000, 0x10000, 0, 8, 16, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportSettings s = tiny(c.width, c.height);
    s.fit = Fit::kStretch;
    const Imported got = importClip(matrixClip(std::string("mirrored-") + c.name, c.a, c.b, c.c, c.d), s);
    EXPECT_EQ(colourOf(got.pixel(0, c.redX, c.redY)), Colour::kRed);
    EXPECT_EQ(colourOf(got.pixel(0, c.width - 1 - c.redX, c.height - 1 - c.redY)), Colour::kBlue);
  }
}

TEST(ImportGeometry, OddWidthsAndBitDepths) {
  struct Case {
    const char* name;
    int width;
    int height;
    std::uint16_t bits;
    std::uint32_t stride;
  } cases[] = {
      {"24 bits, 17 wide", 17, 9, 24, 52}, {"24 bits, 1 wide", 1, 3, 24, 4},  {"16 bits, 17 wide", 17, 9, 16, 36},
      {"8 bits, 17 wide", 17, 9, 8, 20},    {"8 bits, 320 wide", 320, 160, 8, 320},
  };
  const auto clip = bandsClip("64x16", "1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportSettings s = tiny(c.width, c.height);
    s.bitmapBits = c.bits;
    s.fit = Fit::kCrop;  // the red middle only
    const Imported got = importClip(clip, s);
    ASSERT_TRUE(got.info.complete());
    EXPECT_EQ(got.info.bmp.width, c.width);
    EXPECT_EQ(got.info.bmp.height, c.height);
    EXPECT_EQ(got.info.bmp.bitsPerPixel, c.bits);
    EXPECT_EQ(got.facts.bitmap.stride, c.stride);
    const std::span<const std::uint8_t> file = got.bitmap(0);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) ASSERT_EQ(colourOf(got.pixel(0, x, y)), Colour::kRed) << x << "," << y;
      // the row padding is zero
      const std::size_t rowEnd = got.facts.bitmap.pixelOffset + static_cast<std::size_t>(y) * c.stride;
      for (std::size_t i = static_cast<std::size_t>(c.width) * c.bits / 8; i < c.stride; ++i) {
        ASSERT_EQ(file[rowEnd + i], 0) << "padding of row " << y;
      }
    }
    if (c.bits == 8) {
      // red is index 0xE0 of the 3-3-2 palette
      EXPECT_EQ(file[got.facts.bitmap.pixelOffset], 0xE0);
    }
  }
}

// ---------------------------------------------------------------------------
// The header: its copies are the canonical WAV header and the frames' BMP.

TEST(ImportHeader, CopiesAreTheCanonicalWavAndTheBitmapsOwnHeader) {
  ImportSettings s = tiny(8, 8);
  s.frameRate = 25;
  s.title = u"Tiny clip";
  const Imported got = importClip(countingClip("counting.mkv", "48000", "2", "2"), s);
  ASSERT_TRUE(got.info.header);
  const P2vHeaderFields& h = *got.info.header;
  EXPECT_EQ(h.frameRate, 25);
  EXPECT_EQ(h.frameCount, 50);
  EXPECT_EQ(h.audioSampleRate, 44100u);
  EXPECT_EQ(h.samplesPerFrame, 1764u);
  EXPECT_EQ(h.audioChannels, 2u);
  EXPECT_EQ(h.title, "Tiny clip");
  EXPECT_EQ(h.description, "Video file for Propeller II");
  EXPECT_EQ(h.wavHeaderCopy, canonicalWavHeader(2, 44100, 16, 50 * 1764 * 4));
  for (std::uint64_t k = 0; k < 50; ++k) {
    ASSERT_TRUE(std::equal(h.bmpHeaderCopy.begin(), h.bmpHeaderCopy.end(), got.bitmap(k).begin())) << k;
  }
  EXPECT_TRUE(got.info.complete());
  EXPECT_TRUE(got.info.consistent());
}

// ---------------------------------------------------------------------------
// Errors: each a clear message.

std::string importError(const std::filesystem::path& clip, const ImportSettings& s = tiny()) {
  try {
    importClip(clip, s);
  } catch (const import::ImportError& e) {
    return toUtf8(e.text());
  }
  return "(no error)";
}

TEST(ImportErrors, EachSaysWhatIsWrong) {
  testing::TempDir dir;
  testing::Bytes garbage(4000);
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 7919 % 251);
  testing::writeFile(dir / "garbage.mp4", garbage);
  // bytes of no format, named as a picture: image2 takes them by the name alone
  testing::writeFile(dir / "garbage.png", garbage);
  // lines of text, which FFmpeg's text renderer would draw as a video
  std::string notes;
  for (int line = 0; line < 60; ++line) notes += "Line " + std::to_string(line) + " of the notes that came with the clip.\n";
  testing::writeFile(dir / "notes.txt", testing::Bytes(notes.begin(), notes.end()));
  const auto wav = makeClip("sound-only.wav", {"-f", "lavfi", "-i", "sine=d=1", "-c:a", "pcm_s16le"});
  // a Matroska clip cut in the middle ends without an error from FFmpeg
  const auto whole = numberedClip("25", "4", "mkv", "64x64");
  testing::Bytes bytes = testing::readFile(whole);
  bytes.resize(bytes.size() / 2);
  testing::writeFile(dir / "cut.mkv", bytes);
  // An MP4 whose chunk-offset table claims 2^30 entries: FFmpeg will not
  // allocate them and answers "out of memory", but the fault is the file's.
  testing::writeFile(dir / "chunk-table.mp4",
                     {0, 0, 0, 20, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 2, 0, 'i', 's', 'o', 'm',  // ftyp
                      0, 0, 0, 24, 't', 'r', 'a', 'k',                                                     // trak
                      0, 0, 0, 16, 's', 't', 'c', 'o', 0, 0, 0, 0, 0x40, 0, 0, 0});                       // stco
  // An MP4 whose sample-size table says every sample is 512 MiB: the read
  // of the first packet fails for want of memory, and the fault is the file's.
  testing::Bytes huge = testing::readFile(
      makeClip("mpeg4.mp4", {"-f", "lavfi", "-i", "testsrc=size=16x12:rate=10:duration=0.3", "-c:v", "mpeg4",
                             "-movflags", "+faststart"}));
  const auto stsz = std::search(huge.begin(), huge.end(), std::begin("stsz"), std::end("stsz") - 1);
  ASSERT_NE(stsz, huge.end());
  const std::uint8_t sampleSize[] = {0x20, 0x00, 0x00, 0x00};  // big-endian, behind version and flags
  std::copy_n(sampleSize, 4, stsz + 8);
  testing::writeFile(dir / "huge-samples.mp4", huge);
  ImportSettings large = tiny(4000, 4000);
  ImportSettings oddRate = tiny();
  oddRate.frameRate = 24;
  oddRate.sampleRate = 44100;
  ImportSettings late = tiny();
  late.startMicros = 9'000'000;

  struct Case {
    const char* name;
    std::filesystem::path clip;
    ImportSettings settings;
    std::string message;
  } cases[] = {
      {"missing", dir / "missing.mp4", tiny(), "missing.mp4 was not found."},
      {"a folder", dir.path(), tiny(), "is not a regular file"},
      {"not media", dir / "garbage.mp4", tiny(), "garbage.mp4 is not a video file FFmpeg can read"},
      {"known by its extension alone", dir / "garbage.png", tiny(),
       "garbage.png is not a video file FFmpeg can read: only its name's extension says what it is (image2 sequence), "
       "its bytes match no format FFmpeg knows"},
      {"text", dir / "notes.txt", tiny(), "notes.txt is text, not a video (FFmpeg would draw its characters as pictures)"},
      {"a table larger than FFmpeg allocates", dir / "chunk-table.mp4", tiny(),
       "chunk-table.mp4 is not a video file FFmpeg can read (Cannot allocate memory)"},
      {"samples larger than FFmpeg allocates", dir / "huge-samples.mp4", tiny(),
       "huge-samples.mp4 holds no picture that can be decoded (Cannot allocate memory)"},
      {"no video", wav, tiny(), "sound-only.wav has no video stream"},
      {"cut short", dir / "cut.mkv", tiny(), "cut.mkv is cut short: its picture ends at frame "},
      {"past FAT32", whole, large,
       "more than the 4 GiB - 1 a FAT32 card holds in one file; 89 frames (3.560 s at 25 fps) fit at these settings"},
      {"rate that does not divide", whole, oddRate, "the nearest that do are 44088 and 44112"},
      {"start past the end", whole, late, "is at or past the end of"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = importError(c.clip, c.settings);
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  }
}

// ---------------------------------------------------------------------------
// Inputs as the system names and holds them: beside a reader that holds the
// file, under a name that is not UTF-8, under a name with '%' in it.

// A file lock a reader takes (shared), held while the test runs.
class ReaderLock {
 public:
  explicit ReaderLock(const std::filesystem::path& path) : m_fd(::open(path.c_str(), O_RDONLY)) {
    EXPECT_GE(m_fd, 0);
    EXPECT_EQ(::flock(m_fd, LOCK_SH | LOCK_NB), 0);
  }
  ~ReaderLock() { ::close(m_fd); }
  ReaderLock(const ReaderLock&) = delete;
  ReaderLock& operator=(const ReaderLock&) = delete;

 private:
  int m_fd;
};

// A picture of one colour, as a PNG file.
std::filesystem::path pictureFile(const std::filesystem::path& path, const std::string& colour) {
  const std::filesystem::path made = makeClip("picture-" + colour + ".png",
                                              {"-f", "lavfi", "-i", "color=c=" + colour + ":s=16x16:d=1", "-frames:v", "1"});
  testing::writeFile(path, testing::readFile(made));
  return path;
}

TEST(ImportInputs, ReadBesideAReaderAndWhateverItsName) {
  testing::TempDir dir;
  const auto clip = numberedClip("25", "1", "mkv");
  // a '%' name beside files that a numbered pattern of it would name
  pictureFile(dir / "v%d.png", "red");
  for (const char* other : {"v1.png", "v2.png", "v3.png"}) pictureFile(dir / other, "blue");
  pictureFile(dir / "x%02d.png", "red");
  struct Case {
    const char* name;
    std::string file;  // the name in dir, its own bytes
    bool held;         // a reader holds it meanwhile
    int frames;        // 0: the clip's 25
  } cases[] = {
      {"held by a reader", "held.mkv", true, 0},
      {"a name that is not UTF-8", "clip \xff\xfe.mkv", false, 0},
      {"a '%d' name beside v1 to v3", "v%d.png", false, 1},
      {"a '%02d' name alone", "x%02d.png", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = dir / c.file;
    if (c.frames == 0) testing::writeFile(path, testing::readFile(clip));
    std::optional<ReaderLock> lock;
    if (c.held) lock.emplace(path);
    ImportSettings s = tiny();
    s.frameRate = 25;
    std::optional<import::VideoSource> opened;
    try {
      opened.emplace(fromUtf8KeepingBytes(path.string()), s);
    } catch (const import::ImportError& e) {
      ADD_FAILURE() << toUtf8(e.text());
      continue;
    }
    import::VideoSource& source = *opened;
    ByteVectorSink sink;
    import::writeImportedVideo(source, sink);
    const P2vInfo info = examineP2v(sink.bytes(), sink.bytes().size());
    ASSERT_TRUE(info.complete());
    if (c.frames == 0) {
      EXPECT_EQ(source.importFacts().frameCount, 25);
    } else {
      // the one picture named, red
      EXPECT_EQ(source.importFacts().frameCount, c.frames);
      const std::uint8_t* pixel = sink.bytes().data() + info.recordOffset(0) + source.importFacts().bitmap.pixelOffset;
      EXPECT_GT(pixel[2], 200);
      EXPECT_LT(pixel[0], 50);
    }
  }
}

TEST(ImportInputs, TheFileIsOpenedOnce) {
  // one demuxer gives the picture and the sound; the scan for the end of a
  // transport stream, which states no length, reads the same open file
  struct Case {
    const char* name;
    std::filesystem::path clip;
  } cases[] = {
      {"Matroska with sound", countingClip("counting.mkv", "48000", "2", "2")},
      {"MPEG-TS with sound", makeClip("sound.ts", {"-f", "lavfi", "-i", "color=c=black:s=16x16:r=25:d=2", "-f", "lavfi",
                                                  "-i", "sine=d=2", "-c:v", "mpeg2video", "-c:a", "mp2"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem files;
    files.addFile("/clips/in" + c.clip.extension().string(), testing::readFile(c.clip));
    files.install();
    {
      ImportSettings s = tiny(8, 8);
      s.frameRate = 25;
      s.startMicros = 500'000;
      import::VideoSource source(u"/clips/in" + testing::u16(c.clip.extension().string()), s);
      ByteVectorSink sink;
      import::writeImportedVideo(source, sink);
      EXPECT_EQ(source.importFacts().frameCount, 38);
      EXPECT_EQ(files.openCount(), 1);
    }
    EXPECT_EQ(files.opensMade(), 1u);
    EXPECT_EQ(files.openCount(), 0);
    files.uninstall();
  }
}

// ---------------------------------------------------------------------------
// Damaged streams that import_fuzz found, kept as its seeds (the media bytes
// and an 8-byte trailer of the settings, which are spelled out here).

#ifdef KELVARO_FUZZ_CORPUS
testing::Bytes fuzzSeedMedia(const char* name) {
  testing::Bytes bytes = testing::readFile(std::filesystem::path(KELVARO_FUZZ_CORPUS) / "import_fuzz" / name);
  bytes.resize(bytes.size() >= 8 ? bytes.size() - 8 : 0);
  return bytes;
}

TEST(ImportDamagedStreams, InterlacedPicturesThatChangeSizeAreDeinterlacedAtEachSize) {
  // An MPEG-4 stream of interlaced 16 x 12 pictures that turn 16 x 337: the
  // deinterlacer set up for the first size was handed the larger ones and
  // read past them (ASan: a segmentation fault in bwdif's threads).
  testing::TempDir dir;
  testing::writeFile(dir / "sizes", fuzzSeedMedia("finding-mpeg4-interlaced-size-change"));
  ImportSettings s = tiny(1, 1);
  s.frameRate = 19;
  s.bitmapBits = 16;
  s.fit = Fit::kCrop;
  s.channels = 1;
  s.bitsPerSample = 8;
  s.sampleRate = 19 * 140;
  s.durationMicros = 300'000;
  s.decodeThreads = 1;
  const Imported imported = importClip(dir / "sizes", s);
  EXPECT_TRUE(imported.info.complete());
  EXPECT_EQ(imported.facts.frameCount, 6);
}
#endif

}  // namespace
}  // namespace kelvaro::import_test
