// computeP2vLayout: the frame record sizes. The arithmetic is the format's
// own 32-bit arithmetic; sizes that would leave the signed 32-bit range are
// reported instead of wrapping into sizes without meaning.
#include "p2v/p2v_layout.h"

#include <limits>

#include "p2v/p2v_format.h"

namespace kelvaro {

namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
// The largest size whose sector count (size + 511) / 512 stays in range.
constexpr std::int64_t kLargestArea = kInt32Max - 511;

std::int32_t sectorsOf(std::int32_t bytes) { return (bytes + 511) / 512; }

}  // namespace

std::uint64_t P2vLayout::frameRecordSize() const {
  return (static_cast<std::uint64_t>(videoSectorsPerFrame) + static_cast<std::uint64_t>(audioSectorsPerFrame)) *
         p2v::kSectorSize;
}

std::uint64_t P2vLayout::fileSize() const {
  if (frameCount <= 0) return p2v::kHeaderSize;
  return p2v::kHeaderSize + static_cast<std::uint64_t>(frameCount) * frameRecordSize();
}

std::optional<std::int32_t> audioBytesPerFrameOf(std::uint16_t channels, std::uint16_t bitsPerSample,
                                                 std::uint32_t samplesPerFrame) {
  // The whole product first, then the division: mono 4-bit audio with 735
  // samples gives 2940 / 8 = 367, the half byte dropped.
  const std::uint64_t bits = std::uint64_t{channels} * bitsPerSample * samplesPerFrame;
  if (bits > static_cast<std::uint64_t>(kInt32Max)) return std::nullopt;
  return static_cast<std::int32_t>(bits / 8);
}

LayoutResult computeP2vLayout(const AudioFormat& audio, const BitmapSize& bitmap, std::int32_t frameRate,
                              std::int32_t firstIndex, std::int32_t lastIndex) {
  if (frameRate < 1) return InvalidFrameRate{};

  P2vLayout layout;
  const std::int64_t frames = std::int64_t{lastIndex} - firstIndex + 1;
  if (frames > kInt32Max) {
    return LayoutOutOfRange{"The series from index " + std::to_string(firstIndex) + " to " + std::to_string(lastIndex) +
                            " holds more than 2147483647 frames."};
  }
  // A count below the range would wrap to a positive number of records
  // that the loop (first > last) never writes: a header that lies.
  if (frames < kInt32Min) {
    return LayoutOutOfRange{"The series from index " + std::to_string(firstIndex) + " to " + std::to_string(lastIndex) +
                            " gives " + std::to_string(frames) + " frames, below -2147483648."};
  }
  layout.frameCount = static_cast<std::int32_t>(frames);  // 0 or negative when lastIndex < firstIndex
  layout.samplesPerFrame = audio.sampleRate / static_cast<std::uint32_t>(frameRate);

  const std::optional<std::int32_t> audioBytes =
      audioBytesPerFrameOf(audio.channels, audio.bitsPerSample, layout.samplesPerFrame);
  if (!audioBytes || *audioBytes > kLargestArea) {
    return LayoutOutOfRange{"The audio of one frame is too large: " + std::to_string(audio.channels) + " channels x " +
                            std::to_string(audio.bitsPerSample) + " bits x " + std::to_string(layout.samplesPerFrame) +
                            " samples per frame leaves the 32-bit range."};
  }
  layout.audioBytesPerFrame = *audioBytes;
  layout.audioSectorsPerFrame = sectorsOf(layout.audioBytesPerFrame);

  if (bitmap.fileSize > static_cast<std::uint64_t>(kLargestArea)) {
    return LayoutOutOfRange{"The last bitmap is too large: " + std::to_string(bitmap.fileSize) +
                            " bytes, at most " + std::to_string(kLargestArea) + " bytes fit a frame record."};
  }
  layout.videoSectorsPerFrame = sectorsOf(static_cast<std::int32_t>(bitmap.fileSize));
  return layout;
}

}  // namespace kelvaro
