// FatVolume: one FAT12, FAT16, FAT32 or exFAT volume of a card or card
// image, read over a CardSource: its boot sector, its FAT (and exFAT's
// allocation bitmap), and every folder from the root down, with each file's
// clusters as runs. Deleted entries are skipped; long names are read. Every
// count and offset is checked against the volume and the source before it
// is used, so a damaged or lying image gives a note, never a read past its
// end or an endless walk. The field tables are in card_format.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "card/card_source.h"

namespace kelvaro::card {

enum class VolumeType { kFat12, kFat16, kFat32, kExfat };
// "FAT12", "FAT16", "FAT32", "exFAT".
const char* volumeTypeName(VolumeType type);

// Clusters first, first + 1, ..., first + count - 1.
struct ClusterRun {
  std::uint32_t first = 0;
  std::uint64_t count = 0;
  friend bool operator==(const ClusterRun&, const ClusterRun&) = default;
};

struct VolumeEntry {
  std::string path;  // from the root, '/'-separated, UTF-8 ("/clips/a.p2v")
  bool folder = false;
  std::uint64_t sizeBytes = 0;
  // The clusters that hold the file's bytes, in file order, adjacent runs
  // merged: one run is one piece. Empty for an empty file.
  std::vector<ClusterRun> runs;
  // The chain ends before the size is covered, leaves the volume or meets a
  // free or bad cluster: the file cannot be read whole.
  bool chainBroken = false;
};

class FatVolume {
 public:
  // Opens the volume whose first sector is offset bytes into source.
  // Nothing when that sector is no FAT or exFAT boot sector, or when the
  // volume's tables do not fit; *why (when given) then says which. Throws
  // Failure on a read error. Requires: source outlives the volume.
  static std::optional<FatVolume> open(CardSource& source, std::uint64_t offset, std::string* why = nullptr);

  VolumeType type() const { return m_type; }
  std::uint64_t offset() const { return m_offset; }
  std::uint64_t clusterBytes() const { return m_clusterBytes; }
  std::uint64_t clusterCount() const { return m_clusterCount; }
  // The volume's length as its boot sector states it.
  std::uint64_t sizeBytes() const { return m_sizeBytes; }
  std::uint64_t freeClusters() const { return m_freeClusters; }
  // The longest run of free clusters: the largest file that can land in one piece.
  std::uint64_t largestFreeRun() const { return m_largestFreeRun; }
  // Where cluster c's bytes start, from the volume's first byte.
  // Requires: c >= 2.
  std::uint64_t clusterOffset(std::uint32_t c) const { return m_dataOffset + (std::uint64_t{c} - 2) * m_clusterBytes; }
  // Every file and folder but the root, folders before their contents.
  const std::vector<VolumeEntry>& entries() const { return m_entries; }
  // What the reader met that a sound volume does not have (a folder cut off, a loop).
  const std::vector<std::string>& notes() const { return m_notes; }

  // Reads up to n bytes of entry's content from offset on, through its
  // runs, as the file system does; fewer at the file's end or where the
  // chain breaks. Throws Failure on a read error.
  std::size_t readFile(const VolumeEntry& entry, std::uint64_t offset, std::uint8_t* data, std::size_t n) const;

 private:
  FatVolume() = default;
  bool readFat(std::string* why);
  void countFree(const std::vector<bool>* bitmap);
  // The runs of the chain from first that holds bytes bytes; broken set when it does not.
  std::vector<ClusterRun> fileRuns(std::uint32_t first, std::uint64_t bytes, bool& broken) const;
  // The runs of a folder's chain (its length unknown: to the chain's end).
  std::vector<ClusterRun> folderRuns(std::uint32_t first, std::vector<bool>& used);
  std::vector<std::uint8_t> readRuns(const std::vector<ClusterRun>& runs, std::uint64_t limit) const;
  void walkFat();
  void walkExfat();
  bool validCluster(std::uint64_t c) const { return c >= 2 && c < m_clusterCount + 2; }

  CardSource* m_source = nullptr;
  std::uint64_t m_offset = 0;
  VolumeType m_type = VolumeType::kFat32;
  std::uint32_t m_bytesPerSector = 0;
  std::uint64_t m_clusterBytes = 0;
  std::uint64_t m_clusterCount = 0;
  std::uint64_t m_sizeBytes = 0;
  std::uint64_t m_fatOffset = 0;   // bytes from the volume's start
  std::uint64_t m_fatBytes = 0;
  std::uint64_t m_rootOffset = 0;  // FAT12/16's fixed root folder
  std::uint64_t m_rootBytes = 0;
  std::uint32_t m_rootCluster = 0;  // FAT32 and exFAT
  std::uint64_t m_dataOffset = 0;
  // Each cluster's next cluster as the FAT holds it (entries 0 and 1 unused).
  std::vector<std::uint32_t> m_next;
  std::uint64_t m_freeClusters = 0;
  std::uint64_t m_largestFreeRun = 0;
  std::vector<VolumeEntry> m_entries;
  std::vector<std::string> m_notes;
};

// The name of the file system at offset when it is none that FatVolume
// reads ("NTFS", "ext2/3/4"); nothing when the sector says nothing known.
std::optional<std::string> otherFileSystemName(CardSource& source, std::uint64_t offset);

namespace internal {
// The checksum of an 11-byte short name that its long-name parts carry.
std::uint8_t shortNameChecksum(const std::uint8_t* name);
// A short name as shown: "A.P2V", or "a.p2v" with both case flags.
std::string shortNameText(const std::uint8_t* name, std::uint8_t caseFlags);
}  // namespace internal

}  // namespace kelvaro::card
