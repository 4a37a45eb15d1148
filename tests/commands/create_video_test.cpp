#include "commands/create_video.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "p2v/p2v_format.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "support/recording_host.h"

namespace kelvaro {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::makeBmp;
using testing::makeWav;
using testing::readFile;
using testing::RecordingHost;
using testing::TempDir;
using testing::u16;
using testing::WavSpec;
using testing::writeFile;

// The fixture: frames f0000.bmp .. f0002.bmp of 600 bytes (2 video sectors),
// and 16-bit stereo at 800 samples/s, so 25 fps gives 32 samples = 128 bytes
// (1 audio sector) per frame.
constexpr std::size_t kBitmapSize = 600;
constexpr std::size_t kAudioPerFrame = 128;

struct Fixture {
  TempDir dir;
  fs::path wav = dir / "tone.wav";
  fs::path out = dir / "out.p2v";
  std::vector<fs::path> frames;
  RecordingHost host;
  std::optional<File> holder;  // a file held open elsewhere during the run

  explicit Fixture(std::size_t audioBytes = 3 * kAudioPerFrame) {
    writeFile(wav, makeWav(WavSpec{.sampleRate = 800, .audioBytes = static_cast<std::uint32_t>(audioBytes)}));
    for (int i = 0; i < 3; ++i) {
      frames.push_back(dir / ("f000" + std::to_string(i) + ".bmp"));
      writeFile(frames.back(), makeBmp(8, 6, 24, kBitmapSize, static_cast<std::uint8_t>(i * 40)));
    }
    host.values = testing::dialogValues(u16(wav), u16(frames.back()));
    host.values.m_frameRate = 25;
    host.saveAnswer = u16(out);
  }

  // What a record of frame i holds: the bitmap, padding, the audio, padding.
  Bytes record(int i, bool withAudio = true) const {
    Bytes r = readFile(frames[static_cast<std::size_t>(i)]);
    r.resize(kBitmapSize);
    r.resize(1024, 0);
    if (withAudio) {
      for (std::size_t k = 0; k < kAudioPerFrame; ++k) r.push_back(testing::audioByte(static_cast<std::size_t>(i) * kAudioPerFrame + k));
      r.resize(1024 + 512, 0);
    }
    return r;
  }
};

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

const std::vector<std::string> kBeforeSave = {"load", "show", "save"};

std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The outcome is what a front end's exit status comes from: only a file
// written and named is complete, every other ending is a stop.
TEST(CreateVideo, OutcomeIsCompleteOnlyWhenTheFileIsNamed) {
  struct Case {
    std::string_view name;
    void (*arrange)(Fixture&);
    CreateOutcome outcome;
  };
  const Case cases[] = {
      {"completes", [](Fixture&) {}, CreateOutcome::kComplete},
      {"save cancelled", [](Fixture& f) { f.host.saveAnswer.reset(); }, CreateOutcome::kStopped},
      {"invalid frame rate", [](Fixture& f) { f.host.values.m_frameRate = 0; }, CreateOutcome::kStopped},
      {"frame missing", [](Fixture& f) { fs::remove(f.frames[1]); }, CreateOutcome::kStopped},
      {"audio runs out", [](Fixture& f) { writeFile(f.wav, makeWav(WavSpec{.sampleRate = 800, .audioBytes = 100})); },
       CreateOutcome::kStopped},
      {"no data tag", [](Fixture& f) { writeFile(f.wav, Bytes(60, 0)); }, CreateOutcome::kStopped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    c.arrange(f);
    EXPECT_EQ(createVideo(f.host), c.outcome);
    EXPECT_EQ(fs::exists(f.out), c.outcome == CreateOutcome::kComplete);
  }
}

TEST(CreateVideo, CompletesWithTheWholeLogAndFile) {
  Fixture f;
  f.host.values.m_log = u"earlier";
  createVideo(f.host);
  EXPECT_EQ(f.host.calls, plus(kBeforeSave, {"range:2", "position:0", "position:1", "position:2", "show",
                                             "message:Video creation complete."}));
  const Bytes file = readFile(f.out);
  ASSERT_EQ(file.size(), 512u + 3 * 1536);
  EXPECT_EQ(Bytes(file.begin() + 512, file.end()), concat({f.record(0), f.record(1), f.record(2)}));
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "P2VF");
  const std::u16string tail =
      u"Bmp Filename Prefix = (f)\r\n"
      u"video framerate = 25\r\n"
      u"#frames = 3\r\n"
      u"#blocks video per frame = 2\r\n"
      u"#blocks audio per frame = 1\r\n"
      u"width of video = 8\r\n"
      u"height of video = 6\r\n"
      u"bpp of image = 24\r\n"
      u"# audio channels = 2\r\n"
      u"# audio samples/s = 800\r\n"
      u"# audio samples/frame = 32\r\n";
  EXPECT_TRUE(f.host.values.m_log.starts_with(u"Creating Video...\r\nWav filesize = "));
  EXPECT_TRUE(f.host.values.m_log.ends_with(tail));
  EXPECT_EQ(f.host.logBox, f.host.values.m_log);
  ASSERT_TRUE(f.host.lastSaveRequest);
  EXPECT_EQ(f.host.lastSaveRequest->filter, u"P2 Video File (*.p2v)|*.p2v|All Files (*.*)|*.*||");
  EXPECT_EQ(f.host.lastSaveRequest->defaultExtension, u"p2v");
  EXPECT_EQ(f.host.lastSaveRequest->initialName, u"Output");
  EXPECT_TRUE(f.host.lastSaveRequest->confirmOverwrite);

  // A second run starts its log afresh and gives the same file.
  createVideo(f.host);
  EXPECT_EQ(readFile(f.out), file);
  EXPECT_EQ(f.host.values.m_log.find(u"Creating Video...", 1), std::u16string::npos);
}

// Every way the run can end before completion, with the calls it makes.
// None of them leaves anything on disk: a file that was at the chosen path
// keeps its bytes, a new name stays free, and no temporary file is left.
struct Ending {
  const char* name;
  std::size_t audioBytes;
  std::function<void(Fixture&)> prepare;
  std::vector<std::string> calls;  // after load, show, save
};

// The names in the folder that no fixture made: what a run left behind.
std::vector<std::string> strayNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".kelvaro-")) names.push_back(name);
  }
  return names;
}

class CreateVideoEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(CreateVideoEnding, LeavesTheChosenFileAsItWas) {
  const Ending& e = GetParam();
  for (const bool outputExists : {false, true}) {
    SCOPED_TRACE(outputExists ? "over an existing file" : "under a new name");
    Fixture f(e.audioBytes);
    if (e.prepare) e.prepare(f);
    const Bytes old(5000, 0xEE);
    if (outputExists && !fs::exists(f.out)) writeFile(f.out, old);
    std::vector<std::pair<fs::path, Bytes>> before;
    for (const fs::path& p : {f.wav, f.frames[0], f.frames[1], f.frames[2], f.out}) {
      if (fs::is_regular_file(p)) before.emplace_back(p, readFile(p));
    }
    // While a message box is up, the WAV file is still held by the run.
    bool wavHeldAtMessage = true;
    f.host.onMessage = [&] { wavHeldAtMessage = !File::tryOpenRead(f.wav.native(), u"w").has_value(); };
    runCommand(f.host, &createVideo);

    EXPECT_EQ(f.host.callsWithoutPositions(), plus(kBeforeSave, e.calls));
    const std::u16string twoLines = f.host.values.m_log.substr(0, f.host.values.m_log.find(u"\r\n", 19) + 2);
    EXPECT_EQ(f.host.logBox, twoLines) << "the box shows the first two lines only";
    EXPECT_TRUE(wavHeldAtMessage);
    File::openRead(u16(f.wav));  // released once the run has left

    if (std::none_of(before.begin(), before.end(), [&](const auto& b) { return b.first == f.out; })) {
      EXPECT_FALSE(fs::exists(f.out)) << "no output file";
    }
    for (const auto& [path, bytes] : before) EXPECT_EQ(readFile(path), bytes) << path << " changed";
    EXPECT_EQ(strayNames(f.dir.path()), std::vector<std::string>{}) << "a temporary file was left";
  }
}

