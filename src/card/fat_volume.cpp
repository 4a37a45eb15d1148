// The FAT12/16/32 and exFAT reader of fat_volume.h.
#include "card/fat_volume.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "card/card_format.h"
#include "platform/little_endian.h"
#include "platform/text.h"

namespace kelvaro::card {

using little_endian::loadLe16;
using little_endian::loadLe32;
using little_endian::loadLe64;

namespace {

// The FAT's entries as the reader keeps them: 0 free, these two, else the next cluster.
constexpr std::uint32_t kNextEnd = 0xFFFFFFFF;
// Stands for a bad cluster and also for a cluster the FAT has no entry for. Being neither 0 nor a
// usable cluster number, it is not counted as free and ends a chain that reaches it.
constexpr std::uint32_t kNextBad = 0xFFFFFFF7;
// A folder larger than this is not read further (FAT allows 2 MiB, exFAT 256 MiB).
constexpr std::uint64_t kMaxFolderBytes = 256ull << 20;

// Zero has to be excluded by itself, since 0 & (0 - 1) is 0 too. 8 & 7 is 0, while 12 & 11 leaves
// 8.
bool isPowerOfTwo(std::uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

// The root is "/" itself, so it is dropped before joining; otherwise a file in it would be named
// "//a".
std::string joined(const std::string& folder, const std::string& name) {
  return (folder == "/" ? std::string() : folder) + "/" + name;
}

// Appends cluster c to runs, growing the last run when c follows it.
void appendCluster(std::vector<ClusterRun>& runs, std::uint32_t c) {
  // A run of 3 clusters from 5 ends before 8: cluster 8 grows it to 4, cluster 9 starts a new run.
  // The sum is made in 64 bits so that it cannot wrap.
  if (!runs.empty() && std::uint64_t{runs.back().first} + runs.back().count == c) {
    ++runs.back().count;
  } else {
    runs.push_back({c, 1});
  }
}

std::uint64_t clustersFor(std::uint64_t bytes, std::uint64_t clusterBytes) {
  // Rounds up without adding to bytes first, which could overflow with a 64-bit length from the
  // disk. 10000 bytes in clusters of 4096 need 2 + 1 = 3.
  return bytes / clusterBytes + (bytes % clusterBytes != 0 ? 1 : 0);
}

}  // namespace

const char* volumeTypeName(VolumeType type) {
  switch (type) {
    case VolumeType::kFat12: return "FAT12";
    case VolumeType::kFat16: return "FAT16";
    case VolumeType::kFat32: return "FAT32";
    case VolumeType::kExfat: return "exFAT";
  }
  return "FAT";
}

namespace internal {

// Ties the parts of a long name to the short entry behind them: each part carries this sum of the
// 11 name bytes.
std::uint8_t shortNameChecksum(const std::uint8_t* name) {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < kDirNameSize; ++i) {
    // Rotates the sum right by one bit and adds the next byte, modulo 256. For a name that starts
    // with "AB" the sum is 0x41, then 0xA0 + 0x42 = 0xE2.
    sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + name[i]);
  }
  return sum;
}

// The field is 8 bytes of base and 3 of extension, padded with spaces and without a dot. "README
// TXT" with both lower-case flags set becomes "readme.txt".
std::string shortNameText(const std::uint8_t* name, std::uint8_t caseFlags) {
  const auto part = [&](std::size_t from, std::size_t size, bool lower) {
    std::string bytes(reinterpret_cast<const char*>(name + from), size);
    while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
    // A first byte of 0xE5 marks a deleted entry, so a name that really starts with it is stored
    // with a substitute, undone here.
    if (from == 0 && !bytes.empty() && static_cast<std::uint8_t>(bytes[0]) == kDirKanjiE5) bytes[0] = '\xE5';
    if (lower) {
      for (char& ch : bytes) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      }
    }
    // The OEM code page of short names: Windows-1252 stands for it.
    return toUtf8(fromWindows1252(bytes));
  };
  const std::string base = part(0, 8, (caseFlags & kCaseLowerBase) != 0);
  const std::string extension = part(8, 3, (caseFlags & kCaseLowerExtension) != 0);
  return extension.empty() ? base : base + "." + extension;
}

}  // namespace internal

