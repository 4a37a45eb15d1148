// Volumes and extents on Linux: statvfs for the sizes, /proc/self/mountinfo
// for the file system's type, mount point and device, sysfs for a
// partition's first sector, FIEMAP for a file's extents, fallocate for
// space reserved up front, posix_fadvise to read past the cache.
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/failure.h"
#include "platform/file.h"
#include "platform/file_posix.h"
#include "platform/text.h"
#include "platform/volume.h"

namespace kelvaro {

namespace {

// mountinfo escapes a space, a tab, a line end and a backslash as \ooo.
std::string unescaped(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (digits.size() == 3 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

struct MountEntry {
  std::string root;  // the mount point
  std::string type;
  std::string source;
};

// The mount that holds path (the longest mount point above it on its device).
std::optional<MountEntry> mountOf(const std::string& path, dev_t device) {
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  std::optional<MountEntry> best;
  const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> f;
    for (std::string w; words >> w;) f.push_back(w);
    const auto dash = std::find(f.begin(), f.end(), "-");
    if (f.size() < 5 || std::distance(dash, f.end()) < 3) continue;
    if (f[2] != wanted) continue;
    const std::string point = unescaped(f[4]);
    const bool above = path == point || point == "/" ||
                       (path.size() > point.size() && path.compare(0, point.size(), point) == 0 && path[point.size()] == '/');
    if (!above || (best && best->root.size() > point.size())) continue;
    best = MountEntry{point, *(dash + 1), unescaped(*(dash + 2))};
  }
  return best;
}

// The fixed head of struct fiemap, whose trailing extents array has no size
// (a zero-length array the compiler may refuse in a variable).
struct FiemapHead {
  std::uint64_t start;
  std::uint64_t length;
  std::uint32_t flags;
  std::uint32_t mappedExtents;
  std::uint32_t extentCount;
  std::uint32_t reserved;
};
static_assert(sizeof(FiemapHead) == 32);

// "exFAT" or "FAT" when the device's first sector is such a boot sector.
std::optional<std::string> bootSectorType(const std::string& device) {
  const int fd = ::open(device.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::uint8_t sector[512] = {};
  const ssize_t got = ::pread(fd, sector, sizeof sector, 0);
  ::close(fd);
  if (got != static_cast<ssize_t>(sizeof sector) || sector[510] != 0x55 || sector[511] != 0xAA) return std::nullopt;
  if (std::memcmp(sector + 3, "EXFAT   ", 8) == 0) return "exFAT";
  if ((sector[0] == 0xEB || sector[0] == 0xE9) &&
      (std::memcmp(sector + 54, "FAT", 3) == 0 || std::memcmp(sector + 82, "FAT32", 5) == 0)) {
    return "FAT";
  }
  return std::nullopt;
}

std::optional<std::uint64_t> numberIn(const std::string& file) {
  std::ifstream in(file);
  std::uint64_t v = 0;
  if (in >> v) return v;
  return std::nullopt;
}

}  // namespace

bool posix::PosixOpenFile::reserve(std::uint64_t n) {
  if (n == 0) return true;
  // Keep the size: the writes that follow set it, and a run that fails
  // leaves no tail of zeros that looks written.
  if (::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(n)) == 0) return true;
  // vfat before Linux 4.x and others reserve only by growing the file.
  return ::fallocate(m_fd, 0, 0, static_cast<off_t>(n)) == 0;
}

std::optional<std::vector<FileExtent>> posix::PosixOpenFile::extents() {
  constexpr std::uint32_t kBatch = 256;
  std::vector<std::uint8_t> buffer(sizeof(FiemapHead) + kBatch * sizeof(struct fiemap_extent));
  std::vector<FileExtent> out;
  std::uint64_t from = 0;
  for (;;) {
    FiemapHead request{};
    request.start = from;
    request.length = FIEMAP_MAX_OFFSET - from;
    request.flags = FIEMAP_FLAG_SYNC;  // delayed allocations get their place first
    request.extentCount = kBatch;
    std::memcpy(buffer.data(), &request, sizeof request);
    if (::ioctl(m_fd, FS_IOC_FIEMAP, buffer.data()) != 0) return std::nullopt;
    std::memcpy(&request, buffer.data(), sizeof request);
    if (request.mappedExtents == 0) break;
    bool last = false;
    for (std::uint32_t i = 0; i < request.mappedExtents; ++i) {
      struct fiemap_extent e {};
      std::memcpy(&e, buffer.data() + sizeof(FiemapHead) + i * sizeof(struct fiemap_extent), sizeof e);
      constexpr std::uint32_t kNotPlain = FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC | FIEMAP_EXTENT_ENCODED |
                                          FIEMAP_EXTENT_DATA_ENCRYPTED | FIEMAP_EXTENT_NOT_ALIGNED |
                                          FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_DATA_TAIL;
      out.push_back({e.fe_logical, e.fe_physical, e.fe_length, (e.fe_flags & kNotPlain) == 0});
      from = e.fe_logical + e.fe_length;
      last = last || (e.fe_flags & FIEMAP_EXTENT_LAST) != 0;
    }
    if (last) break;
  }
  return out;
}

void posix::PosixOpenFile::dropCache() {
  ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_DONTNEED);
}

bool isDevice(const std::u16string& path) {
  struct stat st {};
  return ::stat(toNativePath(path).c_str(), &st) == 0 && (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode));
}

