// FrameClock: the frame due from the pair (base frame, start time).
#include "preview/frame_clock.h"

#include <algorithm>
#include <cassert>
#include <chrono>

namespace kelvaro::preview {

namespace {
constexpr std::int64_t kMicrosPerSecond = 1'000'000;
}  // namespace

std::int64_t SteadyTimeSource::nowMicros() const {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::microseconds>(since).count();
}

// The first call always counts as a step, since m_lastPlayed starts at -1 and a played time of 0
// differs from it. For example, played reaches 20000 at steady time 100000: at 112000 the estimate
// is 32000, and from 150000 on it stays at 70000 until played changes.
std::int64_t SoundTimeSmoother::next(std::int64_t played, std::int64_t steadyNow) {
  if (played != m_lastPlayed) {
    m_lastPlayed = played;
    m_steadyAtStep = steadyNow;
  }
  const std::int64_t runOn = std::clamp<std::int64_t>(steadyNow - m_steadyAtStep, 0, kMaxRunOnMicros);
  const std::int64_t estimate = played + runOn;
  // A new step can land behind the estimate: after 45000, a step to 40000 keeps returning 45000
  // until the estimate overtakes it.
  m_result = std::max(m_result, estimate);
  return m_result;
}

FrameClock::FrameClock(std::int32_t framesPerSecond, std::uint64_t frameCount)
    : m_framesPerSecond(framesPerSecond), m_frameCount(frameCount) {
  assert(framesPerSecond >= 1);
}

// Splitting off whole seconds keeps the products small without changing the rounding: at 30 fps,
// 2500000 microseconds give 2 x 30 + 500000 x 30 / 1000000 = 75 frames.
std::uint64_t FrameClock::frameAt(std::int64_t nowMicros) const {
  if (!m_playing || nowMicros <= m_startMicros) return m_baseFrame;  // a source that steps back holds the frame
  const auto elapsed = static_cast<std::uint64_t>(nowMicros - m_startMicros);
  const std::uint64_t seconds = elapsed / kMicrosPerSecond;
  const std::uint64_t micros = elapsed % kMicrosPerSecond;
  // This cannot wrap: each assignment to m_baseFrame keeps it at or below lastFrame().
  const std::uint64_t left = lastFrame() - m_baseFrame;
  // Each whole second is at least one frame, so past `left` seconds the end
  // is due; below that seconds x fps < 2^31 x 2^31 cannot overflow.
  if (seconds >= left) return lastFrame();
  const auto fps = static_cast<std::uint64_t>(m_framesPerSecond);
  const std::uint64_t advanced = seconds * fps + micros * fps / kMicrosPerSecond;
  return m_baseFrame + std::min(advanced, left);
}

bool FrameClock::finished(std::int64_t nowMicros) const {
  return m_playing && frameAt(nowMicros) == lastFrame();
}

void FrameClock::play(std::int64_t nowMicros) {
  m_baseFrame = frameAt(nowMicros);
  if (m_baseFrame == lastFrame()) m_baseFrame = 0;
  m_startMicros = nowMicros;
  m_playing = true;
}

void FrameClock::pause(std::int64_t nowMicros) {
  // frameAt needs the old start time and m_playing still true, so the base frame is taken before
  // either changes.
  m_baseFrame = frameAt(nowMicros);
  m_startMicros = nowMicros;
  m_playing = false;
}

void FrameClock::seek(std::uint64_t frame, std::int64_t nowMicros) {
  m_baseFrame = std::min(frame, lastFrame());
  m_startMicros = nowMicros;
}

void FrameClock::rebase(std::int64_t oldNowMicros, std::int64_t newNowMicros) {
  // The old reading is measured against the old start, so this comes before m_startMicros moves to
  // the new source's scale.
  m_baseFrame = frameAt(oldNowMicros);
  m_startMicros = newNowMicros;
}

}  // namespace kelvaro::preview
