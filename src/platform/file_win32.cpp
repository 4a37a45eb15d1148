// The file system on Windows: CreateFileW with share mode 0 for exclusive
// reads, 64-bit sizes through GetFileSizeEx, and the system's error codes
// mapped to the cause texts of failure.h. The POSIX twin is file_posix.cpp.
#include "platform/file_win32.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/frame_lookup.h"
#include "platform/text.h"

namespace kelvaro {

namespace win32 {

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

// Opens path for reading. Exclusive: share mode 0, so nobody else may open
// the file while we hold it, and we get a sharing violation while someone
// else does. Shared: other readers may open it too. On failure gives the
// system's error code; ERROR_INVALID_FUNCTION stands for "not a regular
// file" (a folder, a device, a pipe).
HANDLE openForReading(const NativePath& path, Sharing sharing, DWORD& error) {
  if (path.empty()) {
    error = ERROR_FILE_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
  }
  if (isTooLong(path)) {
    error = ERROR_BAD_PATHNAME;
    return INVALID_HANDLE_VALUE;
  }
  const DWORD share = sharing == Sharing::kShared ? FILE_SHARE_READ : 0;
  ScopedHandle handle(CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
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

// A name for a temporary file that no other run picks at the same moment:
// the process id and a counter, stirred with the clock.
NativePath temporaryName(unsigned attempt) {
  static unsigned counter = 0;
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  std::uint64_t x = (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^
                    static_cast<std::uint64_t>(now.QuadPart) ^ (std::uint64_t{++counter} << 20) ^ attempt;
  constexpr wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  NativePath name = L".kelvaro-";
  for (int i = 0; i < 8; ++i) {
    x = x * 6364136223846793005u + 1442695040888963407u;
    name.push_back(kLetters[(x >> 33) % 36]);
  }
  return name + L".tmp";
}

const char* g_nothingWritten = "";
const char* g_someWritten = "";

BOOL WINAPI removeTemporariesAndEnd(DWORD event) {
  internal::TemporarySlot* slots = internal::temporarySlots();
  for (int i = 0; i < internal::kTemporarySlots; ++i) {
    // The file is open with FILE_SHARE_DELETE: it goes when the process ends.
    if (slots[i].state.load() == 2) DeleteFileW(slots[i].path);
  }
  const char* text = internal::committedCount().load() == 0 ? g_nothingWritten : g_someWritten;
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  WriteFile(err, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
  WriteFile(err, "\n", 1, &written, nullptr);
  // As the signals on POSIX: SIGINT for Ctrl-C, SIGHUP for a closed
  // console, SIGTERM for the rest (Ctrl-Break, log-off, shut-down).
  ExitProcess(event == CTRL_C_EVENT ? 130 : event == CTRL_CLOSE_EVENT ? 129 : 143);
  return TRUE;
}


// The refusal for a system error of an open, a look-up or a move at the
// target. targetExists: the error came from the file at the target itself.
OutputRefusal refusalOf(DWORD error, bool targetExists) {
  OutputRefusal refusal;
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: refusal.reason = OutputRefusalReason::kExists; break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: refusal.reason = OutputRefusalReason::kHeld; break;
    case ERROR_PATH_NOT_FOUND: refusal.reason = OutputRefusalReason::kMissingFolder; break;
    case ERROR_DIRECTORY: refusal.reason = OutputRefusalReason::kNotAFolder; break;
    case ERROR_FILENAME_EXCED_RANGE: refusal.reason = OutputRefusalReason::kNameTooLong; break;
    case ERROR_WRITE_PROTECT: refusal.reason = OutputRefusalReason::kReadOnlyFileSystem; break;
    case ERROR_ACCESS_DENIED:
      refusal.reason = targetExists ? OutputRefusalReason::kReadOnlyFile : OutputRefusalReason::kFolderNotWritable;
      break;
    default:
      refusal.reason = OutputRefusalReason::kOther;
      refusal.systemText = "system error " + std::to_string(error);
      break;
  }
  return refusal;
}

AtomicFileOpen refused(OutputRefusalReason reason) { return AtomicFileOpen{std::nullopt, OutputRefusal{reason, {}}}; }
AtomicFileOpen refused(DWORD error, bool targetExists) {
  return AtomicFileOpen{std::nullopt, refusalOf(error, targetExists)};
}

class Win32FileSystem final : public FileSystem {
 public:
  std::unique_ptr<OpenFile> openRead(const NativePath& path, Sharing sharing,
                                     const std::u16string& displayPath) override {
    DWORD error = ERROR_SUCCESS;
    HANDLE handle = openForReading(path, sharing, error);
    if (handle == INVALID_HANDLE_VALUE) {
      if (error == ERROR_INVALID_FUNCTION) throw Failure::file(FileCause::kNotRegularFile, displayPath);
      throwFileFailure(error, displayPath);
    }
    return std::make_unique<Win32OpenFile>(handle);
  }

  std::unique_ptr<OpenFile> tryOpenRead(const NativePath& path, Sharing sharing) override {
    DWORD error = ERROR_SUCCESS;
    HANDLE handle = openForReading(path, sharing, error);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32OpenFile>(handle);
  }

  std::unique_ptr<OpenFile> tryOpenListed(const NativePath& path, bool) override {
    return tryOpenRead(path, Sharing::kShared);
  }

  std::unique_ptr<OpenFile> tryCreateOrEmpty(const NativePath& path, std::span<const FileId> mustNotBe) override {
    if (isTooLong(path)) return nullptr;
    // An input of the run is never emptied, even when the system would allow
    // it (the last bitmap is closed by the time the output is opened).
    if (const std::optional<FileId> existing = idOf(path)) {
      if (std::find(mustNotBe.begin(), mustNotBe.end(), *existing) != mustNotBe.end()) return nullptr;
    }
    // A read-only file is never emptied. The system refuses CREATE_ALWAYS on
    // one; asking first keeps that true where the file system lets the owner
    // write anyway (wine run by root).
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return nullptr;
    // CREATE_ALWAYS creates the file or empties it; it fails without touching
    // the file when it is read-only, held open (the WAV of this very run) or
    // a folder.
    ScopedHandle handle(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) return nullptr;
    if (GetFileType(handle.get()) != FILE_TYPE_DISK) return nullptr;
    return std::make_unique<Win32OpenFile>(handle.release());
  }

  std::optional<FileId> idOf(const NativePath& path) const override {
    if (path.empty() || isTooLong(path)) return std::nullopt;
    // No access rights asked and every sharing allowed: this open succeeds even
    // while another handle holds the file with share mode 0.
    ScopedHandle handle(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.valid()) return std::nullopt;
    return idOfHandle(handle.get());
  }

  bool isFolder(const NativePath& path) const override {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  bool listFolder(const NativePath& folderPath, const std::function<void(const FolderEntry&)>& visit) override {
    const NativePath pattern = folderPath + L"*";
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;  // an empty folder
    do {
      const std::wstring_view name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      FolderEntry entry;
      entry.name = name;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        entry.kind = FolderEntry::Kind::kUnknown;
      } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        entry.kind = FolderEntry::Kind::kFolder;
      } else {
        entry.kind = FolderEntry::Kind::kRegular;
      }
      visit(entry);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return true;
  }

  AtomicFileOpen tryCreate(const std::u16string& target, const NativePath& path,
                           const AtomicFileOptions& options) override;

  OutputRename renameTemporary(File& file, const NativePath& from, const NativePath& to, bool replace) override {
    file.close();
    // Write-through: the move is on the disk when the call returns. Without
    // MOVEFILE_REPLACE_EXISTING a file at the target (one that appeared while
    // the bytes were written) makes the move fail and stays as it is.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    OutputRename renamed;
    if (!MoveFileExW(from.c_str(), to.c_str(), flags)) {
      const DWORD error = GetLastError();
      if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) {
        renamed.targetExists = true;
      } else {
        const FileCause cause = causeOf(error);
        renamed.failure = Failure::file(cause, file.displayPath(), cause == FileCause::kOther ? systemMessage(error) : std::string());
      }
    }
    return renamed;
  }

  // MoveFileExW's write-through has done it.
  void syncFolderOf(const NativePath&, const std::u16string&) override {}

  void removeTemporary(const NativePath& path) noexcept override { DeleteFileW(path.c_str()); }

  // A writer holds its file open from creation to the move, and an open that
  // shares nothing fails beside it. A removal opens the file for deletion
  // as the handle closes, which the end of this call does.
  bool isDeadTemporary(const NativePath& path, FolderEntry::Kind kind, bool remove) override {
    if (kind != FolderEntry::Kind::kRegular) return false;
    const DWORD access = remove ? DELETE : GENERIC_READ;
    const DWORD flags = remove ? FILE_FLAG_DELETE_ON_CLOSE : 0;
    ScopedHandle handle(CreateFileW(path.c_str(), access, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | flags,
                                    nullptr));
    return handle.valid();
  }
};

AtomicFileOpen Win32FileSystem::tryCreate(const std::u16string& target, const NativePath& path,
                                          const AtomicFileOptions& options) {
  if (isTooLong(path)) return refused(OutputRefusalReason::kNameTooLong);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND) {
    // A missing folder, a bad name. The system says "path not found" for a
    // folder that is a file too: that is told apart by a look at it.
    const DWORD error = GetLastError();
    const std::size_t end = path.find_last_of(L"\\/");
    const DWORD parent = end == NativePath::npos ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.substr(0, end).c_str());
    if (error == ERROR_PATH_NOT_FOUND && parent != INVALID_FILE_ATTRIBUTES && (parent & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return refused(OutputRefusalReason::kNotAFolder);
    }
    return refused(error, false);
  }
  if (exists) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return refused(OutputRefusalReason::kFolder);
    if (const std::optional<FileId> existing = idOf(path)) {
      if (std::find(options.mustNotBe.begin(), options.mustNotBe.end(), *existing) != options.mustNotBe.end()) {
        return refused(OutputRefusalReason::kInput);
      }
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return refused(OutputRefusalReason::kReadOnlyFile);
    // A file held open (the WAV of this very run) or refused is left alone;
    // the probe changes nothing.
    ScopedHandle probe(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                   nullptr));
    if (!probe.valid()) return refused(GetLastError(), true);
    // A device (NUL): nothing there to keep, and no folder to rename in.
    if (GetFileType(probe.get()) != FILE_TYPE_DISK) {
      return opened(File(std::make_unique<Win32OpenFile>(probe.release()), target), {}, {}, -1, true);
    }
    if (!options.replace) return refused(OutputRefusalReason::kExists);
  }

  const std::size_t slash = path.find_last_of(L"\\/");
  const NativePath prefix = slash == NativePath::npos ? NativePath() : path.substr(0, slash + 1);
  internal::removeDeadTemporaries(*this, prefix, target);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const NativePath temporary = prefix + temporaryName(attempt);
    if (isTooLong(temporary)) return refused(OutputRefusalReason::kNameTooLong);
    // Registered before it exists, so that an interrupt never leaves it behind.
    // A full table (more outputs at once than it holds) only loses the
    // removal on an interrupt; the output is still made.
    const int slot = internal::registerTemporary(temporary);
    // The open handle is the temporary file's lock: it shares only deletion,
    // which lets the interrupt handler remove it while it is open, and keeps
    // out another run's search for dead runs' files, which shares nothing.
    ScopedHandle handle(CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) {
      const DWORD error = GetLastError();
      internal::unregisterTemporary(slot);
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      return refused(error, false);
    }
    return opened(File(std::make_unique<Win32OpenFile>(handle.release()), target), temporary, path, slot,
                  options.replace);
  }
  return refused(static_cast<DWORD>(ERROR_FILE_EXISTS), false);
}

}  // namespace

