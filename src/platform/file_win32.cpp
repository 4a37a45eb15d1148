// File on Windows: CreateFileW with share mode 0 for exclusive reads, 64-bit
// sizes through GetFileSizeEx, and the system's error codes mapped to the
// cause texts of failure.h. The POSIX twin is file_posix.cpp.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "failure.h"
#include "file.h"
#include "text.h"

namespace kelvaro {

namespace {

// Paths of this many characters or more are refused before the system sees
// them, as the tool's original file class does: "%1 contains an incorrect path."
constexpr std::size_t kMaxPathCharacters = MAX_PATH;  // 260

// One ReadFile / WriteFile moves at most this much; larger requests loop.
constexpr DWORD kMaxTransferBytes = 1u << 30;

FileCause causeOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return FileCause::kNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
      return FileCause::kBadPath;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return FileCause::kAccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return FileCause::kSharingViolation;
    case ERROR_TOO_MANY_OPEN_FILES:
      return FileCause::kTooManyOpenFiles;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return FileCause::kDiskFull;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return FileCause::kHardwareIo;
    default:
      return FileCause::kOther;
  }
}

// The system's own words for an error code, without the closing full stop
// and line break, in UTF-8.
std::string systemMessage(DWORD error) {
  wchar_t buffer[512];
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                 MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, 512, nullptr);
  std::u16string text(reinterpret_cast<const char16_t*>(buffer), n);
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' ' ||
                           text.back() == u'.')) {
    text.pop_back();
  }
  if (text.empty()) return "system error " + std::to_string(error);
  return toUtf8(text);
}

[[noreturn]] void throwFileFailure(DWORD error, const std::u16string& displayPath) {
  const FileCause cause = causeOf(error);
  throw Failure::file(cause, displayPath, cause == FileCause::kOther ? systemMessage(error) : std::string());
}

// True when the path, or the full path the system makes of it, has 260
// characters or more.
bool isTooLong(const NativePath& path) {
  if (path.size() >= kMaxPathCharacters) return true;
  if (path.empty()) return false;
  const DWORD full = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  // The count includes the terminating zero.
  return full > kMaxPathCharacters;
}

// A handle that closes itself unless released.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) : m_handle(handle) {}
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() {
    if (valid()) CloseHandle(m_handle);
  }
  bool valid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
  HANDLE get() const { return m_handle; }
  HANDLE release() { return std::exchange(m_handle, INVALID_HANDLE_VALUE); }

 private:
  HANDLE m_handle;
};

std::optional<FileId> idOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
  FileId id;
  id.device = info.dwVolumeSerialNumber;
  id.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return id;
}

// Opens path for reading with share mode 0: nobody else may open the file
// while we hold it, and we get a sharing violation while someone else does.
// On failure gives the system's error code; ERROR_INVALID_FUNCTION stands
// for "not a regular file" (a folder, a device, a pipe).
HANDLE openExclusiveRead(const NativePath& path, DWORD& error) {
  if (path.empty()) {
    error = ERROR_FILE_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
  }
  if (isTooLong(path)) {
    error = ERROR_BAD_PATHNAME;
    return INVALID_HANDLE_VALUE;
  }
  ScopedHandle handle(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!handle.valid()) {
    error = GetLastError();
    // A folder is refused as access denied; say what it is instead.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      error = ERROR_INVALID_FUNCTION;
    }
    return INVALID_HANDLE_VALUE;
  }
  // Devices (NUL, CON, COM1) and pipes open too; only disk files are inputs.
  if (GetFileType(handle.get()) != FILE_TYPE_DISK) {
    error = ERROR_INVALID_FUNCTION;
    return INVALID_HANDLE_VALUE;
  }
  return handle.release();
}

}  // namespace

std::optional<FileId> fileIdOf(const NativePath& path) {
  if (path.empty() || isTooLong(path)) return std::nullopt;
  // No access rights asked and every sharing allowed: this open succeeds even
  // while another handle holds the file with share mode 0.
  ScopedHandle handle(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) return std::nullopt;
  return idOfHandle(handle.get());
}

File::File(Handle handle, std::u16string displayPath) : m_handle(handle), m_displayPath(std::move(displayPath)) {}

