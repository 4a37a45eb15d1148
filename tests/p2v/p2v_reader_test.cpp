// The reader against the writer's own header and layout: decoding, the
// verdicts on cut and corrupted files, and the bounds of short or lying files.
#include <gtest/gtest.h>

#include <limits>

#include "p2v/header_text.h"
#include "p2v/p2v_header.h"
#include "p2v/p2v_layout.h"
#include "p2v/p2v_reader.h"
#include "platform/failure.h"
#include "platform/little_endian.h"
#include "support/fixtures.h"

namespace kelvaro {
namespace {

using testing::Bytes;
using little_endian::putLe32;

// Everything needed to build a header and to predict what the reader should find in it. The facts
// and the layout are derived from the two header arrays, so a test that changes an array
// afterwards would have to derive them again.
struct Inputs {
  std::array<std::uint8_t, p2v::kWavHeaderCopySize> wav{};
  std::array<std::uint8_t, p2v::kBmpHeaderCopySize> bmp{};
  FrameSourceFacts facts;  // of wav and bmp, as the BMP series gives them
  P2vLayout layout;
  std::int32_t frameRate = 30;
};

// The header and layout createVideo would use for these inputs.
Inputs inputsFor(const testing::WavSpec& wavInput, std::size_t bitmapSize, std::int32_t frameRate, std::int32_t frames) {
  Inputs in;
  const Bytes wav = testing::makeWav(wavInput);
  std::copy_n(wav.begin(), in.wav.size(), in.wav.begin());
  // At least 54 bytes are made even for a smaller size, so that copying the header below does not
  // run past the end of the bitmap.
  const Bytes bmp = testing::makeBmp(320, -240, 24, std::max<std::size_t>(bitmapSize, 54), 7);
  std::copy_n(bmp.begin(), in.bmp.size(), in.bmp.begin());
  // Byte 2 holds the bitmap's own record of its length. The reader sees only the header copy, not
  // the measured length, so the two must agree or a good file would be reported as inconsistent.
  putLe32(in.bmp.data() + 2, static_cast<std::uint32_t>(bitmapSize));
  in.facts = factsOfHeaders(parseWavHeader(in.wav), in.bmp, bitmapSize);
  const LayoutResult r = computeP2vLayout(in.facts.audio, in.facts.bitmap, frameRate, 0, frames - 1);
  // Throws if the layout was refused, so callers must pass figures that the format can hold.
  in.layout = std::get<P2vLayout>(r);
  in.frameRate = frameRate;
  return in;
}

// A whole file: the header, then records whose bytes say which frame they hold.
Bytes fileFor(const Inputs& in, std::u16string_view title = u"My P2 Video") {
  const P2vHeader header = buildP2vHeader(in.facts, in.frameRate, in.layout, title, u"Video file for Propeller II");
  Bytes file(header.begin(), header.end());
  for (std::int32_t k = 0; k < in.layout.frameCount; ++k) {
    for (std::uint64_t i = 0; i < in.layout.frameRecordSize(); ++i) {
      // The value moves on by 31 per frame and by 1 per byte, modulo 256: the records of frames 0,
      // 1 and 2 start with 0, 31 and 62. A read from the wrong record or off by one byte therefore
      // shows.
      file.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(k) * 31 + i));
    }
  }
  return file;
}

// Hands over the first 512 bytes at most, plus the length of the whole file. The verdicts thus
// rest on the header and a number, never on the record bytes. The minimum is needed because a span
// must not be asked for more bytes than it has.
P2vInfo examine(const Bytes& file) {
  return examineP2v(std::span(file).first(std::min<std::size_t>(file.size(), 512)), file.size());
}

// Searches the whole list, because one wrong field may lead to several entries and their order is
// not part of what the tests check.
bool hasProblem(const P2vInfo& info, P2vProblem p) {
  for (const P2vInconsistency& i : info.inconsistencies) {
    if (i.problem == p) return true;
  }
  return false;
}

