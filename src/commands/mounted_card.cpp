// The mounted card's report of mounted_card.h.
#include "commands/mounted_card.h"

#include <algorithm>

#include "card/card_format.h"
#include "card/fat_volume.h"
#include "p2v/p2v_format.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/path_query.h"
#include "platform/text.h"

namespace kelvaro::card {

namespace {

std::string nameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string shownFileSystem(const VolumeFacts& v) {
  if (v.fileSystem == "vfat" || v.fileSystem == "msdos") return "FAT (" + v.fileSystem + ")";
  if (v.fileSystem == "exfat") return "exFAT";
  return v.fileSystem;
}

// A device as the card reader's source.
class DeviceCardSource final : public CardSource {
 public:
  explicit DeviceCardSource(DeviceReader& device) : m_device(device) {}
  std::uint64_t length() const override { return m_device.length(); }
  std::size_t readAt(std::uint64_t offset, std::uint8_t* data, std::size_t n) override {
    if (offset >= m_device.length()) return 0;
    return m_device.readAt(offset, data, static_cast<std::size_t>(std::min<std::uint64_t>(n, m_device.length() - offset)));
  }

 private:
  DeviceReader& m_device;
};

// The FAT or exFAT volume that a mounted file system has on its device,
// read (its FAT and every folder) when first asked and kept for every file
// after: a report asks it for each file whose extents the system does not tell.
class MountedFat {
 public:
  // syncFirst: a path whose file system hands its changes to the device
  // before the FAT is read (a file just written).
  explicit MountedFat(const VolumeFacts& volume, std::optional<std::u16string> syncFirst = std::nullopt)
      : m_volume(volume), m_syncFirst(std::move(syncFirst)) {}
  MountedFat(const MountedFat&) = delete;  // the volume reads through m_source
  MountedFat& operator=(const MountedFat&) = delete;

  // Nothing when the device is unknown, cannot be read, or holds no FAT or exFAT.
  const FatVolume* get() {
    if (!m_tried) {
      m_tried = true;
      if (m_syncFirst) syncFileSystem(*m_syncFirst);
      if (m_volume.device) m_device = DeviceReader::open(*m_volume.device);
      if (m_device) {
        m_source.emplace(*m_device);
        m_fat = FatVolume::open(*m_source, 0);
      }
    }
    return m_fat ? &*m_fat : nullptr;
  }

