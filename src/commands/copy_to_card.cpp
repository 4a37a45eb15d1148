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

// The buffers of one read each, set up once for every file.
struct Buffers {
  std::vector<std::uint8_t> source = std::vector<std::uint8_t>(kCopyChunk);
  std::vector<std::uint8_t> copy = std::vector<std::uint8_t>(kCopyChunk);
  std::vector<std::uint8_t> device;  // sized when a device is read
};

// What reading the copy back told.
struct ReadBack {
  bool same = false;             // the copy holds the source's bytes, and nothing behind them
  std::optional<bool> onDevice;  // the device's sectors from the copy's first byte on hold them too
};

// One pass over the copy: each piece is compared with the source's and,
// where the card's device is given, with the device's bytes from
// deviceOffset on (read past the cache). onDevice stays empty when the
// device yields nothing; a read back that differs decides before the device.
ReadBack readBack(File& source, File& copy, std::uint64_t size, DeviceReader* device, std::uint64_t deviceOffset,
                  Buffers& buffers) {
  ReadBack r;
  if (device) {
    buffers.device.resize(kCopyChunk);
    r.onDevice = true;
  }
  for (std::uint64_t at = 0; at < size; at += kCopyChunk) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, size - at));
    if (source.readAt(at, buffers.source.data(), want) != want || copy.readAt(at, buffers.copy.data(), want) != want) {
      return r;
    }
    const auto wanted = buffers.copy.begin() + static_cast<std::ptrdiff_t>(want);
    if (!std::equal(buffers.copy.begin(), wanted, buffers.source.begin())) return r;
    if (r.onDevice && *r.onDevice) {
      std::size_t got = 0;
      try {
        got = device->readAt(deviceOffset + at, buffers.device.data(), want);
      } catch (const Failure&) {
        got = 0;  // as a device that ends here
      }
      if (got == 0 && at == 0) {
        r.onDevice.reset();  // nothing read: the device tells nothing
      } else {
        r.onDevice = got == want && std::equal(buffers.copy.begin(), wanted, buffers.device.begin());
      }
    }
  }
  // Nothing behind the size either.
  std::uint8_t extra = 0;
  r.same = copy.readAt(size, &extra, 1) == 0;
  return r;
}

CopyOutcome copyOne(const std::u16string& sourcePath, const CopyRequest& request,
                    const std::optional<VolumeFacts>& volume, const CopyProgress& progress, Buffers& buffers) {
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
    if (source.readAt(at, buffers.source.data(), want) != want) {
      throw Failure::file(FileCause::kOther, sourcePath, "the file became shorter while it was copied");
    }
    out->write(buffers.source.data(), want);
    if (progress) progress(sourcePath, at + want, size);
  }
  if (size == 0 && progress) progress(sourcePath, 0, 0);
  out->file().sync();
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
  std::string proof = back ? "read back and compared" : "synced (this system lets it not be read back before it has its name)";
  if (back) {
    back->dropCache();
    // Where the device can be read, its sectors from the first one on must be the file.
    std::optional<DeviceReader> device;
    if (volume && volume->device && placement.firstByte) {
      syncFileSystem(request.destination);
      device = DeviceReader::open(*volume->device);
    }
    const ReadBack read =
        readBack(source, *back, size, device ? &*device : nullptr, placement.firstByte.value_or(0), buffers);
    if (!read.same || (read.onDevice && !*read.onDevice)) {
      o.ending = CopyEnding::kReadsBack;
      back.reset();
      out.reset();
      o.line = !read.same ? shown(o.target) + ": removed: the copy read back from the card differs from " +
                                shown(sourcePath) + "; the card may be failing (try another card)"
                          : shown(o.target) + ": removed: the card's sectors from its first sector on are not the file's bytes";
      return o;
    }
    if (read.onDevice) proof = "read back, and the card's sectors from its first sector on hold it";
  }
  back.reset();
  // Without --force a file that appeared at the name meanwhile stays.
  if (const std::optional<OutputRefusal> refusal = out->commit()) {
    o.line = shown(o.target) + ": not copied: " + toUtf8(refusal->text(o.target));
    return o;
  }
  o.ending = CopyEnding::kPlaced;
  if (extents && placement.firstByte) {
    // One piece (more were removed above): create's and import's line, and what copy proved.
    o.line = card::placementLine(o.target, placement, *volume) + ", " + std::to_string(size) + " bytes, " + proof;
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

void copyToCard(const CopyRequest& request, const CopyProgress& progress, const CopyEnded& ended) {
  // Set up once for every file: the buffers and the destination's volume.
  Buffers buffers;
  const std::optional<VolumeFacts> volume = volumeFactsOf(request.destination);
  for (const std::u16string& source : request.sources) {
    CopyOutcome outcome;
    try {
      outcome = copyOne(source, request, volume, progress, buffers);
    } catch (const Failure& failure) {
      // This file's copy is gone (its AtomicFile removed it); the others go on.
      outcome.source = source;
      outcome.target = targetFor(request.destination, source);
      outcome.ending = CopyEnding::kFailed;
      outcome.failure = failure.text();
    }
    ended(outcome);
  }
}

}  // namespace kelvaro