// Works in a fixed order: boot sector, sizes and offsets, the FAT, then the walk through the
// folders, which follows the table just read. The volume keeps a pointer to source, so source must
// outlive it. A refusal gives nothing and, when why is not null, the reason.
std::optional<FatVolume> FatVolume::open(CardSource& source, std::uint64_t offset, std::string* why) {
  const auto refuse = [&](const std::string& text) -> std::optional<FatVolume> {
    if (why != nullptr) *why = text;
    return std::nullopt;
  };
  std::array<std::uint8_t, kBootSectorSize> boot{};
  if (source.readAt(offset, boot.data(), boot.size()) != boot.size()) return refuse("no boot sector: the source ends");
  if (boot[kBootSignatureOffset] != 0x55 || boot[kBootSignatureOffset + 1] != 0xAA) {
    return refuse("no FAT or exFAT boot sector (no 55 AA signature)");
  }
  FatVolume v;
  v.m_source = &source;
  v.m_offset = offset;
  // Asked before the FAT fields are looked at, because an exFAT boot sector starts with a jump and
  // ends with 55 AA as well, but keeps its sizes elsewhere.
  if (std::memcmp(boot.data() + kExfatNameOffset, "EXFAT   ", 8) == 0) {
    const unsigned sectorShift = boot[kExfatSectorShiftOffset];
    const unsigned clusterShift = boot[kExfatClusterShiftOffset];
    // The sizes are stored as powers of two: sectors of 512 to 4096 bytes, clusters up to 32 MiB.
    // Shifts of 9 and 6 give 512-byte sectors and clusters of 32768 bytes. The check comes before
    // the shifts that use them.
    if (sectorShift < 9 || sectorShift > 12 || sectorShift + clusterShift > 25) {
      return refuse("an exFAT boot sector with impossible sector or cluster sizes");
    }
    v.m_type = VolumeType::kExfat;
    v.m_bytesPerSector = 1u << sectorShift;
    v.m_clusterBytes = std::uint64_t{1} << (sectorShift + clusterShift);
    v.m_sizeBytes = loadLe64(boot.data() + kExfatVolumeLengthOffset) << sectorShift;
    v.m_fatOffset = std::uint64_t{loadLe32(boot.data() + kExfatFatOffsetOffset)} << sectorShift;
    v.m_fatBytes = std::uint64_t{loadLe32(boot.data() + kExfatFatLengthOffset)} << sectorShift;
    v.m_dataOffset = std::uint64_t{loadLe32(boot.data() + kExfatHeapOffsetOffset)} << sectorShift;
    v.m_clusterCount = loadLe32(boot.data() + kExfatClusterCountOffset);
    v.m_rootCluster = loadLe32(boot.data() + kExfatRootClusterOffset);
  } else {
    // A FAT boot sector starts with a jump over the parameter block.
    if (boot[0] != 0xEB && boot[0] != 0xE9) return refuse("no FAT or exFAT boot sector (no jump instruction)");
    const std::uint32_t bytesPerSector = loadLe16(boot.data() + kBpbBytesPerSectorOffset);
    const std::uint32_t sectorsPerCluster = boot[kBpbSectorsPerClusterOffset];
    const std::uint32_t reserved = loadLe16(boot.data() + kBpbReservedSectorsOffset);
    const std::uint32_t fatCount = boot[kBpbFatCountOffset];
    const std::uint32_t rootEntries = loadLe16(boot.data() + kBpbRootEntriesOffset);
    // A 16-bit count of zero means that the number is in the 32-bit field; the FAT's size below
    // follows the same rule.
    std::uint64_t totalSectors = loadLe16(boot.data() + kBpbTotalSectors16Offset);
    if (totalSectors == 0) totalSectors = loadLe32(boot.data() + kBpbTotalSectors32Offset);
    std::uint64_t fatSectors = loadLe16(boot.data() + kBpbFatSectors16Offset);
    if (fatSectors == 0) fatSectors = loadLe32(boot.data() + kBpbFatSectors32Offset);
    // The power-of-two test also refuses zero, so the divisions below cannot divide by it.
    if (bytesPerSector < 512 || bytesPerSector > 4096 || !isPowerOfTwo(bytesPerSector) ||
        !isPowerOfTwo(sectorsPerCluster) || reserved == 0 || fatCount == 0 || totalSectors == 0 || fatSectors == 0) {
      return refuse("a FAT boot sector with impossible fields");
    }
    // Rounded up to whole sectors: 224 entries of 32 bytes fill 14 sectors of 512. FAT32 has no
    // fixed root area, and 0 entries give 0 sectors.
    const std::uint64_t rootSectors = (std::uint64_t{rootEntries} * kDirEntrySize + bytesPerSector - 1) / bytesPerSector;
    const std::uint64_t metaSectors = reserved + fatCount * fatSectors + rootSectors;
    // Keeps the unsigned subtraction below from wrapping.
    if (metaSectors >= totalSectors) return refuse("a FAT boot sector whose tables fill the whole volume");
    v.m_bytesPerSector = bytesPerSector;
    v.m_clusterBytes = std::uint64_t{bytesPerSector} * sectorsPerCluster;
    // Rounded down: sectors at the end that do not fill a cluster belong to none.
    v.m_clusterCount = (totalSectors - metaSectors) / sectorsPerCluster;
    // The FAT type follows from the number of clusters alone, and it decides how wide the table's
    // entries are.
    v.m_type = v.m_clusterCount <= kFat12MaxClusters   ? VolumeType::kFat12
               : v.m_clusterCount <= kFat16MaxClusters ? VolumeType::kFat16
                                                       : VolumeType::kFat32;
    v.m_sizeBytes = totalSectors * bytesPerSector;
    v.m_fatOffset = std::uint64_t{reserved} * bytesPerSector;
    v.m_fatBytes = fatSectors * bytesPerSector;
    // The fixed root folder lies between the FATs and the clusters. With 1 reserved sector, two
    // FATs of 9 and 14 root sectors, it starts at sector 19 and the data at sector 33.
    v.m_rootOffset = (reserved + fatCount * fatSectors) * bytesPerSector;
    v.m_rootBytes = rootSectors * bytesPerSector;
    v.m_dataOffset = metaSectors * bytesPerSector;
    // The upper four bits of a FAT32 cluster number are reserved and are masked off.
    if (v.m_type == VolumeType::kFat32) v.m_rootCluster = loadLe32(boot.data() + kBpbRootClusterOffset) & kFat32EntryMask;
  }
  if (v.m_clusterCount == 0) return refuse("a volume without clusters");
  if (!v.readFat(why)) return std::nullopt;
  if (v.m_type == VolumeType::kExfat) {
    // Counts the free clusters itself, because exFAT keeps them in a bitmap that is found only
    // while the root folder is read.
    v.walkExfat();
  } else {
    v.countFree(nullptr);
    v.walkFat();
  }
  return v;
}