TEST(DecodeP2vHeader, ReadsBackWhatTheWriterStores) {
  struct Case {
    std::string_view name;
    testing::WavSpec wav;
    std::size_t bitmapSize;
    std::int32_t frameRate;
    std::u16string title;
  };
  // NoAudio has 20 samples a second for 30 frames, which rounds down to 0 samples a frame.
  // MonoFourBit has 735 samples of 4 bits, 2940 bits, which rounds down to 367 bytes. Its title of
  // 120 letters is also stored cut.
  const Case cases[] = {
      {"SampleInputs", {}, 230454, 30, u"My P2 Video"},
      {"ListChunk", {.listChunk = true}, 230454, 30, u""},
      {"NoAudio", {.sampleRate = 20}, 230454, 30, u"x"},
      {"MonoFourBit", {.channels = 1, .sampleRate = 22050, .bitsPerSample = 4}, 512, 30, std::u16string(120, u'T')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Inputs in = inputsFor(c.wav, c.bitmapSize, c.frameRate, 3);
    const P2vHeader bytes = buildP2vHeader(in.facts, in.frameRate, in.layout, c.title, u"d\u00e9j\u00e0");
    const std::optional<P2vHeaderFields> h = decodeP2vHeader(bytes);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->magic, p2v::kMagic);
    EXPECT_EQ(h->version, 1);
    EXPECT_EQ(h->frameRate, c.frameRate);
    EXPECT_EQ(h->frameCount, 3);
    EXPECT_EQ(h->width, 320);
    EXPECT_EQ(h->height, -240);
    EXPECT_EQ(h->bitsPerPixel, 24);
    EXPECT_EQ(h->audioChannels, c.wav.channels);
    EXPECT_EQ(h->audioSampleRate, c.wav.sampleRate);
    EXPECT_EQ(h->samplesPerFrame, in.layout.samplesPerFrame);
    EXPECT_EQ(h->videoSectorsPerFrame, in.layout.videoSectorsPerFrame);
    EXPECT_EQ(h->audioSectorsPerFrame, in.layout.audioSectorsPerFrame);
    EXPECT_EQ(h->wavHeaderOffset, 100);
    EXPECT_EQ(h->bmpHeaderOffset, 200);
    EXPECT_EQ(h->titleOffset, 300);
    EXPECT_EQ(h->descriptionOffset, 400);
    EXPECT_EQ(h->wavHeaderCopy, in.wav);
    EXPECT_EQ(h->bmpHeaderCopy, in.bmp);
    EXPECT_EQ(h->title, toHeaderText(c.title));
    EXPECT_EQ(h->description, "d\xE9j\xE0");  // Windows-1252 bytes

    const P2vInfo info = examine(fileFor(in));
    // No header field stores the audio bytes. The reader has to work them out again, and the bits
    // per sample that this takes are found only in the WAV header copy.
    EXPECT_EQ(info.audioBytesPerFrame, in.layout.audioBytesPerFrame);
    EXPECT_EQ(info.frameRecordSize, in.layout.frameRecordSize());
    EXPECT_EQ(info.expectedFileLength, in.layout.fileSize());
    EXPECT_TRUE(info.complete());
    EXPECT_TRUE(info.consistent()) << (info.inconsistencies.empty() ? "" : info.inconsistencies[0].text);
  }
}

TEST(DecodeP2vHeader, TitlesUpToTheirZeroByte) {
  const Inputs in = inputsFor({}, 230454, 30, 1);
  struct Case {
    std::string_view name;
    std::u16string title;
    std::string bytes;
  };
  const Case cases[] = {
      {"Empty", u"", ""},
      {"Short", u"Clip", "Clip"},
      {"NinetyNine", std::u16string(99, u'a'), std::string(99, 'a')},
      {"CutAtNinetyNine", std::u16string(150, u'b'), std::string(99, 'b')},
      {"Euro", u"\u20ac5", "\x80" "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same text goes into both places. A title of 99 bytes has its zero at byte 399, so a
    // reader that missed it would run on into the description.
    const P2vHeader bytes = buildP2vHeader(in.facts, 30, in.layout, c.title, c.title);
    const std::optional<P2vHeaderFields> h = decodeP2vHeader(bytes);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->title, c.bytes);
    EXPECT_EQ(h->description, c.bytes);
  }
}

