// P2vLayout and computeP2vLayout: the sizes of one video's frame records,
// worked out once per run before anything is written. Pure: no file access.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace kelvaro {

// The sound of a source's frames, as the layout and the header take it: the
// WAV file's format fields for the BMP series, the import's settings for a
// decoded video.
struct AudioFormat {
  std::uint16_t channels = 0;
  std::uint32_t sampleRate = 0;
  std::uint16_t bitsPerSample = 0;
  friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

// The bitmap of a source's frames: its shape as its BMP header states it
// and its length, the bytes of it that each frame record's video area holds.
struct BitmapSize {
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative for a top-down bitmap
  std::uint16_t bitsPerPixel = 0;
  std::uint64_t fileSize = 0;
  friend bool operator==(const BitmapSize&, const BitmapSize&) = default;
};

struct P2vLayout {
  std::int32_t frameCount = 0;
  std::uint32_t samplesPerFrame = 0;
  std::int32_t audioBytesPerFrame = 0;
  std::int32_t audioSectorsPerFrame = 0;
  std::int32_t videoSectorsPerFrame = 0;

  // (videoSectorsPerFrame + audioSectorsPerFrame) x 512.
  std::uint64_t frameRecordSize() const;
  // 512 + frameCount x frameRecordSize, or 512 when frameCount <= 0.
  std::uint64_t fileSize() const;
};

// The frame rate is below 1.
struct InvalidFrameRate {};
// A size that would leave the signed 32-bit range; text says which.
struct LayoutOutOfRange {
  std::string text;
};

using LayoutResult = std::variant<P2vLayout, InvalidFrameRate, LayoutOutOfRange>;

// Records firstIndex .. lastIndex of frames that carry audio and a bitmap of
// bitmap.fileSize bytes at frameRate (only the bitmap's length counts: a
// bitmap of 2 GiB or more is out of range even where its low 32 bits look
// small).
LayoutResult computeP2vLayout(const AudioFormat& audio, const BitmapSize& bitmap, std::int32_t frameRate,
                              std::int32_t firstIndex, std::int32_t lastIndex);

// audioBytesPerFrame by the writer's rule: channels x bits x samples / 8,
// the product first; nothing when it leaves the signed 32-bit range.
std::optional<std::int32_t> audioBytesPerFrameOf(std::uint16_t channels, std::uint16_t bitsPerSample,
                                                 std::uint32_t samplesPerFrame);

}  // namespace kelvaro
