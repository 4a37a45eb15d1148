// SoundOutput: what the player needs of a sound output. The Qt Multimedia
// one (sound_qt.cpp) plays the audio areas; a build without Qt Multimedia
// has none (sound_none.cpp). Tests put in a fake of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kelvaro::preview {

class PreviewVideo;

class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // Plays the audio areas from frame's on, after stopping what played.
  // False when the output cannot play; failure() then says why.
  virtual bool start(std::uint64_t frame) = 0;
  virtual void stop() = 0;
  // Microseconds of sound the output has played since the last start,
  // never going back: the time the picture follows while sound plays. It
  // may stand still for a while after a start (a sink that wakes up).
  virtual std::int64_t processedMicros() const = 0;
  // True once the output has taken the sound up to the video's end: what
  // is left plays out of its buffers, and its processed time stops there.
  virtual bool fedToTheEnd() const = 0;
  // Empty while the output plays or can play; why not once it has failed.
  virtual std::u16string failure() const = 0;
};

// The output for a video, or nothing and why the player stays silent.
struct SoundChoice {
  std::unique_ptr<SoundOutput> output;
  std::u16string silentBecause;
};

// The output this build offers for video's sound on this machine's default
// device. Requires: video outlives the output.
SoundChoice chooseSoundOutput(PreviewVideo& video);

}  // namespace kelvaro::preview
