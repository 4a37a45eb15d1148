// kelvaro-cli check on series built in code: its findings, verdict and exit
// status, and then create on the same inputs, which must end exactly where
// check said (same index, same message, same output length).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "cli/cli_run.h"
#include "p2v/p2v_reader.h"
#include "platform/file.h"
#include "platform/little_endian.h"
#include "support/fixtures.h"

namespace kelvaro {
namespace {

using inspect_test::linesOf;
using inspect_test::CliRun;
using inspect_test::runCli;
using testing::Bytes;

// Rounds up to 1024 bytes on disk. The expected lines below quote sector counts and file lengths
// worked out from this value, so changing it means recomputing them.
constexpr std::size_t kBitmapSize = 1000;  // 2 sectors
// 44100 / 30 = 1470 samples of 4 bytes give 5880 bytes, which take 12 sectors of 512. With the
// bitmap's 2 sectors a frame record has 14 sectors, the 7168 bytes in the expected lines.
constexpr std::size_t kAudioPerFrame = 5880;  // 44100 Hz, 16-bit stereo, 30 frames/s

// The index is padded to four digits, so index 2 gives frame0002.bmp. Indices up to 9999 keep
// names of one length, and the FAT32 test uses exactly that last one.
std::string framePath(const std::filesystem::path& dir, int index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame%04d.bmp", index);
  return (dir / name).string();
}

// Takes the paths alone, so comparing two listings shows files added or removed, but not a file
// whose bytes changed in place.
std::set<std::filesystem::path> listing(const std::filesystem::path& dir) {
  std::set<std::filesystem::path> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) names.insert(entry.path());
  return names;
}

// check's report holds each of lines and ends with the last of them (the
// verdict), and its exit status is the verdict's.
void expectCheckLines(const CliRun& run, const std::vector<std::string>& lines) {
  const std::vector<std::string> got = linesOf(run.out);
  ASSERT_FALSE(got.empty()) << run.err;
  for (const std::string& line : lines) {
    EXPECT_NE(std::find(got.begin(), got.end(), line), got.end()) << line << "\n" << run.out;
  }
  EXPECT_EQ(got.back(), lines.back());
  EXPECT_EQ(run.status, lines.back() == "create would complete" ? 0 : 1);
}

// kelvaro-cli COMMAND on the series' inputs (--wav, --last-bitmap, ...),
// then more, run in dir.
CliRun runOn(const std::string& command, const std::vector<std::string>& inputs, const std::filesystem::path& dir,
             const std::vector<std::string>& more = {}) {
  std::vector<std::string> args = {command};
  args.insert(args.end(), inputs.begin(), inputs.end());
  args.insert(args.end(), more.begin(), more.end());
  return runCli(args, dir);
}

bool contains(const std::vector<int>& v, int i) { return std::find(v.begin(), v.end(), i) != v.end(); }

// One series on disk and what both commands must say about it. The index lists are applied
// independently while the files are written, so one case can combine faults, such as a gap at
// index 3 and a short frame at index 1.
struct Case {
  std::string_view name;
  int frames;  // indices 0 .. frames-1; the last one is always written
  std::vector<int> missing;
  // These files hold 990 bytes where the last bitmap holds 1000, too few for the fixed read size,
  // so create stops there with "BMP File read fail 2.".
  std::vector<int> shorter;  // 10 bytes short
  // These files hold 1010 bytes. They are reported but don't stop create, which stores the first
  // 1000.
  std::vector<int> longer;   // 10 bytes long
  std::vector<int> narrow;   // 160 pixels wide
  // Size of the sound data itself. Divided by the bytes per frame and rounded down, it gives the
  // number of frames that have audio.
  std::size_t audioBytes;
  std::int32_t frameRate;
  // Compared as whole lines, in no particular order; check may print further lines without failing
  // the case.
  std::vector<std::string> findings;  // lines check must print
  // Must be the last line of check's output, and also decides the expected exit status: 0 for
  // "create would complete", 1 for anything else.
  std::string verdict;
  std::string createMessage;  // the message create then shows
  int stopIndex;              // -1: create completes or stops before any frame
  bool stopInAudio;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Check : public ::testing::TestWithParam<Case> {};

TEST_P(Check, FindingsVerdictAndWhatCreateThenDoes) {
  const Case& c = GetParam();
  testing::TempDir dir;
  const std::filesystem::path in = dir / "in";
  std::filesystem::create_directory(in);
  const std::string wav = (in / "tone.wav").string();
  testing::writeFile(wav, testing::makeWav({.audioBytes = static_cast<std::uint32_t>(c.audioBytes)}));
  for (int i = 0; i < c.frames; ++i) {
    if (contains(c.missing, i)) continue;
    std::size_t size = kBitmapSize;
    if (contains(c.shorter, i)) size -= 10;
    if (contains(c.longer, i)) size += 10;
    const std::int32_t width = contains(c.narrow, i) ? 160 : 320;
    testing::writeFile(framePath(in, i), testing::makeBmp(width, 240, 24, size, static_cast<std::uint8_t>(i)));
  }
  const std::vector<std::string> inputs = {"--wav", wav, "--last-bitmap", framePath(in, c.frames - 1),
                                           "--frame-rate", std::to_string(c.frameRate)};
  const std::set<std::filesystem::path> before = listing(in);
  const CliRun checked = runOn("check", inputs, dir.path());
  EXPECT_EQ(listing(in), before) << "check wrote into the series folder";
  EXPECT_EQ(checked.status, c.verdict == "create would complete" ? 0 : 1) << checked.out << checked.err;
  const std::vector<std::string> lines = linesOf(checked.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), c.verdict);
  for (const std::string& finding : c.findings) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), finding), lines.end()) << "missing line: " << finding << "\n"
                                                                          << checked.out;
  }
  // The analysis report is info's, unchanged.
  const CliRun info = runCli({"info", "--wav", wav, "--last-bitmap", framePath(in, c.frames - 1)}, dir.path());
  EXPECT_EQ(checked.out.substr(0, info.out.size()), info.out);

  // create on the same inputs ends where check said.
  const std::string output = (dir / "out.p2v").string();
  const CliRun created = runOn("create", inputs, dir.path(), {"--output", output});
  EXPECT_EQ(created.status, c.createMessage == "Video creation complete." ? 0 : 1);
  EXPECT_NE(created.err.find("kelvaro-cli: " + c.createMessage + "\n"), std::string::npos) << created.err;
  if (c.createMessage != "Video creation complete.") {
    EXPECT_FALSE(std::filesystem::exists(output)) << "a run that stops leaves no file";
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "create would write nothing: a file already at the output path keeps its bytes"),
              lines.end())
        << checked.out;
  }
}

