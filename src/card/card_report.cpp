// The card report of card_report.h: the verdicts, the stray files, and the
// report of a card image over FatVolume.
#include "card/card_report.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "card/card_format.h"
#include "card/fat_volume.h"
#include "card/partition_table.h"
#include "p2v/p2v_reader.h"

namespace kelvaro::card {

namespace {

// Turns what is known of a card's files into verdicts, finds leftover files, and builds both from
// a card image. For an image, the volume is found first, then its entries are walked once. Each
// .p2v entry becomes a set of facts, is compared with the raw sectors when it lies in one run, and
// is then judged. The stray search runs after that walk, because it needs the paths and sizes of
// all files together. Judging, the stray search and the text lines work on plain values and never
// touch the source.
std::string format(const char* pattern, double v) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, v);
  return text;
}

std::string lowered(std::string text) {
  for (char& ch : text) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return text;
}

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Without a '/' rfind gives npos, and npos + 1 wraps to 0, so the whole text is the name and the
// folder is empty. "/A/b.p2v" gives "b.p2v" here and "/A/" from folderOfPath.
std::string nameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }
std::string folderOfPath(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// Requires firstSector to be set, since it is dereferenced unchecked; judgeCardFile returns before
// this call when it is not.
std::string sectorsText(const FileFacts& f) {
  std::string text = "from sector " + std::to_string(*f.firstSector);
  // The second number appears only when the file system does not start at the card's first sector.
  // A file at sector 8192 of a volume that starts at sector 2048 reads "from sector 8192 (card
  // sector 10240)".
  if (f.firstCardSector && *f.firstCardSector != *f.firstSector) {
    text += " (card sector " + std::to_string(*f.firstCardSector) + ")";
  }
  return text;
}

}  // namespace

bool CardReport::allPlayable() const {
  // Looks at the files alone: a card whose file system was not read has an empty list and gives
  // true as well, so filesRead has to be asked separately.
  return std::all_of(files.begin(), files.end(), [](const CardFile& f) { return f.playable; });
}

std::vector<std::string> cardReportLines(const CardReport& r) {
  const auto known = [](const std::optional<std::uint64_t>& v) {
    return v ? std::to_string(*v) + " bytes" : std::string("unknown");
  };
  std::vector<std::string> lines;
  lines.push_back("card: " + r.card);
  lines.push_back("file system: " + r.fileSystem + ", cluster " + known(r.clusterBytes) + ", size " + known(r.sizeBytes) +
                  ", free " + known(r.freeBytes) + ", largest free run " + known(r.largestFreeRunBytes));
  for (const CardFile& f : r.files) lines.push_back(f.path + ": " + f.verdict);
  for (const StrayFile& s : r.stray) lines.push_back("stray: " + s.path + ": " + s.why + "; remove it: " + s.removeCommand);
  for (const std::string& n : r.notes) lines.push_back("note: " + n);
  std::size_t notPlayable = 0;
  for (const CardFile& f : r.files) notPlayable += f.playable ? 0 : 1;
  const std::string files = std::to_string(r.files.size()) + " .p2v file" + (r.files.size() == 1 ? "" : "s");
  // Asked before the empty list, because a card that was not read has no files listed either and
  // would otherwise be reported as holding none.
  if (!r.filesRead) {
    lines.push_back("no .p2v file can be read on this card");
  } else if (r.files.empty()) {
    lines.push_back("no .p2v file on the card");
  } else if (notPlayable == 0) {
    lines.push_back(files + ", all playable");
  } else {
    lines.push_back(std::to_string(notPlayable) + " of " + files + " " + (notPlayable == 1 ? "is" : "are") +
                    " not playable");
  }
  return lines;
}

bool isP2vName(const std::string& name) {
  // The length test keeps out a file named just ".p2v". The "._" test looks at the name as given,
  // the ending at a lowered copy.
  return name.size() > 4 && endsWith(lowered(name), ".p2v") && name.rfind("._", 0) != 0;
}

