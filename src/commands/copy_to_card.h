// copy: made .p2v files into a folder on a mounted card so that each lands
// in one piece. The whole size is reserved before the first byte is
// written, the bytes go in large writes and are synced, the extents are
// asked, and the copy is read back from the device (its cached pages
// dropped first) and compared. A copy that did not land in one piece, or
// that reads back otherwise, is removed. The output rules are create's: a
// temporary name until the commit, no target replaced without force,
// nothing left by an interrupt.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/mounted_card.h"
#include "platform/volume.h"

namespace kelvaro {

struct CopyRequest {
  std::vector<std::u16string> sources;
  std::u16string destination;  // a folder
  bool force = false;
};

enum class CopyEnding {
  kPlaced,     // copied, read back and compared; in one piece, or the system tells no extents
  kInPieces,   // copied but in pieces: removed
  kRefused,    // not copied: no complete .p2v, a target that exists, ...
  kReadsBack,  // copied but read back otherwise: removed
  kFailed,     // a file could not be read or written (a full card, a read error): the copy is removed
};

struct CopyOutcome {
  std::u16string source;
  std::u16string target;
  CopyEnding ending = CopyEnding::kRefused;
  std::string line;  // the one line that says how it ended (not kFailed)
  std::u16string failure;  // kFailed: the failure's text
};

// Bytes of the file being copied so far, and its size.
using CopyProgress = std::function<void(const std::u16string& source, std::uint64_t done, std::uint64_t total)>;

// Each copy's outcome, as soon as it has ended.
using CopyEnded = std::function<void(const CopyOutcome& outcome)>;

// Copies each source in turn; one that ends badly, a failure included, does
// not stop the others.
void copyToCard(const CopyRequest& request, const CopyProgress& progress, const CopyEnded& ended);

// The line for a copy in pieces: its pieces, the free space's largest run
// when known, and what to do (device names the card's device when known).
std::string inPiecesLine(const std::u16string& target, std::uint64_t pieces, std::uint64_t sizeBytes,
                         std::optional<std::uint64_t> largestFreeRun, const std::optional<std::u16string>& device);

}  // namespace kelvaro
