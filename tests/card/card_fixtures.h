// Card images for the card tests, made by Debian's own tools (mkfs.vfat,
// mtools, sfdisk, mkfs.exfat) in a scratch folder, and .p2v files built in
// code. Each maker says when its tool cannot run, so the case skips.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "card/fat_volume.h"
#include "support/fixtures.h"

namespace kelvaro::card_test {

using testing::Bytes;

// A whole .p2v file of frames records (320 x 240 bitmaps, 16-bit stereo at 30 frames/s).
Bytes makeP2v(std::int32_t frames);

// Runs a shell command line; true when it exits 0.
bool shell(const std::string& line);
// Whether every named program is on PATH.
bool haveTools(std::initializer_list<const char*> programs);
// The word a shell reads as text.
std::string shQuoted(const std::string& text);

// mshowfat's clusters of the file at path ("::/clips/a.p2v") in image@@offset.
std::vector<card::ClusterRun> mshowfatRuns(const std::string& image, const std::string& path);

// Whether exFAT images can be filled here (root, losetup, mount.exfat-fuse);
// the reason when not.
std::optional<std::string> exfatUnavailable();
// Copies files (name on the card -> bytes) into the exFAT image through a
// loop device and exfat-fuse. False when the mount fails.
bool fillExfat(const std::filesystem::path& image, const std::filesystem::path& scratch,
               const std::map<std::string, Bytes>& files);

// An exFAT image mounted through a loop device and exfat-fuse for the life
// of the object (root only); mounted() is false when that cannot be done.
class MountedExfat {
 public:
  MountedExfat(const std::filesystem::path& image, const std::filesystem::path& mountPoint);
  ~MountedExfat();
  MountedExfat(const MountedExfat&) = delete;
  MountedExfat& operator=(const MountedExfat&) = delete;
  bool mounted() const { return m_mounted; }

 private:
  std::filesystem::path m_mountPoint;
  std::string m_device;
  bool m_mounted = false;
};

}  // namespace kelvaro::card_test