// The verdicts on a 3-frame file cut at every kind of boundary.
TEST(ExamineP2v, CutFiles) {
  const Inputs in = inputsFor({}, 230454, 30, 3);
  const Bytes whole = fileFor(in);
  const std::uint64_t record = in.layout.frameRecordSize();
  // Within a record the video area comes first, so this is also where the audio area begins.
  const std::uint64_t video = static_cast<std::uint64_t>(in.layout.videoSectorsPerFrame) * 512;
  struct Case {
    std::string_view name;
    std::uint64_t length;
    bool header;
    std::uint64_t present;
    // Bytes behind the last whole record. For OneByteShort the file has 711679 bytes; without the
    // header that is 711167, or two records of 237056 and 237055 bytes left over.
    std::uint64_t partial;
    bool complete;
  };
  const Case cases[] = {
      {"Empty", 0, false, 0, 0, false},
      {"InsideTheMagic", 3, false, 0, 0, false},
      {"InsideTheHeader", 300, false, 0, 0, false},
      {"OneByteShortOfTheHeader", 511, false, 0, 0, false},
      {"HeaderAlone", 512, true, 0, 0, false},
      {"InsideTheFirstVideoArea", 512 + 1000, true, 0, 1000, false},
      {"BetweenRecords", 512 + record, true, 1, 0, false},
      {"InsideAVideoArea", 512 + record + 17, true, 1, 17, false},
      {"VideoAreaWithoutItsAudio", 512 + record + video, true, 1, video, false},
      {"InsideAnAudioArea", 512 + 2 * record + video + 100, true, 2, video + 100, false},
      {"OneByteShort", whole.size() - 1, true, 2, record - 1, false},
      {"Complete", whole.size(), true, 3, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.length));
    const P2vInfo info = examine(cut);
    EXPECT_EQ(info.header.has_value(), c.header);
    EXPECT_EQ(info.recordsPresent, c.present);
    EXPECT_EQ(info.partialRecordBytes, c.partial);
    EXPECT_EQ(info.complete(), c.complete);
    if (c.header) {
      // A cut file is incomplete but not inconsistent: its header is still right, and the expected
      // length comes from the header and not from the bytes that are there.
      EXPECT_TRUE(info.inconsistencies.empty());
      EXPECT_EQ(info.expectedFileLength, whole.size());
    }
  }
}