std::string shellWord(const std::string& text) {
  // The empty text is not plain: unquoted it would vanish from the command line, so it becomes ''.
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
           std::string_view("/._-:@+,=").find(ch) != std::string_view::npos;
  });
  if (plain) return text;
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the word, adds \' and opens it
  // again: it's becomes 'it'\''s'.
  for (char ch : text) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return quoted + "'";
}

// Collects every fault instead of stopping at the first, so one verdict can name several. The file
// is playable only when no fault was found and both its pieces and its first sector are known.
CardFile judgeCardFile(const FileFacts& f) {
  CardFile c;
  c.path = f.path;
  c.sizeBytes = f.sizeBytes;
  c.pieces = f.pieces;
  c.firstSector = f.firstSector;
  c.firstCardSector = f.firstCardSector;
  c.proof = f.proof;
  c.withinFat32Limit = f.sizeBytes <= p2v::kFat32LargestFile;
  std::vector<std::string> faults;
  std::string completeness;
  // For an unreadable file the head is not examined, so complete and consistent keep their false.
  if (!f.readable) {
    faults.push_back("its bytes cannot be read through the file system (a broken cluster chain)");
  } else {
    const P2vInfo info = examineP2v(f.head, f.sizeBytes);
    c.complete = info.complete();
    c.consistent = info.consistent();
    // The rate is given only when the header's numbers can be relied on for it: records of 100000
    // bytes at 30 frames per second make 3.000 MB/s.
    if (info.header && info.frameRecordSize && info.header->frameRate >= 1 && c.consistent) {
      c.readRateMBs = static_cast<double>(*info.frameRecordSize) * info.header->frameRate / 1e6;
    }
    // One fault at most comes from this chain, the most basic first: an empty file has no header
    // to check, and without the right magic the record counts mean nothing.
    if (f.sizeBytes == 0) {
      faults.push_back("empty");
    } else if (!info.header || info.header->magic != p2v::kMagic) {
      faults.push_back("no .p2v file (it does not start with \"P2VF\")");
    } else if (!c.complete) {
      faults.push_back("incomplete: " + std::to_string(info.recordsPresent) + " of " +
                       std::to_string(info.plannedFrames) + " frame records (make it again)");
    } else if (!c.consistent) {
      faults.push_back("inconsistent: " + info.inconsistencies.front().text);
    }
  }
  // Unknown pieces are no fault here; they are handled below, once the real faults are gathered.
  if (f.pieces && *f.pieces > 1) {
    faults.push_back("in " + std::to_string(*f.pieces) +
                     " pieces: a board that reads the card's sectors straight on plays garbage after the first; "
                     "copy it again with kelvaro-cli copy onto a card with enough free space in one run");
  }
  if (!c.withinFat32Limit) faults.push_back("larger than 4294967295 bytes, the largest file FAT32 holds");
  if (f.proof == Proof::kDiffers) {
    faults.push_back("the card's sectors from its first sector on do not hold the file's bytes");
  }
  std::string facts = std::to_string(f.sizeBytes) + " bytes";
  if (c.readRateMBs) facts += ", reads at " + format("%.3f", *c.readRateMBs) + " MB/s";
  if (!faults.empty() || !f.pieces || !f.firstSector) {
    // Reached without a fault only when the pieces or the first sector are unknown; the verdict
    // must still give a reason.
    if (faults.empty()) faults.push_back("the system does not tell where its bytes lie on the card");
    c.verdict = "not playable: ";
    for (std::size_t i = 0; i < faults.size(); ++i) c.verdict += (i ? "; " : "") + faults[i];
    c.verdict += " (" + facts + ")";
    return c;
  }
  c.playable = true;
  c.verdict = "playable: complete, one piece " + sectorsText(f) + ", " + facts;
  // A differing proof has already returned as a fault, so what is left besides kProven is
  // kNotRead, where the verdict rests on the extents.
  c.verdict += f.proof == Proof::kProven
                   ? "; proven: the card's sectors from its first sector on hold the file's bytes"
                   : "; from the extents only: " + (f.proofText.empty() ? std::string("the card's sectors cannot be read here")
                                                                         : f.proofText);
  return c;
}

