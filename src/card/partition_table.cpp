// The MBR and GPT readers of partition_table.h; the field tables are in
// card_format.h.
#include "card/partition_table.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "card/card_format.h"
#include "platform/little_endian.h"

namespace kelvaro::card {

using little_endian::loadLe32;
using little_endian::loadLe64;

namespace {

// Both bytes must match, in the order 55 AA. A match alone proves no partition table, since a FAT
// boot sector carries the same two bytes, so readPartitionTable also looks at each entry's status
// byte.
bool hasBootSignature(const std::array<std::uint8_t, kBootSectorSize>& sector) {
  return sector[kBootSignatureOffset] == 0x55 && sector[kBootSignatureOffset + 1] == 0xAA;
}

// The GPT whose header is in sector 1; nothing when it is not there.
std::optional<PartitionTable> readGpt(CardSource& source) {
  std::array<std::uint8_t, kBootSectorSize> header{};
  // Sector 0 is the MBR, so the header sits one sector in. A source that ends inside that sector
  // counts as having no GPT.
  if (source.readAt(kReportSectorBytes, header.data(), header.size()) != header.size()) return std::nullopt;
  if (std::memcmp(header.data(), "EFI PART", kGptSignatureSize) != 0) return std::nullopt;
  const std::uint64_t entriesLba = loadLe64(header.data() + kGptEntriesLbaOffset);
  const std::uint32_t count = loadLe32(header.data() + kGptEntryCountOffset);
  const std::uint32_t entrySize = loadLe32(header.data() + kGptEntrySizeOffset);
  // These fields come from the card, so they are bounded before use: count limits the loop, and
  // entrySize sizes the buffer that the fixed-offset loads below read from. An entry size of 4104
  // is a multiple of 8 but still too large.
  if (count > kGptMaxEntries || entrySize < kGptMinEntrySize || entrySize % 8 != 0 || entrySize > 4096) {
    return std::nullopt;
  }
  // Dividing the length, not multiplying entriesLba, keeps a huge value from overflowing the test.
  // Once it has passed, the product in the loop is at most the source's length.
  if (entriesLba == 0 || entriesLba > source.length() / kReportSectorBytes) return std::nullopt;
  PartitionTable table;
  table.scheme = PartitionScheme::kGpt;
  std::vector<std::uint8_t> entry(entrySize);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t at = entriesLba * kReportSectorBytes + std::uint64_t{i} * entrySize;
    // When the source ends inside the entry array, the partitions found so far are still returned.
    if (source.readAt(at, entry.data(), entry.size()) != entry.size()) break;
    // A type GUID of zeros marks an unused slot. The slot still counts towards numbering: with
    // slots 1 and 3 used, the partitions are numbered 1 and 3.
    if (std::all_of(entry.begin(), entry.begin() + kGptTypeGuidSize, [](std::uint8_t b) { return b == 0; })) continue;
    const std::uint64_t first = loadLe64(entry.data() + kGptFirstLbaOffset);
    const std::uint64_t last = loadLe64(entry.data() + kGptLastLbaOffset);
    // The last sector is inclusive, so first 2048 and last 4095 give 2048 sectors. A last below
    // first would wrap the unsigned subtraction.
    if (last < first) continue;
    table.partitions.push_back({static_cast<int>(i + 1), first, last - first + 1, 0});
  }
  return table;
}

}  // namespace

std::optional<PartitionTable> readPartitionTable(CardSource& source) {
  std::array<std::uint8_t, kBootSectorSize> mbr{};
  if (source.readAt(0, mbr.data(), mbr.size()) != mbr.size() || !hasBootSignature(mbr)) return std::nullopt;
  PartitionTable table;
  for (std::size_t i = 0; i < kMbrEntryCount; ++i) {
    const std::uint8_t* e = mbr.data() + kMbrEntriesOffset + i * kMbrEntrySize;
    // The status byte is 0 or 0x80 in a partition table; anything else is
    // boot code or a file system's boot sector, not a table.
    if (e[0] != 0 && e[0] != 0x80) return std::nullopt;
    const std::uint8_t type = e[kMbrTypeOffset];
    if (type == 0) continue;
    if (type == kMbrTypeGptProtective) {
      // A readable GPT replaces whatever MBR entries were collected before it. Without one, the
      // protective entry is skipped and the other entries can still make a table.
      if (std::optional<PartitionTable> gpt = readGpt(source)) return gpt;
      continue;
    }
    const std::uint32_t first = loadLe32(e + kMbrFirstLbaOffset);
    const std::uint32_t count = loadLe32(e + kMbrSectorCountOffset);
    if (first == 0 || count == 0) continue;
    table.partitions.push_back({static_cast<int>(i + 1), first, count, type});
  }
  // This applies to MBR tables only; a GPT with no used slots has already been returned, with an
  // empty list.
  if (table.partitions.empty()) return std::nullopt;
  return table;
}

}  // namespace kelvaro::card
