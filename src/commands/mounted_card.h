// The card report of a folder on a mounted card, from what the system tells
// (volume.h): the file system's type and sizes, each .p2v file's extents,
// and, where the device may be read, the proof that its sectors hold the
// file from its first sector on.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "card/card_report.h"
#include "platform/volume.h"

namespace kelvaro::card {

// Nothing when the system tells nothing of the folder's file system; a
// Failure (not found) when nothing is at folder.
std::optional<CardReport> mountedCardReport(const std::u16string& folder);

// The report of a card read as a device (/dev/sdb, /dev/mmcblk0): as an
// image, through its sectors. Nothing when it cannot be opened for reading
// or holds no partition table and no file system known here.
std::optional<CardReport> deviceCardReport(const std::u16string& device);

// What a file's extents say of it: its pieces (a hole counts as one) and
// its first byte on the device, when the extents cover its size bytes.
struct Placement {
  std::uint64_t pieces = 0;
  std::optional<std::uint64_t> firstByte;  // from the volume's start; nothing when not plain
};
Placement placementOf(const std::vector<FileExtent>& extents, std::uint64_t sizeBytes);

// The largest free run of the FAT or exFAT volume the system mounts from
// its device, read from the device; nothing when it cannot be read.
std::optional<std::uint64_t> largestFreeRunOnDevice(const VolumeFacts& volume);

// Where the file open as file (at path, sizeBytes long) lies on its volume:
// from its extents, or, where the system tells none (a FUSE mount) and the
// device may be read, from the volume's own FAT. Nothing when neither tells.
std::optional<Placement> placementOfFile(File& file, const std::u16string& path, std::uint64_t sizeBytes,
                                         const VolumeFacts& volume);

// "playable: one piece from sector S" or "not playable: in N pieces" with
// what to do: the line that create and import give after writing onto a card.
std::string placementLine(const std::u16string& path, const std::optional<Placement>& placement,
                          const VolumeFacts& volume);

// Before an output of sizeBytes is written: when it lies on FAT or exFAT,
// its whole size reserved and the facts of its volume, for the line after
// the commit; elsewhere nothing is done.
std::optional<VolumeFacts> reserveOutput(const std::u16string& output, File& file, std::uint64_t sizeBytes);

}  // namespace kelvaro::card
