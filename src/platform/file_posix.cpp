// File on POSIX. The exclusive open of the original platform is emulated
// with flock(LOCK_EX | LOCK_NB): a second open of a held file, from this
// process or another Kelvaro, fails with a sharing violation. A shared open
// takes no lock at all: POSIX locks bind only those who ask for them, so a
// reader that asks for none never disturbs, nor is disturbed by, a run.
// While a MemoryFileSystem is installed (tests, fuzzing), every path and
// every open goes to that tree instead of the system.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/memory_file_system.h"
#include "platform/text.h"

namespace kelvaro {

namespace {

constexpr std::uint64_t kWritebackChunk = std::uint64_t{8} << 20;

bool folderExists(const NativePath& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == NativePath::npos) return true;
  const NativePath folder = slash == 0 ? NativePath("/") : path.substr(0, slash);
  if (const MemoryFileSystem* tree = MemoryFileSystem::installed()) return tree->isFolder(folder);
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FileCause causeOf(int error, const NativePath& path) {
  switch (error) {
    case ENOENT: return path.empty() || folderExists(path) ? FileCause::kNotFound : FileCause::kBadPath;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EILSEQ: return FileCause::kBadPath;
    case EACCES:
    case EPERM:
    case EROFS: return FileCause::kAccessDenied;
    case EWOULDBLOCK: return FileCause::kSharingViolation;
    case EISDIR:
    case ENXIO:
    case ENODEV: return FileCause::kNotRegularFile;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return FileCause::kDiskFull;
    case EIO: return FileCause::kHardwareIo;
    case EMFILE:
    case ENFILE: return FileCause::kTooManyOpenFiles;
    default: return FileCause::kOther;
  }
}

Failure failureOf(int error, const NativePath& path, const std::u16string& displayPath) {
  return Failure::file(causeOf(error, path), displayPath, std::strerror(error));
}

FileId idOf(const struct stat& st) {
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Clears O_NONBLOCK, which only served to keep the open itself from waiting on a FIFO.
void makeBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// The exclusive hold; a file system without locks (ENOLCK, EINVAL) holds nothing.
bool lockExclusive(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno != EWOULDBLOCK;
  }
  return true;
}

// Opens for reading; the errno of the failure, or 0 with fd set.
int openReadFd(const NativePath& path, Sharing sharing, int& fd) {
  fd = -1;
  if (path.empty()) return ENOENT;
  int handle;
  do {
    handle = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) return errno;
  struct stat st {};
  if (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    ::close(handle);
    return error;
  }
  if (sharing == Sharing::kExclusive && !lockExclusive(handle)) {
    ::close(handle);
    return EWOULDBLOCK;
  }
  // O_NONBLOCK does nothing to a regular file's reads, so it may stay set.
  fd = handle;
  return 0;
}

// The folder part of a native path for opening it: "." when there is none.
NativePath folderForOpen(const NativePath& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == NativePath::npos) return ".";
  return slash == 0 ? NativePath("/") : path.substr(0, slash);
}

// A name for a temporary file that no other run picks at the same moment:
// the process id and a counter, stirred with the clock.
NativePath temporaryName(unsigned attempt) {
  static unsigned counter = 0;
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t x = (static_cast<std::uint64_t>(::getpid()) << 32) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
                    (std::uint64_t{++counter} << 20) ^ attempt;
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  NativePath name = ".kelvaro-";
  for (int i = 0; i < 8; ++i) {
    x = x * 6364136223846793005u + 1442695040888963407u;
    name.push_back(kLetters[(x >> 33) % 36]);
  }
  return name + ".tmp";
}

// Syncs the folder's entries, so that a rename in it survives a power cut.
// File systems that cannot sync a folder (EINVAL) are left as they are.
int syncFolder(const NativePath& folder) {
  if (MemoryFileSystem::installed()) return 0;  // the tree has no device to reach
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int result = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS ? 0 : errno;
  ::close(fd);
  return result;
}

const char* g_nothingWritten = "";
const char* g_someWritten = "";
bool g_newLineFirst = false;

extern "C" void removeTemporariesAndEnd(int signal) {
  internal::TemporarySlot* slots = internal::temporarySlots();
  for (int i = 0; i < internal::kTemporarySlots; ++i) {
    if (slots[i].state.load() == 2) ::unlink(slots[i].path);
  }
  const char* text = internal::committedCount().load() == 0 ? g_nothingWritten : g_someWritten;
  if (g_newLineFirst) (void)!::write(STDERR_FILENO, "\n", 1);
  (void)!::write(STDERR_FILENO, text, std::strlen(text));
  (void)!::write(STDERR_FILENO, "\n", 1);
  ::_exit(128 + signal);
}

// The hold of a read open in the memory tree: a shared open is a plain one on POSIX.
MemoryHold memoryHold(Sharing sharing) {
  return sharing == Sharing::kExclusive ? MemoryHold::kExclusive : MemoryHold::kNone;
}

// rename and unlink, in the memory tree while one is installed: 0 or errno.
int renameFile(const NativePath& from, const NativePath& to) {
  if (MemoryFileSystem* tree = MemoryFileSystem::installed()) return tree->rename(from, to);
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void removeFile(const NativePath& path) {
  if (MemoryFileSystem* tree = MemoryFileSystem::installed()) {
    tree->remove(path);
  } else {
    ::unlink(path.c_str());
  }
}

}  // namespace

std::optional<FileId> fileIdOf(const NativePath& path) {
  if (const MemoryFileSystem* tree = MemoryFileSystem::installed()) return tree->idOf(path);
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  return idOf(st);
}

bool isStandardStream(const NativePath& path) {
  const std::optional<FileId> id = fileIdOf(path);
  if (!id || id == fileIdOf("/dev/null")) return false;
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && idOf(st) == *id) return true;
  }
  return false;
}