File::File(File&& other) noexcept
    : m_handle(std::exchange(other.m_handle, kNoHandle)), m_displayPath(std::move(other.m_displayPath)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (isOpen()) CloseHandle(m_handle);
    m_handle = std::exchange(other.m_handle, kNoHandle);
    m_displayPath = std::move(other.m_displayPath);
  }
  return *this;
}

File::~File() {
  if (isOpen()) CloseHandle(m_handle);
}

File File::openRead(const std::u16string& displayPath) { return openRead(toNativePath(displayPath), displayPath); }

File File::openRead(const NativePath& path, const std::u16string& displayPath) {
  DWORD error = ERROR_SUCCESS;
  HANDLE handle = openExclusiveRead(path, error);
  if (handle == INVALID_HANDLE_VALUE) {
    if (error == ERROR_INVALID_FUNCTION) throw Failure::file(FileCause::kNotRegularFile, displayPath);
    throwFileFailure(error, displayPath);
  }
  return File(handle, displayPath);
}

std::optional<File> File::tryOpenRead(const NativePath& path, const std::u16string& displayPath) {
  DWORD error = ERROR_SUCCESS;
  HANDLE handle = openExclusiveRead(path, error);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  return File(handle, displayPath);
}

std::optional<File> File::tryCreateOrEmpty(const std::u16string& displayPath, std::span<const FileId> mustNotBe) {
  const NativePath path = toNativePath(displayPath);
  if (path.empty() || isTooLong(path)) return std::nullopt;
  // An input of the run is never emptied, even when the system would allow
  // it (the last bitmap is closed by the time the output is opened).
  if (const std::optional<FileId> existing = fileIdOf(path)) {
    if (std::find(mustNotBe.begin(), mustNotBe.end(), *existing) != mustNotBe.end()) return std::nullopt;
  }
  // A read-only file is never emptied. The system refuses CREATE_ALWAYS on
  // one; asking first keeps that true where the file system lets the owner
  // write anyway (wine run by root).
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return std::nullopt;
  // CREATE_ALWAYS creates the file or empties it; it fails without touching
  // the file when it is read-only, held open (the WAV of this very run) or
  // a folder.
  ScopedHandle handle(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) return std::nullopt;
  if (GetFileType(handle.get()) != FILE_TYPE_DISK) return std::nullopt;
  return File(handle.release(), displayPath);
}

bool File::isOpen() const { return m_handle != kNoHandle; }

FileId File::id() const { return idOfHandle(m_handle).value_or(FileId{}); }

std::uint64_t File::length() const {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(m_handle, &size)) throwFileFailure(GetLastError(), m_displayPath);
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::size_t File::read(std::uint8_t* data, std::size_t n) {
  std::size_t total = 0;
  while (total < n) {
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(n - total, kMaxTransferBytes));
    DWORD got = 0;
    if (!ReadFile(m_handle, data + total, ask, &got, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      throwFileFailure(error, m_displayPath);
    }
    if (got == 0) break;  // end of the file
    total += got;
  }
  return total;
}

void File::seek(std::uint64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(m_handle, to, nullptr, FILE_BEGIN)) throwFileFailure(GetLastError(), m_displayPath);
}

void File::write(const std::uint8_t* data, std::size_t n) {
  std::size_t total = 0;
  while (total < n) {
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(n - total, kMaxTransferBytes));
    DWORD written = 0;
    if (!WriteFile(m_handle, data + total, ask, &written, nullptr)) throwFileFailure(GetLastError(), m_displayPath);
    // A write that stores nothing and reports no error: the volume is full.
    if (written == 0) throw Failure::file(FileCause::kDiskFull, m_displayPath);
    total += written;
  }
}

void File::sync() {
  if (!FlushFileBuffers(m_handle)) throwFileFailure(GetLastError(), m_displayPath);
}

void File::close() {
  if (!isOpen()) return;
  HANDLE handle = std::exchange(m_handle, kNoHandle);
  if (!CloseHandle(handle)) throwFileFailure(GetLastError(), m_displayPath);
}

}  // namespace kelvaro
