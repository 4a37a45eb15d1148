// Decoded sound blocks (interleaved float PCM at the source's rate and
// channels, each with the time of its first sample on Media Foundation's
// 100-nanosecond clock) onto the frames' sound timeline (frame_timeline.h):
// resampled by SoundResampler, placed by the first block's time, with
// silence where the times leave a gap between blocks, as the FFmpeg import
// places its sound. Portable: the Media Foundation source feeds it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "import/frame_timeline.h"
#include "import_mf/sound_resampler.h"

namespace kelvaro::import_mf {

// Media Foundation's clock: 100-nanosecond units.
inline constexpr std::int64_t kTicksPerSecond = 10'000'000;

class SoundBlocks {
 public:
  // originTicks: where the timeline starts on the source's clock.
  // Requires: rates and channel counts at least 1; bits 8 or 16.
  SoundBlocks(std::uint32_t inRate, int inChannels, std::uint32_t outRate, std::uint16_t outChannels,
              std::uint16_t bits, std::int64_t originTicks);

  // Puts one block (whole sample frames of inChannels) that starts at ticks
  // on timeline.
  void add(import::SoundTimeline& timeline, std::span<const float> frames, std::int64_t ticks);
  // No block follows: what the resampler still holds.
  void finish(import::SoundTimeline& timeline);

 private:
  // Where a block of count sample frames stamped at ticks starts, in seconds.
  long double secondsOf(std::int64_t ticks, std::int64_t count);
  void store(import::SoundTimeline& timeline);

  // the coarsest tick a container keeps a sound block's time in
  static constexpr long double kGridSeconds = 0.001L;

  std::uint32_t m_inRate;
  int m_inChannels;
  std::uint32_t m_outRate;
  std::uint16_t m_bits;
  std::int64_t m_originTicks;
  std::optional<long double> m_firstSeconds;  // the first block's time
  std::int64_t m_blockSize = 0;               // the size of every block so far; 0 once they differ
  SoundResampler m_resampler;
  std::vector<float> m_silence;
  std::vector<float> m_resampled;
  std::vector<std::uint8_t> m_bytes;
};

}  // namespace kelvaro::import_mf