// Fills m_next with one uniform value per cluster, so that the code following chains need not know
// the entry width. A FAT cut short is noted and used as far as it goes; only one that starts
// beyond the source's end fails.
bool FatVolume::readFat(std::string* why) {
  // Cluster numbers start at 2, so the table has two more entries than there are clusters. FAT12
  // packs two entries into 3 bytes, rounded up here: 5 entries need 8 bytes.
  const std::uint64_t entries = m_clusterCount + 2;
  const std::uint64_t needed = m_type == VolumeType::kFat12   ? (entries * 3 + 1) / 2
                               : m_type == VolumeType::kFat16 ? entries * 2
                                                              : entries * 4;
  // A FAT shorter than its clusters need: the clusters it has no entry for are not used.
  std::uint64_t fatBytes = std::min(needed, m_fatBytes);
  // Must come before the subtraction below, which would wrap if the FAT started beyond the end.
  if (m_offset + m_fatOffset >= m_source->length()) {
    if (why != nullptr) *why = "the FAT lies beyond the end of the image";
    return false;
  }
  // Limits the buffer to bytes the source has, whatever size the boot sector claims.
  fatBytes = std::min(fatBytes, m_source->length() - m_offset - m_fatOffset);
  if (fatBytes < needed) {
    m_notes.push_back("the FAT holds entries for " + std::to_string(m_clusterCount) +
                      " clusters only in part; the clusters it lacks are taken as not usable");
  }
  std::vector<std::uint8_t> fat(static_cast<std::size_t>(fatBytes));
  const std::size_t got = m_source->readAt(m_offset + m_fatOffset, fat.data(), fat.size());
  fat.resize(got);
  // Every cluster starts out as not usable, so the continue statements below can simply skip an
  // entry that lies beyond the bytes read.
  m_next.assign(static_cast<std::size_t>(entries), kNextBad);
  for (std::uint64_t c = 2; c < entries; ++c) {
    std::uint32_t raw = 0;
    std::uint32_t end = 0;
    std::uint32_t bad = 0;
    switch (m_type) {
      case VolumeType::kFat12: {
        // An entry takes one and a half bytes. Cluster 3 is odd and starts at byte 4: it takes the
        // upper 12 bits of the pair there, an even cluster the lower 12. A pair of 0xABCD gives
        // 0xABC or 0xBCD.
        const std::uint64_t at = c + c / 2;
        if (at + 1 >= fat.size()) continue;
        const std::uint32_t pair = loadLe16(fat.data() + at);
        raw = (c & 1) != 0 ? pair >> 4 : pair & 0x0FFF;
        end = 0xFF8;
        bad = 0xFF7;
        break;
      }
      case VolumeType::kFat16:
        if (c * 2 + 1 >= fat.size()) continue;
        raw = loadLe16(fat.data() + c * 2);
        end = 0xFFF8;
        bad = 0xFFF7;
        break;
      case VolumeType::kFat32:
      case VolumeType::kExfat:
        if (c * 4 + 3 >= fat.size()) continue;
        raw = loadLe32(fat.data() + c * 4);
        // Masked before comparing, or reserved bits that happen to be set would hide an end mark,
        // a bad mark or a free entry.
        if (m_type == VolumeType::kFat32) raw &= kFat32EntryMask;
        end = m_type == VolumeType::kFat32 ? 0x0FFFFFF8 : kExfatEndOfChain;
        bad = m_type == VolumeType::kFat32 ? 0x0FFFFFF7 : kExfatBadCluster;
        break;
    }
    // On FAT any value from end up closes a chain, hence the comparison by size. Other values are
    // kept unchecked; validCluster is asked before one is followed.
    m_next[static_cast<std::size_t>(c)] = raw >= end ? kNextEnd : raw == bad ? kNextBad : raw;
  }
  return true;
}

