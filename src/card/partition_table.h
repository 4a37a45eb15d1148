// A card's partition table: the MBR's four primary entries, or the GPT that
// a protective MBR entry points to. Nothing when sector 0 holds neither (a
// bare file system, or no card at all).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "card/card_source.h"

namespace kelvaro::card {

enum class PartitionScheme { kMbr, kGpt };

struct Partition {
  int number = 0;                // 1-based, as tools count them
  std::uint64_t firstSector = 0;  // 512-byte sectors from the card's start
  std::uint64_t sectorCount = 0;
  std::uint8_t mbrType = 0;       // the MBR's type byte (0 for GPT entries)
};

struct PartitionTable {
  PartitionScheme scheme = PartitionScheme::kMbr;
  std::vector<Partition> partitions;  // the used entries, in table order
};

// Reads the table in the first sectors of source. Entries that lie beyond
// the source's end are kept (a card image may be cut short); the volume
// reader then finds their bytes missing. Throws Failure on a read error.
std::optional<PartitionTable> readPartitionTable(CardSource& source);

}  // namespace kelvaro::card
