// The .p2v reader: decodes the header sector that buildP2vHeader writes
// (p2v_header.cpp), works out the figures a player needs, judges whether a
// file is complete and consistent, and reads frame records by whole-record
// offsets. Every size is checked against the bytes the file holds before it
// is used to read or allocate, so a short or lying file is never read past
// its end.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/wav_header.h"
#include "p2v/p2v_format.h"
#include "platform/file.h"

namespace kelvaro {

// The header sector's fields as stored (the table above buildP2vHeader).
struct P2vHeaderFields {
  std::uint32_t magic = 0;
  std::int32_t version = 0;
  std::int32_t frameRate = 0;
  std::int32_t frameCount = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t bitsPerPixel = 0;
  std::uint32_t audioChannels = 0;
  std::uint32_t audioSampleRate = 0;
  std::uint32_t samplesPerFrame = 0;
  std::int32_t videoSectorsPerFrame = 0;
  std::int32_t audioSectorsPerFrame = 0;
  std::int32_t wavHeaderOffset = 0;
  std::int32_t bmpHeaderOffset = 0;
  std::int32_t titleOffset = 0;
  std::int32_t descriptionOffset = 0;
  std::array<std::uint8_t, p2v::kWavHeaderCopySize> wavHeaderCopy{};
  std::array<std::uint8_t, p2v::kBmpHeaderCopySize> bmpHeaderCopy{};
  // 8-bit text up to its zero byte (all 100 bytes when the field holds none).
  std::string title;
  std::string description;
};

// Decodes the header sector. Nothing when bytes holds fewer than 512 bytes;
// bytes beyond the first 512 are not looked at.
std::optional<P2vHeaderFields> decodeP2vHeader(std::span<const std::uint8_t> bytes);

// The fields of the bitmap header copy (BMP file header and info header).
struct BmpHeaderCopy {
  std::uint32_t fileSize = 0;  // bytes 2-5: the bitmap file's size as it records it
  std::int32_t width = 0;      // bytes 18-21
  std::int32_t height = 0;     // bytes 22-25, negative for a top-down bitmap
  std::uint16_t planes = 0;    // bytes 26-27
  std::uint16_t bitsPerPixel = 0;  // bytes 28-29
  std::uint32_t compression = 0;   // bytes 30-33
};
BmpHeaderCopy decodeBmpHeaderCopy(const std::array<std::uint8_t, p2v::kBmpHeaderCopySize>& bytes);

// What the reader finds wrong with a header; each has a sentence for people.
enum class P2vProblem {
  kBadMagic,
  kBadVersion,
  kBadBlockOffsets,
  kBadFrameRate,          // below 1: the writer never stores one
  kNegativeSectors,       // a sector count below 0
  kAudioBytesOutOfRange,  // channels x bits x samples leaves the signed 32-bit range
  kVideoAreaTooSmall,     // cannot hold the bitmap size the bitmap header copy records
  kAudioAreaTooSmall,     // cannot hold one frame's audio bytes
  kTrailingBytes,         // bytes behind the last frame record
};

struct P2vInconsistency {
  P2vProblem problem;
  std::string text;
};

// The figures derived from the header and the file's length, and the verdicts.
struct P2vInfo {
  std::uint64_t fileLength = 0;
  // Nothing when the file is shorter than the header sector.
  std::optional<P2vHeaderFields> header;

  // Derived (meaningful only with a header).
  BmpHeaderCopy bmp;
  WavHeader wav;  // the WAV header copy decoded
  // channels x bits x samples / 8, the writer's rule; nothing when out of range.
  std::optional<std::int32_t> audioBytesPerFrame;
  // (video + audio sectors) x 512; nothing when a sector count is negative.
  std::optional<std::uint64_t> frameRecordSize;
  std::uint64_t plannedFrames = 0;  // frameCount, or 0 when it is 0 or negative
  // 512 + plannedFrames x frameRecordSize; nothing when unknown or beyond 64 bits.
  std::optional<std::uint64_t> expectedFileLength;
  // Whole frame records in the file (at most plannedFrames) and the bytes of
  // a partial record behind them.
  std::uint64_t recordsPresent = 0;
  std::uint64_t partialRecordBytes = 0;
  std::uint64_t trailingBytes = 0;  // bytes behind the last planned record

  std::vector<P2vInconsistency> inconsistencies;

  // The header is whole and every planned record is in the file.
  bool complete() const;
  bool consistent() const { return header.has_value() && inconsistencies.empty(); }
  // Bytes of one frame record's areas.
  std::uint64_t videoAreaSize() const;
  std::uint64_t audioAreaSize() const;
  // The file offset of frame k's record. Requires: k < recordsPresent.
  std::uint64_t recordOffset(std::uint64_t k) const;
};

// Examines a file from its first bytes and its length. Pure: reads nothing else.
// Requires: headerBytes holds the file's first min(fileLength, 512) bytes.
P2vInfo examineP2v(std::span<const std::uint8_t> headerBytes, std::uint64_t fileLength);

// The playing time in seconds of frames at the header's frame rate; nothing
// when the frame rate is below 1.
std::optional<double> playingSeconds(std::uint64_t frames, std::int32_t frameRate);

// An open .p2v file. Reads its header once; areas are read by whole-record
// offsets (64-bit), and only from records the file holds in full.
class P2vReader {
 public:
  // Opens path for shared reading (a run or a player may be reading it
  // too) and examines it. Throws Failure when it cannot be opened or read.
  explicit P2vReader(const std::u16string& path);

  const P2vInfo& info() const { return m_info; }
  FileId fileId() const { return m_file.id(); }

  // Reads the first out.size() bytes of frame k's video area (or audio
  // area) into out. Requires: k < info().recordsPresent and out.size() at
  // most the area's size. Throws Failure when the file has become shorter.
  void readVideo(std::uint64_t k, std::span<std::uint8_t> out);
  void readAudio(std::uint64_t k, std::span<std::uint8_t> out);

 private:
  void readAt(std::uint64_t offset, std::span<std::uint8_t> out);

  File m_file;
  P2vInfo m_info;
};

}  // namespace kelvaro