// Counts from the bitmap when one is given, else from the FAT entries that are 0. It adds to the
// totals without resetting them, so it may run only once per volume.
void FatVolume::countFree(const std::vector<bool>* bitmap) {
  std::uint64_t run = 0;
  for (std::uint64_t c = 2; c < m_clusterCount + 2; ++c) {
    // Bit 0 of the bitmap stands for cluster 2, while m_next is indexed by the cluster number
    // itself.
    const bool free = bitmap != nullptr ? !(*bitmap)[static_cast<std::size_t>(c - 2)]
                                        : m_next[static_cast<std::size_t>(c)] == 0;
    if (free) {
      ++m_freeClusters;
      // Free, free, used, free, free, free gives 5 free clusters and a largest run of 3.
      m_largestFreeRun = std::max(m_largestFreeRun, ++run);
    } else {
      run = 0;
    }
  }
}

// Follows the chain for as many clusters as the size needs. On a fault it sets broken and returns
// the runs gathered so far; it never clears broken, so the caller starts it at false.
std::vector<ClusterRun> FatVolume::fileRuns(std::uint32_t first, std::uint64_t bytes, bool& broken) const {
  std::vector<ClusterRun> runs;
  const std::uint64_t needed = clustersFor(bytes, m_clusterBytes);
  // More clusters than the volume has: the size lies.
  if (needed > m_clusterCount) {
    broken = true;
    return runs;
  }
  std::uint64_t c = first;
  // Bounded by the size, not by the end mark, so a chain that loops still ends.
  for (std::uint64_t i = 0; i < needed; ++i) {
    if (!validCluster(c)) {
      broken = true;
      return runs;
    }
    appendCluster(runs, static_cast<std::uint32_t>(c));
    // The link of the last needed cluster is not followed: 10000 bytes in clusters of 4096 take 3
    // clusters and 2 links, and a longer chain is no fault.
    if (i + 1 < needed) c = m_next[static_cast<std::size_t>(c)];
  }
  return runs;
}