// Requires sizes to run parallel to paths: sizes[i] belongs to paths[i].
std::vector<StrayFile> strayFiles(std::span<const std::string> paths, std::span<const std::uint64_t> sizes,
                                  const std::function<std::string(const std::string&)>& removeCommand) {
  // Gathered in a pass of its own, because a "._" file may be listed before the video that makes
  // its folder count.
  std::set<std::string> foldersWithVideos;
  for (const std::string& p : paths) {
    if (isP2vName(nameOf(p))) foldersWithVideos.insert(folderOfPath(p));
  }
  std::vector<StrayFile> stray;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& p = paths[i];
    const std::string name = nameOf(p);
    std::string why;
    // "/A/._x.jpg" is a stray only when /A holds a video, while "/A/._clip.p2v" is one by its own
    // name, even after clip.p2v is gone.
    if (name.rfind("._", 0) == 0 && (foldersWithVideos.count(folderOfPath(p)) != 0 || isP2vName(name.substr(2)))) {
      why = "an AppleDouble file macOS writes beside a file; a board that lists the folder may take it for a video";
    } else if (name.rfind(".kelvaro-", 0) == 0 && endsWith(name, ".tmp")) {
      why = "left by a Kelvaro run that did not finish; it only takes space";
    } else if (isP2vName(name) && sizes[i] == 0) {
      why = "an empty .p2v file: a board finds nothing to play in it";
    } else {
      // Whatever matches none of the rules is left alone and gets no remove command.
      continue;
    }
    stray.push_back({p, why, removeCommand(p)});
  }
  return stray;
}

namespace {

// The bytes of entry read straight from the source from its first cluster
// on, against the bytes read through its chain.
Proof proveStraight(CardSource& source, const FatVolume& volume, const VolumeEntry& entry) {
  constexpr std::size_t kChunk = 1 << 20;
  std::vector<std::uint8_t> straight(kChunk);
  std::vector<std::uint8_t> chained(kChunk);
  // Requires at least one run. The cluster offset counts from the volume's start, so the volume's
  // own offset is added to reach a position in the source.
  const std::uint64_t start = volume.offset() + volume.clusterOffset(entry.runs.front().first);
  for (std::uint64_t at = 0; at < entry.sizeBytes; at += kChunk) {
    // The last chunk is shortened to the file's end: 2500000 bytes are compared as 1048576,
    // 1048576 and 402848. Bytes behind the file's end in its last cluster take no part.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, entry.sizeBytes - at));
    // A source that ends before the file does cannot hold its bytes, so a short read counts as a
    // difference.
    if (source.readAt(start + at, straight.data(), want) != want) return Proof::kDiffers;
    if (volume.readFile(entry, at, chained.data(), want) != want) return Proof::kDiffers;
    if (!std::equal(straight.begin(), straight.begin() + static_cast<std::ptrdiff_t>(want), chained.begin())) {
      return Proof::kDiffers;
    }
  }
  return Proof::kProven;
}

struct FoundVolume {
  std::optional<FatVolume> volume;
  std::string where;
  std::string otherName;  // the file system found when it is no FAT or exFAT
};

FoundVolume findVolume(CardSource& source, const std::string& imageName) {
  FoundVolume found;
  std::string why;
  // Tried at offset 0 before any partition table, since a bare FAT volume's boot sector ends with
  // the same 55 AA signature as an MBR.
  if ((found.volume = FatVolume::open(source, 0, &why))) {
    found.where = "image " + imageName + ", a file system without a partition table";
    return found;
  }
  const std::optional<PartitionTable> table = readPartitionTable(source);
  if (!table) {
    if (std::optional<std::string> other = otherFileSystemName(source, 0)) {
      found.where = "image " + imageName + ", a file system without a partition table";
      found.otherName = *other;
    }
    // With neither a table nor a known file system, where stays empty; readCardImage takes that as
    // the sign to return nothing.
    return found;
  }
  const std::string scheme = table->scheme == PartitionScheme::kGpt ? "GPT" : "MBR";
  for (const Partition& p : table->partitions) {
    // The first partition that opens as FAT or exFAT wins, and later ones are not tried. Partition
    // sectors are turned into bytes for open.
    if ((found.volume = FatVolume::open(source, p.firstSector * kReportSectorBytes))) {
      found.where = "image " + imageName + ", " + scheme + " partition " + std::to_string(p.number) + " of " +
                    std::to_string(table->partitions.size()) + " from sector " + std::to_string(p.firstSector);
      return found;
    }
  }
  // No partition could be opened, so the report describes the first one and names what it seems to
  // hold.
  const Partition& first = table->partitions.front();
  found.where = "image " + imageName + ", " + scheme + " partition " + std::to_string(first.number) + " from sector " +
                std::to_string(first.firstSector);
  char type[32];
  std::snprintf(type, sizeof type, "partition type 0x%02X", first.mbrType);
  // A file system recognised by its own signature is preferred to the type byte, which is shown
  // only for an MBR.
  found.otherName = otherFileSystemName(source, first.firstSector * kReportSectorBytes)
                        .value_or(table->scheme == PartitionScheme::kGpt ? std::string("unknown")
                                                                         : "unknown, " + std::string(type));
  return found;
}

}  // namespace

