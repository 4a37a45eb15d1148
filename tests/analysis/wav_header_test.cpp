// The canonical WAV header writer: golden bytes, and parseWavHeader reads
// back every field it writes.
#include "analysis/wav_header.h"

#include <gtest/gtest.h>

namespace kelvaro {
namespace {

// Multi-byte fields are little-endian: 65544 is 0x00010008 and is stored as 08 00 01 00. The RIFF
// size leaves out its own tag and size field, 44 - 8 = 36, and adds the data bytes.
TEST(CanonicalWavHeader, GoldenBytes) {
  const std::array<std::uint8_t, kWavHeaderSize> expected = {
      'R', 'I', 'F', 'F', 0x2C, 0x00, 0x01, 0x00,  // riffTag, riffSize = 36 + 65544
      'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',      // waveTag, fmtTag
      16, 0, 0, 0, 1, 0, 2, 0,                     // fmtSize, audioFormat, channels
      0x44, 0xAC, 0, 0, 0x10, 0xB1, 0x02, 0,       // sampleRate 44100, byteRate 176400
      4, 0, 16, 0,                                 // blockAlign, bitsPerSample
      'd', 'a', 't', 'a', 0x08, 0x00, 0x01, 0x00,  // dataTag, dataSize 65544
  };
  EXPECT_EQ(canonicalWavHeader(2, 44100, 16, 65544), expected);
}

// The expected block size and byte rate are written out instead of computed, so an error in the
// writer's formula cannot repeat itself here. The 4-bit mono case separates the two: half a byte
// per sample rounds up to a block of 1, while the byte rate is 8000 * 4 / 8 = 4000 and not 8000 *
// 1.
TEST(CanonicalWavHeader, ReadsBackThroughTheParser) {
  struct Case {
    const char* name;
    std::uint16_t channels;
    std::uint32_t sampleRate;
    std::uint16_t bits;
    std::uint32_t dataSize;
    std::uint16_t blockAlign;
    std::uint32_t byteRate;
  } cases[] = {
      {"8-bit mono", 1, 44112, 8, 44112, 1, 44112},
      {"16-bit stereo", 2, 48000, 16, 0, 4, 192000},
      {"4-bit mono rounds the block up", 1, 8000, 4, 10, 1, 4000},
      {"largest data chunk", 2, 44100, 16, kMaxWavDataSize, 4, 176400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WavHeader h = parseWavHeader(canonicalWavHeader(c.channels, c.sampleRate, c.bits, c.dataSize));
    EXPECT_EQ(h.riffSize, 36 + c.dataSize);
    EXPECT_EQ(h.fmtSize, 16u);
    EXPECT_EQ(h.audioFormat, 1);
    EXPECT_EQ(h.channels, c.channels);
    EXPECT_EQ(h.sampleRate, c.sampleRate);
    EXPECT_EQ(h.byteRate, c.byteRate);
    EXPECT_EQ(h.blockAlign, c.blockAlign);
    EXPECT_EQ(h.bitsPerSample, c.bits);
    EXPECT_EQ(std::string(h.dataTag.begin(), h.dataTag.end()), "data");
    EXPECT_EQ(h.dataSize, c.dataSize);
  }
}

}  // namespace
}  // namespace kelvaro
