// Decoding the 44-byte WAV header, nothing validated; and writing the
// canonical one.
#include "analysis/wav_header.h"

#include <cassert>

#include "platform/little_endian.h"

namespace kelvaro {

WavHeader parseWavHeader(const std::array<std::uint8_t, kWavHeaderSize>& bytes) {
  using little_endian::loadLe16;
  using little_endian::loadLe32;
  WavHeader h;
  h.bytes = bytes;
  const std::uint8_t* p = bytes.data();
  h.riffSize = loadLe32(p + 4);
  h.fmtSize = loadLe32(p + 16);
  h.audioFormat = loadLe16(p + 20);
  h.channels = loadLe16(p + 22);
  h.sampleRate = loadLe32(p + 24);
  h.byteRate = loadLe32(p + 28);
  h.blockAlign = loadLe16(p + 32);
  h.bitsPerSample = loadLe16(p + 34);
  for (std::size_t i = 0; i < 4; ++i) h.dataTag[i] = p[kDataTagOffset + i];
  h.dataSize = loadLe32(p + 40);
  return h;
}

// Canonical PCM WAV header: RIFF header, a 16-byte "fmt " chunk, and the
// header of the "data" chunk, whose samples follow at byte 44.
//   offset  size  field          content
//   0       4     riffTag        "RIFF"
//   4       4     riffSize       36 + dataSize (the file's length - 8)
//   8       4     waveTag        "WAVE"
//   12      4     fmtTag         "fmt "
//   16      4     fmtSize        16
//   20      2     audioFormat    1 (PCM)
//   22      2     channels
//   24      4     sampleRate     sample frames per second
//   28      4     byteRate       sampleRate x channels x bitsPerSample / 8
//   32      2     blockAlign     channels x bitsPerSample / 8, rounded up
//   34      2     bitsPerSample
//   36      4     dataTag        "data"
//   40      4     dataSize       the audio bytes that follow
std::array<std::uint8_t, kWavHeaderSize> canonicalWavHeader(std::uint16_t channels, std::uint32_t sampleRate,
                                                            std::uint16_t bitsPerSample, std::uint32_t dataSize,
                                                            std::uint16_t audioFormat) {
  using little_endian::putLe16;
  using little_endian::putLe32;
  assert(dataSize <= kMaxWavDataSize);
  assert(audioFormat != kWavFormatExtensible);
  constexpr std::uint32_t kFmtChunkSize = 16;
  const std::uint64_t bitsPerFrame = std::uint64_t{channels} * bitsPerSample;
  std::array<std::uint8_t, kWavHeaderSize> h{};
  std::uint8_t* p = h.data();
  const auto tag = [](std::uint8_t* at, const char (&t)[5]) {
    for (std::size_t i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(t[i]);
  };
  tag(p + 0, "RIFF");                                                          // riffTag
  putLe32(p + 4, 36 + dataSize);                                               // riffSize
  tag(p + 8, "WAVE");                                                          // waveTag
  tag(p + 12, "fmt ");                                                         // fmtTag
  putLe32(p + 16, kFmtChunkSize);                                              // fmtSize
  putLe16(p + 20, audioFormat);                                                // audioFormat
  putLe16(p + 22, channels);                                                   // channels
  putLe32(p + 24, sampleRate);                                                 // sampleRate
  putLe32(p + 28, static_cast<std::uint32_t>(sampleRate * bitsPerFrame / 8));  // byteRate
  putLe16(p + 32, static_cast<std::uint16_t>((bitsPerFrame + 7) / 8));         // blockAlign
  putLe16(p + 34, bitsPerSample);                                              // bitsPerSample
  tag(p + 36, "data");                                                         // dataTag
  putLe32(p + 40, dataSize);                                                   // dataSize
  return h;
}

}  // namespace kelvaro