const Case kCases[] = {
    {"GoodSeries", 4, {}, {}, {}, {}, 4 * kAudioPerFrame, 30,
     {"series: 4 frames, index 0 to 3, each read as 1000 bytes (2 sectors)",
      "audio: 23520 bytes behind the \"data\" tag, 5880 per frame (1470 samples): enough for all 4 frames, nothing "
      "left over",
      "audio dropped per frame: 0 bytes (1470 samples per frame, 1470 kept); no drift",
      "output: 29184 bytes (57 sectors), 4 frame records of 7168 bytes", "playing time: 0.133 s (0:00:00.133)",
      "read rate: 0.215 MB/s (7168-byte frame records at 30 frames/s): the card and the board must read this fast "
      "to play the file"},
     "create would complete", "Video creation complete.", -1, false},
    {"Gap", 6, {2, 3}, {}, {}, {}, 6 * kAudioPerFrame, 30, {"missing frames: 2 to 3 (2 frames)"},
     "create would stop at index 2: BMP File read fail 1.", "BMP File read fail 1.", 2, false},
    {"ShortFrame", 4, {}, {1}, {}, {}, 4 * kAudioPerFrame, 30,
     {"frames shorter than the last bitmap (1000 bytes): 1 (1 frame)"},
     "create would stop at index 1: BMP File read fail 2.", "BMP File read fail 2.", 1, false},
    {"ShortAudio", 4, {}, {}, {}, {}, 2 * kAudioPerFrame + 100, 30,
     {"audio: 11860 bytes behind the \"data\" tag, 5880 per frame (1470 samples): enough for 2 of 4 frames; 2 frames "
      "of audio missing, \"Wav file read fail 1.\" at index 2"},
     "create would stop at index 2: Wav file read fail 1.", "Wav file read fail 1.", 2, true},
    {"MixedSizes", 4, {}, {}, {2}, {1}, 4 * kAudioPerFrame + 2 * kAudioPerFrame + 7, 30,
     {"frames whose width, height or bit count differ from the last bitmap's (320 x 240, 24 bpp): 1 (1 frame); "
      "index 1 is 160 x 240, 24 bpp",
      "frames longer than the last bitmap (only their first 1000 bytes are stored): 2 (1 frame)",
      "audio: 35287 bytes behind the \"data\" tag, 5880 per frame (1470 samples): enough for all 4 frames, 11767 "
      "bytes (2 frames of audio) left over"},
     "create would complete", "Video creation complete.", -1, false},
    {"FrameStopBeforeAudioStopAtOneIndex", 5, {3}, {1}, {}, {}, 1 * kAudioPerFrame, 30,
     {"missing frames: 3 (1 frame)", "frames shorter than the last bitmap (1000 bytes): 1 (1 frame)"},
     "create would stop at index 1: BMP File read fail 2.", "BMP File read fail 2.", 1, false},
    {"AudioStopBeforeAGap", 5, {3}, {}, {}, {}, 1 * kAudioPerFrame, 30, {"missing frames: 3 (1 frame)"},
     "create would stop at index 1: Wav file read fail 1.", "Wav file read fail 1.", 1, true},
    {"DriftAtTwentyFourFrames", 3, {}, {}, {}, {}, 3 * 7348, 24,
     {"audio dropped per frame: 2 bytes (1837.5 samples per frame, 1837 kept); the sound falls short of the picture "
      "by 16.3 ms per minute"},
     "create would complete", "Video creation complete.", -1, false},
    {"InvalidFrameRate", 2, {}, {}, {}, {}, 2 * kAudioPerFrame, 0, {},
     "create would stop before the first frame: Invalid Frame Rate.", "Invalid Frame Rate.", -1, false},
    // Not "0 frames of audio": the rest does not make a frame.
    {"LessThanAFrameLeftOver", 4, {}, {}, {}, {}, 4 * kAudioPerFrame + 944, 30,
     {"audio: 24464 bytes behind the \"data\" tag, 5880 per frame (1470 samples): enough for all 4 frames, 944 bytes "
      "(less than one frame of audio) left over"},
     "create would complete", "Video creation complete.", -1, false},
    {"OneFrameLeftOver", 4, {}, {}, {}, {}, 5 * kAudioPerFrame + 1, 30,
     {"audio: 29401 bytes behind the \"data\" tag, 5880 per frame (1470 samples): enough for all 4 frames, 5881 bytes "
      "(1 frame of audio) left over"},
     "create would complete", "Video creation complete.", -1, false},
    // 2 / 30 s = 0.0666...: rounded to the millisecond in both forms.
    {"PlayingTimeInMilliseconds", 2, {}, {}, {}, {}, 2 * kAudioPerFrame, 30,
     {"playing time: 0.067 s (0:00:00.067)"}, "create would complete", "Video creation complete.", -1, false},
    // Ten runs are shown whole; from the eleventh on they are counted.
    {"TenRunsShown", 21, {1, 3, 5, 7, 9, 11, 13, 15, 17, 19}, {}, {}, {}, 21 * kAudioPerFrame, 30,
     {"missing frames: 1, 3, 5, 7, 9, 11, 13, 15, 17, 19 (10 frames)"},
     "create would stop at index 1: BMP File read fail 1.", "BMP File read fail 1.", 1, false},
    {"ElevenRuns", 23, {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21}, {}, {}, {}, 23 * kAudioPerFrame, 30,
     {"missing frames: 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, ... (1 more run) (11 frames)"},
     "create would stop at index 1: BMP File read fail 1.", "BMP File read fail 1.", 1, false},
    {"TwelveRuns", 25, {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23}, {}, {}, {}, 25 * kAudioPerFrame, 30,
     {"missing frames: 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, ... (2 more runs) (12 frames)"},
     "create would stop at index 1: BMP File read fail 1.", "BMP File read fail 1.", 1, false},
};

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits, without spaces.
INSTANTIATE_TEST_SUITE_P(Series, Check, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// --- endings before the frame loop, and the size warning ---------------------

TEST(CheckCli, MissingDataTagEndsWithReadFailed) {
  // The bitmap is sound and the one frame of the series exists, so the missing tag is all that can
  // end the run. The message goes to stderr without the "error: " that a missing file gets.
  testing::TempDir dir;
  testing::writeFile(dir / "tone.wav", testing::makeWav({.canonicalTag = false}));
  testing::writeFile(framePath(dir.path(), 0), testing::makeBmp(320, 240, 24, kBitmapSize, 0));
  const CliRun run = runCli({"check", "--wav", (dir / "tone.wav").string(), "--last-bitmap", framePath(dir.path(), 0)},
                         dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(linesOf(run.out).back(), "create would stop before the first frame: Read Failed.");
  EXPECT_EQ(run.err, "kelvaro-cli: Read Failed.\n");
}

TEST(CheckCli, MissingWavIsTheErrorReport) {
  testing::TempDir dir;
  testing::writeFile(framePath(dir.path(), 0), testing::makeBmp(320, 240, 24, kBitmapSize, 0));
  // This path is passed but not created. The same sentence must appear in the verdict on stdout
  // and, after "error: ", on stderr.
  const std::string wav = (dir / "none.wav").string();
  const CliRun run = runCli({"check", "--wav", wav, "--last-bitmap", framePath(dir.path(), 0)}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(linesOf(run.out).back(), "create would stop before the first frame: " + wav + " was not found.");
  EXPECT_EQ(run.err, "kelvaro-cli: error: " + wav + " was not found.\n");
}

// The layout's stops, before the first frame: check gives as its reason
// what create then shows, in the same words.
TEST(CheckCli, LayoutStopsAsCreateMeetsThem) {
  struct StopCase {
    const char* name;
    std::string first;  // the first bitmap's name; empty: the series starts at 0
    std::string last;
    std::uint64_t lastLength;
    testing::WavSpec wav;
    std::string text;  // check's reason, create's message
    bool error;        // create reports it as an error
  } cases[] = {
      {"NoFrame", "frame0008.bmp", "frame0003.bmp", kBitmapSize, {},
       "No frame to write: the first index, 8, is above the last index, 3.", false},
      {"SeriesTooLong", "frame0000000000.bmp", "frame2147483647.bmp", kBitmapSize, {},
       "The series from index 0 to 2147483647 holds more than 2147483647 frames.", true},
      {"BitmapTooLarge", "", "frame0001.bmp", 2200000000, {},
       "The last bitmap is too large: 2200000000 bytes, at most 2147483136 bytes fit a frame record.", true},
      {"FrameAudioTooLarge", "", "frame0001.bmp", kBitmapSize, {.channels = 65535, .bitsPerSample = 65535},
       "The audio of one frame is too large: 65535 channels x 65535 bits x 1470 samples per frame leaves the 32-bit "
       "range.",
       true},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    testing::writeFile(dir / "tone.wav", testing::makeWav(c.wav));
    testing::writeFile(dir / c.last, testing::makeBmp(320, 240, 24, kBitmapSize, 0));
    std::filesystem::resize_file(dir / c.last, c.lastLength);  // sparse past the header
    std::vector<std::string> inputs = {"--wav", (dir / "tone.wav").string(), "--last-bitmap", (dir / c.last).string()};
    if (!c.first.empty()) {
      testing::writeFile(dir / c.first, testing::makeBmp(320, 240, 24, kBitmapSize, 0));
      inputs.insert(inputs.end(), {"--first-bitmap", (dir / c.first).string()});
    }
    const CliRun checked = runOn("check", inputs, dir.path());
    EXPECT_EQ(checked.status, 1);
    const std::vector<std::string> lines = linesOf(checked.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "create would stop before the first frame: " + c.text);

    const CliRun created = runOn("create", inputs, dir.path(), {"--output", (dir / "out.p2v").string()});
    EXPECT_EQ(created.status, 1);
    EXPECT_TRUE(created.err.starts_with((c.error ? "kelvaro-cli: error: " : "kelvaro-cli: ") + c.text + "\n"))
        << created.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.p2v"));
  }
}

// 600000 bytes round up to 1172 sectors; 12 audio sectors make 1184, or 606208 bytes a record. 512
// + 10000 * 606208 = 6062080512 bytes, above the limit of 2^32 - 1. The size is computed for the
// whole series even though create would stop at index 0.
TEST(CheckCli, WarnsAboveTheFat32FileSize) {
  testing::TempDir dir;
  testing::writeFile(dir / "tone.wav", testing::makeWav({}));
  // Only the last of 10000 frames exists; check reads its size, not its pixels.
  const std::string last = framePath(dir.path(), 9999);
  testing::writeFile(last, testing::makeBmp(320, 240, 24, 54, 0));
  // Growing the file leaves its first 54 bytes as they were and fills the rest with zeros, so no
  // large bitmap has to be built in memory.
  std::filesystem::resize_file(last, 600000);  // 1172 sectors
  const CliRun run = runCli({"check", "--wav", (dir / "tone.wav").string(), "--last-bitmap", last}, dir.path());
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> lines = linesOf(run.out);
  const std::vector<std::string> expected = {
      "missing frames: 0 to 9998 (9999 frames)",
      "output: 6062080512 bytes (11840001 sectors), 10000 frame records of 606208 bytes",
      "read rate: 18.186 MB/s (606208-byte frame records at 30 frames/s): the card and the board must read this "
      "fast to play the file",
      "warning: the output, 6062080512 bytes, exceeds 4294967295 bytes (4 GiB - 1), the largest file FAT32 holds; "
      "most SD cards use FAT32",
      "create would stop at index 0: BMP File read fail 1."};
  for (const std::string& line : expected) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << run.out;
  }
}

// Series of millions of indices (timestamp-like names) are walked through
// one listing of the folder; the findings are those of a walk over every index.
TEST(CheckCli, LongSeriesOfTimestampNames) {
  testing::TempDir dir;
  testing::writeFile(dir / "tone.wav", testing::makeWav({.audioBytes = 5880 * 4}));
  testing::writeFile(dir / "shot1698000000.bmp", testing::makeBmp(320, 240, 24, kBitmapSize, 0));
  testing::writeFile(dir / "SHOT1699999998.BMP", testing::makeBmp(320, 240, 24, kBitmapSize - 10, 1));
  testing::writeFile(dir / "shot1700000000.bmp", testing::makeBmp(320, 240, 24, kBitmapSize, 2));
  testing::writeFile(dir / "shot17.bmp", testing::makeBmp(320, 240, 24, kBitmapSize, 3));  // another name grammar
  const std::vector<std::string> inputs = {"--wav", (dir / "tone.wav").string(), "--last-bitmap",
                                           (dir / "shot1700000000.bmp").string()};
  struct LongCase {
    std::string_view name;
    std::vector<std::string> first;
    std::vector<std::string> lines;
  };
  const LongCase cases[] = {
      {"FromZero",
       {},
       {"missing frames: 0 to 1697999999, 1698000001 to 1699999997, 1699999999 (1699999998 frames)",
        "frames shorter than the last bitmap (1000 bytes): 1699999998 (1 frame)",
        "create would stop at index 0: BMP File read fail 1."}},
      {"FromTheFirstShot",
       {"--first-bitmap", (dir / "shot1698000000.bmp").string()},
       {"series: 2000001 frames, index 1698000000 to 1700000000, each read as 1000 bytes (2 sectors)",
        "missing frames: 1698000001 to 1699999997, 1699999999 (1999998 frames)",
        "frames shorter than the last bitmap (1000 bytes): 1699999998 (1 frame)",
        "create would stop at index 1698000001: BMP File read fail 1."}},
  };
  for (const LongCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"check"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    args.insert(args.end(), c.first.begin(), c.first.end());
    expectCheckLines(runCli(args, dir.path()), c.lines);
  }
}

// Status 2 marks a wrong command line, apart from the 1 of a series that can't be made. The test
// creates none of the named files, so the result also shows that an argument error comes before a
// missing file. --output is refused because check takes no output path.
TEST(CheckCli, UsageErrors) {
  testing::TempDir dir;
  const std::vector<std::vector<std::string>> cases = {
      {"check"},
      {"check", "--wav", "a.wav"},
      {"check", "--wav", "a.wav", "--last-bitmap", "b.bmp", "--output", "c.p2v"},
      {"check", "--wav", "a.wav", "--last-bitmap", "b.bmp", "--frame-rate", "fast"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.size());
    const CliRun run = runCli(args, dir.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("Try 'kelvaro-cli check --help'"), std::string::npos);
  }
}

}  // namespace
}  // namespace kelvaro

