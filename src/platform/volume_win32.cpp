// Volumes and extents on Windows: GetVolumeInformationW and the free-space
// calls for the file system, FSCTL_GET_RETRIEVAL_POINTERS for a file's
// extents, FileAllocationInfo for space reserved up front. The cluster
// numbers Windows gives count from the volume's cluster heap, not from its
// first sector, so a file's pieces are known and its first sector is not;
// the volume's own sectors are not read (that takes an administrator).
#include <windows.h>
#include <winioctl.h>

#include <vector>

#include "platform/file.h"
#include "platform/file_win32.h"
#include "platform/text.h"
#include "platform/volume.h"

namespace kelvaro {

bool win32::Win32OpenFile::reserve(std::uint64_t n) {
  if (n == 0) return true;
  FILE_ALLOCATION_INFO info{};
  info.AllocationSize.QuadPart = static_cast<LONGLONG>(n);
  return SetFileInformationByHandle(m_handle, FileAllocationInfo, &info, sizeof info) != 0;
}

namespace {

// The cluster size of the volume the open file is on; 0 when unknown.
std::uint64_t clusterBytesOf(HANDLE file) {
  std::vector<wchar_t> path(32768);
  const DWORD n = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
  if (n == 0 || n >= path.size()) return 0;
  std::vector<wchar_t> root(path.size());
  if (!GetVolumePathNameW(path.data(), root.data(), static_cast<DWORD>(root.size()))) return 0;
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
  if (!GetDiskFreeSpaceW(root.data(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)) return 0;
  return std::uint64_t{sectorsPerCluster} * bytesPerSector;
}

}  // namespace

std::optional<std::vector<FileExtent>> win32::Win32OpenFile::extents() {
  const std::uint64_t cluster = clusterBytesOf(m_handle);
  if (cluster == 0) return std::nullopt;
  STARTING_VCN_INPUT_BUFFER in{};
  std::vector<std::uint8_t> buffer(64 * 1024);
  std::vector<FileExtent> out;
  for (;;) {
    DWORD got = 0;
    const BOOL ok = DeviceIoControl(m_handle, FSCTL_GET_RETRIEVAL_POINTERS, &in, sizeof in, buffer.data(),
                                    static_cast<DWORD>(buffer.size()), &got, nullptr);
    const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    if (!ok && error == ERROR_HANDLE_EOF) return out;  // an empty file
    if (!ok && error != ERROR_MORE_DATA) return std::nullopt;
    const auto* pointers = reinterpret_cast<const RETRIEVAL_POINTERS_BUFFER*>(buffer.data());
    LONGLONG vcn = pointers->StartingVcn.QuadPart;
    // The runs follow each other from where this call asked: anything else
    // (wine answers with a run that ends before it starts) tells nothing.
    if (vcn != in.StartingVcn.QuadPart) return std::nullopt;
    for (DWORD i = 0; i < pointers->ExtentCount; ++i) {
      const LONGLONG next = pointers->Extents[i].NextVcn.QuadPart;
      if (next <= vcn) return std::nullopt;
      const LONGLONG lcn = pointers->Extents[i].Lcn.QuadPart;
      // The place counts from the cluster heap, not from the volume's
      // first byte: the run is not plain (its device offset is unknown).
      if (lcn != -1) {
        out.push_back({static_cast<std::uint64_t>(vcn) * cluster, static_cast<std::uint64_t>(lcn) * cluster,
                       static_cast<std::uint64_t>(next - vcn) * cluster, false});
      }
      vcn = next;
    }
    if (ok) return out;
    in.StartingVcn.QuadPart = vcn;
  }
}

void win32::Win32OpenFile::dropCache() {}

std::optional<VolumeFacts> volumeFactsOf(const std::u16string& path) {
  const NativePath native = toNativePath(path);
  wchar_t root[MAX_PATH + 1] = {};
  if (!GetVolumePathNameW(native.c_str(), root, MAX_PATH)) return std::nullopt;
  VolumeFacts facts;
  facts.root = std::u16string(root, root + wcslen(root));
  wchar_t type[MAX_PATH + 1] = {};
  if (GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, nullptr, type, MAX_PATH)) {
    facts.fileSystem = toUtf8(std::u16string(type, type + wcslen(type)));
  } else {
    facts.fileSystem = "unknown";
  }
  facts.fatFamily = facts.fileSystem == "FAT" || facts.fileSystem == "FAT32" || facts.fileSystem == "exFAT";
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
  if (GetDiskFreeSpaceW(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)) {
    facts.clusterBytes = std::uint64_t{sectorsPerCluster} * bytesPerSector;
  }
  ULARGE_INTEGER available{}, total{}, free{};
  if (GetDiskFreeSpaceExW(root, &available, &total, &free)) {
    facts.sizeBytes = total.QuadPart;
    facts.freeBytes = available.QuadPart;
  }
  return facts;
}

bool isDevice(const std::u16string& path) { return path.rfind(u"\\\\.\\", 0) == 0; }

void syncFileSystem(const std::u16string&) {}

std::optional<DeviceReader> DeviceReader::open(const std::u16string&) { return std::nullopt; }
DeviceReader::DeviceReader(DeviceReader&& other) noexcept
    : m_fd(other.m_fd), m_length(other.m_length), m_name(std::move(other.m_name)) {}
DeviceReader& DeviceReader::operator=(DeviceReader&& other) noexcept {
  m_fd = other.m_fd;
  m_length = other.m_length;
  m_name = std::move(other.m_name);
  return *this;
}
DeviceReader::~DeviceReader() = default;
std::size_t DeviceReader::readAt(std::uint64_t, std::uint8_t*, std::size_t) { return 0; }

std::optional<bool> deviceHolds(const std::u16string&, std::uint64_t, File&, std::uint64_t) { return std::nullopt; }

}  // namespace kelvaro
