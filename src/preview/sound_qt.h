// The Qt Multimedia sound output (builds with Qt Multimedia only): a
// QAudioSink that pulls the audio areas from a FrameAudioDevice.
#pragma once

#include <memory>

#include "preview/sound_output.h"

class QAudioDevice;

namespace kelvaro::preview {

// An output on device for video's playable sound. Requires: video's sound
// is playable and video outlives the output.
std::unique_ptr<SoundOutput> makeQtSoundOutput(PreviewVideo& video, const QAudioDevice& device);

}  // namespace kelvaro::preview
