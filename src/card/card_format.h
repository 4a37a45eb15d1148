// The on-card structures the card reader decodes: the MBR and GPT partition
// tables, the FAT boot sector (BIOS parameter block) and directory entries,
// and exFAT's boot sector and directory entry sets. Every integer is
// little-endian; offsets are in bytes from the start of the structure.
// The reader is fat_volume.cpp and partition_table.cpp; the tests' images
// are made by mkfs.vfat, mkfs.exfat, mtools and sfdisk.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvaro::card {

// The unit of every sector number the report gives.
inline constexpr std::uint64_t kReportSectorBytes = 512;
inline constexpr std::size_t kBootSignatureOffset = 510;  // 0x55 0xAA
inline constexpr std::size_t kBootSectorSize = 512;

// MBR (sector 0 of a card): four 16-byte partition entries at 446.
//   offset  size  field
//   0       1     status         0x80 bootable, 0 otherwise
//   1       3     firstChs       not used (LBA below)
//   4       1     type           0 unused, 0xEE GPT's protective entry
//   5       3     lastChs        not used
//   8       4     firstLba       first sector of the partition
//   12      4     sectorCount
inline constexpr std::size_t kMbrEntriesOffset = 446;
inline constexpr std::size_t kMbrEntrySize = 1 + 3 + 1 + 3 + 4 + 4;
inline constexpr std::size_t kMbrEntryCount = 4;
inline constexpr std::size_t kMbrTypeOffset = 4;
inline constexpr std::size_t kMbrFirstLbaOffset = 8;
inline constexpr std::size_t kMbrSectorCountOffset = 12;
inline constexpr std::uint8_t kMbrTypeGptProtective = 0xEE;
static_assert(kMbrEntrySize == 16);
static_assert(kMbrEntriesOffset + kMbrEntryCount * kMbrEntrySize == kBootSignatureOffset);

// GPT header (sector 1, 512-byte sectors):
//   offset  size  field
//   0       8     signature      "EFI PART"
//   72      8     entriesLba     first sector of the entry array
//   80      4     entryCount
//   84      4     entrySize      128 or a larger multiple of 8
// GPT entry:
//   0       16    typeGuid       all zero: unused
//   16      16    uniqueGuid
//   32      8     firstLba
//   40      8     lastLba        inclusive
inline constexpr std::size_t kGptSignatureSize = 8;
inline constexpr std::size_t kGptEntriesLbaOffset = 72;
inline constexpr std::size_t kGptEntryCountOffset = 80;
inline constexpr std::size_t kGptEntrySizeOffset = 84;
inline constexpr std::size_t kGptTypeGuidSize = 16;
inline constexpr std::size_t kGptFirstLbaOffset = 32;
inline constexpr std::size_t kGptLastLbaOffset = 40;
inline constexpr std::size_t kGptMinEntrySize = 128;
// More entries than any tool writes (sfdisk and Windows write 128).
inline constexpr std::uint32_t kGptMaxEntries = 1024;

// FAT boot sector (the BIOS parameter block):
//   offset  size  field
//   0       3     jump           0xEB xx 0x90 or 0xE9 xx xx
//   3       8     oemName
//   11      2     bytesPerSector 512, 1024, 2048 or 4096
//   13      1     sectorsPerCluster  a power of two, 1 to 128
//   14      2     reservedSectors    at least 1
//   16      1     fatCount
//   17      2     rootEntries    FAT12/16's fixed root folder; 0 on FAT32
//   19      2     totalSectors16 0 when totalSectors32 holds the count
//   21      1     media
//   22      2     fatSectors16   0 on FAT32
//   24      4     (geometry)
//   28      4     hiddenSectors  sectors in front of the volume on its card
//   32      4     totalSectors32
//   36      4     fatSectors32   FAT32 only, like the rest below
//   40      4     (flags, version)
//   44      4     rootCluster
inline constexpr std::size_t kBpbBytesPerSectorOffset = 11;
inline constexpr std::size_t kBpbSectorsPerClusterOffset = 13;
inline constexpr std::size_t kBpbReservedSectorsOffset = 14;
inline constexpr std::size_t kBpbFatCountOffset = 16;
inline constexpr std::size_t kBpbRootEntriesOffset = 17;
inline constexpr std::size_t kBpbTotalSectors16Offset = 19;
inline constexpr std::size_t kBpbFatSectors16Offset = 22;
inline constexpr std::size_t kBpbHiddenSectorsOffset = 28;
inline constexpr std::size_t kBpbTotalSectors32Offset = 32;
inline constexpr std::size_t kBpbFatSectors32Offset = 36;
inline constexpr std::size_t kBpbRootClusterOffset = 44;
static_assert(kBpbRootClusterOffset == 3 + 8 + 2 + 1 + 2 + 1 + 2 + 2 + 1 + 2 + 4 + 4 + 4 + 4 + 4);

// Microsoft's rule: the count of data clusters alone tells the FAT's width.
inline constexpr std::uint64_t kFat12MaxClusters = 4084;
inline constexpr std::uint64_t kFat16MaxClusters = 65524;
inline constexpr std::uint32_t kFat32EntryMask = 0x0FFFFFFF;
inline constexpr std::uint32_t kFirstDataCluster = 2;