namespace kelvaro {
namespace {

// check reports what create would see, also while a run reads the same
// files; the same file as WAV and last bitmap still ends as create ends.
TEST(CheckCli, ReadsWhatARunIsReading) {
  // The first half holds both inputs open while check reads them; the second passes one file in
  // both roles. The two must end differently: the first completes, the second is a sharing
  // violation.
  testing::TempDir dir;
  const std::string wav = (dir / "tone.wav").string();
  testing::writeFile(wav, testing::makeWav({.audioBytes = 5880 * 2}));
  for (int i = 0; i < 2; ++i) testing::writeFile(framePath(dir.path(), i), testing::makeBmp(320, 240, 24, kBitmapSize, 0));
  // Held as a run holds them while it writes its frames.
  File runWav = File::openRead(testing::u16(wav));
  // The WAV is opened first and opened up to other readers afterwards, while the bitmap below is
  // shared from the moment it is opened.
  runWav.shareReading();
  File runFrame = File::openRead(testing::u16(framePath(dir.path(), 1)), Sharing::kShared);
  const CliRun run = runCli({"check", "--wav", wav, "--last-bitmap", framePath(dir.path(), 1)}, dir.path());
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(linesOf(run.out).back(), "create would complete");

  // Both handles go before the next run, so the violation expected there can come only from the
  // WAV being named twice.
  runWav.close();
  runFrame.close();
  const CliRun twice = runCli({"check", "--wav", wav, "--last-bitmap", wav}, dir.path());
  EXPECT_EQ(twice.status, 1);
  EXPECT_EQ(linesOf(twice.out).back(),
            "create would stop before the first frame: Encountered a sharing violation while accessing " + wav + ".");
  // create must name the same violation and the same path that check put in its verdict.
  const CliRun created = runCli({"create", "--wav", wav, "--last-bitmap", wav, "--output", (dir / "o.p2v").string()},
                                dir.path());
  EXPECT_NE(created.err.find("Encountered a sharing violation while accessing " + wav + "."), std::string::npos)
      << created.err;
}

// A bitmap whose header gives another size than its file holds is flagged;
// a last bitmap cut to 54 bytes whose header says 1000 passes create, but
// its header copy then says more than the video area holds.
TEST(CheckCli, FlagsBitmapsWhoseSizeFieldDisagreesWithTheirFile) {
  // Two checks are told apart here: a size field that differs from the file's own length, and a
  // last bitmap whose field exceeds the video area. The first can occur without the second.
  struct SizeCase {
    std::string_view name;
    std::size_t lastFileBytes;  // the last bitmap (index 2) is cut to this, its field still 1000
    std::size_t frame1Field;    // frame 1's size field (its file holds 1000 bytes)
    std::vector<std::string> lines;
    // Lines that must not appear, so that a warning printed in every case would be caught.
    std::vector<std::string> absent;
  };
  const std::string area = "warning: the last bitmap's header gives 1000 bytes, more than the 512-byte video area "
                           "its file makes; inspect and players will call the output inconsistent";
  // With 1000 bytes the video area is 2 sectors, 1024 bytes, and the field's 1000 fits. Cut to 54
  // bytes, the file makes 1 sector, 512 bytes, and the field's 1000 no longer does, so both
  // warnings are due.
  const SizeCase cases[] = {
      {"sizes agree", 1000, 1000, {}, {area}},
      {"a frame's field says 0", 1000, 0,
       {"warning: frames whose BMP header gives a file size other than their file's: 1 (1 frame); index 1 says 0 bytes "
        "and holds 1000"},
       {area}},
      {"the last bitmap cut to 54 bytes", 54, 1000,
       {"warning: frames whose BMP header gives a file size other than their file's: 2 (1 frame); index 2 says 1000 "
        "bytes and holds 54",
        area},
       {}},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    testing::writeFile(dir / "tone.wav", testing::makeWav({.audioBytes = 5880 * 3}));
    for (int i = 0; i < 3; ++i) testing::writeFile(framePath(dir.path(), i), testing::makeBmp(320, 240, 24, kBitmapSize, 0));
    Bytes frame1 = testing::readFile(framePath(dir.path(), 1));
    // In a BMP header the file size is a little-endian 32-bit value at offset 2, after the two
    // signature bytes. Only the field changes; the file keeps its 1000 bytes.
    little_endian::putLe32(frame1.data() + 2, static_cast<std::uint32_t>(c.frame1Field));
    testing::writeFile(framePath(dir.path(), 1), frame1);
    // Must come after the bitmap is written whole: cutting the file leaves the header's size field
    // at 1000, which is the mismatch wanted. At 1000 bytes the call changes nothing.
    std::filesystem::resize_file(framePath(dir.path(), 2), c.lastFileBytes);
    const CliRun run =
        runCli({"check", "--wav", (dir / "tone.wav").string(), "--last-bitmap", framePath(dir.path(), 2)}, dir.path());
    const std::vector<std::string> lines = linesOf(run.out);
    for (const std::string& line : c.lines) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << run.out;
    }
    for (const std::string& line : c.absent) {
      EXPECT_EQ(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << run.out;
    }
    // Disagreeing frames are gathered in a single line, so exactly one such warning is expected
    // when there is a mismatch and none otherwise.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("warning: frames whose"); }),
              c.lines.empty() ? 0 : 1);
  }
}

// A long series whose names repeat (no index digits, or one) is walked only
// as far as create would go: where it stops, or until every name has been
// opened once. Without the bound these runs open files for hours.
TEST(CheckCli, LongSeriesWhoseNamesRepeatEndWhereCreateWould) {
  struct LongCase {
    std::string_view name;
    std::string last;                // the last bitmap's name
    std::vector<std::string> names;  // the files of the series
    std::size_t audioFrames;         // frames of audio in the WAV (at 30 frames/s)
    std::string frameRate;           // 50000: above the sample rate, so no audio at all
    std::vector<std::string> lines;  // the last one is the verdict
  };
  // The first title's digits give -1294967296 (3000000000 in 32 bits).
  const std::string first = "a3000000000.bmp";
  std::vector<std::string> tenNames, eightNames, withoutTwo;
  for (int d = 0; d < 10; ++d) {
    tenNames.push_back("abcdefghij" + std::to_string(d) + ".bmp");
    if (d != 3 && d != 8) eightNames.push_back(tenNames.back());
    if (d != 2) withoutTwo.push_back(tenNames.back());
  }
  const LongCase cases[] = {
      {"NoDigitsTheAudioRunsOut", "abcdefghijk.bmp", {"abcdefghijk.bmp"}, 4, "30",
       {"create would stop at index -1294967292: Wav file read fail 1."}},
      {"NoDigitsNoAudio", "abcdefghijk.bmp", {"abcdefghijk.bmp"}, 4, "50000",
       {"frames from index -1294967295 to 0 repeat the names of the frames before them (0-digit names); they were "
        "not opened again",
        "create would complete"}},
      {"OneDigitNoAudio", "abcdefghij5.bmp", tenNames, 4, "50000",
       {"frames from index -1294967286 to 5 repeat the names of the frames before them (1-digit names); they were "
        "not opened again",
        "create would complete"}},
      // The walk ends at the first stop: -1294967288 (name 8) is missing too,
      // but create never gets there.
      {"OneDigitAFrameMissing", "abcdefghij5.bmp", eightNames, 4, "50000",
       {"missing frames: -1294967293 (1 frame)", "create would stop at index -1294967293: BMP File read fail 1."}},
      // The audio runs out at index -1294967292 (name 2), whose frame is
      // missing: create stops at that frame before its audio, so the walk
      // reaches it.
      {"OneDigitTheFrameWhereTheAudioEndsIsMissing", "abcdefghij5.bmp", withoutTwo, 4, "30",
       {"missing frames: -1294967292 (1 frame)", "create would stop at index -1294967292: BMP File read fail 1."}},
  };
  for (const LongCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    testing::writeFile(dir / "tone.wav", testing::makeWav({.audioBytes = static_cast<std::uint32_t>(5880 * c.audioFrames)}));
    for (const std::string& name : c.names) {
      testing::writeFile(dir / name, testing::makeBmp(320, 240, 24, kBitmapSize, 0));
    }
    const CliRun run = runCli({"check", "--wav", (dir / "tone.wav").string(), "--last-bitmap", (dir / c.last).string(),
                               "--first-bitmap", (dir / first).string(), "--frame-rate", c.frameRate},
                              dir.path());
    expectCheckLines(run, c.lines);
  }
}

// frame0001.bmp and frame0001.Bmp, no exact spelling: check and create name
// both files, and both stop at that frame; neither calls it missing.
TEST(CheckCli, AFrameNamedTwiceInDifferentCase) {
  testing::TempDir dir;
  testing::writeFile(dir / "tone.wav", testing::makeWav({.audioBytes = 3 * kAudioPerFrame}));
  for (const char* name : {"frame0000.bmp", "frame0001.bmp", "frame0001.Bmp", "frame0002.bmp"}) {
    testing::writeFile(dir / name, testing::makeBmp(320, 240, 24, kBitmapSize, 1));
  }
  const std::string folder = (dir.path() / "").string();
  const std::string advice = "kelvaro-cli: frame 1, " + folder + "frame0001.bmp, stands in its folder as 2 files whose "
                             "names differ only in case, " + folder + "frame0001.Bmp and " + folder +
                             "frame0001.bmp: the run opens none of them; remove or rename all but one\n";
  const std::vector<std::string> inputs = {"--wav", (dir / "tone.wav").string(), "--last-bitmap",
                                           (dir / "frame0002.bmp").string()};
  const CliRun checked = runOn("check", inputs, dir.path());
  EXPECT_EQ(checked.status, 1);
  const std::vector<std::string> lines = linesOf(checked.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "frames with two or more files whose names differ only in case (create opens none of them): 1 "
                      "(1 frame); index 1: " + folder + "frame0001.Bmp and " + folder + "frame0001.bmp"),
            lines.end())
      << checked.out;
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("missing"); }), 0)
      << checked.out;
  EXPECT_EQ(lines.back(), "create would stop at index 1: BMP File read fail 1.");
  EXPECT_EQ(checked.err, advice);

  const CliRun created = runOn("create", inputs, dir.path(), {"--output", (dir / "out.p2v").string()});
  EXPECT_EQ(created.status, 1);
  EXPECT_EQ(created.err, "kelvaro-cli: BMP File read fail 1.\n" + advice);
}

