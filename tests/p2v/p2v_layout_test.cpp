/*
 * Checks the arithmetic that turns an audio format, a bitmap length, a frame rate and a frame
 * range into the sizes of a file. The result is a variant: a layout, or one of two refusals, for a
 * frame rate below 1 or for figures that do not fit. The two tables check which alternative came
 * back before they look inside it. They also sit on both sides of the same limits, so a limit that
 * moves makes one of them fail.
 */
#include "p2v/p2v_layout.h"

#include <gtest/gtest.h>

#include "p2v/p2v_format.h"

namespace kelvaro {
namespace {

AudioFormat wav(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) { return AudioFormat{channels, rate, bits}; }

// Only the bitmap's length counts for the layout.
BitmapSize bitmapOf(std::uint64_t length) { return BitmapSize{320, 240, 24, length}; }

// The first case in steps: 44100 / 30 = 1470 samples, times 2 channels of 2 bytes = 5880 bytes,
// rounded up to 12 sectors. The bitmap's 230454 bytes round up to 451 sectors, so a record has 463
// sectors or 237056 bytes, and 100 of them plus the 512-byte header make 23706112. Divisions
// before the sector step round down: 44100 / 24 gives 1837 samples.
TEST(ComputeP2vLayout, FiguresOfTheFormat) {
  struct Case {
    const char* name;
    AudioFormat wav;
    std::uint64_t bitmap;
    std::int32_t rate, first, last;
    // Last minus first plus one, kept even when zero or negative: 5 to 3 gives -1, and the file
    // size is then the header's 512 bytes alone.
    std::int32_t frames;
    std::uint32_t samples;
    std::int32_t audioBytes, audioSectors, videoSectors;
    // Needs more than a signed 32-bit number: the largest bitmap brings the file to 2147483136 +
    // 512 = 2^31 bytes.
    std::uint64_t fileSize;
  } cases[] = {
      {"100 frames 320x240 stereo 16-bit", wav(2, 44100, 16), 230454, 30, 0, 99, 100, 1470, 5880, 12, 451, 23706112},
      {"8-bit mono 22050 at 24", wav(1, 22050, 8), 230454, 24, 0, 99, 100, 918, 918, 2, 451, 512 + 100ull * 453 * 512},
      {"48000 at 25 fills 15 sectors", wav(2, 48000, 16), 230454, 25, 0, 0, 1, 1920, 7680, 15, 451, 512 + 466 * 512},
      {"44100 at 24 drops the half sample", wav(2, 44100, 16), 512, 24, 0, 0, 1, 1837, 7348, 15, 1, 512 + 16 * 512},
      {"mono 4-bit drops the half byte", wav(1, 22050, 4), 512, 30, 0, 0, 1, 735, 367, 1, 1, 512 + 2 * 512},
      {"frame rate above sample rate", wav(2, 100, 16), 600, 101, 0, 2, 3, 0, 0, 0, 2, 512 + 3 * 2 * 512},
      {"one frame", wav(2, 44100, 16), 230454, 30, 7, 7, 1, 1470, 5880, 12, 451, 512 + 463 * 512},
      {"last below first", wav(2, 44100, 16), 230454, 30, 5, 3, -1, 1470, 5880, 12, 451, 512},
      {"last just below first", wav(2, 44100, 16), 230454, 30, 4, 3, 0, 1470, 5880, 12, 451, 512},
      {"bitmap a multiple of 512", wav(2, 44100, 16), 1024, 30, 0, 0, 1, 1470, 5880, 12, 2, 512 + 14 * 512},
      {"empty bitmap", wav(2, 44100, 16), 0, 30, 0, 0, 1, 1470, 5880, 12, 0, 512 + 12 * 512},
      {"largest bitmap", wav(0, 44100, 16), 2147483136, 30, 0, 0, 1, 1470, 0, 0, 4194303, 512 + 4194303ull * 512},
      {"channels x bits x samples at the limit", wav(65535, 32768, 1), 512, 1, 0, 0, 1, 32768, 268431360, 524280, 1,
       512 + 524281ull * 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LayoutResult r = computeP2vLayout(c.wav, bitmapOf(c.bitmap), c.rate, c.first, c.last);
    ASSERT_TRUE(std::holds_alternative<P2vLayout>(r));
    const P2vLayout& l = std::get<P2vLayout>(r);
    EXPECT_EQ(l.frameCount, c.frames);
    EXPECT_EQ(l.samplesPerFrame, c.samples);
    EXPECT_EQ(l.audioBytesPerFrame, c.audioBytes);
    EXPECT_EQ(l.audioSectorsPerFrame, c.audioSectors);
    EXPECT_EQ(l.videoSectorsPerFrame, c.videoSectors);
    EXPECT_EQ(l.fileSize(), c.fileSize);
  }
}

TEST(ComputeP2vLayout, FirstCaseRecordSize) {
  const auto l = std::get<P2vLayout>(computeP2vLayout(wav(2, 44100, 16), bitmapOf(230454), 30, 0, 99));
  EXPECT_EQ(l.frameRecordSize(), 237056u);
  EXPECT_EQ(l.videoSectorsPerFrame * 512 - 230454, 458);
  EXPECT_EQ(l.audioSectorsPerFrame * 512 - l.audioBytesPerFrame, 264);
}

// The sizes must fit a signed 32-bit number after rounding: 2147483137 bytes would round up to
// 2^31. The same limit holds for the audio in bits, where 65535 x 32768 passes and 65535 x 32769
// does not. Arithmetic in 32 bits would hide two cases, as both 2^32 bytes and 2^32 frames would
// wrap to 0, a value that is otherwise accepted.
TEST(ComputeP2vLayout, RefusesWhatTheFormatCannotHold) {
  struct Case {
    const char* name;
    AudioFormat wav;
    std::uint64_t bitmap;
    std::int32_t rate, first, last;
    // True for rates of 0 or less, which get a refusal type of their own; the other cases are
    // figures too large to hold.
    bool invalidRate;
  } cases[] = {
      {"frame rate 0", wav(2, 44100, 16), 512, 0, 0, 0, true},
      {"frame rate -5", wav(2, 44100, 16), 512, -5, 0, 0, true},
      {"frame rate minimum", wav(2, 44100, 16), 512, -2147483647 - 1, 0, 0, true},
      {"0xFFFF channels x 0xFFFF bits", wav(65535, 44100, 65535), 512, 30, 0, 0, false},
      {"product just past 2^31 - 1", wav(65535, 32769, 1), 512, 1, 0, 0, false},
      {"bitmap of 2 GiB", wav(2, 44100, 16), std::uint64_t{1} << 31, 30, 0, 0, false},
      {"bitmap within 511 of the limit", wav(2, 44100, 16), 2147483137, 30, 0, 0, false},
      {"bitmap of 4 GiB whose low bits are 0", wav(2, 44100, 16), std::uint64_t{1} << 32, 30, 0, 0, false},
      {"index range of 2^32 frames", wav(2, 44100, 16), 512, 30, -2147483647 - 1, 2147483647, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LayoutResult r = computeP2vLayout(c.wav, bitmapOf(c.bitmap), c.rate, c.first, c.last);
    if (c.invalidRate) {
      EXPECT_TRUE(std::holds_alternative<InvalidFrameRate>(r));
    } else {
      ASSERT_TRUE(std::holds_alternative<LayoutOutOfRange>(r));
      EXPECT_FALSE(std::get<LayoutOutOfRange>(r).text.empty());
    }
  }
  // A frame rate far above any sample rate is fine: no audio.
  EXPECT_TRUE(std::holds_alternative<P2vLayout>(computeP2vLayout(wav(2, 44100, 16), bitmapOf(512), 2147483647, 0, 0)));
}

// Zero must stay zero, or an empty bitmap and a frame without audio would each take up a sector.
TEST(RoundUpToSector, ExactOverAndUnder) {
  EXPECT_EQ(p2v::roundUpToSector(0), 0u);
  EXPECT_EQ(p2v::roundUpToSector(511), 512u);
  EXPECT_EQ(p2v::roundUpToSector(512), 512u);
  EXPECT_EQ(p2v::roundUpToSector(513), 1024u);
}

}  // namespace
}  // namespace kelvaro
