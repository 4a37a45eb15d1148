// kelvaro-cli inspect and extract on a file create wrote, on copies of it cut
// at every kind of boundary, and on corrupted copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "cli/cli_run.h"
#include "platform/file.h"
#include "platform/little_endian.h"
#include "support/fixtures.h"

namespace kelvaro {
namespace {

using inspect_test::linesOf;
using inspect_test::CliRun;
using inspect_test::runCli;
using testing::Bytes;

// 3 frames of 1000-byte bitmaps (2 sectors) with 5880 audio bytes (12 sectors).
constexpr std::uint64_t kRecord = 14 * 512;
constexpr std::uint64_t kVideo = 2 * 512;
constexpr std::uint64_t kWhole = 512 + 3 * kRecord;

class InspectCli : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::writeFile(m_dir / "tone.wav", testing::makeWav({.audioBytes = 5880 * 3}));
    for (int i = 0; i < 3; ++i) {
      testing::writeFile(m_dir / ("frame000" + std::to_string(i) + ".bmp"),
                         testing::makeBmp(320, 240, 24, 1000, static_cast<std::uint8_t>(i)));
    }
    const CliRun created = runCli({"create", "--wav", (m_dir / "tone.wav").string(), "--last-bitmap",
                                (m_dir / "frame0002.bmp").string(), "--title", "Caf\xC3\xA9 \xE2\x82\xAC",
                                "--output", path("whole.p2v")},
                               m_dir.path());
    ASSERT_EQ(created.status, 0) << created.err;
    m_whole = testing::readFile(m_dir / "whole.p2v");
    ASSERT_EQ(m_whole.size(), kWhole);
  }

  std::string path(const std::string& name) const { return (m_dir / name).string(); }

  // The header sector of whole.p2v claiming 2^31 - 1 records of the given
  // video sectors, no audio, and a bitmap copy that records 0 bytes.
  Bytes claimingTwoBillionRecords(std::uint32_t videoSectors) const {
    Bytes header(m_whole.begin(), m_whole.begin() + 512);
    little_endian::putLe32(header.data() + 12, 2147483647);    // frameCount
    little_endian::putLe32(header.data() + 36, 0);             // samplesPerFrame
    little_endian::putLe32(header.data() + 40, videoSectors);  // videoSectorsPerFrame
    little_endian::putLe32(header.data() + 44, 0);             // audioSectorsPerFrame
    little_endian::putLe32(header.data() + 202, 0);            // the bitmap copy's file size
    return header;
  }

  testing::TempDir m_dir;
  Bytes m_whole;
};

bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(InspectCli, CompleteFile) {
  const CliRun run = runCli({"inspect", path("whole.p2v")}, m_dir.path());
  EXPECT_EQ(run.status, 0) << run.out;
  const std::vector<std::string> lines = linesOf(run.out);
  for (const std::string line :
       {"magic: P2VF", "version: 1", "frame rate: 30", "frame count: 3", "width: 320", "height: 240",
        "bits per pixel: 24", "audio channels: 2", "audio sample rate: 44100", "samples per frame: 1470",
        "video sectors per frame: 2", "audio sectors per frame: 12", "wav header offset: 100",
        "bmp header offset: 200", "title offset: 300", "description offset: 400", "title: Caf\xC3\xA9 \xE2\x82\xAC",
        "description: Video file for Propeller II", "wav format tag: 1", "wav channels: 2", "wav sample rate: 44100",
        "wav byte rate: 176400", "wav block align: 4", "wav bits per sample: 16", "wav chunk at byte 36: data",
        "bmp file size: 1000", "bmp width: 320", "bmp height: 240", "bmp planes: 1", "bmp bits per pixel: 24",
        "bmp compression: 0", "audio bytes per frame: 5880", "frame record size: 7168", "expected file length: 22016",
        "frames present: 3", "playing time (s): 0.100", "complete: 3 of 3 frame records"}) {
    EXPECT_TRUE(hasLine(lines, line)) << line << "\n" << run.out;
  }
  EXPECT_EQ(lines.back(), "complete: 3 of 3 frame records");
}