Win32OpenFile::~Win32OpenFile() {
  if (m_handle != nullptr) CloseHandle(m_handle);
}

FileId Win32OpenFile::id(const std::u16string&) const { return idOfHandle(m_handle).value_or(FileId{}); }

std::uint64_t Win32OpenFile::length(const std::u16string& displayPath) const {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(m_handle, &size)) throwFileFailure(GetLastError(), displayPath);
  return static_cast<std::uint64_t>(size.QuadPart);
}

bool Win32OpenFile::isRegularFile() const { return GetFileType(m_handle) == FILE_TYPE_DISK; }

std::size_t Win32OpenFile::read(std::uint8_t* data, std::size_t n, const std::u16string& displayPath) {
  std::size_t total = 0;
  while (total < n) {
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(n - total, kMaxTransferBytes));
    DWORD got = 0;
    if (!ReadFile(m_handle, data + total, ask, &got, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      throwFileFailure(error, displayPath);
    }
    if (got == 0) break;  // end of the file
    total += got;
  }
  return total;
}

std::size_t Win32OpenFile::readAt(std::uint64_t offset, std::uint8_t* data, std::size_t n,
                                  const std::u16string& displayPath) {
  std::size_t total = 0;
  while (total < n) {
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(n - total, kMaxTransferBytes));
    const std::uint64_t from = offset + total;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(from);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    DWORD got = 0;
    if (!ReadFile(m_handle, data + total, ask, &got, &at)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      throwFileFailure(error, displayPath);
    }
    if (got == 0) break;
    total += got;
  }
  return total;
}

