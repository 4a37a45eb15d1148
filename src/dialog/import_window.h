// The Import Video window's rules and words, written once for the Qt and the
// Win32 window: where a video is saved unless told otherwise, the fits the
// window offers, the words kelvaro-cli-import is started with, how the bar
// counts the frames, and what the window says while and after it runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::import_window {

inline constexpr char16_t kP2vFilter[] = u"P2 Video File (*.p2v)|*.p2v|All Files (*.*)|*.*||";
inline constexpr char16_t kChooseAVideo[] = u"Choose a video to import.";
inline constexpr char16_t kComplete[] = u"Video creation complete.";
// The status line: opening, cancelling, and how a run ended (written whole,
// cancelled); a failed run clears it and says why in a box.
inline constexpr char16_t kOpening[] = u"Opening the video...";
inline constexpr char16_t kCancelling[] = u"Cancelling...";
inline constexpr char16_t kDone[] = u"Done.";
inline constexpr char16_t kCancelled[] = u"Cancelled: nothing was written.";

// The fit box's entries in order, each with the word --fit takes for it.
struct FitChoice {
  std::u16string_view word;
  std::u16string_view text;
};
inline constexpr FitChoice kFitChoices[] = {
    {u"letterbox", u"Letterbox (whole picture, black bars)"},
    {u"crop", u"Crop (fill, cut the edges)"},
    {u"stretch", u"Stretch (fill, shapes ignored)"},
};

// The .p2v file next to source: the same folder and name, extension .p2v.
std::u16string outputNextTo(std::u16string_view source);

// What the window's controls hold when Import is pressed.
struct ImportRequest {
  std::u16string source;
  std::u16string output;
  // The save dialog asked about a file at output and the user agreed
  // (--force); without it a file there, even one that appears while the
  // video is written, is not replaced.
  bool replace = false;
  std::u16string width;   // the size boxes' texts
  std::u16string height;
  int fit = 0;            // the fit box's entry (kFitChoices); one outside it is the nearer end
  std::u16string frameRate;  // empty or "0": the video's
};

// The words kelvaro-cli-import is started with, after the program's name:
// import --progress-stream --output OUTPUT [--force] --size WxH --fit FIT
// [--frame-rate N] -- SOURCE. The "--" keeps a source whose name starts
// with '-' a file name.
std::vector<std::u16string> importArguments(const ImportRequest& request);

// A progress line's figures on a bar that counts in int: past its range both
// are scaled down alike; the range is at least 1.
struct BarSteps {
  int maximum = 1;
  int position = 0;
  bool operator==(const BarSteps&) const = default;
};
BarSteps barSteps(std::int64_t done, std::int64_t planned);

// The status line during a run: "Frame DONE of PLANNED".
std::u16string frameOfText(std::int64_t done, std::int64_t planned);

// Why a run ended when neither the stream nor stderr says it: program ended
// without finishing, with its exit status, or nothing: it crashed.
std::u16string endedUnfinishedText(std::u16string_view program, std::optional<std::int64_t> exitStatus);

}  // namespace kelvaro::import_window