// A FAT folder entry gives no size, so the chain is followed to its end mark. used is shared by
// all folders of one walk, which is what stops loops between folders as well as within one.
std::vector<ClusterRun> FatVolume::folderRuns(std::uint32_t first, std::vector<bool>& used) {
  std::vector<ClusterRun> runs;
  const std::uint64_t limit = std::min<std::uint64_t>(m_clusterCount, kMaxFolderBytes / m_clusterBytes + 1);
  std::uint64_t c = first;
  for (std::uint64_t i = 0; i < limit; ++i) {
    if (!validCluster(c)) {
      // The end mark is the normal way out; a free, bad or impossible next cluster is noted, and
      // the runs up to there are kept.
      if (c != kNextEnd) m_notes.push_back("a folder's cluster chain leaves the volume; the folder is read up to there");
      return runs;
    }
    // A cluster already read as part of a folder: a loop, or cross-linked folders.
    if (used[static_cast<std::size_t>(c - 2)]) {
      m_notes.push_back("a folder's cluster chain runs into clusters already read; the folder is read up to there");
      return runs;
    }
    used[static_cast<std::size_t>(c - 2)] = true;
    appendCluster(runs, static_cast<std::uint32_t>(c));
    c = m_next[static_cast<std::size_t>(c)];
  }
  return runs;
}

std::vector<std::uint8_t> FatVolume::readRuns(const std::vector<ClusterRun>& runs, std::uint64_t limit) const {
  std::vector<std::uint8_t> bytes;
  for (const ClusterRun& r : runs) {
    // bytes never grows beyond limit, so the subtraction cannot wrap; once the limit is reached,
    // want is 0 and the loop ends.
    const std::uint64_t want = std::min(r.count * m_clusterBytes, limit - bytes.size());
    if (want == 0) break;
    const std::size_t at = bytes.size();
    bytes.resize(at + static_cast<std::size_t>(want));
    const std::size_t got = m_source->readAt(m_offset + clusterOffset(r.first), bytes.data() + at, static_cast<std::size_t>(want));
    if (got < want) {
      // Drops the zeros that the resize added for bytes the source did not give; later runs are
      // not read, as they would land at the wrong place.
      bytes.resize(at + got);
      break;
    }
  }
  return bytes;
}

// Returns fewer bytes than asked at the file's end, at the source's end, or where the runs of a
// broken chain stop short of the size.
std::size_t FatVolume::readFile(const VolumeEntry& entry, std::uint64_t offset, std::uint8_t* data, std::size_t n) const {
  if (offset >= entry.sizeBytes) return 0;
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, entry.sizeBytes - offset));
  std::size_t done = 0;
  std::uint64_t runStart = 0;  // the file offset where the run starts
  for (const ClusterRun& r : entry.runs) {
    const std::uint64_t runBytes = r.count * m_clusterBytes;
    // Runs that end before the offset fall through untouched. With runs of 3 and 2 clusters of
    // 4096, reading 5000 bytes at 10000 takes 2288 from the first run and 2712 from the start of
    // the second.
    while (done < n && offset + done < runStart + runBytes) {
      const std::uint64_t into = offset + done - runStart;
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n - done, runBytes - into));
      const std::size_t got = m_source->readAt(m_offset + clusterOffset(r.first) + into, data + done, want);
      done += got;
      if (got < want) return done;
    }
    runStart += runBytes;
    if (done == n) break;
  }
  return done;
}

