// WavHeader: the first 44 bytes of a WAV file, read in one piece and not
// validated (any file is read the same way); and the canonical 44-byte PCM
// header that the tool writes (extract, video import, kelvaro-samples).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kelvaro {

inline constexpr std::size_t kWavHeaderSize = 44;

struct WavHeader {
  // All 44 bytes as read; bytes past the end of a shorter file are zero.
  std::array<std::uint8_t, kWavHeaderSize> bytes{};

  //   offset size field
  //   0      4    riffTag        "RIFF"
  //   4      4    riffSize       file length - 8
  //   8      4    waveTag        "WAVE"
  //   12     4    fmtTag         "fmt "
  //   16     4    fmtSize
  //   20     2    audioFormat
  //   22     2    channels
  //   24     4    sampleRate
  //   28     4    byteRate
  //   32     2    blockAlign
  //   34     2    bitsPerSample
  //   36     4    dataTag        "data", or the tag of the chunk that follows "fmt "
  //   40     4    dataSize
  std::uint32_t riffSize = 0;
  std::uint32_t fmtSize = 0;
  std::uint16_t audioFormat = 0;
  std::uint16_t channels = 0;
  std::uint32_t sampleRate = 0;
  std::uint32_t byteRate = 0;
  std::uint16_t blockAlign = 0;
  std::uint16_t bitsPerSample = 0;
  std::array<std::uint8_t, 4> dataTag{};
  std::uint32_t dataSize = 0;
};

inline constexpr std::size_t kDataTagOffset = 36;

// Decodes the fields from the 44 bytes (zero-filled beyond what was read).
WavHeader parseWavHeader(const std::array<std::uint8_t, kWavHeaderSize>& bytes);

// The largest data chunk a canonical header can describe: riffSize is
// 36 + dataSize and must fit 32 bits.
inline constexpr std::uint32_t kMaxWavDataSize = 0xFFFFFFFFu - 36;

// Format tags of the "fmt " chunk.
inline constexpr std::uint16_t kWavFormatPcm = 1;
inline constexpr std::uint16_t kWavFormatExtensible = 0xFFFE;  // needs a longer "fmt " chunk

// The canonical header of a WAV file whose dataSize audio bytes follow it
// directly ("data" at byte 36), with a 16-byte "fmt " chunk: PCM unless
// another format tag is given (mu-law 7 keeps its tag). parseWavHeader
// reads it back.
// Requires: dataSize <= kMaxWavDataSize, audioFormat != kWavFormatExtensible.
std::array<std::uint8_t, kWavHeaderSize> canonicalWavHeader(std::uint16_t channels, std::uint32_t sampleRate,
                                                            std::uint16_t bitsPerSample, std::uint32_t dataSize,
                                                            std::uint16_t audioFormat = kWavFormatPcm);

}  // namespace kelvaro