File::File(Handle handle, std::u16string displayPath) : m_handle(handle), m_displayPath(std::move(displayPath)) {}

File::File(std::shared_ptr<MemoryOpenFile> memory, std::u16string displayPath)
    : m_memory(std::move(memory)), m_displayPath(std::move(displayPath)) {}

File::File(File&& other) noexcept
    : m_handle(std::exchange(other.m_handle, kNoHandle)),
      m_memory(std::move(other.m_memory)),
      m_displayPath(std::move(other.m_displayPath)),
      m_written(other.m_written),
      m_writebackFrom(other.m_writebackFrom) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (m_handle != kNoHandle) ::close(m_handle);
    m_handle = std::exchange(other.m_handle, kNoHandle);
    m_memory = std::move(other.m_memory);
    m_displayPath = std::move(other.m_displayPath);
    m_written = other.m_written;
    m_writebackFrom = other.m_writebackFrom;
  }
  return *this;
}

File::~File() {
  if (m_handle != kNoHandle) ::close(m_handle);
}

File File::openRead(const std::u16string& displayPath, Sharing sharing) {
  return openRead(toNativePath(displayPath), displayPath, sharing);
}

File File::openRead(const NativePath& path, const std::u16string& displayPath, Sharing sharing) {
  if (MemoryFileSystem* tree = MemoryFileSystem::installed()) {
    std::unique_ptr<MemoryOpenFile> open;
    if (const int error = tree->openRead(path, memoryHold(sharing), open); error != 0) {
      throw failureOf(error, path, displayPath);
    }
    return File(std::move(open), displayPath);
  }
  int fd = -1;
  if (const int error = openReadFd(path, sharing, fd); error != 0) throw failureOf(error, path, displayPath);
  return File(fd, displayPath);
}

std::optional<File> File::tryOpenRead(const NativePath& path, const std::u16string& displayPath, Sharing sharing) {
  if (MemoryFileSystem* tree = MemoryFileSystem::installed()) {
    std::unique_ptr<MemoryOpenFile> open;
    if (tree->openRead(path, memoryHold(sharing), open) != 0) return std::nullopt;
    return File(std::move(open), displayPath);
  }
  int fd = -1;
  if (openReadFd(path, sharing, fd) != 0) return std::nullopt;
  return File(fd, displayPath);
}

std::optional<File> File::tryCreateOrEmpty(const std::u16string& displayPath, std::span<const FileId> mustNotBe) {
  const NativePath path = toNativePath(displayPath);
  if (path.empty()) return std::nullopt;
  if (MemoryFileSystem* tree = MemoryFileSystem::installed()) {
    std::unique_ptr<MemoryOpenFile> open;
    if (tree->openWrite(path, false, mustNotBe, open) != 0) return std::nullopt;
    return File(std::move(open), displayPath);
  }
  constexpr int kFlags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // A new file cannot be an input; an existing one is checked before it is emptied.
  int fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
  if (fd < 0 && errno == EEXIST) {
    fd = ::open(path.c_str(), kFlags);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || std::find(mustNotBe.begin(), mustNotBe.end(), idOf(st)) != mustNotBe.end()) {
      ::close(fd);
      return std::nullopt;
    }
    if (S_ISREG(st.st_mode) && (!lockExclusive(fd) || ::ftruncate(fd, 0) != 0)) {
      ::close(fd);
      return std::nullopt;
    }
  } else if (fd < 0) {
    return std::nullopt;
  } else if (!lockExclusive(fd)) {
    ::close(fd);
    return std::nullopt;
  }
  makeBlocking(fd);
  return File(fd, displayPath);
}

