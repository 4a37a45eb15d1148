// createVideo: the Create Video command, from the dialog's values to a
// complete .p2v file.
#pragma once

#include <cstdint>
#include <string>

#include "p2v/frame_source.h"
#include "p2v/p2v_layout.h"

namespace kelvaro {

class Host;
struct InputAnalysis;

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

// Why a Create Video run stops once its layout is worked out, before its
// output is opened.
enum class LayoutStop {
  kNone,              // the layout is settled
  kInvalidFrameRate,  // "Invalid Frame Rate."
  kNoFrame,           // the first index above the last (noFrameText)
};

// The series' facts (its WAV file's sound, its last bitmap) and the layout
// of its frame records at frameRate.
struct SeriesLayout {
  FrameSourceFacts facts;
  P2vLayout layout;  // settled when stop is kNone
  LayoutStop stop = LayoutStop::kNone;
};

// The layout a Create Video run of analysis (its Create Video variant)
// writes at frameRate, worked out the same way by the run and by its check.
// Throws Failure (a layout out of range) for sizes that leave the signed
// 32-bit range.
SeriesLayout settleSeriesLayout(const InputAnalysis& analysis, std::int32_t frameRate);

}  // namespace kelvaro
