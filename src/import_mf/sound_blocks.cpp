// Decoded sound blocks onto the frames' sound timeline (sound_blocks.h).
#include "import_mf/sound_blocks.h"

#include <algorithm>
#include <cmath>

namespace kelvaro::import_mf {

SoundBlocks::SoundBlocks(std::uint32_t inRate, int inChannels, std::uint32_t outRate, std::uint16_t outChannels,
                         std::uint16_t bits, std::int64_t originTicks)
    : m_inRate(inRate),
      m_inChannels(inChannels),
      m_outRate(outRate),
      m_bits(bits),
      m_originTicks(originTicks),
      m_resampler(inRate, inChannels, outRate, outChannels) {}

void SoundBlocks::add(import::SoundTimeline& timeline, std::span<const float> frames, std::int64_t ticks) {
  if (!timeline.started()) {
    // where the first sample stands on the timeline, in output samples, to
    // the nearest (within 30 hours either way: past that the sound lies
    // outside every timeline)
    constexpr std::int64_t kFar = std::int64_t{1} << 40;
    const std::int64_t offsetTicks = std::clamp(ticks - m_originTicks, -kFar, kFar);
    const auto rate = static_cast<std::int64_t>(m_outRate);
    const std::int64_t half = kTicksPerSecond / 2;
    timeline.startAt(offsetTicks >= 0 ? (offsetTicks * rate + half) / kTicksPerSecond
                                      : -((-offsetTicks * rate + half) / kTicksPerSecond));
  }
  const auto count = static_cast<std::int64_t>(frames.size() / static_cast<std::size_t>(m_inChannels));
  const std::int64_t gap = timeline.gapBefore(secondsOf(ticks, count), count, static_cast<int>(m_inRate));
  m_resampled.clear();
  if (gap > 0) {
    // the silence goes through the filter as sound does, so the sound after it stands at its time
    m_silence.assign(static_cast<std::size_t>(gap) * static_cast<std::size_t>(m_inChannels), 0.0f);
    m_resampler.push(m_silence, m_resampled);
  }
  if (!frames.empty()) m_resampler.push(frames, m_resampled);
  store(timeline);
}

// A container that keeps coarser times than a sample (Matroska's 1 ms is 44
// samples at 44.1 kHz) places a block up to half a tick off, and the source
// passes that on in its 100 ns units. Blocks of one size (AAC, MP3, PCM in
// blocks) lie on a grid of that size from the first block, so the point of
// the grid within 1 ms of the time is where the block truly starts: a gap
// then closes to the sample, as the FFmpeg import's does. (Blocks of mixed
// sizes are taken at their times; so are blocks too short for the grid to
// be told apart within 1 ms.)
long double SoundBlocks::secondsOf(std::int64_t ticks, std::int64_t count) {
  const long double seconds = static_cast<long double>(ticks) / kTicksPerSecond;
  if (!m_firstSeconds) {
    m_firstSeconds = seconds;
    m_blockSize = count;
    return seconds;
  }
  if (count != m_blockSize) m_blockSize = 0;  // mixed sizes: no grid from here on
  const long double blockSeconds = static_cast<long double>(m_blockSize) / m_inRate;
  if (m_blockSize <= 0 || blockSeconds < 4 * kGridSeconds) return seconds;
  const long double onGrid = *m_firstSeconds + std::round((seconds - *m_firstSeconds) / blockSeconds) * blockSeconds;
  return std::fabs(onGrid - seconds) <= kGridSeconds ? onGrid : seconds;
}

void SoundBlocks::finish(import::SoundTimeline& timeline) {
  m_resampled.clear();
  m_resampler.finish(m_resampled);
  store(timeline);
}

void SoundBlocks::store(import::SoundTimeline& timeline) {
  m_bytes.clear();
  storeSamples(m_resampled, m_bits, m_bytes);
  timeline.append(m_bytes);
}

}  // namespace kelvaro::import_mf
