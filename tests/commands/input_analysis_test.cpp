/*
 * Checks how the WAV and bitmap chosen in a dialog are analysed and written to its log, with a
 * recording host standing in for the window. The tests put generated files in a temporary folder,
 * fill the host's values and run the analysis through showInfoOnly, runCommand or the local helper
 * analyse. They then compare the log, the recorded order of host calls and, for the tag search,
 * the audio bytes the returned WAV file yields next. Byte 36 is central: the four bytes there go
 * into the log, and the search for "data" starts there.
 */
#include "commands/input_analysis.h"

#include <gtest/gtest.h>

#include "analysis/data_tag.h"
#include "commands/show_info_only.h"
#include "platform/little_endian.h"
#include "platform/path.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "support/recording_host.h"

namespace kelvaro {
namespace {

using testing::Bytes;
using testing::dialogValues;
using testing::makeBmp;
using testing::makeWav;
using testing::RecordingHost;
using testing::TempDir;
using testing::u16;
using testing::WavSpec;
using testing::writeFile;

// Held as a string object because workedExampleLog joins it with + between literals, and two bare
// character arrays cannot be added.
const std::u16string kLegend = kAudioFormatLegend;

// The worked example: a LIST chunk at byte 36, 10 s of 16-bit stereo at 44.1 kHz.
std::u16string workedExampleLog() {
  // How the numbers hang together: 1764078 - 8 = 1764070, and 44100 samples of 4 bytes give 176400
  // bytes/s. The 26 is the size field of the LIST chunk at 36, so the real tag sits at 36 + 8 + 26
  // = 70 and audio starts at 78. The bitmap fills 450 sectors of 512 bytes (230400) and 54 bytes
  // of another, hence 451. No line break parts "LIST" from "#Wave data size".
  return u"Showing Info...\r\n"
         u"Wav filesize = 1764078\r\n"
         u"Wav Data Size = 1764070\r\n"
         u"Wav Samples/s = 44100\r\n"
         u"Wav bits/sample = 16\r\n"
         u"Wav #channels = 2\r\n"
         u"Wav #bytes/s = 176400\r\n"
         u"Wav Data bytes = 26\r\n"
         u"Wav Audio Format = 1\r\n" +
         kLegend +
         u"Wav Block align = 4\r\n"
         u"Data String = LIST#Wave data size = 1764000\r\n"
         u"\r\nBmp filesize = 230454\r\n"
         u"Bmp sectors = 451\r\n"
         u"Last bitmap index = 120\r\n"
         u"#numeric digits in bmp filename = 4\r\n"
         u"first bitmap index = 1\r\n"
         u"Bmp Filename Prefix = (frame)\r\n";
}

TEST(ShowInfoOnly, WorkedExampleGivesItsLogExactly) {
  // Counts characters without the terminating zero, so a changed legend length stops the build and
  // not just the log comparison.
  static_assert(sizeof(kAudioFormatLegend) / sizeof(char16_t) - 1 == 64);
  TempDir dir;
  WavSpec wavFields;
  wavFields.listChunk = true;
  wavFields.audioBytes = 1764000;
  const Bytes wav = makeWav(wavFields);
  ASSERT_EQ(wav.size(), 1764078u);
  writeFile(dir / "tone.wav", wav);
  // 320 x 240 pixels of 3 bytes are 230400, and 54 bytes of headers make 230454.
  writeFile(dir / "frame0120.bmp", makeBmp(320, 240, 24, 230454, 1));

  RecordingHost host;
  host.values = dialogValues(u16(dir / "tone.wav"), u16(dir / "frame0120.bmp"));
  host.values.m_firstIsZero = CheckState::kClear;
  host.values.m_firstBitmapTitle = u"frame0001";
  // Text from an earlier run must be gone afterwards: the comparison below is for the whole log,
  // not its end.
  host.values.m_log = u"old text";
  showInfoOnly(host);

  EXPECT_EQ(host.values.m_log, workedExampleLog());
  EXPECT_EQ(host.logBox, workedExampleLog());
  // The log is shown twice, so a failure between the two leaves a partly filled log on view; the
  // failure cases further down rely on that.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"load", "show", "show"}));
  EXPECT_EQ(host.values.m_bitmapFolder, u16(dir.path()) + kFolderSeparator);
  EXPECT_EQ(host.values.m_firstBitmapTitle, u"frame0001");

  // Ticked: the first title becomes fourteen zeros and stays so.
  host.values.m_firstIsZero = CheckState::kTicked;
  showInfoOnly(host);
  EXPECT_EQ(host.values.m_firstBitmapTitle, kAllZerosTitle);
  EXPECT_NE(host.values.m_log.find(u"first bitmap index = 0\r\n"), std::u16string::npos);
  // Clearing the tick does not bring "frame0001" back, because the zeros have replaced it in the
  // host's values.
  host.values.m_firstIsZero = CheckState::kClear;
  showInfoOnly(host);
  EXPECT_EQ(host.values.m_firstBitmapTitle, kAllZerosTitle);
}

// A WAV of the given bytes and a 600-byte bitmap; the analysis in its Create
// Video variant, with the audio position reported through the file.
struct Outcome {
  bool found = false;
  std::u16string log;
  std::vector<std::string> calls;
  // Stays 0 when no tag is found, so read it together with found.
  std::uint32_t foundDataSize = 0;
  std::vector<std::uint8_t> firstAudio;  // up to 4 bytes where the audio starts
};

// Runs one analysis and copies out what the tests compare. The files live in a folder local to
// this call, so the outcome holds copies and no open file.
Outcome analyse(const Bytes& wavBytes) {
  TempDir dir;
  writeFile(dir / "a.wav", wavBytes);
  writeFile(dir / "f01.bmp", makeBmp(4, 4, 24, 600, 1));
  RecordingHost host;
  host.values = dialogValues(u16(dir / "a.wav"), u16(dir / "f01.bmp"));
  host.values.m_log = u"Creating Video...\r\n";
  std::optional<InputAnalysis> a = analyseInputs(host, AnalysisVariant::kCreateVideo);
  Outcome o;
  o.log = host.values.m_log;
  o.calls = host.calls;
  if (a) {
    o.found = true;
    o.foundDataSize = a->foundDataSize;
    // Makes room for four bytes first, then shrinks to the number read. The read carries on from
    // where the analysis left the file, so it shows whether that position is the first audio byte;
    // a file ending there gives an empty vector.
    o.firstAudio.resize(4);
    o.firstAudio.resize(a->wav.read(o.firstAudio.data(), 4));
  }
  return o;
}

// Takes the bytes by value, so the caller's buffer is left as it was.
Bytes withTail(Bytes b, const std::string& tail) {
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

// Covers the tag at 36, behind another chunk, doubtful or absent, and files that end early. Size
// bytes missing at the end of the file count as zero: 07 01 gives 0x0107, and a tag with nothing
// behind it gives 0.
TEST(AnalyseInputs, DataTagSearchFromByte36) {
  Bytes canonical = makeWav(WavSpec{});  // "data" at 36, audio at 44 holds no "data"
  Bytes list = makeWav(WavSpec{.listChunk = true});
  Bytes header40(canonical.begin(), canonical.begin() + 40);  // tag at 36, no size bytes
  Bytes header42(canonical.begin(), canonical.begin() + 42);
  Bytes noTag(canonical);
  std::copy_n("junk", 4, noTag.begin() + 36);
  // The explicit length 13 (5 + 4 + 4) keeps the zero bytes, which would otherwise end the string.
  // The match drops a byte that breaks it and does not retry it as a new start: the second 'd'
  // resets it, and "ata" alone matches nothing.
  Bytes ddataAt44 = withTail(Bytes(noTag.begin(), noTag.begin() + 44), std::string("ddata\x05\x00\x00\x00xyzw", 13));
  Bytes tagLast = withTail(Bytes(noTag.begin(), noTag.begin() + 50), "data");
  Bytes tagPlus2 = withTail(Bytes(noTag.begin(), noTag.begin() + 50), "data\x07\x01");

  struct Case {
    const char* name;
    Bytes wav;
    bool found;
    std::uint32_t size;
    Bytes audio;
  } cases[] = {
      {"canonical 44-byte layout", canonical, true, 5880 * 3, {1, 2, 3, 4}},
      {"LIST chunk at 36", list, true, 5880 * 3, {1, 2, 3, 4}},
      {"tag at 36, file ends at 40", header40, true, 0, {}},
      {"tag at 36, two size bytes", header42, true, static_cast<std::uint32_t>(canonical[40] | (canonical[41] << 8)), {}},
      {"no tag anywhere", noTag, false, 0, {}},
      {"ddata at 44 passed over", ddataAt44, false, 0, {}},
      {"tag as the last four bytes", tagLast, true, 0, {}},
      {"two bytes behind the tag", tagPlus2, true, 0x0107, {}},
      {"shorter than 36 bytes", Bytes(canonical.begin(), canonical.begin() + 30), false, 0, {}},
      {"empty file", Bytes{}, false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = analyse(c.wav);
    EXPECT_EQ(o.found, c.found);
    if (c.found) {
      EXPECT_EQ(o.foundDataSize, c.size);
      EXPECT_EQ(o.firstAudio, c.audio);
    } else {
      // A missing tag is reported as a message after the first show, and the analysis returns
      // empty; the log stops before the data size.
      EXPECT_EQ(o.calls, (std::vector<std::string>{"show", "message:Read Failed."}));
      EXPECT_EQ(o.log.find(u"#Wave data size"), std::u16string::npos);
    }
  }
}

TEST(AnalyseInputs, TagAcrossTheReadBuffersEdge) {
  // A chunk of other bytes puts "data" across the reader's 1 MiB boundary.
  for (const std::size_t shift : {0u, 1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(shift);
    Bytes wav = makeWav(WavSpec{.audioBytes = 16});
    std::copy_n("junk", 4, wav.begin() + 36);
    // The tag starts at 44 + 1 MiB - 4 + shift. Shift 0 ends it right at the edge 44 + 1 MiB,
    // shifts 1 to 3 split it, and shift 4 starts it just behind.
    Bytes filler((std::size_t{1} << 20) - 4 + shift, 'x');
    wav.insert(wav.begin() + 44, filler.begin(), filler.end());
    const std::size_t at = 44 + filler.size();  // where the "data" of makeWav's tail would be: put one there
    const std::string tail = std::string("data\x10\x00\x00\x00", 8) + "\x01\x02\x03\x04";
    wav.resize(at);
    wav.insert(wav.end(), tail.begin(), tail.end());
    const Outcome o = analyse(wav);
    EXPECT_TRUE(o.found);
    // The size is the tag's own field: 16 is reported although only four audio bytes follow.
    EXPECT_EQ(o.foundDataSize, 16u);
    EXPECT_EQ(o.firstAudio, (Bytes{1, 2, 3, 4}));
  }
}

TEST(AnalyseInputs, TagFarBehindTheFirstRead) {
  // 40 MiB of bytes that hold 'd', "da" and "dat" everywhere but no "data",
  // so the rest of the file is searched in ranges at once; the answer is
  // that of one pass: the first tag the match accepts.
  constexpr std::size_t kLength = std::size_t{40} << 20;
  Bytes filler;
  filler.reserve(kLength);
  while (filler.size() < kLength) {
    // The eight-byte pattern divides 40 MiB evenly, so the filler is exactly kLength long, and its
    // repeats never join up into "data".
    for (const char c : std::string("datxddxa")) filler.push_back(static_cast<std::uint8_t>(c));
  }
  Bytes head = makeWav(WavSpec{.audioBytes = 16});
  std::copy_n("junk", 4, head.begin() + 36);
  head.resize(44);
  const std::string tagged = std::string("data\x10\x00\x00\x00", 8) + "\x01\x02\x03\x04";
  // Overwrites bytes in place, with at counted from the start of the file, so at plus the length
  // must stay within 44 + kLength. What stands before the tag matters: at the first read's end two
  // filler 'd's precede it, the second undoing the first, so "data" still matches. Each call
  // returns a copy of over 40 MiB, and the table holds them all at once.
  auto wavWith = [&](std::size_t at, const std::string& bytes) {
    Bytes wav = head;
    wav.insert(wav.end(), filler.begin(), filler.end());
    std::copy(bytes.begin(), bytes.end(), wav.begin() + static_cast<std::ptrdiff_t>(at));
    return wav;
  };
  struct Case {
    const char* name;
    Bytes wav;
    bool found;
    Bytes audio;
  } cases[] = {
      {"in the middle", wavWith(kLength / 2 + 3, tagged), true, {1, 2, 3, 4}},
      {"across the end of the first read", wavWith(44 + (std::size_t{1} << 20) - 2, tagged), true, {1, 2, 3, 4}},
      {"ddata then data", wavWith(kLength / 4, "ddata" + std::string(100, 'x') + tagged), true, {1, 2, 3, 4}},
      // Behind the filler's "x", where the match stands in its first state.
      {"only ddata and dadata", wavWith(44 + kLength / 3 / 8 * 8 + 4, "ddata..dadata"), false, {}},
      {"no tag at all", wavWith(0, ""), false, {}},
      {"as the last bytes", wavWith(44 + kLength - 4, "data"), true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(findDataTag(std::span(c.wav).subspan(36)).has_value(), c.found);  // one pass in memory agrees
    const Outcome o = analyse(c.wav);
    EXPECT_EQ(o.found, c.found);
    if (c.found) {
      EXPECT_EQ(o.firstAudio, c.audio);
      EXPECT_EQ(o.foundDataSize, c.audio.empty() ? 0u : 16u);
    } else {
      EXPECT_EQ(o.calls, (std::vector<std::string>{"show", "message:Read Failed."}));
    }
  }
}

TEST(AnalyseInputs, WavBeyondFourGiBReportsTheLowThirtyTwoBits) {
  TempDir dir;
  writeFile(dir / "big.wav", makeWav(WavSpec{.audioBytes = 16}));
  // The length is 2^32 + 60, whose low 32 bits are the 60 expected in the log. The added bytes
  // read as zeros and need little disk space where sparse files are supported.
  std::filesystem::resize_file(dir / "big.wav", (std::uint64_t{1} << 32) + 60);  // sparse
  writeFile(dir / "f1.bmp", makeBmp(4, 4, 24, 600, 1));
  RecordingHost host;
  host.values = dialogValues(u16(dir / "big.wav"), u16(dir / "f1.bmp"));
  showInfoOnly(host);
  EXPECT_TRUE(host.values.m_log.starts_with(u"Showing Info...\r\nWav filesize = 60\r\n"));
  EXPECT_TRUE(host.values.m_log.ends_with(u"Bmp Filename Prefix = (f)\r\n"));
}

TEST(AnalyseInputs, DataStringSignExtendsAndKeepsZeros) {
  EXPECT_EQ(dataStringLine({'d', 'a', 't', 'a'}), u"Data String = data");
  // Bytes from 0x80 up are widened as signed values: 0xE9 is -23, which is 0xFFE9 in 16 bits,
  // while 'x' stays as it is.
  EXPECT_EQ(dataStringLine({0xE9, 0x80, 0xFF, 'x'}), u"Data String = \uFFE9\uFF80\uFFFFx");
  // Length 18 is 14 characters of label plus the 4 bytes; without it the string would end at the
  // zero.
  EXPECT_EQ(dataStringLine({'L', 0, 'S', 'T'}), std::u16string(u"Data String = L\0ST", 18));
}

TEST(AnalyseInputs, ValuesAreWrittenAsSignedThirtyTwoBit) {
  WavSpec wavFields;
  wavFields.sampleRate = 0xFFFFFFFF;
  // A 16-bit field, so its largest value still fits a signed 32-bit number and stays positive,
  // unlike the sample rate of all ones.
  wavFields.channels = 65535;
  const Outcome o = analyse(makeWav(wavFields));
  EXPECT_NE(o.log.find(u"Wav Samples/s = -1\r\n"), std::u16string::npos);
  EXPECT_NE(o.log.find(u"Wav #channels = 65535\r\n"), std::u16string::npos);
}

// The endings that leave the analysis with a failure.
TEST(AnalyseInputs, FailuresCloseFilesAndShowNothingMore) {
  TempDir dir;
  writeFile(dir / "a.wav", makeWav(WavSpec{}));
  writeFile(dir / "frame0120.bmp", makeBmp(4, 4, 24, 600, 1));
  struct Case {
    const char* name;
    std::u16string wav;
    std::u16string bitmap;
    std::u16string firstTitle;
    std::int32_t firstIsZero;
    std::u16string lastTitle;
    std::string error;
    // The host calls expected between "load" and the error. A WAV that cannot be opened fails
    // before anything is shown; bitmap and title failures come after the first show.
    std::vector<std::string> calls;
  } cases[] = {
      {"no WAV chosen", u"", u16(dir / "frame0120.bmp"), u"", 1, u"frame0120", "an unnamed file was not found.", {}},
      {"WAV missing", u16(dir / "b.wav"), u16(dir / "frame0120.bmp"), u"", 1, u"frame0120",
       (dir / "b.wav").string() + " was not found.", {}},
      {"bitmap missing", u16(dir / "a.wav"), u16(dir / "x.bmp"), u"", 1, u"frame0120",
       (dir / "x.bmp").string() + " was not found.", {"show"}},
      {"first title two shorter", u16(dir / "a.wav"), u16(dir / "frame0120.bmp"), u"frame01", 0, u"frame0120",
       "Invalid argument.", {"show"}},
      {"all zeros with 16 characters", u16(dir / "a.wav"), u16(dir / "frame0120.bmp"), u"", 1, u"abcdefghijklmno5",
       "Invalid argument.", {"show"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHost host;
    host.values = dialogValues(c.wav, c.bitmap);
    // Replaces the title set by dialogValues. Both title cases differ by two characters: "frame01"
    // has 7 against 9, and the fourteen zeros of the ticked box stand against 16.
    host.values.m_lastBitmapTitle = c.lastTitle;
    host.values.m_firstBitmapTitle = c.firstTitle;
    host.values.m_firstIsZero = static_cast<CheckState>(c.firstIsZero);
    host.logBox = u"before";
    EXPECT_FALSE(runCommand(host, &showInfoOnly));
    std::vector<std::string> expected = {"load"};
    expected.insert(expected.end(), c.calls.begin(), c.calls.end());
    expected.push_back("error:" + c.error);
    EXPECT_EQ(host.calls, expected);
    if (c.calls.empty()) {
      EXPECT_EQ(host.logBox, u"before");
    }
    // Every file is closed: the WAV can be held again at once.
    if (std::filesystem::exists(dir / "a.wav")) File::openRead(u16(dir / "a.wav"));
  }
}

TEST(AnalyseInputs, HeldWavIsASharingViolation) {
  TempDir dir;
  writeFile(dir / "a.wav", makeWav(WavSpec{}));
  writeFile(dir / "f1.bmp", makeBmp(4, 4, 24, 600, 1));
  // Stays open until the test ends, so the command's own attempt to open the WAV is refused even
  // within one process.
  File other = File::openRead(u16(dir / "a.wav"));
  RecordingHost host;
  host.values = dialogValues(u16(dir / "a.wav"), u16(dir / "f1.bmp"));
  runCommand(host, &showInfoOnly);
  EXPECT_EQ(host.calls.back(), "error:Encountered a sharing violation while accessing " + (dir / "a.wav").string() + ".");
}

TEST(AnalyseInputs, ZeroCharacterCutsTheLogBox) {
  TempDir dir;
  Bytes wav = makeWav(WavSpec{});
  wav[36] = 'L';
  wav[37] = 0;
  // The edits above destroyed the tag at 36, so one is added at the end with size 0; without it
  // the analysis would stop at "Read Failed." before the bitmap lines.
  wav.insert(wav.end(), {'d', 'a', 't', 'a', 0, 0, 0, 0});
  writeFile(dir / "a.wav", wav);
  writeFile(dir / "f1.bmp", makeBmp(4, 4, 24, 600, 1));
  RecordingHost host;
  host.values = dialogValues(u16(dir / "a.wav"), u16(dir / "f1.bmp"));
  showInfoOnly(host);
  const std::size_t zero = host.values.m_log.find(u'\0');
  ASSERT_NE(zero, std::u16string::npos);
  // The stored log keeps the zero and all that follows, while the box shows only what comes before
  // it.
  EXPECT_EQ(host.logBox, host.values.m_log.substr(0, zero));
  EXPECT_TRUE(host.logBox.ends_with(u"Data String = L"));
  EXPECT_NE(host.values.m_log.find(u"Bmp Filename Prefix = (f)\r\n"), std::u16string::npos);
}

}  // namespace
}  // namespace kelvaro
