// The .p2v file format's constants, shared by the writer and the reader.
// Sectors of 512 bytes: one header sector, then one frame record per bitmap
// (video area, then audio area, each a whole number of sectors).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvaro::p2v {

inline constexpr std::size_t kSectorSize = 512;
inline constexpr std::size_t kHeaderSize = kSectorSize;

inline constexpr std::uint32_t kMagic = 0x46563250;  // "P2VF" read as LE32
inline constexpr std::int32_t kVersion = 1;

// Header field offsets (every field 32-bit little-endian).
inline constexpr std::size_t kMagicOffset = 0;
inline constexpr std::size_t kVersionOffset = 4;
inline constexpr std::size_t kFrameRateOffset = 8;
inline constexpr std::size_t kFrameCountOffset = 12;
inline constexpr std::size_t kWidthOffset = 16;
inline constexpr std::size_t kHeightOffset = 20;
inline constexpr std::size_t kBitsPerPixelOffset = 24;
inline constexpr std::size_t kAudioChannelsOffset = 28;
inline constexpr std::size_t kAudioSampleRateOffset = 32;
inline constexpr std::size_t kSamplesPerFrameOffset = 36;
inline constexpr std::size_t kVideoSectorsOffset = 40;
inline constexpr std::size_t kAudioSectorsOffset = 44;
inline constexpr std::size_t kWavHeaderOffsetField = 48;
inline constexpr std::size_t kBmpHeaderOffsetField = 52;
inline constexpr std::size_t kTitleOffsetField = 56;
inline constexpr std::size_t kDescriptionOffsetField = 60;
inline constexpr std::size_t kFieldsEnd = 64;

// The blocks the four offset fields point at; they never move.
inline constexpr std::size_t kWavHeaderCopyOffset = 100;
inline constexpr std::size_t kWavHeaderCopySize = 44;
inline constexpr std::size_t kBmpHeaderCopyOffset = 200;
inline constexpr std::size_t kBmpHeaderCopySize = 54;
inline constexpr std::size_t kTitleOffset = 300;
inline constexpr std::size_t kDescriptionOffset = 400;
inline constexpr std::size_t kTextFieldSize = 100;
inline constexpr std::size_t kHeaderTextLimit = 99;  // bytes before the zero byte

static_assert(kFieldsEnd == 16 * 4);
static_assert(kWavHeaderCopyOffset + kWavHeaderCopySize <= kBmpHeaderCopyOffset);
static_assert(kBmpHeaderCopyOffset + kBmpHeaderCopySize <= kTitleOffset);
static_assert(kDescriptionOffset + kTextFieldSize <= kHeaderSize);
static_assert(kHeaderTextLimit + 1 == kTextFieldSize);

// The largest file FAT32 holds (4 GiB - 1 bytes), the file system of most SD
// cards: a .p2v file above it cannot go onto such a card.
inline constexpr std::uint64_t kFat32LargestFile = 0xFFFFFFFFull;

// Bytes rounded up to whole sectors.
constexpr std::uint64_t roundUpToSector(std::uint64_t bytes) {
  return (bytes + kSectorSize - 1) / kSectorSize * kSectorSize;
}

}  // namespace kelvaro::p2v