bool File::isOpen() const { return m_handle != kNoHandle || m_memory; }

FileId File::id() const {
  if (m_memory) return m_memory->id();
  struct stat st {};
  if (::fstat(m_handle, &st) != 0) throw failureOf(errno, {}, m_displayPath);
  return idOf(st);
}

std::uint64_t File::length() const {
  if (m_memory) return m_memory->length();
  struct stat st {};
  if (::fstat(m_handle, &st) != 0) throw failureOf(errno, {}, m_displayPath);
  return static_cast<std::uint64_t>(st.st_size);
}

bool File::isRegularFile() const {
  if (m_memory) return true;  // the tree opens files only
  struct stat st {};
  return ::fstat(m_handle, &st) == 0 && S_ISREG(st.st_mode);
}

std::size_t File::read(std::uint8_t* data, std::size_t n) {
  if (m_memory) {
    std::size_t got = 0;
    if (const int error = m_memory->read(data, n, got); error != 0) throw failureOf(error, {}, m_displayPath);
    return got;
  }
  std::size_t done = 0;
  while (done < n) {
    const std::size_t chunk = std::min<std::size_t>(n - done, 1u << 30);
    const ssize_t got = ::read(m_handle, data + done, chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw failureOf(errno, {}, m_displayPath);
    }
    if (got == 0) break;  // the end of the file: the read comes up short
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::size_t File::readAt(std::uint64_t offset, std::uint8_t* data, std::size_t n) {
  if (m_memory) {
    std::size_t got = 0;
    if (const int error = m_memory->readAt(offset, data, n, got); error != 0) throw failureOf(error, {}, m_displayPath);
    return got;
  }
  std::size_t done = 0;
  while (done < n) {
    const std::size_t chunk = std::min<std::size_t>(n - done, 1u << 30);
    const ssize_t got = ::pread(m_handle, data + done, chunk, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw failureOf(errno, {}, m_displayPath);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void File::seek(std::uint64_t offset) {
  if (m_memory) return m_memory->seek(offset);
  if (::lseek(m_handle, static_cast<off_t>(offset), SEEK_SET) < 0) throw failureOf(errno, {}, m_displayPath);
}

void File::write(const std::uint8_t* data, std::size_t n) {
  if (m_memory) {
    if (const int error = m_memory->write(data, n); error != 0) throw failureOf(error, {}, m_displayPath);
    m_written += n;
    return;
  }
  std::size_t done = 0;
  while (done < n) {
    const std::size_t chunk = std::min<std::size_t>(n - done, 1u << 30);
    const ssize_t put = ::write(m_handle, data + done, chunk);
    if (put < 0) {
      if (errno == EINTR) continue;
      throw failureOf(errno, {}, m_displayPath);
    }
    if (put == 0) throw failureOf(ENOSPC, {}, m_displayPath);  // stored fewer bytes than asked
    done += static_cast<std::size_t>(put);
  }
  m_written += n;
#ifdef SYNC_FILE_RANGE_WRITE
  // Start the device writing what has piled up; it does not wait for it.
  if (m_written - m_writebackFrom >= kWritebackChunk) {
    ::sync_file_range(m_handle, static_cast<off_t>(m_writebackFrom), static_cast<off_t>(m_written - m_writebackFrom),
                      SYNC_FILE_RANGE_WRITE);
    m_writebackFrom = m_written;
  }
#endif
}

void File::sync() {
  if (m_memory) return;
  struct stat st {};
  if (::fstat(m_handle, &st) == 0 && S_ISREG(st.st_mode) && ::fsync(m_handle) != 0) {
    throw failureOf(errno, {}, m_displayPath);
  }
}

void File::shareReading() {
  if (m_memory) return m_memory->shareReading();
  // A shared lock still keeps exclusive opens out, as on Windows, while
  // plain readers come and go.
  while (::flock(m_handle, LOCK_SH | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) throw failureOf(errno, {}, m_displayPath);
    break;  // a file system without locks
  }
}

void File::close() {
  m_memory.reset();
  if (m_handle == kNoHandle) return;
  const int handle = std::exchange(m_handle, kNoHandle);
  if (::close(handle) != 0 && errno != EINTR) throw failureOf(errno, {}, m_displayPath);
}

std::optional<File> File::tryOpenListed(const NativePath& path, bool knownRegular) {
  if (!knownRegular || MemoryFileSystem::installed()) return tryOpenRead(path, {}, Sharing::kShared);
  int fd;
  do {
    // O_NONBLOCK: should the listed file have become a FIFO, the open still does not wait.
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  return File(fd, {});
}

std::optional<AtomicFile> AtomicFile::tryCreate(const std::u16string& target, std::span<const FileId> mustNotBe) {
  NativePath path = toNativePath(target);
  if (path.empty()) return std::nullopt;
  if (MemoryFileSystem* tree = MemoryFileSystem::installed()) {
    // The same refusals in memory (the tree has no links, devices or modes);
    // the temporary file takes no interrupt slot, as it is no file on disk.
    if (tree->isFolder(path)) return std::nullopt;
    if (const std::optional<FileId> id = tree->idOf(path)) {
      if (std::find(mustNotBe.begin(), mustNotBe.end(), *id) != mustNotBe.end()) return std::nullopt;
      std::unique_ptr<MemoryOpenFile> probe;
      if (tree->openRead(path, MemoryHold::kExclusive, probe) != 0) return std::nullopt;
    }
    const std::size_t slash = path.rfind('/');
    const NativePath prefix = slash == NativePath::npos ? NativePath() : path.substr(0, slash + 1);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      const NativePath temporary = prefix + temporaryName(attempt);
      std::unique_ptr<MemoryOpenFile> open;
      const int error = tree->openWrite(temporary, true, {}, open);
      if (error == EEXIST) continue;
      if (error != 0) return std::nullopt;
      return AtomicFile(File(std::move(open), target), temporary, path, -1);
    }
    return std::nullopt;
  }
  struct stat st {};
  bool exists = ::lstat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return std::nullopt;  // a name too long, a file used as a folder, ...
  if (exists && S_ISLNK(st.st_mode)) {
    // The file the link names is the one replaced; a dangling link is refused.
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return std::nullopt;
    path = real;
    std::free(real);
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  }
  if (exists) {
    if (S_ISDIR(st.st_mode)) return std::nullopt;
    if (std::find(mustNotBe.begin(), mustNotBe.end(), idOf(st)) != mustNotBe.end()) return std::nullopt;
    // A read-only file, or one a run holds, is refused as an in-place open
    // would refuse it; the probe changes nothing.
    const int probe = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (probe < 0) return std::nullopt;
    if (!S_ISREG(st.st_mode)) {
      // A device or a pipe: nothing there to keep, and no folder to rename in.
      makeBlocking(probe);
      return AtomicFile(File(probe, target), {}, {}, -1);
    }
    const bool free = lockExclusive(probe);
    ::close(probe);
    if (!free) return std::nullopt;
  }

  const NativePath folder = folderForOpen(path);
  const NativePath prefix = path.rfind('/') == NativePath::npos ? NativePath() : folder + (folder == "/" ? "" : "/");
  const mode_t mode = exists ? (st.st_mode & 07777) : 0666;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const NativePath temporary = prefix + temporaryName(attempt);
    // Registered before it exists, so that an interrupt never leaves it behind.
    // A full table (more outputs at once than it holds) only loses the
    // removal on an interrupt; the output is still made.
    const int slot = internal::registerTemporary(temporary);
    int fd;
    do {
      fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      const int error = errno;
      internal::unregisterTemporary(slot);
      if (error == EEXIST) continue;
      return std::nullopt;
    }
    // The replaced file's permissions carry over (the umask narrowed them at creation).
    if (exists) (void)::fchmod(fd, mode);
    return AtomicFile(File(fd, target), temporary, path, slot);
  }
  return std::nullopt;
}

void AtomicFile::commit() {
  m_file.sync();
  m_file.close();
  if (m_temporary.empty()) return;  // written directly
  if (const int error = renameFile(m_temporary, m_target); error != 0) {
    discard();
    throw failureOf(error, m_target, m_file.displayPath());
  }
  internal::unregisterTemporary(std::exchange(m_slot, -1));
  m_temporary.clear();
  internal::committedCount().fetch_add(1);
  if (const int error = syncFolder(folderForOpen(m_target)); error != 0) {
    throw failureOf(error, m_target, m_file.displayPath());
  }
}

void AtomicFile::discard() noexcept {
  if (m_temporary.empty()) return;
  try {
    m_file.close();
  } catch (const Failure&) {
    // the bytes are thrown away: a close error changes nothing
  }
  removeFile(m_temporary);
  internal::unregisterTemporary(std::exchange(m_slot, -1));
  m_temporary.clear();
}

void endOnInterrupt(const char* nothingWritten, const char* someWritten) {
  g_nothingWritten = nothingWritten;
  g_someWritten = someWritten;
  // A progress line may be open on a terminal: the message starts a line of its own.
  g_newLineFirst = ::isatty(STDERR_FILENO) != 0;
  struct sigaction action {};
  action.sa_handler = removeTemporariesAndEnd;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace kelvaro
