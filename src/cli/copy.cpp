// kelvaro-cli copy: copyToCard with a progress line on a terminal and one
// line per file on stdout.
#include <chrono>
#include <cstdio>

#include "cli/commands.h"
#include "commands/copy_to_card.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/path.h"
#include "platform/path_query.h"

namespace kelvaro::cli {

// Turns away a destination that is not a folder before copyToCard is called, then gives copyToCard
// two callbacks that share the state of the bar. The progress callback draws the bar and marks its
// line open; the outcome callback erases it before reporting a file, so the two texts never mix on
// a terminal.
Outcome runCopy(const CopyRequest& request) {
  if (!isFolder(request.destination)) {
    std::fputs("kelvaro-cli: error: ", stderr);
    writeText(stderr, request.destination);
    // A DEST that is not there is most often a card that is not mounted.
    std::fputs(pathExists(request.destination) ? " is no folder: DEST is the folder on the card to copy into\n"
                                               : " does not exist: DEST is a folder on the card to copy into; is the card mounted?\n",
               stderr);
    return Outcome::kNotCompleted;
  }
  const bool bar = isTerminal(stderr);
  const auto started = std::chrono::steady_clock::now();
  // Set a second back so that the first progress call passes the 100 ms limit and draws at once.
  auto drawn = started - std::chrono::seconds(1);
  bool lineOpen = false;
  const auto endBar = [&] {
    if (!lineOpen) return;
    std::fputs("\r\x1b[K", stderr);
    lineOpen = false;
  };
  const CopyProgress progress = [&](const std::u16string& source, std::uint64_t done, std::uint64_t total) {
    if (!bar) return;
    const auto now = std::chrono::steady_clock::now();
    // The last call of a file, done == total, is exempt from the limit, so the bar reaches 100%.
    if (done < total && now - drawn < std::chrono::milliseconds(100)) return;
    drawn = now;
    const int width = 30;
    // 50 of 200 bytes give 50 * 30 / 200 = 7 marks, then 23 spaces and 25%; an empty file counts
    // as full, which also avoids dividing by zero.
    const int filled = total > 0 ? static_cast<int>(done * width / total) : width;
    std::fputs("\rkelvaro-cli: copying ", stderr);
    writeText(stderr, fileNameOf(source));
    std::fprintf(stderr, " [%.*s%*s] %3d%% ", filled, "##############################", width - filled, "",
                 total > 0 ? static_cast<int>(done * 100 / total) : 100);
    std::fflush(stderr);
    lineOpen = true;
  };
  bool allPlaced = true;
  copyToCard(request, progress, [&](const CopyOutcome& o) {
    endBar();
    // Stays false after the first file not placed; an ending that is neither kPlaced nor kFailed
    // still prints its line on stdout below.
    allPlaced = allPlaced && o.ending == CopyEnding::kPlaced;
    if (o.ending == CopyEnding::kFailed) {
      std::fflush(stdout);
      std::fputs("kelvaro-cli: error: ", stderr);
      writeText(stderr, o.failure);
      std::fputc('\n', stderr);
      return;
    }
    std::printf("%s\n", o.line.c_str());
    std::fflush(stdout);
  });
  return allPlaced ? Outcome::kDone : Outcome::kNotCompleted;
}

}  // namespace kelvaro::cli
