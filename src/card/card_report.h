// A card's report: its file system, the verdict on every .p2v file on it
// ("playable" only when the file is complete and in one piece, so that a
// board reading the card's sectors straight on from the file's first sector
// reads the file), and the files a board may take for videos or that waste
// the card. Built from a card image (readCardImage) or, in src/cli, from a
// mounted folder through the system's volume queries.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "card/card_source.h"
#include "p2v/p2v_format.h"

namespace kelvaro::card {

// How far "playable" is proven.
enum class Proof {
  kProven,   // the card's sectors from the first card sector on are the file's bytes
  kDiffers,  // they are not
  kNotRead,  // the card's sectors could not be read: the verdict rests on the extents
};

struct CardFile {
  std::string path;  // from the file system's root, '/'-separated
  std::uint64_t sizeBytes = 0;
  bool complete = false;    // every planned frame record is there (inspect's reading)
  bool consistent = false;  // and the header agrees with itself
  std::optional<std::uint64_t> pieces;           // nothing when the system does not tell
  std::optional<std::uint64_t> firstSector;      // 512-byte units from the file system's start
  std::optional<std::uint64_t> firstCardSector;  // from the card's (or image's) start
  std::optional<double> readRateMBs;             // frame records x frame rate, in MB/s
  bool withinFat32Limit = true;                  // at most 4 GiB - 1
  Proof proof = Proof::kNotRead;
  bool playable = false;
  std::string verdict;  // the line after the path: "playable: ..." or "not playable: ..."
};

struct StrayFile {
  std::string path;
  std::string why;
  std::string removeCommand;
};

struct CardReport {
  std::string card;        // what was read: "image card.img, MBR partition 1 from sector 2048"
  std::string fileSystem;  // "FAT32", "exFAT", "vfat", "ext4", ...
  bool filesRead = false;  // a FAT or exFAT volume was read, or a folder listed
  std::optional<std::uint64_t> clusterBytes;
  std::optional<std::uint64_t> sizeBytes;
  std::optional<std::uint64_t> freeBytes;
  std::optional<std::uint64_t> largestFreeRunBytes;
  std::vector<CardFile> files;
  std::vector<StrayFile> stray;
  std::vector<std::string> notes;  // what the reader met or could not tell

  // Every .p2v on the card is playable (true for a card without one).
  bool allPlayable() const;
};

// The report as the lines kelvaro-cli card prints and the dialog shows:
// the card, its file system, one line per .p2v, the strays, the notes and a
// summary.
std::vector<std::string> cardReportLines(const CardReport& report);

// What is known of one file before its verdict.
struct FileFacts {
  std::string path;
  std::uint64_t sizeBytes = 0;
  std::vector<std::uint8_t> head;  // its first min(size, 512) bytes, read through the file system
  bool readable = true;            // false: the file system's chain or the system could not give the bytes
  std::optional<std::uint64_t> pieces;
  std::optional<std::uint64_t> firstSector;
  std::optional<std::uint64_t> firstCardSector;
  Proof proof = Proof::kNotRead;
  std::string proofText;  // why the proof was not made, when it was not
};

// The verdict on a .p2v file from its facts. Pure.
CardFile judgeCardFile(const FileFacts& facts);

// The files of paths (every file on the card, from its root) that a board
// may take for videos or that waste the card, each with the command that
// removes it (removeCommand gives it for a path). Pure.
std::vector<StrayFile> strayFiles(std::span<const std::string> paths, std::span<const std::uint64_t> sizes,
                                  const std::function<std::string(const std::string&)>& removeCommand);

// Whether a name is a .p2v file's, without regard to case ("._a.p2v" is not).
bool isP2vName(const std::string& name);

// The report of a card image (a whole card with an MBR or GPT, or a bare
// file system): its first FAT or exFAT volume is read, every .p2v judged,
// and a file in one piece proven by reading the image straight on from its
// first sector. imageName names the image in the remove commands (mtools'
// mdel). Nothing when the source holds no partition table and no file system
// known here. Throws Failure on a read error.
std::optional<CardReport> readCardImage(CardSource& source, const std::string& imageName);

// The shell word for text: as it is when it holds only safe characters, else in single quotes.
std::string shellWord(const std::string& text);

}  // namespace kelvaro::card
