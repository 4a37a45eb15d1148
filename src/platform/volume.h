// Volumes and extents: what the system says of the file system a folder is
// on (its type, cluster size, size, free space, the device it is mounted
// from), where a file's bytes lie on that device, and a read of the
// device's own sectors. The card report and copy build on these; a card
// image is read by src/card itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "platform/path.h"

namespace kelvaro {

// One run of a file's bytes: length bytes from the file's logical offset on
// lie at physical bytes from the start of the volume's device.
struct FileExtent {
  std::uint64_t logical = 0;
  std::uint64_t physical = 0;
  std::uint64_t length = 0;
  // The bytes lie on the device as they are (not inline, packed, encrypted
  // or waiting for their place), so that reading the device gives them.
  bool plain = true;
};

// Extents that follow each other on the device merged into one: what is
// left is one piece per run a board would have to seek to.
std::vector<FileExtent> mergedExtents(std::vector<FileExtent> extents);

struct VolumeFacts {
  std::string fileSystem;  // as the system names it: "vfat", "exfat", "fuseblk", "ext4", "NTFS", ...
  bool fatFamily = false;  // FAT12/16/32 or exFAT, which a board reads
  std::optional<std::uint64_t> clusterBytes;
  std::optional<std::uint64_t> sizeBytes;
  std::optional<std::uint64_t> freeBytes;
  std::u16string root;                             // the folder the file system is mounted at
  std::optional<std::u16string> device;            // the device it is mounted from
  std::optional<std::uint64_t> deviceFirstSector;  // that partition's first 512-byte sector on its card
};

// The facts of the file system path (a folder or a file) is on; nothing
// when the system tells nothing.
std::optional<VolumeFacts> volumeFactsOf(const std::u16string& path);

// Whether the n bytes of device from offset on are file's first n bytes,
// the device read past its cache; nothing when the device cannot be read
// (no such device, no permission). Throws Failure when file cannot be read.
std::optional<bool> deviceHolds(const std::u16string& device, std::uint64_t offset, File& file, std::uint64_t n);

// path (which exists) from root, the folder its file system is mounted at:
// "/clips/a.p2v", '/'-separated, UTF-8; nothing when it is not below root.
std::optional<std::string> pathOnVolume(const std::u16string& path, const std::u16string& root);

// Whether path names a device (a block or character device; on Windows a
// \\.\ name), which a card report reads through its sectors.
bool isDevice(const std::u16string& path);

// Hands every change the file system path is on holds to its device, so
// that the device's own sectors show them (syncfs; nothing on Windows).
void syncFileSystem(const std::u16string& path);

// A device opened for reading its sectors (a card's partition or the whole
// card), past the cache. Nothing when it cannot be opened (no such device,
// no permission; always on Windows, where that takes an administrator).
class DeviceReader {
 public:
  static std::optional<DeviceReader> open(const std::u16string& device);
  DeviceReader(DeviceReader&& other) noexcept;
  DeviceReader& operator=(DeviceReader&& other) noexcept;
  DeviceReader(const DeviceReader&) = delete;
  DeviceReader& operator=(const DeviceReader&) = delete;
  ~DeviceReader();
  std::uint64_t length() const { return m_length; }
  // Up to n bytes at offset; fewer only at the device's end. Throws Failure on a read error.
  std::size_t readAt(std::uint64_t offset, std::uint8_t* data, std::size_t n);

 private:
  DeviceReader(int fd, std::uint64_t length, std::u16string name) : m_fd(fd), m_length(length), m_name(std::move(name)) {}
  int m_fd = -1;
  std::uint64_t m_length = 0;
  std::u16string m_name;
};

// A file found under a folder: its path from root with '/' and its size.
struct TreeFile {
  std::string path;  // "/clips/a.p2v", UTF-8 (bytes as the system gives them)
  std::uint64_t sizeBytes = 0;
  std::u16string fullPath;  // the path to open
};

// Every regular file under folder and its subfolders, links not followed,
// in name order, with paths from root (a folder above or equal to folder).
std::vector<TreeFile> filesUnder(const std::u16string& folder, const std::u16string& root);

}  // namespace kelvaro