// FAT directory entry, 32 bytes:
//   offset  size  field
//   0       11    name           8 + 3, space padded; 0x00 ends the folder, 0xE5 deleted
//   11      1     attributes     0x0F a long-name part, 0x08 volume label, 0x10 folder
//   12      1     caseFlags      0x08 base name in lower case, 0x10 extension in lower case
//   13      7     (times)
//   20      2     firstClusterHigh   FAT32
//   22      4     (times)
//   26      2     firstClusterLow
//   28      4     fileSize
// Long-name part (attributes 0x0F), 13 UTF-16 units in three pieces:
//   0       1     order          1..20, 0x40 on the last (first stored) part
//   1       10    name1          5 units
//   13      1     checksum       of the short name the parts belong to
//   14      12    name2          6 units
//   28      4     name3          2 units
inline constexpr std::size_t kDirEntrySize = 32;
inline constexpr std::size_t kDirNameSize = 11;
inline constexpr std::size_t kDirAttributesOffset = 11;
inline constexpr std::size_t kDirCaseFlagsOffset = 12;
inline constexpr std::size_t kDirClusterHighOffset = 20;
inline constexpr std::size_t kDirClusterLowOffset = 26;
inline constexpr std::size_t kDirFileSizeOffset = 28;
inline constexpr std::uint8_t kAttrVolumeLabel = 0x08;
inline constexpr std::uint8_t kAttrFolder = 0x10;
inline constexpr std::uint8_t kAttrLongName = 0x0F;
inline constexpr std::uint8_t kCaseLowerBase = 0x08;
inline constexpr std::uint8_t kCaseLowerExtension = 0x10;
inline constexpr std::uint8_t kDirEnd = 0x00;
inline constexpr std::uint8_t kDirDeleted = 0xE5;
inline constexpr std::uint8_t kDirKanjiE5 = 0x05;  // a name whose first byte is 0xE5
inline constexpr std::size_t kLfnChecksumOffset = 13;
inline constexpr std::uint8_t kLfnLastPart = 0x40;
inline constexpr std::size_t kLfnUnitsPerPart = 5 + 6 + 2;
inline constexpr std::size_t kLfnPieceOffsets[] = {1, 14, 28};
inline constexpr std::size_t kLfnPieceUnits[] = {5, 6, 2};
static_assert(kDirFileSizeOffset + 4 == kDirEntrySize);

// exFAT boot sector:
//   offset  size  field
//   3       8     fileSystemName "EXFAT   "
//   80      4     fatOffset      sectors from the volume's start
//   84      4     fatLength      sectors
//   88      4     clusterHeapOffset  sectors
//   92      4     clusterCount
//   96      4     rootCluster
//   108     1     bytesPerSectorShift    9 to 12
//   109     1     sectorsPerClusterShift up to 25 - bytesPerSectorShift
//   64      8     partitionOffset  sectors in front of the volume (0 when unknown)
//   72      8     volumeLength   sectors
inline constexpr std::size_t kExfatNameOffset = 3;
inline constexpr std::size_t kExfatPartitionOffsetOffset = 64;
inline constexpr std::size_t kExfatVolumeLengthOffset = 72;
inline constexpr std::size_t kExfatFatOffsetOffset = 80;
inline constexpr std::size_t kExfatFatLengthOffset = 84;
inline constexpr std::size_t kExfatHeapOffsetOffset = 88;
inline constexpr std::size_t kExfatClusterCountOffset = 92;
inline constexpr std::size_t kExfatRootClusterOffset = 96;
inline constexpr std::size_t kExfatSectorShiftOffset = 108;
inline constexpr std::size_t kExfatClusterShiftOffset = 109;
inline constexpr std::uint32_t kExfatEndOfChain = 0xFFFFFFFF;
inline constexpr std::uint32_t kExfatBadCluster = 0xFFFFFFF7;

// exFAT directory entries, 32 bytes each; byte 0 is the type, its bit 7
// set while the entry is in use (a deleted entry has it clear), 0 ends the
// folder.
//   0x81 allocation bitmap:  20 firstCluster (4), 24 dataLength (8)
//   0x85 file:               1 secondaryCount (1), 4 attributes (2; 0x10 folder)
//   0xC0 stream extension:   1 flags (1; bit 1 NoFatChain: the clusters are
//                            one run, no FAT chain), 3 nameLength (1),
//                            20 firstCluster (4), 24 dataLength (8)
//   0xC1 file name:          2 name (30; 15 UTF-16 units)
inline constexpr std::uint8_t kExfatTypeBitmap = 0x81;
inline constexpr std::uint8_t kExfatTypeFile = 0x85;
inline constexpr std::uint8_t kExfatTypeStream = 0xC0;
inline constexpr std::uint8_t kExfatTypeName = 0xC1;
inline constexpr std::uint8_t kExfatInUse = 0x80;
inline constexpr std::size_t kExfatSecondaryCountOffset = 1;
inline constexpr std::size_t kExfatAttributesOffset = 4;
inline constexpr std::size_t kExfatStreamFlagsOffset = 1;
inline constexpr std::size_t kExfatNameLengthOffset = 3;
inline constexpr std::size_t kExfatFirstClusterOffset = 20;
inline constexpr std::size_t kExfatDataLengthOffset = 24;
inline constexpr std::size_t kExfatNameUnitsOffset = 2;
inline constexpr std::size_t kExfatNameUnitsPerEntry = 15;
inline constexpr std::uint8_t kExfatNoFatChain = 0x02;
static_assert(kExfatNameUnitsOffset + kExfatNameUnitsPerEntry * 2 == kDirEntrySize);

}  // namespace kelvaro::card