// Headers that the writer never writes.
TEST(ExamineP2v, CorruptedHeaders) {
  const Inputs in = inputsFor({}, 230454, 30, 2);
  struct Case {
    std::string_view name;
    std::size_t offset;  // a 32-bit field to overwrite
    std::uint32_t value;
    P2vProblem problem;
  };
  // The values lie just past a limit where there is one: 450 sectors hold 230400 bytes, less than
  // the bitmap's 230454. In the copy, byte 202 is the bitmap's length field (200 + 2); 458 more
  // bytes would exactly fill the 451 sectors, and one more does not fit. The magic differs in one
  // bit, and 0xFFFFFFFF reads as -1. 70000 channels are more than the 16-bit field of a WAV header
  // can state.
  const Case cases[] = {
      {"Magic", 0, 0x46563251, P2vProblem::kBadMagic},
      {"Version", 4, 2, P2vProblem::kBadVersion},
      {"FrameRateZero", 8, 0, P2vProblem::kBadFrameRate},
      {"WavOffset", 48, 101, P2vProblem::kBadBlockOffsets},
      {"DescriptionOffset", 60, 0, P2vProblem::kBadBlockOffsets},
      {"VideoSectorsTooFew", 40, 450, P2vProblem::kVideoAreaTooSmall},
      {"NegativeVideoSectors", 40, 0xFFFFFFFF, P2vProblem::kNegativeSectors},
      {"AudioSectorsTooFew", 44, 11, P2vProblem::kAudioAreaTooSmall},
      {"BitmapSizeInTheCopy", 202, 230454 + 458 + 1, P2vProblem::kVideoAreaTooSmall},
      {"HugeChannelCount", 28, 70000, P2vProblem::kAudioBytesOutOfRange},
      {"HugeSamplesPerFrame", 36, 0x7FFFFFFF, P2vProblem::kAudioBytesOutOfRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so that one corruption does not carry over into the next.
    Bytes file = fileFor(in);
    putLe32(file.data() + c.offset, c.value);
    const P2vInfo info = examine(file);
    // Wrong values do not stop the decoding, not even a wrong magic: the fields are still returned
    // and the faults are listed beside them.
    ASSERT_TRUE(info.header);
    EXPECT_TRUE(hasProblem(info, c.problem));
    EXPECT_FALSE(info.consistent());
  }
}

// Bytes behind the last planned record are trailing bytes, never more
// records, even when they would fill whole records.
TEST(ExamineP2v, TrailingBytesAreNoRecords) {
  const Inputs in = inputsFor({}, 230454, 30, 2);
  const auto record = static_cast<std::size_t>(in.layout.frameRecordSize());
  struct Case {
    std::string_view name;
    std::size_t extra;
  };
  const Case cases[] = {
      {"OneByte", 1},
      {"OneByteShortOfARecord", record - 1},
      {"AWholeRecord", record},
      {"ARecordAndAByte", record + 1},
      {"ThreeRecords", 3 * record},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes longer = fileFor(in);
    longer.resize(longer.size() + c.extra, 0x5A);
    const P2vInfo info = examine(longer);
    // Complete and consistent are separate verdicts: all planned records are there, yet the extra
    // bytes count as a problem. With ThreeRecords the file has room for five records, but the
    // header's count of 2 decides.
    EXPECT_TRUE(info.complete());
    EXPECT_EQ(info.recordsPresent, 2u);
    EXPECT_EQ(info.partialRecordBytes, 0u);
    EXPECT_EQ(info.trailingBytes, c.extra);
    EXPECT_TRUE(hasProblem(info, P2vProblem::kTrailingBytes));
    EXPECT_FALSE(info.consistent());
  }
}

// --- bounds: short and lying files -----------------------------------------

TEST(DecodeP2vHeader, NeverReadsPastShortInput) {
  const Inputs in = inputsFor({}, 230454, 30, 2);
  const P2vHeader header = buildP2vHeader(in.facts, 30, in.layout, u"t", u"d");
  // Stops at 511 bytes, the longest input that must still be refused; with 512 the header would
  // decode.
  for (std::size_t n = 0; n < p2v::kHeaderSize; ++n) {
    // An exactly sized heap copy, so a sanitizer build sees any read past it.
    const Bytes prefix(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(decodeP2vHeader(prefix)) << n;
    const P2vInfo info = examineP2v(prefix, n);
    EXPECT_FALSE(info.header) << n;
    EXPECT_FALSE(info.complete()) << n;
  }
}

TEST(ExamineP2v, LyingSizesStayWithinTheFile) {
  struct Case {
    std::string_view name;
    std::int32_t frameCount;
    std::int32_t videoSectors;
    std::int32_t audioSectors;
    std::uint64_t fileLength;
    std::uint64_t present;
    // Empty when no length can be given, because the product exceeds 64 bits or a sector count is
    // negative.
    std::optional<std::uint64_t> expected;
  };
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  // In HugeCountSmallRecords 3075 bytes less the header leave 2563, which is 5 records and 3
  // bytes. A negative count plans no records, so the header alone is expected. Records of size
  // zero are all present at once, and the record size must not be used as a divisor there. In
  // NegativeSectors -1 and 1 add up to 0, so the two counts have to be judged one by one and not
  // by their sum.
  const Case cases[] = {
      {"HugeEverything", kMax, kMax, kMax, 4096, 0, std::nullopt},  // 2^72 bytes
      {"HugeCountSmallRecords", kMax, 1, 0, 512 + 512 * 5 + 3, 5, 512 + std::uint64_t{kMax} * 512},
      {"NegativeCount", -7, 1, 1, 512, 0, 512},
      {"ZeroSizedRecords", 1000, 0, 0, 512, 1000, 512},
      {"NegativeSectors", 3, -1, 1, 100000, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes header(512, 0);
    putLe32(header.data() + 0, p2v::kMagic);
    putLe32(header.data() + 4, 1);
    putLe32(header.data() + 8, 30);
    putLe32(header.data() + 12, static_cast<std::uint32_t>(c.frameCount));
    putLe32(header.data() + 40, static_cast<std::uint32_t>(c.videoSectors));
    putLe32(header.data() + 44, static_cast<std::uint32_t>(c.audioSectors));
    // The length is only claimed; no file of that size exists, which makes huge values cheap to
    // try.
    const P2vInfo info = examineP2v(header, c.fileLength);
    EXPECT_EQ(info.recordsPresent, c.present);
    EXPECT_EQ(info.expectedFileLength, c.expected);
    // Both conditions are needed: the size may be absent, and with no records present the unsigned
    // subtraction below would wrap to a huge index.
    if (info.frameRecordSize && info.recordsPresent > 0) {
      EXPECT_LE(info.recordOffset(info.recordsPresent - 1) + *info.frameRecordSize, c.fileLength);
    }
  }
}

TEST(P2vReader, ReadsAreasOfWholeRecordsOnly) {
  testing::TempDir dir;
  // 1000 bytes of bitmap take two sectors, so each video area has 1024 bytes.
  const Inputs in = inputsFor({}, 1000, 30, 3);
  const Bytes whole = fileFor(in);
  const std::uint64_t record = in.layout.frameRecordSize();
  const std::uint64_t video = static_cast<std::uint64_t>(in.layout.videoSectorsPerFrame) * 512;
  // Cut inside the third record: two whole records remain.
  const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(512 + 2 * record + 10));
  testing::writeFile(dir / "cut.p2v", cut);

  P2vReader reader(testing::u16(dir / "cut.p2v"));
  ASSERT_EQ(reader.info().recordsPresent, 2u);
  for (std::uint64_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    Bytes v(static_cast<std::size_t>(video));
    reader.readVideo(k, v);
    EXPECT_TRUE(std::equal(v.begin(), v.end(), whole.begin() + static_cast<std::ptrdiff_t>(512 + k * record)));
    // Sized to the sound itself, without the padding of its last sector, while the video buffer
    // above covers its whole area.
    Bytes a(static_cast<std::size_t>(in.layout.audioBytesPerFrame));
    reader.readAudio(k, a);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), whole.begin() + static_cast<std::ptrdiff_t>(512 + k * record + video)));
  }
  Bytes v(16);
  // Sixteen bytes would fit in any video area here, so the index alone causes the failure: record
  // 2 has only 10 bytes in the file.
  EXPECT_THROW(reader.readVideo(2, v), Failure);
  Bytes tooMuch(static_cast<std::size_t>(video) + 1);
  // Record 0 is whole, but 1025 bytes would reach one byte past its video area, so the read is
  // refused although the file has those bytes.
  EXPECT_THROW(reader.readVideo(0, tooMuch), Failure);
}

}  // namespace
}  // namespace kelvaro
