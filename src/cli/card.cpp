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

namespace kelvaro::cli {

namespace {

using card::CardReport;

std::string knownText(const std::optional<std::uint64_t>& v, const char* unit) {
  return v ? std::to_string(*v) + unit : std::string("unknown");
}

nlohmann::ordered_json jsonOf(const std::optional<std::uint64_t>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

const char* proofName(card::Proof proof) {
  switch (proof) {
    case card::Proof::kProven: return "proven";
    case card::Proof::kDiffers: return "differs";
    case card::Proof::kNotRead: return "not read";
  }
  return "not read";
}

void printText(const CardReport& r) {
  std::printf("card: %s\n", r.card.c_str());
  std::printf("file system: %s, cluster %s, size %s, free %s, largest free run %s\n", r.fileSystem.c_str(),
              knownText(r.clusterBytes, " bytes").c_str(), knownText(r.sizeBytes, " bytes").c_str(),
              knownText(r.freeBytes, " bytes").c_str(), knownText(r.largestFreeRunBytes, " bytes").c_str());
  for (const card::CardFile& f : r.files) std::printf("%s: %s\n", f.path.c_str(), f.verdict.c_str());
  for (const card::StrayFile& s : r.stray) {
    std::printf("stray: %s: %s; remove it: %s\n", s.path.c_str(), s.why.c_str(), s.removeCommand.c_str());
  }
  for (const std::string& n : r.notes) std::printf("note: %s\n", n.c_str());
  std::size_t notPlayable = 0;
  for (const card::CardFile& f : r.files) notPlayable += f.playable ? 0 : 1;
  if (!r.filesRead) {
    std::printf("no .p2v file can be read on this card\n");
  } else if (r.files.empty()) {
    std::printf("no .p2v file on the card\n");
  } else if (notPlayable == 0) {
    std::printf("%zu .p2v file%s, all playable\n", r.files.size(), r.files.size() == 1 ? "" : "s");
  } else {
    std::printf("%zu of %zu .p2v file%s %s not playable\n", notPlayable, r.files.size(), r.files.size() == 1 ? "" : "s",
                notPlayable == 1 ? "is" : "are");
  }
}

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
  out["all_playable"] = r.filesRead && r.allPlayable();
  std::printf("%s\n", out.dump().c_str());
}

}  // namespace

Outcome runCard(const std::u16string& path, bool json) {
  std::optional<CardReport> report;
  if (isFolder(path)) {
    report = card::mountedCardReport(path);
  } else {
    File file = File::openRead(path, Sharing::kShared);
    card::FileCardSource source(file);
    report = card::readCardImage(source, toUtf8KeepingBytes(path));
  }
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
  return report->filesRead && report->allPlayable() ? Outcome::kDone : Outcome::kNotCompleted;
}

}  // namespace kelvaro::cli