void Win32OpenFile::seek(std::uint64_t offset, const std::u16string& displayPath) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(m_handle, to, nullptr, FILE_BEGIN)) throwFileFailure(GetLastError(), displayPath);
}

void Win32OpenFile::write(const std::uint8_t* data, std::size_t n, const std::u16string& displayPath) {
  std::size_t total = 0;
  while (total < n) {
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(n - total, kMaxTransferBytes));
    DWORD written = 0;
    if (!WriteFile(m_handle, data + total, ask, &written, nullptr)) throwFileFailure(GetLastError(), displayPath);
    // A write that stores nothing and reports no error: the volume is full.
    if (written == 0) throw Failure::file(FileCause::kDiskFull, displayPath);
    total += written;
  }
}

void Win32OpenFile::sync(const std::u16string& displayPath) {
  if (!FlushFileBuffers(m_handle)) throwFileFailure(GetLastError(), displayPath);
}

void Win32OpenFile::shareReading(const std::u16string& displayPath) {
  // A handle's share mode is fixed when it is opened, and no second handle
  // can be opened beside one of share mode 0: close, open again shared, and
  // make sure it is the same file at the same position.
  LARGE_INTEGER position{};
  const LARGE_INTEGER zero{};
  if (!SetFilePointerEx(m_handle, zero, &position, FILE_CURRENT)) throwFileFailure(GetLastError(), displayPath);
  const std::optional<FileId> before = idOfHandle(m_handle);
  CloseHandle(std::exchange(m_handle, nullptr));
  DWORD error = ERROR_SUCCESS;
  ScopedHandle again(openForReading(toNativePath(displayPath), Sharing::kShared, error));
  if (!again.valid()) throwFileFailure(error == ERROR_INVALID_FUNCTION ? ERROR_SHARING_VIOLATION : error, displayPath);
  if (!before || idOfHandle(again.get()) != before) throwFileFailure(ERROR_SHARING_VIOLATION, displayPath);
  if (!SetFilePointerEx(again.get(), position, nullptr, FILE_BEGIN)) throwFileFailure(GetLastError(), displayPath);
  m_handle = again.release();
}

void Win32OpenFile::close(const std::u16string& displayPath) {
  if (m_handle == nullptr) return;
  HANDLE handle = std::exchange(m_handle, nullptr);
  if (!CloseHandle(handle)) throwFileFailure(GetLastError(), displayPath);
}

}  // namespace win32

FileSystem& FileSystem::system() {
  static win32::Win32FileSystem files;
  return files;
}

bool isStandardStream(const NativePath& path) {
  const std::optional<FileId> id = fileIdOf(path);
  if (!id) return false;
  for (const DWORD stream : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE handle = GetStdHandle(stream);
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr && GetFileType(handle) == FILE_TYPE_DISK &&
        win32::idOfHandle(handle) == id) {
      return true;
    }
  }
  return false;
}

void endOnInterrupt(const char* nothingWritten, const char* someWritten) {
  win32::g_nothingWritten = nothingWritten;
  win32::g_someWritten = someWritten;
  SetConsoleCtrlHandler(win32::removeTemporariesAndEnd, TRUE);
}

void endAsInterrupted() {
  win32::removeTemporariesAndEnd(CTRL_C_EVENT);
  ExitProcess(130);  // not reached
}

}  // namespace kelvaro
