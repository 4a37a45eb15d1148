// FrameClock: which frame of a video is due. The player's timer only asks it;
// the tests move its time by hand.
#pragma once

#include <cstdint>

namespace kelvaro::preview {

// Where the clock's time comes from, in microseconds: a steady clock while
// the player is silent, the sound output's processed time while sound plays,
// a hand-moved value in tests. Only differences between two readings of the
// same source mean anything.
class TimeSource {
 public:
  virtual ~TimeSource() = default;
  virtual std::int64_t nowMicros() const = 0;
};

// The system's steady clock.
class SteadyTimeSource final : public TimeSource {
 public:
  std::int64_t nowMicros() const override;
};

// A sound output's played time comes in steps (every 20 ms or so with
// PulseAudio). Between steps this runs it on by the steady clock, for at
// most kMaxRunOnMicros past the last step (a stalled output stops the
// picture soon after), and never backwards, so the picture moves evenly.
class SoundTimeSmoother {
 public:
  static constexpr std::int64_t kMaxRunOnMicros = 50'000;

  // Starts again at 0 (a new start of the output).
  void reset() { *this = SoundTimeSmoother(); }
  // played: the output's played time; steadyNow: the steady clock; both microseconds.
  std::int64_t next(std::int64_t played, std::int64_t steadyNow);

 private:
  std::int64_t m_lastPlayed = -1;
  std::int64_t m_steadyAtStep = 0;
  std::int64_t m_result = 0;
};

// The frame due at time t is base + (t - start) x fps / 10^6, rounded down,
// worked out from the pair (base frame, start time) at every call: nothing
// is summed frame by frame, so rounding never builds up and never shows the
// wrong frame. The result stays within the video's frames.
class FrameClock {
 public:
  // Requires: framesPerSecond >= 1. A clock of 0 frames always says frame 0.
  FrameClock(std::int32_t framesPerSecond, std::uint64_t frameCount);

  std::uint64_t frameAt(std::int64_t nowMicros) const;
  bool playing() const { return m_playing; }
  // Playing and the last frame is due: nothing more will change.
  bool finished(std::int64_t nowMicros) const;

  // Plays on from the frame due now (the first one again when at the end).
  void play(std::int64_t nowMicros);
  // Holds the frame due now.
  void pause(std::int64_t nowMicros);
  // Shows frame (clamped to the last one) from now on, playing or paused as before.
  void seek(std::uint64_t frame, std::int64_t nowMicros);
  // Keeps the frame due at oldNow and counts on from newNow: for a change of
  // time source while playing.
  void rebase(std::int64_t oldNowMicros, std::int64_t newNowMicros);

  std::int32_t framesPerSecond() const { return m_framesPerSecond; }
  std::uint64_t frameCount() const { return m_frameCount; }
  std::uint64_t lastFrame() const { return m_frameCount == 0 ? 0 : m_frameCount - 1; }

 private:
  std::int32_t m_framesPerSecond;
  std::uint64_t m_frameCount;
  std::uint64_t m_baseFrame = 0;
  std::int64_t m_startMicros = 0;
  bool m_playing = false;
};

}  // namespace kelvaro::preview