void syncFileSystem(const std::u16string& path) {
  const int fd = ::open(toNativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::syncfs(fd);
  ::close(fd);
}

std::optional<DeviceReader> DeviceReader::open(const std::u16string& device) {
  const int fd = ::open(toNativePath(device).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::uint64_t length = 0;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    length = static_cast<std::uint64_t>(st.st_size);
  } else if (::ioctl(fd, BLKGETSIZE64, &length) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  return DeviceReader(fd, length, device);
}

DeviceReader::DeviceReader(DeviceReader&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_length(other.m_length), m_name(std::move(other.m_name)) {}

DeviceReader& DeviceReader::operator=(DeviceReader&& other) noexcept {
  if (this != &other) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = std::exchange(other.m_fd, -1);
    m_length = other.m_length;
    m_name = std::move(other.m_name);
  }
  return *this;
}

DeviceReader::~DeviceReader() {
  if (m_fd >= 0) ::close(m_fd);
}

std::size_t DeviceReader::readAt(std::uint64_t offset, std::uint8_t* data, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(m_fd, data + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) throw Failure::file(errno == EIO ? FileCause::kHardwareIo : FileCause::kOther, m_name, std::strerror(errno));
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

std::optional<VolumeFacts> volumeFactsOf(const std::u16string& path) {
  const NativePath native = toNativePath(path);
  struct stat st {};
  struct statvfs vs {};
  if (::stat(native.c_str(), &st) != 0 || ::statvfs(native.c_str(), &vs) != 0) return std::nullopt;
  VolumeFacts facts;
  facts.clusterBytes = vs.f_bsize;
  facts.sizeBytes = std::uint64_t{vs.f_blocks} * vs.f_frsize;
  facts.freeBytes = std::uint64_t{vs.f_bavail} * vs.f_frsize;
  std::error_code error;
  const std::string canonical = std::filesystem::canonical(native, error).string();
  const std::optional<MountEntry> mount = mountOf(error ? native : canonical, st.st_dev);
  facts.fileSystem = mount ? mount->type : "unknown";
  facts.fatFamily = facts.fileSystem == "vfat" || facts.fileSystem == "msdos" || facts.fileSystem == "exfat";
  facts.root = fromUtf8KeepingBytes(mount ? mount->root : std::string("/"));
  // A FUSE mount (exfat-fuse, say) names no type: its device's boot sector does.
  if (mount && mount->type == "fuseblk" && mount->source.rfind("/dev/", 0) == 0) {
    if (const std::optional<std::string> type = bootSectorType(mount->source)) {
      facts.fileSystem = *type + " (fuseblk)";
      facts.fatFamily = true;
    }
  }
  // The device: the mount's source when it is a block device.
  struct stat dev {};
  if (mount && mount->source.rfind("/dev/", 0) == 0 && ::stat(mount->source.c_str(), &dev) == 0 && S_ISBLK(dev.st_mode)) {
    facts.device = fromUtf8KeepingBytes(mount->source);
    const std::string sys = "/sys/dev/block/" + std::to_string(major(dev.st_rdev)) + ":" + std::to_string(minor(dev.st_rdev));
    if (const std::optional<std::uint64_t> start = numberIn(sys + "/start")) {
      facts.deviceFirstSector = start;
    } else if (std::filesystem::exists(sys + "/device", error)) {
      facts.deviceFirstSector = 0;  // a whole disk, no partition
    }
  }
  return facts;
}

std::optional<bool> deviceHolds(const std::u16string& device, std::uint64_t offset, File& file, std::uint64_t n) {
  const int fd = ::open(toNativePath(device).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // Pages of the device read before the file was written may be stale.
  ::posix_fadvise(fd, static_cast<off_t>(offset), static_cast<off_t>(n), POSIX_FADV_DONTNEED);
  constexpr std::size_t kChunk = 1 << 20;
  std::vector<std::uint8_t> fromDevice(kChunk);
  std::vector<std::uint8_t> fromFile(kChunk);
  bool same = true;
  bool readable = true;
  for (std::uint64_t at = 0; at < n && same; at += kChunk) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, n - at));
    std::size_t got = 0;
    while (got < want) {
      const ssize_t r = ::pread(fd, fromDevice.data() + got, want - got, static_cast<off_t>(offset + at + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    if (got < want) {
      readable = !(got == 0 && at == 0);
      same = false;
      break;
    }
    if (file.readAt(at, fromFile.data(), want) != want) {
      same = false;
      break;
    }
    same = std::equal(fromDevice.begin(), fromDevice.begin() + static_cast<std::ptrdiff_t>(want), fromFile.begin());
  }
  ::close(fd);
  if (!readable) return std::nullopt;
  return same;
}

}  // namespace kelvaro