const Ending kEndings[] = {
    {"SaveCancelled", 384, [](Fixture& f) { f.host.saveAnswer.reset(); }, {}},
    {"OutputFolderMissing", 384, [](Fixture& f) { f.host.saveAnswer = u16(f.dir / "no" / "out.p2v"); },
     {"message:Unable to open output file."}},
    {"OutputIsTheWav", 384, [](Fixture& f) { f.host.saveAnswer = u16(f.dir.path()) + u"/./tone.wav"; },
     {"message:Unable to open output file."}},
    {"OutputIsTheLastBitmap", 384, [](Fixture& f) { f.host.saveAnswer = u16(f.dir.path()) + u"//f0002.bmp"; },
     {"message:Unable to open output file."}},
    {"OutputIsAFrameByAHardLink", 384,
     [](Fixture& f) {
       fs::create_directory(f.dir / "elsewhere");
       fs::create_hard_link(f.frames[1], f.dir / "elsewhere" / "out.p2v");
       f.host.saveAnswer = u16(f.dir / "elsewhere" / "out.p2v");
     },
     {"message:Unable to open output file."}},
#ifndef _WIN32  // symlinks need privileges on Windows
    {"OutputIsAFrameBySymlink", 384,
     [](Fixture& f) {
       fs::create_symlink(f.frames[0], f.dir / "link.p2v");
       f.host.saveAnswer = u16(f.dir / "link.p2v");
     },
     {"message:Unable to open output file."}},
#endif
#ifndef _WIN32  // a case-insensitive file system already has this name: the frame itself
    {"OutputWouldStandInForAFrame", 384,
     [](Fixture& f) {
       f.out = f.dir / "f0001.BMP";  // a new name that frame 1's path would find
       f.host.saveAnswer = u16(f.out);
     },
     {"message:Unable to open output file."}},
#endif
    {"OutputIsAFolder", 384, [](Fixture& f) { f.host.saveAnswer = u16(f.dir.path()); },
     {"message:Unable to open output file."}},
    {"FrameRateZero", 384, [](Fixture& f) { f.host.values.m_frameRate = 0; }, {"message:Invalid Frame Rate."},},
    {"FrameRateNegative", 384, [](Fixture& f) { f.host.values.m_frameRate = -5; }, {"message:Invalid Frame Rate."}},
    {"FirstIndexAboveTheLast", 384,
     [](Fixture& f) {
       f.host.values.m_firstIsZero = CheckState::kClear;
       f.host.values.m_firstBitmapTitle = u"f0005";
       f.host.values.m_lastBitmapTitle = u"f0003";
     },
     {"message:No frame to write: the first index, 5, is above the last index, 3."}},
    {"OutputIsTheFirstBitmapOutsideTheSeriesFolder", 384,
     [](Fixture& f) {
       fs::create_directory(f.dir / "first");
       f.host.values.m_firstIsZero = CheckState::kClear;
       f.host.values.m_firstBitmapPath = u16(f.dir / "first" / "f0000.bmp");
       f.host.values.m_firstBitmapTitle = u"f0000";
       writeFile(f.dir / "first" / "f0000.bmp", Bytes(600, 0x11));
       f.out = f.dir / "first" / "f0000.bmp";
       f.host.saveAnswer = u16(f.out);
     },
     {"message:Unable to open output file."}},
    {"LayoutOutOfRange", 384,
     [](Fixture& f) {
       Bytes wav = readFile(f.wav);
       wav[22] = wav[23] = wav[34] = wav[35] = 0xFF;  // 65535 channels of 65535 bits
       writeFile(f.wav, wav);
     },
     {"error:The audio of one frame is too large: 65535 channels x 65535 bits x 32 samples per frame leaves the 32-bit range."},},
    {"MiddleFrameMissing", 384, [](Fixture& f) { fs::remove(f.frames[1]); }, {"range:2", "message:BMP File read fail 1."}},
    {"MiddleFrameIsAFolder", 384,
     [](Fixture& f) {
       fs::remove(f.frames[1]);
       fs::create_directory(f.frames[1]);
     },
     {"range:2", "message:BMP File read fail 1."}},
    {"MiddleFrameShort", 384, [](Fixture& f) { fs::resize_file(f.frames[1], kBitmapSize - 1); },
     {"range:2", "message:BMP File read fail 2."}},
#ifdef _WIN32  // POSIX has no mandatory locks: a shared open reads the frame all the same
    {"FirstFrameHeldExclusivelyElsewhere", 384, [](Fixture& f) { f.holder = File::openRead(u16(f.frames[0])); },
     {"range:2", "message:BMP File read fail 1."}},
#endif
    {"WavRunsOutAtIndexOne", 200, nullptr, {"range:2", "message:Wav file read fail 1."}},
#ifndef _WIN32  // /dev/full: a POSIX device
    {"OutputOnAFullDevice", 384, [](Fixture& f) { f.host.saveAnswer = u"/dev/full"; },
     {"error:Disk full while accessing /dev/full."}},
#endif
};

