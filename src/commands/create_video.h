// createVideo: the Create Video command, from the dialog's values to a
// complete .p2v file.
#pragma once

#include <cstdint>
#include <string>

namespace kelvaro {

class Host;

inline constexpr char16_t kP2vSaveFilter[] = u"P2 Video File (*.p2v)|*.p2v|All Files (*.*)|*.*||";
inline constexpr char16_t kP2vDefaultExtension[] = u"p2v";
inline constexpr char16_t kP2vInitialName[] = u"Output";

enum class CreateOutcome {
  kComplete,  // the file is written and named; "Video creation complete." was shown
  kStopped,   // cancelled, refused or stopped by a message; nothing was written
};

// Writes the .p2v file under a temporary name in the chosen folder and
// gives it the chosen name only at completion: every other ending leaves a
// file that was there byte for byte as it was, or none, and no temporary file.
// A failure that leaves it (Failure, std::bad_alloc) is runCommand's to show.
CreateOutcome createVideo(Host& host);

// The message for a series without a frame (first index above the last).
std::u16string noFrameText(std::int32_t firstIndex, std::int32_t lastIndex);

}  // namespace kelvaro
