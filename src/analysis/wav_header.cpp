// Decoding the 44-byte WAV header; nothing is validated.
#include "wav_header.h"

#include "little_endian.h"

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

}  // namespace kelvaro