INSTANTIATE_TEST_SUITE_P(Endings, CreateVideoEnding, ::testing::ValuesIn(kEndings),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(CreateVideo, LongerFrameGivesOnlyItsFirstBytes) {
  Fixture f;
  Bytes longer = readFile(f.frames[0]);
  longer.resize(kBitmapSize + 700, 0x55);
  writeFile(f.frames[0], longer);
  createVideo(f.host);
  const Bytes file = readFile(f.out);
  EXPECT_EQ(Bytes(file.begin() + 512, file.begin() + 512 + 1536), f.record(0));
  EXPECT_EQ(f.host.calls.back(), "message:Video creation complete.");
}

TEST(CreateVideo, IndexRangesAndProgress) {
  struct Case {
    const char* name;
    std::u16string firstTitle;
    std::u16string lastTitle;
    std::string framesLine;
    std::vector<std::int32_t> positions;
    std::string range;
    std::size_t fileSize;
  } cases[] = {
      {"one frame", u"f0002", u"f0002", "#frames = 1", {2}, "range:2", 512 + 1536},
      {"from one to two", u"f0001", u"f0002", "#frames = 2", {1, 2}, "range:2", 512 + 2 * 1536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.host.values.m_firstIsZero = CheckState::kClear;
    f.host.values.m_firstBitmapTitle = c.firstTitle;
    f.host.values.m_lastBitmapTitle = c.lastTitle;
    createVideo(f.host);
    EXPECT_NE(toUtf8(f.host.values.m_log).find(c.framesLine + "\r\n"), std::string::npos);
    EXPECT_EQ(f.host.positions, c.positions);
    EXPECT_NE(std::find(f.host.calls.begin(), f.host.calls.end(), c.range), f.host.calls.end());
    EXPECT_EQ(f.host.calls.back(), "message:Video creation complete.");
    EXPECT_EQ(fs::file_size(f.out), c.fileSize);
  }
}

// Other programs that read the frames at the same time disturb nothing.
TEST(CreateVideo, FramesReadBySomeoneElseAreReadToo) {
  Fixture f;
  File reader = File::openRead(u16(f.frames[1]), Sharing::kShared);
  createVideo(f.host);
  EXPECT_EQ(f.host.calls.back(), "message:Video creation complete.");
  EXPECT_EQ(fs::file_size(f.out), 512u + 3 * 1536);
}

TEST(CreateVideo, ReplacesAnExistingFileOnlyAtCompletion) {
  Fixture f;
  writeFile(f.out, Bytes(5000, 0xEE));
  // While the frames are written, the chosen name still holds the old file.
  std::vector<std::size_t> sizesSeen;
  f.host.onPosition = [&] { sizesSeen.push_back(static_cast<std::size_t>(fs::file_size(f.out))); };
  createVideo(f.host);
  EXPECT_EQ(f.host.calls.back(), "message:Video creation complete.");
  EXPECT_EQ(sizesSeen, (std::vector<std::size_t>{5000, 5000, 5000}));
  const Bytes file = readFile(f.out);
  EXPECT_EQ(Bytes(file.begin() + 512, file.end()), concat({f.record(0), f.record(1), f.record(2)}));
  EXPECT_EQ(strayNames(f.dir.path()), std::vector<std::string>{});
}

// The save box asked about no file (none stood there when it was answered),
// so a file that appears while the frames are written is not replaced: the
// run ends with the output-open failure and says why. Where the box asked
// and the user agreed, the file there is replaced.
TEST(CreateVideo, AFileThatAppearsAfterTheSaveBoxIsReplacedOnlyWhenTheBoxAsked) {
  for (const bool existedWhenAnswered : {false, true}) {
    SCOPED_TRACE(existedWhenAnswered ? "the box asked" : "no file when the box was answered");
    Fixture f;
    if (existedWhenAnswered) writeFile(f.out, Bytes(5000, 0xEE));
    const Bytes other(77, 0x42);  // another run's video
    f.host.onPosition = [&] {
      if (f.host.positions.size() == 2) writeFile(f.out, other);
    };
    const CreateOutcome outcome = createVideo(f.host);
    if (existedWhenAnswered) {
      EXPECT_EQ(outcome, CreateOutcome::kComplete);
      EXPECT_EQ(readFile(f.out).size(), 512u + 3 * f.record(0).size());
    } else {
      EXPECT_EQ(outcome, CreateOutcome::kStopped);
      EXPECT_EQ(f.host.calls.back(), "message:Unable to open output file.");
      EXPECT_EQ(f.host.advice, std::vector<std::string>{toUtf8(u16(f.out)) + " exists (use --force to replace it)"});
      EXPECT_EQ(readFile(f.out), other) << "the file that appeared was replaced";
    }
    EXPECT_EQ(strayNames(f.dir.path()), std::vector<std::string>{});
  }
}

TEST(CreateVideo, FrameRateAboveSampleRateStoresVideoOnly) {
  Fixture f;
  f.host.values.m_frameRate = 801;
  createVideo(f.host);
  const Bytes file = readFile(f.out);
  ASSERT_EQ(file.size(), 512u + 3 * 1024);
  EXPECT_EQ(Bytes(file.begin() + 512, file.begin() + 512 + 1024), f.record(0, false));
  EXPECT_NE(f.host.values.m_log.find(u"#blocks audio per frame = 0\r\n"), std::u16string::npos);
  EXPECT_NE(f.host.values.m_log.find(u"# audio samples/frame = 0\r\n"), std::u16string::npos);
}

TEST(CreateVideo, AudioContinuesPastTheDataChunk) {
  // foundDataSize does not limit the reads: bytes of a chunk behind it count as audio.
  Fixture f(kAudioPerFrame);  // one frame's worth inside the chunk
  Bytes wav = readFile(f.wav);
  for (std::size_t k = kAudioPerFrame; k < 3 * kAudioPerFrame; ++k) wav.push_back(testing::audioByte(k));
  writeFile(f.wav, wav);
  createVideo(f.host);
  EXPECT_EQ(f.host.calls.back(), "message:Video creation complete.");
  const Bytes file = readFile(f.out);
  EXPECT_EQ(Bytes(file.begin() + 512, file.end()), concat({f.record(0), f.record(1), f.record(2)}));
}


// A new output in the frames' folder named like a frame of the series would
// stand in for that frame. Both ends of the range count. Both series below
// run from -7 to 5 (the first title's digits wrap to -7): with ten digits the
// names carry the sign ("%010d"), with four they lose it, so frame -7 is
// named like frame 7 would be.
TEST(CreateVideo, RefusesANewOutputNamedLikeAFrameAtEitherEndOfTheRange) {
  struct Case {
    const char* name;
    std::string lastName;
    std::string outputName;
    bool refused;
  };
  const std::string tenDigits = "f0000000005.bmp";
  const std::string fourDigits = "fxxxxxx0005.bmp";
  const Case cases[] = {
      {"TenDigitsFirstIndex", tenDigits, "f-000000007.bmp", true},
      {"TenDigitsFirstIndexUpperCase", tenDigits, "f-000000007.BMP", true},
      {"TenDigitsMinusOne", tenDigits, "f-000000001.bmp", true},
      {"TenDigitsZero", tenDigits, "f0000000000.bmp", true},
      // The last bitmap itself where case is ignored.
      {"TenDigitsLastIndex", tenDigits, "f0000000005.BMP", true},
      {"TenDigitsBelowTheFirstIndex", tenDigits, "f-000000008.bmp", false},
      {"TenDigitsAboveTheLastIndex", tenDigits, "f0000000006.bmp", false},
      {"TenDigitsPositiveTwinOfTheFirstIndex", tenDigits, "f0000000007.bmp", false},
      {"FourDigitsFirstIndex", fourDigits, "fxxxxxx0007.bmp", true},
      {"FourDigitsMinusSix", fourDigits, "fxxxxxx0006.bmp", true},
      {"FourDigitsOne", fourDigits, "fxxxxxx0001.bmp", true},
      {"FourDigitsLastIndex", fourDigits, "fxxxxxx0005.BMP", true},
      {"FourDigitsBelowTheFirstIndex", fourDigits, "fxxxxxx0008.bmp", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    const fs::path last = f.dir / c.lastName;
    fs::copy_file(f.frames[2], last);
    f.host.values = testing::dialogValues(u16(f.wav), u16(last));
    f.host.values.m_frameRate = 25;
    f.host.values.m_firstIsZero = CheckState::kClear;
    f.host.values.m_firstBitmapTitle = u"f4294967289";
    f.out = f.dir / c.outputName;
    f.host.saveAnswer = u16(f.out);
    const bool existed = fs::exists(f.out);
    createVideo(f.host);
    ASSERT_NE(toUtf8(f.host.values.m_log).find("first bitmap index = -7\r\n"), std::string::npos);
    if (c.refused) {
      EXPECT_EQ(f.host.calls.back(), "message:Unable to open output file.");
      EXPECT_EQ(fs::exists(f.out), existed) << "no file made";
    } else {
      // Past the check, the run stops at the first frame it lacks (-7 or -6).
      EXPECT_EQ(f.host.calls.back(), "message:BMP File read fail 1.");
    }
  }
}

// Long records through the gathering: the WAV audio spans several of the
// reader's 1 MiB pieces (a frame's slice straddles their ends, and the data
// starts at byte 78 behind a LIST chunk), and the records more than one of
// the writer's buffers, so the writer thread writes while frames are read.
// Every byte must stand where a plain frame-by-frame copy puts it.
TEST(CreateVideo, LongRecordsComeOutByteForByte) {
  TempDir dir;
  constexpr int kFrames = 48;
  constexpr std::size_t kBitmap = 200000;  // 391 sectors, 200 bytes of padding
  constexpr std::size_t kAudio = 176400;   // 1 fps, 44100 Hz stereo 16-bit: 345 sectors
  const fs::path wav = dir / "tone.wav";
  writeFile(wav, makeWav(WavSpec{.audioBytes = static_cast<std::uint32_t>(kFrames * kAudio), .listChunk = true}));
  std::vector<Bytes> frames;
  char name[16];
  for (int i = 0; i < kFrames; ++i) {
    frames.push_back(makeBmp(320, 200, 24, kBitmap, static_cast<std::uint8_t>(i * 5 + 1)));
    std::snprintf(name, sizeof name, "f%02d.bmp", i);
    writeFile(dir / name, frames.back());
  }
  RecordingHost host;
  host.values = testing::dialogValues(u16(wav), u16(dir / name));
  host.values.m_frameRate = 1;
  host.saveAnswer = u16(dir / "out.p2v");
  createVideo(host);
  ASSERT_EQ(host.calls.back(), "message:Video creation complete.");

  Bytes expected;
  for (int i = 0; i < kFrames; ++i) {
    Bytes record = frames[static_cast<std::size_t>(i)];
    record.resize(391 * 512, 0);
    for (std::size_t k = 0; k < kAudio; ++k) record.push_back(testing::audioByte(static_cast<std::size_t>(i) * kAudio + k));
    record.resize((391 + 345) * 512, 0);
    expected.insert(expected.end(), record.begin(), record.end());
  }
  const Bytes file = readFile(dir / "out.p2v");
  ASSERT_EQ(file.size(), 512 + expected.size());
  EXPECT_TRUE(Bytes(file.begin() + 512, file.end()) == expected) << "a record differs";
}

// The advice that follows a message goes to the host apart from its calls:
// a dialog shows the fixed text alone.
TEST(CreateVideo, AdviceFollowsTheMessageApartFromTheCalls) {
  Fixture f;
  fs::remove(f.frames[1]);
  createVideo(f.host);
  EXPECT_EQ(f.host.calls.back(), "message:BMP File read fail 1.");
  ASSERT_EQ(f.host.advice.size(), 1u);
  EXPECT_EQ(f.host.advice[0], "frame 1, " + toUtf8(u16(f.dir / "f0001.bmp")) +
                                 ", does not exist: every index from 0 to 2 needs a bitmap file, named with 4 "
                                 "digits (kelvaro-cli check lists the missing ones)");
}

}  // namespace
}  // namespace kelvaro
