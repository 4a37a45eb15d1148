// kelvaro-cli card: the report of card_report.h for a card image or a
// folder on a mounted card, as lines or as one JSON object.
#include <cstdio>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "card/card_report.h"
#include "card/card_source.h"
#include "cli/commands.h"
#include "commands/mounted_card.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/path_query.h"
#include "platform/text.h"
#include "platform/volume.h"

namespace kelvaro::cli {

namespace {

using card::CardReport;

// A missing value becomes null, so its key stays in the object and cannot be mistaken for a
// measured 0.
nlohmann::ordered_json jsonOf(const std::optional<std::uint64_t>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

const char* proofName(card::Proof proof) {
  switch (proof) {
    case card::Proof::kProven: return "proven";
    case card::Proof::kDiffers: return "differs";
    case card::Proof::kNotRead: return "not read";
  }
  // Reached only when the value is none of the enumerators; it then claims no proof.
  return "not read";
}

void printText(const CardReport& r) {
  for (const std::string& line : card::cardReportLines(r)) std::printf("%s\n", line.c_str());
}

// The ordered JSON type keeps keys in the order they are assigned below, so moving an assignment
// changes the output. dump() without an indent puts the whole object on one line.
void printJson(const CardReport& r) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["card"] = r.card;
  out["filesystem"] = r.fileSystem;
  out["cluster_bytes"] = jsonOf(r.clusterBytes);
  out["size_bytes"] = jsonOf(r.sizeBytes);
  out["free_bytes"] = jsonOf(r.freeBytes);
  out["largest_free_run_bytes"] = jsonOf(r.largestFreeRunBytes);
  out["files"] = nlohmann::ordered_json::array();
  for (const card::CardFile& f : r.files) {
    nlohmann::ordered_json file;
    file["path"] = f.path;
    file["size_bytes"] = f.sizeBytes;
    file["complete"] = f.complete;
    file["consistent"] = f.consistent;
    file["pieces"] = jsonOf(f.pieces);
    file["first_sector"] = jsonOf(f.firstSector);
    file["first_card_sector"] = jsonOf(f.firstCardSector);
    file["within_fat32_limit"] = f.withinFat32Limit;
    // Rounds to thousandths by adding a half and cutting off the fraction, which suits rates that
    // are not negative: 12.3456 becomes 12345.6, then 12346, then 12.346. A file without a
    // measured rate gets null.
    file["read_rate_mb_s"] =
        f.readRateMBs ? nlohmann::ordered_json(static_cast<double>(static_cast<long long>(*f.readRateMBs * 1000.0 + 0.5)) / 1000.0)
                      : nlohmann::ordered_json(nullptr);
    file["proof"] = proofName(f.proof);
    file["playable"] = f.playable;
    file["verdict"] = f.verdict;
    out["files"].push_back(file);
  }
  out["stray"] = nlohmann::ordered_json::array();
  for (const card::StrayFile& s : r.stray) {
    out["stray"].push_back({{"path", s.path}, {"why", s.why}, {"remove", s.removeCommand}});
  }
  out["notes"] = r.notes;
  // Needs filesRead as well, so a report whose files were not read does not claim that all are
  // playable. The exit outcome at the end of runCard uses the same condition; keep the two in
  // step.
  out["all_playable"] = r.filesRead && r.allPlayable();
  std::printf("%s\n", out.dump().c_str());
}

}  // namespace

// Picks the reader by what the path is: a folder goes to the mounted-card report, a device to the
// device report, and anything else is opened as an image file. Each branch fills the same
// optional, so the printing and the outcome below are shared.
Outcome runCard(const std::u16string& path, bool json) {
  std::optional<CardReport> report;
  if (isFolder(path)) {
    report = card::mountedCardReport(path);
  } else if (isDevice(path)) {
    // A device: the card itself, read through its sectors.
    report = card::deviceCardReport(path);
    // Handled here and not by the general check below, because for a device a lack of permission
    // is a possible cause that the message has to mention.
    if (!report) {
      std::fputs("kelvaro-cli: error: ", stderr);
      writeText(stderr, path);
      std::fputs(" cannot be read as a card: no permission to read the device (root, or a member of its group), "
                 "or it holds no partition table and no FAT or exFAT file system\n", stderr);
      return Outcome::kNotCompleted;
    }
  } else {
    // The source is built on file, so file is declared first and destroyed last. Both are gone
    // after this block, while the report is still used below.
    File file = File::openRead(path, Sharing::kShared);
    card::FileCardSource source(file);
    report = card::readCardImage(source, toUtf8KeepingBytes(path));
  }
  // Messages go to stderr in three parts because the path is UTF-16 and needs writeText. Nothing
  // has been written to stdout yet, so a JSON reader sees no partial object.
  if (!report) {
    std::fputs("kelvaro-cli: error: ", stderr);
    writeText(stderr, path);
    std::fputs(" is no card and no card image: it holds no partition table and no FAT or exFAT file system\n", stderr);
    return Outcome::kNotCompleted;
  }
  if (json) {
    printJson(*report);
  } else {
    printText(*report);
  }
  std::fflush(stdout);
  // The report is printed in full either way. A single file that is not playable, or files that
  // were not read, still turn the outcome into kNotCompleted.
  return report->filesRead && report->allPlayable() ? Outcome::kDone : Outcome::kNotCompleted;
}

}  // namespace kelvaro::cli
