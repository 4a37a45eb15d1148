// Fuzz target: the card reader on arbitrary card bytes: the partition
// table, the FAT or exFAT volume and its folders, each file read through
// its runs, and the whole card report. Nothing may be read past the bytes,
// no walk may run forever, and what is reported must hold together.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "card/card_report.h"
#include "card/card_source.h"
#include "card/fat_volume.h"
#include "card/partition_table.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "card_fuzz: check failed: %s\n", what);
  std::abort();
}

void checkVolume(const kelvaro::card::FatVolume& v) {
  check(v.freeClusters() <= v.clusterCount(), "no more free clusters than clusters");
  check(v.largestFreeRun() <= v.freeClusters(), "the largest free run is free");
  std::vector<std::uint8_t> buffer(4096);
  for (const kelvaro::card::VolumeEntry& e : v.entries()) {
    check(!e.path.empty() && e.path[0] == '/', "paths start at the root");
    std::uint64_t clusters = 0;
    for (const kelvaro::card::ClusterRun& r : e.runs) {
      check(r.first >= 2 && r.count >= 1 && r.first + r.count <= v.clusterCount() + 2, "runs lie on the volume");
      clusters += r.count;
    }
    if (e.folder || e.chainBroken) continue;
    check(clusters * v.clusterBytes() >= e.sizeBytes, "a whole chain covers the size");
    const std::size_t got = v.readFile(e, 0, buffer.data(), buffer.size());
    check(got <= buffer.size() && got <= e.sizeBytes, "a read stays inside the file");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvaro::card::MemoryCardSource source(std::span<const std::uint8_t>(data, size));
  if (const auto table = kelvaro::card::readPartitionTable(source)) {
    check(!table->partitions.empty(), "a table has a partition");
    for (const auto& p : table->partitions) {
      if (const auto v = kelvaro::card::FatVolume::open(source, p.firstSector * 512)) checkVolume(*v);
    }
  }
  if (const auto v = kelvaro::card::FatVolume::open(source, 0)) checkVolume(*v);
  if (const auto report = kelvaro::card::readCardImage(source, "card.img")) {
    for (const auto& f : report->files) {
      check(!f.playable || (f.pieces == 1u && f.complete), "playable only when complete and in one piece");
    }
  }
  return 0;
}