// A file that a run (or a player) is reading is inspected all the same.
TEST_F(InspectCli, AFileBeingReadIsInspected) {
  File reader = File::openRead(testing::u16(m_dir / "whole.p2v"));
  reader.shareReading();  // as a run holds its WAV file while it writes
  const CliRun run = runCli({"inspect", path("whole.p2v")}, m_dir.path());
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(linesOf(run.out).back(), "complete: 3 of 3 frame records");
}

// Cut copies: the verdict line and the exit status.
TEST_F(InspectCli, CutFiles) {
  struct Case {
    std::string_view name;
    std::uint64_t length;
    std::string verdict;
  };
  const Case cases[] = {
      {"InsideTheHeader", 200, "incomplete: the header holds 200 of 512 bytes"},
      {"HeaderAlone", 512, "incomplete: 0 of 3 frame records, then 0 bytes of a partial record"},
      {"BetweenRecords", 512 + kRecord, "incomplete: 1 of 3 frame records, then 0 bytes of a partial record"},
      {"InsideAVideoArea", 512 + kRecord + 600, "incomplete: 1 of 3 frame records, then 600 bytes of a partial record"},
      {"InsideAnAudioArea", 512 + 2 * kRecord + kVideo + 512,
       "incomplete: 2 of 3 frame records, then 1536 bytes of a partial record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::writeFile(m_dir / "cut.p2v", Bytes(m_whole.begin(), m_whole.begin() + static_cast<std::ptrdiff_t>(c.length)));
    const CliRun run = runCli({"inspect", path("cut.p2v")}, m_dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(linesOf(run.out).back(), c.verdict) << run.out;
  }
}

TEST_F(InspectCli, CorruptedMagicAndOffsets) {
  Bytes bad = m_whole;
  bad[3] = 'X';                                  // "P2VX"
  little_endian::putLe32(bad.data() + 52, 0);    // bmpHeaderOffset
  little_endian::putLe32(bad.data() + 56, 301);  // titleOffset
  testing::writeFile(m_dir / "bad.p2v", bad);
  const CliRun run = runCli({"inspect", path("bad.p2v")}, m_dir.path());
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> lines = linesOf(run.out);
  EXPECT_TRUE(hasLine(lines, "complete: 3 of 3 frame records"));
  EXPECT_TRUE(hasLine(lines, "inconsistent: bad magic: the file starts with \"P2VX\" (0x58563250), not \"P2VF\""))
      << run.out;
  EXPECT_TRUE(hasLine(lines, "inconsistent: block offsets 100, 0, 301, 400, not 100, 200, 300, 400")) << run.out;
  // Before the fields, stderr says that this is no .p2v file; a good file gets no such line.
  EXPECT_NE(run.err.find("bad.p2v does not start with \"P2VF\": it is no .p2v file"), std::string::npos) << run.err;
  EXPECT_EQ(runCli({"inspect", path("whole.p2v")}, m_dir.path()).err, "");

  // extract refuses such a file and writes nothing.
  const CliRun extracted = runCli({"extract", path("bad.p2v"), "--all", "--output", path("frames")}, m_dir.path());
  EXPECT_EQ(extracted.status, 1);
  EXPECT_FALSE(std::filesystem::exists(m_dir / "frames"));
}

TEST_F(InspectCli, ExtractRefusesRecordsOfZeroSectors) {
  // A header alone that claims 2^31 - 1 records of 0 sectors is consistent
  // and "complete"; extract must not walk them.
  testing::writeFile(m_dir / "empty.p2v", claimingTwoBillionRecords(0));
  for (const char* what : {"--all", "--audio"}) {
    SCOPED_TRACE(what);
    const CliRun run = runCli({"extract", path("empty.p2v"), what, "--output", path("out")}, m_dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("frame records of 0 sectors"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(m_dir / "out"));
  }
}

// The bitmap size the header's copy records decides what a frame file
// holds; a size below a BMP header's 54 bytes (0 above all) is refused,
// never written as empty or clipped frames. The audio alone still comes out.
TEST_F(InspectCli, ExtractRefusesBitmapsSmallerThanTheirHeader) {
  struct Case {
    std::string_view name;
    std::uint32_t sizeField;
    std::vector<std::string> what;
    int status;
  } cases[] = {
      {"size 0, one frame", 0, {"--frame", "0"}, 1},
      {"size 0, every frame", 0, {"--all"}, 1},
      {"size 53, every frame", 53, {"--all"}, 1},
      {"size 54, every frame", 54, {"--all"}, 0},
      {"size 0, the audio alone", 0, {"--audio"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = m_whole;
    little_endian::putLe32(file.data() + 202, c.sizeField);  // the bitmap copy's file size
    testing::writeFile(m_dir / "small.p2v", file);
    std::filesystem::remove_all(m_dir / "out");
    std::vector<std::string> args = {"extract", path("small.p2v")};
    args.insert(args.end(), c.what.begin(), c.what.end());
    args.insert(args.end(), {"--output", path("out")});
    const CliRun run = runCli(args, m_dir.path());
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 1) {
      EXPECT_NE(run.err.find("fewer than the 54 of a BMP header: there is no bitmap to extract"), std::string::npos)
          << run.err;
      EXPECT_FALSE(std::filesystem::exists(m_dir / "out"));
    } else if (c.what[0] == "--all") {
      EXPECT_EQ(std::filesystem::file_size(m_dir / "out" / "small0.bmp"), c.sizeField);
    }
  }
}

// A header that claims 2^31 - 1 records of one sector over a sparse file of
// that length, and a bitmap size of 0: refused at once, with no name built.
TEST_F(InspectCli, ExtractOfTwoBillionClaimedRecordsIsRefusedAtOnce) {
  testing::writeFile(m_dir / "sparse.p2v", claimingTwoBillionRecords(1));
  std::filesystem::resize_file(m_dir / "sparse.p2v", 512 + std::uint64_t{2147483647} * 512);
  const CliRun run = runCli({"extract", path("sparse.p2v"), "--all", "--output", path("out")}, m_dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("there is no bitmap to extract"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(m_dir / "out"));
}

TEST_F(InspectCli, Json) {
  const Bytes cut(m_whole.begin(), m_whole.begin() + static_cast<std::ptrdiff_t>(512 + kRecord + 5));
  testing::writeFile(m_dir / "cut.p2v", cut);
  struct Case {
    std::string_view name;
    std::string file;
    int status;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"Whole",
       "whole.p2v",
       0,
       {"\"fileLength\":22016", "\"magic\":\"P2VF\"", "\"frameCount\":3", "\"title\":\"Caf\xC3\xA9 \xE2\x82\xAC\"",
        "\"chunkTag\":\"data\"", "\"audioBytesPerFrame\":5880", "\"expectedFileLength\":22016",
        "\"complete\":true", "\"recordsPresent\":3", "\"inconsistencies\":[]", "\"ok\":true"}},
      {"Cut",
       "cut.p2v",
       1,
       {"\"complete\":false", "\"recordsPresent\":1", "\"partialRecordBytes\":5", "\"framesPresent\":1",
        "\"ok\":false"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun run = runCli({"inspect", path(c.file), "--json"}, m_dir.path());
    EXPECT_EQ(run.status, c.status);
    ASSERT_EQ(linesOf(run.out).size(), 1u) << run.out;
    EXPECT_EQ(run.out.front(), '{');
    for (const std::string& part : c.parts) EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
  }
}

// A title's bytes are Windows-1252: the five bytes it leaves undefined decode
// to C1 controls and are shown escaped, as C0 controls are; the other bytes
// 0x80..0x9F are characters and stay (the euro sign's UTF-8 holds 0x82).
TEST_F(InspectCli, TitleControlsAreEscaped) {
  Bytes file = m_whole;
  const char title[] = "a\x81" "b\x9D" "c\x80" "d\x9B" "e\x1B" "f\x8D\x8F\x90";
  std::fill(file.begin() + 300, file.begin() + 400, 0);
  std::copy(std::begin(title), std::end(title) - 1, file.begin() + 300);
  testing::writeFile(m_dir / "c1.p2v", file);

  const CliRun text = runCli({"inspect", path("c1.p2v")}, m_dir.path());
  EXPECT_TRUE(hasLine(linesOf(text.out), "title: a\\x81b\\x9Dc\xE2\x82\xAC" "d\xE2\x80\xBA" "e\\x1Bf\\x8D\\x8F\\x90"))
      << text.out;
  const CliRun json = runCli({"inspect", path("c1.p2v"), "--json"}, m_dir.path());
  EXPECT_NE(json.out.find("\"title\":\"a\\u0081b\\u009dc\xE2\x82\xAC" "d\xE2\x80\xBA" "e\\u001bf\\u008d\\u008f\\u0090\""),
            std::string::npos)
      << json.out;
}

// extract --audio keeps the WAV copy's format tag: mu-law stays 7, A-law 6.
// An extensible tag needs a longer "fmt " chunk than the 44-byte header: PCM.
TEST_F(InspectCli, ExtractedAudioKeepsTheFormatTag) {
  struct Case {
    std::string_view name;
    std::uint16_t tag;
    std::uint16_t written;
  };
  const Case cases[] = {
      {"Pcm", 1, 1}, {"Float", 3, 3}, {"ALaw", 6, 6}, {"MuLaw", 7, 7}, {"Extensible", 0xFFFE, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = m_whole;
    little_endian::putLe16(file.data() + 100 + 20, c.tag);  // the WAV copy's audioFormat
    const std::string name = std::string(c.name) + ".p2v";
    testing::writeFile(m_dir / name, file);
    const std::string wav = path(std::string(c.name) + ".wav");
    const CliRun run = runCli({"extract", path(name), "--audio", "--output", wav}, m_dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const Bytes out = testing::readFile(wav);
    ASSERT_EQ(out.size(), 44u + 3 * 5880);
    EXPECT_EQ(little_endian::loadLe16(out.data() + 20), c.written);
    EXPECT_EQ(little_endian::loadLe16(out.data() + 22), 2);
    EXPECT_EQ(little_endian::loadLe32(out.data() + 24), 44100u);
  }
}

// --- extract on cut files, overwriting, and bad requests ---------------------

TEST_F(InspectCli, ExtractTakesTheWholeRecordsOfACutFile) {
  testing::writeFile(m_dir / "cut.p2v",
                     Bytes(m_whole.begin(), m_whole.begin() + static_cast<std::ptrdiff_t>(512 + 2 * kRecord + kVideo)));
  const CliRun run = runCli({"extract", path("cut.p2v"), "--all", "--audio", "--output", path("out")}, m_dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::exists(m_dir / "out" / "cut0.bmp"));
  EXPECT_TRUE(std::filesystem::exists(m_dir / "out" / "cut1.bmp"));
  EXPECT_FALSE(std::filesystem::exists(m_dir / "out" / "cut2.bmp"));
  EXPECT_EQ(std::filesystem::file_size(m_dir / "out" / "cut.wav"), 44u + 2 * 5880);
  EXPECT_NE(run.err.find("holds 2 of 3 frame records"), std::string::npos) << run.err;

  const CliRun missing = runCli({"extract", path("cut.p2v"), "--frame", "2", "--output", path("f2.bmp")}, m_dir.path());
  EXPECT_EQ(missing.status, 1);
  EXPECT_FALSE(std::filesystem::exists(m_dir / "f2.bmp"));
  EXPECT_NE(missing.err.find("it holds 2 whole frame records (frames 0 to 1)"), std::string::npos) << missing.err;
}

// Where the files go: --output is the file when one file is written, else a folder.
TEST_F(InspectCli, ExtractOutputNames) {
  struct NameCase {
    std::string_view name;
    std::vector<std::string> args;
    std::vector<std::string> files;  // under the temporary folder
  };
  const NameCase cases[] = {
      {"FrameAlone", {"--frame", "2", "--output", path("a.bmp")}, {"a.bmp"}},
      {"AudioAlone", {"--audio", "--output", path("a.wav")}, {"a.wav"}},
      {"FrameAndAudio", {"--frame", "2", "--audio", "--output", path("b")}, {"b/whole2.bmp", "b/whole.wav"}},
      {"AllAndAudio", {"--all", "--audio", "--output", path("c")},
       {"c/whole0.bmp", "c/whole1.bmp", "c/whole2.bmp", "c/whole.wav"}},
  };
  const Bytes frame2 = testing::readFile(m_dir / "frame0002.bmp");
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"extract", path("whole.p2v")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliRun run = runCli(args, m_dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    for (const std::string& file : c.files) {
      EXPECT_TRUE(std::filesystem::exists(m_dir / file)) << file;
      if (file.ends_with("2.bmp")) {
        EXPECT_EQ(testing::readFile(m_dir / file), frame2);
      }
      if (file.ends_with(".wav")) {
        EXPECT_EQ(std::filesystem::file_size(m_dir / file), 44u + 3 * 5880);
      }
    }
  }
}

TEST_F(InspectCli, ExtractRefusesToOverwrite) {
  testing::writeFile(m_dir / "f1.bmp", Bytes{1, 2, 3});
  const CliRun refused = runCli({"extract", path("whole.p2v"), "--frame", "1", "--output", path("f1.bmp")}, m_dir.path());
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "kelvaro-cli: error: " + path("f1.bmp") + " exists (use --force to replace it)\n");
  EXPECT_EQ(testing::readFile(m_dir / "f1.bmp"), (Bytes{1, 2, 3}));

  // In a folder: one existing target stops the whole extraction before any write.
  std::filesystem::create_directory(m_dir / "out");
  testing::writeFile(m_dir / "out" / "whole2.bmp", Bytes{9});
  const CliRun folder = runCli({"extract", path("whole.p2v"), "--all", "--output", path("out")}, m_dir.path());
  EXPECT_EQ(folder.status, 1);
  EXPECT_FALSE(std::filesystem::exists(m_dir / "out" / "whole0.bmp"));

  const CliRun forced =
      runCli({"extract", path("whole.p2v"), "--frame", "1", "--output", path("f1.bmp"), "--force"}, m_dir.path());
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(testing::readFile(m_dir / "f1.bmp"), testing::readFile(m_dir / "frame0001.bmp"));

  // Never the file being read, --force or not.
  const CliRun self =
      runCli({"extract", path("whole.p2v"), "--frame", "0", "--output", path("whole.p2v"), "--force"}, m_dir.path());
  EXPECT_EQ(self.status, 1);
  EXPECT_EQ(testing::readFile(m_dir / "whole.p2v"), m_whole);
}

TEST_F(InspectCli, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"inspect"},
      {"inspect", path("whole.p2v"), path("whole.p2v")},
      {"inspect", path("whole.p2v"), "--xml"},
      {"extract", path("whole.p2v"), "--output", path("x")},
      {"extract", path("whole.p2v"), "--frame", "1", "--all", "--output", path("x")},
      {"extract", path("whole.p2v"), "--frame", "-1", "--output", path("x")},
      {"extract", path("whole.p2v"), "--frame", "1"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.size());
    const CliRun run = runCli(args, m_dir.path());
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_FALSE(std::filesystem::exists(m_dir / "x"));
  }
  const CliRun absent = runCli({"inspect", path("none.p2v")}, m_dir.path());
  EXPECT_EQ(absent.status, 1);
  EXPECT_EQ(absent.err, "kelvaro-cli: error: " + path("none.p2v") + " was not found.\n");
}

}  // namespace
}  // namespace kelvaro