std::optional<CardReport> readCardImage(CardSource& source, const std::string& imageName) {
  FoundVolume found = findVolume(source, imageName);
  if (!found.volume && found.where.empty()) return std::nullopt;
  CardReport report;
  report.card = found.where;
  if (!found.volume) {
    report.fileSystem = found.otherName;
    report.notes.push_back("the card holds no FAT or exFAT file system, which a board reads");
    return report;
  }
  const FatVolume& v = *found.volume;
  report.filesRead = true;
  report.fileSystem = volumeTypeName(v.type());
  report.clusterBytes = v.clusterBytes();
  report.sizeBytes = v.sizeBytes();
  report.freeBytes = v.freeClusters() * v.clusterBytes();
  report.largestFreeRunBytes = v.largestFreeRun() * v.clusterBytes();
  report.notes = v.notes();
  // mtools takes a byte offset after "@@": a volume at sector 2048 gives card.img@@1048576. The
  // suffix is added before quoting so that the whole stays one word.
  const std::string image = shellWord(imageName + (v.offset() ? "@@" + std::to_string(v.offset()) : ""));
  std::vector<std::string> paths;
  std::vector<std::uint64_t> sizes;
  for (const VolumeEntry& e : v.entries()) {
    if (e.folder) continue;
    // Every file is kept, not only the .p2v ones, because strayFiles also looks for "._" and
    // leftover temporary files.
    paths.push_back(e.path);
    sizes.push_back(e.sizeBytes);
    if (!isP2vName(nameOf(e.path))) continue;
    FileFacts f;
    f.path = e.path;
    f.sizeBytes = e.sizeBytes;
    f.readable = !e.chainBroken;
    f.head.resize(static_cast<std::size_t>(std::min<std::uint64_t>(e.sizeBytes, p2v::kHeaderSize)));
    // A broken chain is not read at all. Otherwise the head shrinks to the bytes that came, and
    // the next line turns a short head into an unreadable file.
    if (f.readable) f.head.resize(v.readFile(e, 0, f.head.data(), f.head.size()));
    f.readable = f.readable && f.head.size() == std::min<std::uint64_t>(e.sizeBytes, p2v::kHeaderSize);
    // An empty file has no runs: it gets 0 pieces and no first sector, and is judged as empty.
    f.pieces = e.runs.size();
    if (!e.runs.empty()) {
      f.firstSector = v.clusterOffset(e.runs.front().first) / kReportSectorBytes;
      f.firstCardSector = (v.offset() + v.clusterOffset(e.runs.front().first)) / kReportSectorBytes;
      // Only a single run can match a straight read, and several pieces are a fault already, so
      // the costly comparison is saved for files that may pass.
      if (e.runs.size() == 1 && f.readable) f.proof = proveStraight(source, v, e);
    }
    report.files.push_back(judgeCardFile(f));
  }
  // "::" is how mtools names the image given with -i; the entry's path follows it, starting with
  // '/'.
  report.stray = strayFiles(paths, sizes, [&](const std::string& p) { return "mdel -i " + image + " " + shellWord("::" + p); });
  return report;
}

}  // namespace kelvaro::card
