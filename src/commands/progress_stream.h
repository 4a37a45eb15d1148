// The progress stream of an import: what kelvaro-cli-import --progress-stream
// writes on stdout for the program that started it (the dialog's Import Video
// window), and what that program reads back. One line per update, UTF-8,
// each ended by LF:
//
//   progress DONE PLANNED   frames written so far, of the frames planned for
//                           every video opened so far (DONE <= PLANNED)
//   done TEXT               a video is written whole: "wrote FILE (N bytes)"
//   failed TEXT             a video is not, and nothing of it is left: why,
//                           as kelvaro-cli's error line says it
//   too-large FRAMES FPS    before such a failed line: the video would pass
//                           the 4 GiB - 1 a FAT32 card holds in one file, and
//                           FRAMES frames at FPS frames a second fit
//
// In TEXT a backslash stands as "\\" and a line break as "\n", so that every
// message is one line. The exit status is the import's (0, 1, 2; 130 after an
// interrupt, which writes no line).
//
// The other way, on the import's stdin: a line "cancel" (kCancelLine) stops
// the run as an interrupt does, removing the file being written (status 130).
// A GUI on Windows cannot send Ctrl-C to the program it started.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kelvaro::progress_stream {

inline constexpr std::string_view kCancelLine = "cancel";

enum class Kind { kProgress, kDone, kFailed, kTooLarge };

struct Line {
  Kind kind = Kind::kProgress;
  std::int64_t done = 0;     // kProgress
  std::int64_t planned = 0;  // kProgress
  std::u16string text;       // kDone, kFailed
  std::int64_t framesThatFit = 0;  // kTooLarge
  std::int64_t frameRate = 0;      // kTooLarge

  bool operator==(const Line&) const = default;
};

// A window's words for a too-large line's figures: how long a video fits in
// one file on a FAT32 card at these settings, and what to change.
std::u16string tooLargeText(std::int64_t framesThatFit, std::int64_t frameRate);

// The line, LF included.
std::string formatLine(const Line& line);

// A line as formatLine writes it, without its LF (a CR before it is taken
// away too); nothing for a line of no known form.
std::optional<Line> parseLine(std::string_view line);

// What the lines of one run said of its end, for the window that started it.
struct RunEnd {
  bool completed = false;                 // a "done" line came
  std::optional<std::u16string> failure;  // a "failed" line's text
  std::optional<std::pair<std::int64_t, std::int64_t>> tooLarge;  // a "too-large" line's frames and rate

  // Notes a done, failed or too-large line; a progress line says nothing of the end.
  void take(const Line& line);
};

enum class Ending {
  kCancelled,    // stopped at the user's word: nothing was written
  kCompleted,    // written whole
  kFailed,       // a failed line said why
  kUnexplained,  // no line said why: the window tells what the process left on stderr, or its status
};

struct Verdict {
  Ending ending = Ending::kUnexplained;
  std::u16string error;                  // kFailed: the window's words
  std::optional<std::u16string> detail;  // kFailed after a too-large line: kelvaro-cli's line below them
};

// The last line of the import's stderr that holds more than blanks, trimmed
// of them, without kelvaro-cli's "kelvaro-cli: " and "error: " prefixes:
// why a run ended when no line of the stream said it. Empty when there is
// none. Lines end in LF or CR LF.
std::u16string lastErrorLine(std::string_view errorOutput);

// How a run ended: cancelRequested, the user asked it to stop; exitedCleanly,
// the process ended by itself with status 0.
Verdict verdictOf(const RunEnd& end, bool cancelRequested, bool exitedCleanly);

}  // namespace kelvaro::progress_stream
