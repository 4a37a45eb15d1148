// copy of copy_to_card.h.
#include "commands/copy_to_card.h"

#include <algorithm>
#include <vector>

#include "card/card_format.h"
#include "card/card_report.h"
#include "p2v/p2v_format.h"
#include "p2v/p2v_reader.h"
#include "platform/atomic_file.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/path_query.h"
#include "platform/text.h"

namespace kelvaro {

namespace {

// Large writes: a card takes long writes far faster than short ones.
constexpr std::size_t kCopyChunk = std::size_t{8} << 20;

std::string shown(const std::u16string& path) { return toUtf8KeepingBytes(path); }

std::u16string targetFor(const std::u16string& folder, const std::u16string& source) {
  std::u16string target = folder;
  if (!target.empty() && target.back() != kFolderSeparator && target.back() != u'/') target.push_back(kFolderSeparator);
  return target + fileNameOf(source);
}

// Whether the bytes read back from the copy are the source's.
bool readsBackAs(File& source, File& copy, std::uint64_t size, std::vector<std::uint8_t>& a, std::vector<std::uint8_t>& b) {
  for (std::uint64_t at = 0; at < size; at += kCopyChunk) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, size - at));
    if (source.readAt(at, a.data(), want) != want || copy.readAt(at, b.data(), want) != want) return false;
    if (!std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(want), b.begin())) return false;
  }
  // Nothing behind the size either.
  std::uint8_t extra = 0;
  return copy.readAt(size, &extra, 1) == 0;
}

