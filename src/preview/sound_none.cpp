// chooseSoundOutput for a build without Qt Multimedia: the player is silent.
#include "preview/sound_output.h"

namespace kelvaro::preview {

SoundChoice chooseSoundOutput(PreviewVideo& /*video*/) {
  return SoundChoice{nullptr, u"this build has no sound (it was made without Qt Multimedia)"};
}

}  // namespace kelvaro::preview