// A long series whose 6-digit names serve 8 indices each is walked through
// the folder's listing, to its end; at 9 indices a name it is walked as
// create goes, to the first stop. Only the last bitmap is there.
TEST(CheckCli, LongSeriesAtTheListingsRepeatLimit) {
  struct LongCase {
    std::string_view name;
    std::string first;  // its digits in 32 bits give the first index
    std::vector<std::string> lines;
  };
  const LongCase cases[] = {
      {"EightRepeatsListed", "a4287967296",  // -7000000: 8000000 indices
       // the name serves -6999999, -5999999, ..., -999999 and 999999
       {"missing frames: -7000000, -6999998 to -6000000, -5999998 to -5000000, -4999998 to -4000000, -3999998 to "
        "-3000000, -2999998 to -2000000, -1999998 to -1000000, -999998 to 999998 (7999992 frames)",
        "create would stop at index -7000000: BMP File read fail 1."}},
      {"NineRepeatsWalked", "a4286967296",  // -8000000: 9000000 indices
       {"missing frames: -8000000 (1 frame)", "create would stop at index -8000000: BMP File read fail 1."}},
  };
  for (const LongCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    testing::writeFile(dir / "tone.wav", testing::makeWav({.audioBytes = 5880 * 4}));
    testing::writeFile(dir / "abcde999999.bmp", testing::makeBmp(320, 240, 24, kBitmapSize, 0));
    const CliRun run = runCli({"check", "--wav", (dir / "tone.wav").string(), "--last-bitmap",
                               (dir / "abcde999999.bmp").string(), "--first-bitmap", (dir / c.first).string(),
                               "--frame-rate", "50000"},
                              dir.path());
    expectCheckLines(run, c.lines);
  }
}

}  // namespace
}  // namespace kelvaro