CopyOutcome copyOne(const std::u16string& sourcePath, const CopyRequest& request, const CopyProgress& progress,
                    std::vector<std::uint8_t>& a, std::vector<std::uint8_t>& b) {
  CopyOutcome o;
  o.source = sourcePath;
  o.target = targetFor(request.destination, sourcePath);
  File source = File::openRead(sourcePath, Sharing::kShared);
  const std::uint64_t size = source.length();
  std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(size, p2v::kHeaderSize)));
  head.resize(source.readAt(0, head.data(), head.size()));
  const P2vInfo info = examineP2v(head, size);
  if (!info.complete() || !info.consistent()) {
    o.line = shown(sourcePath) + ": not copied: it is no complete .p2v file; kelvaro-cli inspect " +
             card::shellWord(shown(sourcePath)) + " tells why";
    return o;
  }
  if (ownStreamRefusal(o.target)) {
    o.line = shown(o.target) + ": not copied: it is this run's own stdout or stderr";
    return o;
  }
  if (!request.force && pathExists(o.target)) {
    o.line = shown(o.target) + ": not copied: it exists (--force replaces it)";
    return o;
  }
  const FileId sourceId = source.id();
  AtomicFileOpen opened =
      AtomicFile::tryCreate(o.target, AtomicFileOptions{std::span<const FileId>(&sourceId, 1), request.force});
  if (!opened.file) {
    o.line = shown(o.target) + ": not copied: " + toUtf8(opened.refusal.text(o.target));
    return o;
  }
  std::optional<AtomicFile>& out = opened.file;
  // The whole size first, so that the file system can give it one run.
  const bool reserved = out->file().reserve(size);
  for (std::uint64_t at = 0; at < size; at += kCopyChunk) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, size - at));
    if (source.readAt(at, a.data(), want) != want) {
      throw Failure::file(FileCause::kOther, sourcePath, "the file became shorter while it was copied");
    }
    out->write(a.data(), want);
    if (progress) progress(sourcePath, at + want, size);
  }
  if (size == 0 && progress) progress(sourcePath, 0, 0);
  out->file().sync();
  const std::optional<VolumeFacts> volume = volumeFactsOf(request.destination);
  const std::optional<card::Placement> found =
      volume ? card::placementOfFile(out->file(), fromNativePath(out->temporaryPath()), size, *volume) : std::nullopt;
  const bool extents = found.has_value();
  const card::Placement placement = found.value_or(card::Placement{});
  if (extents && placement.pieces > 1) {
    o.ending = CopyEnding::kInPieces;
    out.reset();  // removes the copy
    const std::optional<std::uint64_t> largest = volume ? card::largestFreeRunOnDevice(*volume) : std::nullopt;
    // A format command only for a card's own file system, never for a disk of the computer.
    o.line = inPiecesLine(o.target, placement.pieces, size, largest,
                          volume && volume->fatFamily ? volume->device : std::nullopt);
    if (volume && !volume->fatFamily) {
      o.line += " (this folder is on " + volume->fileSystem + ", not on a card's FAT or exFAT)";
    }
    return o;
  }
  // Read back from the device: the copy's cached pages are dropped first.
  // Windows lets nobody open the temporary file while it is written: there
  // the copy is synced but not read back, and the line says so.
  out->file().dropCache();
  std::optional<File> back = File::tryOpenRead(out->temporaryPath(), o.target, Sharing::kShared);
  if (back) {
    back->dropCache();
    if (!readsBackAs(source, *back, size, a, b)) {
      o.ending = CopyEnding::kReadsBack;
      back.reset();
      out.reset();
      o.line = shown(o.target) + ": removed: the copy read back from the card differs from " + shown(sourcePath) +
               "; the card may be failing (try another card)";
      return o;
    }
  }
  std::string proof = back ? "read back and compared" : "synced (this system lets it not be read back before it has its name)";
  // Where the device can be read, its sectors from the first one on must be the file.
  if (back && volume && volume->device && placement.firstByte) {
    syncFileSystem(request.destination);
    const std::optional<bool> same = deviceHolds(*volume->device, *placement.firstByte, *back, size);
    if (same && !*same) {
      o.ending = CopyEnding::kReadsBack;
      back.reset();
      out.reset();
      o.line = shown(o.target) + ": removed: the card's sectors from its first sector on are not the file's bytes";
      return o;
    }
    if (same) proof = "read back, and the card's sectors from its first sector on hold it";
  }
  back.reset();
  // Without --force a file that appeared at the name meanwhile stays.
  if (const std::optional<OutputRefusal> refusal = out->commit()) {
    o.line = shown(o.target) + ": not copied: " + toUtf8(refusal->text(o.target));
    return o;
  }
  o.ending = CopyEnding::kPlaced;
  if (extents && placement.firstByte) {
    const std::uint64_t sector = *placement.firstByte / card::kReportSectorBytes;
    o.line = shown(o.target) + ": playable: one piece from sector " + std::to_string(sector);
    if (volume && volume->deviceFirstSector && *volume->deviceFirstSector != 0) {
      o.line += " (card sector " + std::to_string(*volume->deviceFirstSector + sector) + ")";
    }
    o.line += ", " + std::to_string(size) + " bytes, " + proof;
  } else {
    o.line = shown(o.target) + ": copied, " + proof + "; the system does not tell where its bytes lie, so kelvaro-cli card " +
             card::shellWord(shown(request.destination)) + " checks it where the card can be read";
  }
  if (!reserved) o.line += " (the file system reserved no space up front)";
  return o;
}

}  // namespace

std::string inPiecesLine(const std::u16string& target, std::uint64_t pieces, std::uint64_t sizeBytes,
                         std::optional<std::uint64_t> largestFreeRun, const std::optional<std::u16string>& device) {
  std::string line = shown(target) + ": removed: it landed in " + std::to_string(pieces) + " pieces, which a board " +
                     "reading sectors straight on plays as garbage; it needs " + std::to_string(sizeBytes) +
                     " bytes in one run";
  line += largestFreeRun ? ", and the card's largest free run is " + std::to_string(*largestFreeRun) + " bytes"
                         : " (the card's largest free run cannot be read here)";
  line += ". Delete files from the card and copy it again, or copy what you keep off the card, format it (" +
          std::string(device ? "mkfs.vfat -F 32 " + card::shellWord(shown(*device)) : std::string("mkfs.vfat -F 32 DEVICE")) +
          ", which erases it) and copy the videos first";
  return line;
}

std::vector<CopyOutcome> copyToCard(const CopyRequest& request, const CopyProgress& progress) {
  std::vector<std::uint8_t> a(kCopyChunk);
  std::vector<std::uint8_t> b(kCopyChunk);
  std::vector<CopyOutcome> outcomes;
  for (const std::u16string& source : request.sources) outcomes.push_back(copyOne(source, request, progress, a, b));
  return outcomes;
}

}  // namespace kelvaro