 private:
  const VolumeFacts& m_volume;
  std::optional<std::u16string> m_syncFirst;
  bool m_tried = false;
  std::optional<DeviceReader> m_device;
  std::optional<DeviceCardSource> m_source;
  std::optional<FatVolume> m_fat;
};

std::optional<std::uint64_t> largestFreeRunOf(MountedFat& fat) {
  const FatVolume* volume = fat.get();
  if (!volume) return std::nullopt;
  return volume->largestFreeRun() * volume->clusterBytes();
}

// Where the file at path (sizeBytes long) lies, from its extents or else
// where the system tells none, from the FAT that fat reads from the device.
std::optional<Placement> placementFrom(File& file, const std::u16string& path, std::uint64_t sizeBytes,
                                       const VolumeFacts& volume, MountedFat& fat) {
  if (const std::optional<std::vector<FileExtent>> extents = file.extents()) return placementOf(*extents, sizeBytes);
  if (!volume.device) return std::nullopt;
  const std::optional<std::string> onVolume = pathOnVolume(path, volume.root);
  if (!onVolume) return std::nullopt;
  const FatVolume* read = fat.get();
  if (!read) return std::nullopt;
  for (const VolumeEntry& e : read->entries()) {
    if (e.folder || e.path != *onVolume) continue;
    if (e.chainBroken || e.sizeBytes != sizeBytes) return std::nullopt;
    Placement p;
    p.pieces = e.runs.size();
    if (e.runs.size() == 1) p.firstByte = read->clusterOffset(e.runs.front().first);
    return p;
  }
  return std::nullopt;
}

}  // namespace

std::optional<CardReport> deviceCardReport(const std::u16string& device) {
  std::optional<DeviceReader> reader = DeviceReader::open(device);
  if (!reader) return std::nullopt;
  DeviceCardSource source(*reader);
  std::optional<CardReport> report = readCardImage(source, toUtf8KeepingBytes(device));
  if (report && report->card.rfind("image ", 0) == 0) report->card.replace(0, 5, "device");
  return report;
}

std::optional<std::uint64_t> largestFreeRunOnDevice(const VolumeFacts& volume) {
  MountedFat fat(volume);
  return largestFreeRunOf(fat);
}

Placement placementOf(const std::vector<FileExtent>& extents, std::uint64_t sizeBytes) {
  Placement p;
  std::uint64_t expected = 0;  // the next logical byte not yet covered
  for (const FileExtent& e : mergedExtents(extents)) {
    if (e.logical >= sizeBytes) break;
    if (e.logical > expected) ++p.pieces;  // a hole: nothing on the device
    if (p.pieces == 0 && e.logical == 0 && e.plain) p.firstByte = e.physical;
    ++p.pieces;
    expected = std::max(expected, e.logical + e.length);
  }
  if (expected < sizeBytes) ++p.pieces;  // a hole at the end
  if (p.pieces != 1) p.firstByte.reset();
  return p;
}

std::optional<Placement> placementOfFile(File& file, const std::u16string& path, std::uint64_t sizeBytes,
                                         const VolumeFacts& volume) {
  // The device must hold this file's entry by the time its FAT is read.
  MountedFat fat(volume, path);
  return placementFrom(file, path, sizeBytes, volume, fat);
}

std::string placementLine(const std::u16string& path, const std::optional<Placement>& placement,
                          const VolumeFacts& volume) {
  const std::string name = toUtf8KeepingBytes(path);
  const std::u16string folder = folderOf(path);
  const std::string check = "kelvaro-cli card " + shellWord(folder.empty() ? std::string(".") : toUtf8KeepingBytes(folder));
  if (!placement) {
    return name + ": the system does not tell where its bytes lie on the card; " + check +
           " checks it where the card can be read";
  }
  if (placement->pieces == 1 && placement->firstByte) {
    const std::uint64_t sector = *placement->firstByte / kReportSectorBytes;
    std::string line = name + ": playable: one piece from sector " + std::to_string(sector);
    if (volume.deviceFirstSector && *volume.deviceFirstSector != 0) {
      line += " (card sector " + std::to_string(*volume.deviceFirstSector + sector) + ")";
    }
    return line;
  }
  if (placement->pieces <= 1) return name + ": the system does not tell where its first byte lies on the card; " + check;
  return name + ": not playable: in " + std::to_string(placement->pieces) +
         " pieces; delete files from the card (or format it) and copy it again with kelvaro-cli copy";
}

std::optional<VolumeFacts> reserveOutput(const std::u16string& output, File& file, std::uint64_t sizeBytes) {
  const std::u16string folder = folderOf(output);
  std::optional<VolumeFacts> volume = volumeFactsOf(folder.empty() ? u"." : folder);
  if (!volume || !volume->fatFamily) return std::nullopt;
  file.reserve(sizeBytes);
  return volume;
}

std::optional<CardReport> mountedCardReport(const std::u16string& folder) {
  // A folder picked and then removed (or its card pulled) has no report: the
  // volume of its path would still answer, with no file under it.
  if (!pathExists(folder)) throw Failure::file(FileCause::kNotFound, folder);
  const std::optional<VolumeFacts> facts = volumeFactsOf(folder);
  if (!facts) return std::nullopt;
  // The device's sectors are read below: they must hold what the files hold.
  if (facts->device) syncFileSystem(folder);
  CardReport report;
  const std::string root = toUtf8KeepingBytes(facts->root);
  const std::string device = facts->device ? toUtf8KeepingBytes(*facts->device) : std::string();
  report.card = "folder " + toUtf8KeepingBytes(folder) + " of the file system mounted at " + root +
                (facts->device ? " from " + device : std::string());
  report.fileSystem = shownFileSystem(*facts);
  report.filesRead = true;
  report.clusterBytes = facts->clusterBytes;
  report.sizeBytes = facts->sizeBytes;
  report.freeBytes = facts->freeBytes;
  // One read of the device's FAT serves the free run and every file whose extents are not told.
  MountedFat fat(*facts);
  report.largestFreeRunBytes = largestFreeRunOf(fat);
  if (!report.largestFreeRunBytes) {
    report.notes.push_back("the largest free run is not told by a mounted file system, and its device cannot be read "
                           "here; kelvaro-cli card on an image of the card gives it");
  }
  if (!facts->fatFamily) {
    report.notes.push_back("the folder is on " + facts->fileSystem +
                           ", not on FAT or exFAT: a board reads FAT or exFAT cards");
  }
  const std::vector<TreeFile> files = filesUnder(folder, facts->root);
  std::vector<std::string> paths;
  std::vector<std::uint64_t> sizes;
  bool deviceUnread = false;
  for (const TreeFile& t : files) {
    paths.push_back(t.path);
    sizes.push_back(t.sizeBytes);
    if (!isP2vName(nameOf(t.path))) continue;
    FileFacts f;
    f.path = t.path;
    f.sizeBytes = t.sizeBytes;
    File file = File::openRead(t.fullPath, Sharing::kShared);
    f.head.resize(static_cast<std::size_t>(std::min<std::uint64_t>(t.sizeBytes, p2v::kHeaderSize)));
    f.head.resize(file.readAt(0, f.head.data(), f.head.size()));
    if (const std::optional<Placement> placement = placementFrom(file, t.fullPath, t.sizeBytes, *facts, fat)) {
      const Placement& p = *placement;
      f.pieces = p.pieces;
      if (p.firstByte) {
        f.firstSector = *p.firstByte / kReportSectorBytes;
        if (facts->deviceFirstSector) f.firstCardSector = *facts->deviceFirstSector + *f.firstSector;
        if (facts->device) {
          const std::optional<bool> same = deviceHolds(*facts->device, *p.firstByte, file, t.sizeBytes);
          if (same) {
            f.proof = *same ? Proof::kProven : Proof::kDiffers;
          } else {
            deviceUnread = true;
            f.proofText = "the device " + device + " cannot be read here";
          }
        } else {
          f.proofText = "the system names no device to read";
        }
      }
    }
    report.files.push_back(judgeCardFile(f));
  }
  if (deviceUnread) {
    report.notes.push_back("the verdicts rest on the extents: " + device + " could not be opened to read the card's "
                           "sectors (reading it needs root or membership of its group; a container may refuse it even to root)");
  }
  report.stray = strayFiles(paths, sizes, [&](const std::string& p) {
    std::string full = (root == "/" ? std::string() : root) + p;
    if (kFolderSeparator == u'\\') {
      // Windows: the root ends with its separator; del takes backslashes.
      if (!full.empty() && full[root.size() - 1] == '\\' && root.size() < full.size() && full[root.size()] == '/') {
        full.erase(root.size(), 1);
      }
      std::replace(full.begin(), full.end(), '/', '\\');
      return "del \"" + full + "\"";
    }
    return "rm " + shellWord(full);
  });
  return report;
}

}  // namespace kelvaro::card