// Lists the folders with a stack instead of recursion, so deep nesting costs heap and not call
// stack. The bytes of each folder are read before it is pushed.
void FatVolume::walkFat() {
  std::vector<bool> used(static_cast<std::size_t>(m_clusterCount), false);
  struct Folder {
    std::string path;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Folder> pending;
  // On FAT32 the root is an ordinary cluster chain; on FAT12 and FAT16 it is the fixed area before
  // the clusters.
  if (m_type == VolumeType::kFat32) {
    pending.push_back({"/", readRuns(folderRuns(m_rootCluster, used), kMaxFolderBytes)});
  } else {
    std::vector<std::uint8_t> root(static_cast<std::size_t>(m_rootBytes));
    root.resize(m_source->readAt(m_offset + m_rootOffset, root.data(), root.size()));
    pending.push_back({"/", std::move(root)});
  }
  while (!pending.empty()) {
    // Taken out of the stack before it is worked on, because e points into these bytes while the
    // entries are read.
    Folder folder = std::move(pending.back());
    pending.pop_back();
    std::vector<Folder> children;
    std::u16string longName;
    int expected = 0;  // the long-name part that should come next (0: none)
    std::uint8_t checksum = 0;
    for (std::size_t at = 0; at + kDirEntrySize <= folder.bytes.size(); at += kDirEntrySize) {
      const std::uint8_t* e = folder.bytes.data() + at;
      // The end mark closes the folder; what lies behind it is left over and must not be read as
      // entries.
      if (e[0] == kDirEnd) break;
      if (e[0] == kDirDeleted) {
        // A deleted entry between the parts breaks the long name being gathered.
        expected = 0;
        continue;
      }
      const std::uint8_t attributes = e[kDirAttributesOffset];
      if ((attributes & 0x3F) == kAttrLongName) {
        const int order = e[0] & 0x1F;
        // Long-name parts are stored last part first, so the marked one comes first and tells how
        // many there are: it sizes the text and fixes the checksum that the others must repeat.
        if ((e[0] & kLfnLastPart) != 0) {
          expected = order;
          checksum = e[kLfnChecksumOffset];
          longName.assign(static_cast<std::size_t>(order) * kLfnUnitsPerPart, u'\0');
        }
        // A part out of turn or from another name spoils the whole; the short name is used then.
        if (order == 0 || order != expected || e[kLfnChecksumOffset] != checksum) {
          expected = 0;
          continue;
        }
        // Parts carry 13 units each, so part 2 is written from unit 13 and part 1 from unit 0.
        std::size_t unit = static_cast<std::size_t>(order - 1) * kLfnUnitsPerPart;
        for (std::size_t piece = 0; piece < 3; ++piece) {
          for (std::size_t i = 0; i < kLfnPieceUnits[piece]; ++i) {
            longName[unit++] = static_cast<char16_t>(loadLe16(e + kLfnPieceOffsets[piece] + 2 * i));
          }
        }
        // Part 1 done: the name waits for its short entry.
        expected = order == 1 ? -1 : order - 1;
        continue;
      }
      // The long name counts only when part 1 came directly before this entry and the checksum
      // fits; otherwise it was left by another entry.
      const bool haveLongName = expected == -1 && internal::shortNameChecksum(e) == checksum;
      expected = 0;
      // Must come after the long-name test, because the attributes of a long-name part include the
      // volume-label bit.
      if ((attributes & kAttrVolumeLabel) != 0) continue;
      // "." and ".." lead to the folder itself and to its parent, which are listed already.
      if (e[0] == '.' && (e[1] == ' ' || (e[1] == '.' && e[2] == ' '))) continue;
      std::string name;
      if (haveLongName) {
        // A name that fills its last part has no terminator; find then gives npos and substr takes
        // the whole text.
        const std::size_t end = longName.find(u'\0');
        name = toUtf8(std::u16string_view(longName).substr(0, end));
      } else {
        name = internal::shortNameText(e, e[kDirCaseFlagsOffset]);
      }
      // A '/' inside a name would be taken for a folder boundary wherever the path is split.
      if (name.empty() || name.find('/') != std::string::npos) continue;
      std::uint32_t first = loadLe16(e + kDirClusterLowOffset);
      // Only FAT32 has cluster numbers wide enough to need the upper half; on FAT12 and FAT16 the
      // field is not read as one.
      if (m_type == VolumeType::kFat32) first |= std::uint32_t{loadLe16(e + kDirClusterHighOffset)} << 16;
      VolumeEntry entry;
      entry.path = joined(folder.path, name);
      entry.folder = (attributes & kAttrFolder) != 0;
      if (entry.folder) {
        // A folder with an impossible first cluster is still listed, but without runs or contents.
        if (validCluster(first)) {
          const std::vector<ClusterRun> runs = folderRuns(first, used);
          children.push_back({entry.path, readRuns(runs, kMaxFolderBytes)});
          entry.runs = runs;
        }
      } else {
        entry.sizeBytes = loadLe32(e + kDirFileSizeOffset);
        if (entry.sizeBytes > 0) entry.runs = fileRuns(first, entry.sizeBytes, entry.chainBroken);
      }
      m_entries.push_back(std::move(entry));
    }
    // Depth first, in folder order.
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(std::move(*it));
  }
}

// Walks like walkFat, but an exFAT file is a set of entries: the file entry, a stream entry with
// the length and first cluster, then the name entries. The free-space count is made on the way,
// when the root's bitmap is met.
void FatVolume::walkExfat() {
  std::vector<bool> used(static_cast<std::size_t>(m_clusterCount), false);
  struct Folder {
    std::string path;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Folder> pending;
  pending.push_back({"/", readRuns(folderRuns(m_rootCluster, used), kMaxFolderBytes)});
  bool bitmapRead = false;
  while (!pending.empty()) {
    Folder folder = std::move(pending.back());
    pending.pop_back();
    std::vector<Folder> children;
    const std::size_t count = folder.bytes.size() / kDirEntrySize;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* e = folder.bytes.data() + i * kDirEntrySize;
      const std::uint8_t type = e[0];
      if (type == 0) break;
      if (type == kExfatTypeBitmap && folder.path == "/" && !bitmapRead) {
        // The allocation bitmap: one bit per cluster, set while it is in use.
        bitmapRead = true;
        const std::uint32_t first = loadLe32(e + kExfatFirstClusterOffset);
        // Capped at one bit per cluster, rounded up to bytes: 1001 clusters need 126 bytes,
        // whatever length the entry claims.
        const std::uint64_t bytes = std::min<std::uint64_t>(loadLe64(e + kExfatDataLengthOffset), (m_clusterCount + 7) / 8);
        bool broken = false;
        const std::vector<std::uint8_t> bits = readRuns(fileRuns(first, bytes, broken), bytes);
        std::vector<bool> inUse(static_cast<std::size_t>(m_clusterCount), true);
        // Bit c stands for cluster c + 2, lowest bit first: index 10 is bit 2 of byte 1. Clusters
        // beyond the bytes read keep their true and so count as used.
        for (std::size_t c = 0; c < inUse.size() && c / 8 < bits.size(); ++c) inUse[c] = ((bits[c / 8] >> (c % 8)) & 1) != 0;
        if (bits.size() * 8 < m_clusterCount) {
          m_notes.push_back("the allocation bitmap is cut short; the clusters it lacks are taken as used");
        }
        countFree(&inUse);
        continue;
      }
      if (type != kExfatTypeFile) continue;  // deleted sets, labels, up-case table, GUIDs
      const std::size_t secondaries = e[kExfatSecondaryCountOffset];
      // A set needs at least the stream and one name entry, and must end within the folder: with
      // 16 entries, a set at 14 with 2 secondaries would need entry 16. This keeps the reads of
      // stream and part inside the bytes.
      if (secondaries < 2 || i + secondaries >= count) continue;
      const std::uint8_t* stream = e + kDirEntrySize;
      if (stream[0] != kExfatTypeStream) continue;
      const std::size_t nameUnits = stream[kExfatNameLengthOffset];
      std::u16string name;
      for (std::size_t k = 2; k <= secondaries && name.size() < nameUnits; ++k) {
        const std::uint8_t* part = e + k * kDirEntrySize;
        if (part[0] != kExfatTypeName) break;
        for (std::size_t u = 0; u < kExfatNameUnitsPerEntry && name.size() < nameUnits; ++u) {
          name.push_back(static_cast<char16_t>(loadLe16(part + kExfatNameUnitsOffset + 2 * u)));
        }
      }
      // Steps over the whole set. Sets given up before this line advance by one entry, and their
      // secondaries are then passed over by type.
      i += secondaries;
      const std::string utf8 = toUtf8(name);
      // A name shorter than the stream entry announces means that name entries are missing, so the
      // set is skipped.
      if (utf8.empty() || utf8.find('/') != std::string::npos || name.size() != nameUnits) continue;
      VolumeEntry entry;
      entry.path = joined(folder.path, utf8);
      entry.folder = (loadLe16(e + kExfatAttributesOffset) & kAttrFolder) != 0;
      const std::uint32_t first = loadLe32(stream + kExfatFirstClusterOffset);
      const std::uint64_t length = loadLe64(stream + kExfatDataLengthOffset);
      const bool noChain = (stream[kExfatStreamFlagsOffset] & kExfatNoFatChain) != 0;
      std::vector<ClusterRun> runs;
      bool broken = false;
      if (length > 0) {
        if (noChain) {
          // One run, no FAT chain: the clusters follow each other.
          const std::uint64_t clusters = clustersFor(length, m_clusterBytes);
          // The subtraction needs a valid first cluster, hence the order. With 100 clusters the
          // last number is 101, so from cluster 90 at most 12 fit.
          if (validCluster(first) && clusters <= m_clusterCount + 2 - first) {
            runs.push_back({first, clusters});
          } else {
            broken = true;
          }
        } else {
          runs = fileRuns(first, length, broken);
        }
      }
      if (entry.folder) {
        bool overlap = false;
        // The runs may come without a chain, so folderRuns cannot do the marking; every cluster is
        // checked and marked here instead.
        for (const ClusterRun& r : runs) {
          for (std::uint64_t c = r.first; c < r.first + r.count; ++c) {
            overlap = overlap || used[static_cast<std::size_t>(c - 2)];
            used[static_cast<std::size_t>(c - 2)] = true;
          }
        }
        if (overlap) {
          // The entry stays in the list, but its contents are not read again, which also ends a
          // folder that contains itself.
          m_notes.push_back("a folder's clusters are already read as another folder's; " + entry.path + " is skipped");
        } else {
          children.push_back({entry.path, readRuns(runs, std::min(length, kMaxFolderBytes))});
        }
      } else {
        entry.sizeBytes = length;
        entry.chainBroken = broken;
      }
      // Moved only now, since the folder branch above still reads from runs.
      entry.runs = std::move(runs);
      m_entries.push_back(std::move(entry));
    }
    // Pushed in reverse, because the stack gives back the last one first: for children A and B, A
    // is taken next.
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(std::move(*it));
  }
  // Can be decided only after the walk; exactly one count is made, here or at the bitmap.
  if (!bitmapRead) {
    m_notes.push_back("no allocation bitmap in the root folder; free space is taken from the FAT");
    countFree(nullptr);
  }
}

// Tells file systems apart by their signatures at fixed places. Each test first asks whether
// enough bytes were read, so a short source gives nothing instead of matching the zeros of the
// buffer.
std::optional<std::string> otherFileSystemName(CardSource& source, std::uint64_t offset) {
  std::array<std::uint8_t, 2048> head{};
  const std::size_t got = source.readAt(offset, head.data(), head.size());
  if (got >= 11 && std::memcmp(head.data() + 3, "NTFS    ", 8) == 0) return "NTFS";
  // The ext superblock starts at byte 1024 and has its magic 56 bytes in, at 1080; the two bytes
  // need 1082 read.
  if (got >= 1082 && loadLe16(head.data() + 1080) == 0xEF53) return "ext2/3/4";
  if (got >= 0x410 && std::memcmp(head.data() + 0x400, "H+", 2) == 0) return "HFS+";
  if (got >= 0x410 && std::memcmp(head.data() + 0x400, "HX", 2) == 0) return "HFSX";
  if (got >= 36 && std::memcmp(head.data() + 32, "NXSB", 4) == 0) return "APFS";
  return std::nullopt;
}

}  // namespace kelvaro::card
