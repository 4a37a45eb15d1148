// File on POSIX. The exclusive open of the original platform is emulated
// with flock(LOCK_EX | LOCK_NB): a second open of a held file, from this
// process or another Kelvaro, fails with a sharing violation. A shared open
// takes no lock at all: POSIX locks bind only those who ask for them, so a
// reader that asks for none never disturbs, nor is disturbed by, a run.
// While a MemoryFileSystem is installed (tests, fuzzing), every path and
// every open goes to that tree instead of the system.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <utility>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/frame_lookup.h"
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


namespace {

// The refusal for an errno of an open, a look-up or a rename at path.
// targetExists: the error came from the file at the target itself (so a
// permission error means that file may not be written).
OutputRefusal refusalOf(int error, bool targetExists) {
  OutputRefusal refusal;
  switch (error) {
    case EEXIST: refusal.reason = OutputRefusalReason::kExists; break;
    case EISDIR: refusal.reason = OutputRefusalReason::kFolder; break;
    case EWOULDBLOCK: refusal.reason = OutputRefusalReason::kHeld; break;
    case ETXTBSY: refusal.reason = OutputRefusalReason::kHeld; break;
    case ENXIO: refusal.reason = OutputRefusalReason::kPipeWithoutReader; break;
    case ENOENT: refusal.reason = OutputRefusalReason::kMissingFolder; break;
    case ENOTDIR: refusal.reason = OutputRefusalReason::kNotAFolder; break;
    case ENAMETOOLONG: refusal.reason = OutputRefusalReason::kNameTooLong; break;
    case EROFS: refusal.reason = OutputRefusalReason::kReadOnlyFileSystem; break;
    case EACCES:
    case EPERM:
      refusal.reason = targetExists ? OutputRefusalReason::kReadOnlyFile : OutputRefusalReason::kFolderNotWritable;
      break;
    default: refusal.reason = OutputRefusalReason::kOther; break;
  }
  if (refusal.reason == OutputRefusalReason::kOther) refusal.systemText = std::strerror(error);
  return refusal;
}

AtomicFileOpen refused(OutputRefusalReason reason) { return AtomicFileOpen{std::nullopt, OutputRefusal{reason, {}}}; }
AtomicFileOpen refused(int error, bool targetExists) { return AtomicFileOpen{std::nullopt, refusalOf(error, targetExists)}; }

// Takes the temporary file's lock, waiting while another run looks at it
// (a search for dead runs' files holds it for a moment). False when the
// file system keeps no locks: then the file is simply not held.
bool holdTemporary(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    return false;
  }
  return true;
}

// Whether fd is still the file at path (a search for dead runs' files may
// have removed it between its creation and its lock).
bool stillNamed(int fd, const NativePath& path) {
  struct stat open {};
  struct stat named {};
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

// Visits our temporary files in folder (a listing prefix: "" or ending in
// '/') that nobody holds, each opened and locked: its writer has died.
// visit gets the path and the descriptor, which it must not close.
void forEachDeadTemporary(const NativePath& folder, const std::function<void(const NativePath&, int)>& visit) {
  if (MemoryFileSystem::installed()) return;  // a tree in memory outlives no run
  std::vector<NativePath> names;
  listFolder(folder, [&](const FolderEntry& entry) {
    const NativePath name(entry.name);
    if ((entry.kind == FolderEntry::Kind::kRegular || entry.kind == FolderEntry::Kind::kUnknown) &&
        internal::isTemporaryName(name)) {
      names.push_back(name);
    }
  });
  for (const NativePath& name : names) {
    const NativePath path = folder + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // A writer holds its lock from creation to rename; a file system
    // without locks cannot tell a live writer from a dead one.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillNamed(fd, path)) {
      visit(path, fd);
    }
    ::close(fd);
  }
}

// Removes dead runs' temporary files from folder, once per folder and
// process, and says how many went.
void removeDeadTemporaries(const NativePath& folder, const std::u16string& targetShown) {
  if (!internal::firstSearchOf(folder.empty() ? NativePath(".") : folder)) return;
  int removed = 0;
  forEachDeadTemporary(folder, [&](const NativePath& path, int) {
    if (::unlink(path.c_str()) == 0) ++removed;
  });
  std::u16string shown = folderOf(targetShown);
  if (shown.size() > 1) shown.pop_back();
  internal::sayRemoved(shown, removed);
}

// Gives the temporary file the replaced file's owner, group and mode. The
// owner and group where this process may set them (root may; another user
// may give a group it belongs to); the mode always, and last, as a change
// of owner clears the set-user-ID bits. The umask narrowed it at creation.
void carryOver(int fd, const struct stat& replaced) {
  if (replaced.st_uid != ::geteuid() || replaced.st_gid != ::getegid()) {
    // The result is tested, not cast to void: glibc's warn_unused_result
    // (in Debian's fortified builds) is not silenced by a cast.
    if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid) != 0) {
      // neither: the file keeps this process's owner and group
    }
  }
  (void)::fchmod(fd, replaced.st_mode & 07777);
}

// rename that leaves a file at to alone (EEXIST): renameat2's
// RENAME_NOREPLACE, or a link and an unlink where the file system lacks it.
int renameWithoutReplacing(const NativePath& from, const NativePath& to) {
  if (MemoryFileSystem* tree = MemoryFileSystem::installed()) return tree->rename(from, to, false);
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return errno;
  // A file system with neither (some FUSE mounts): the last look and the
  // rename are two steps here, the only place they are.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

AtomicFileOpen AtomicFile::tryCreate(const std::u16string& target, const AtomicFileOptions& options) {
  NativePath path = toNativePath(target);
  const std::span<const FileId> mustNotBe = options.mustNotBe;
  const auto isInput = [&](const FileId& id) { return std::find(mustNotBe.begin(), mustNotBe.end(), id) != mustNotBe.end(); };
  if (path.empty()) return AtomicFileOpen{std::nullopt, OutputRefusal{OutputRefusalReason::kOther, "no file name was given"}};
  if (MemoryFileSystem* tree = MemoryFileSystem::installed()) {
    // The same refusals in memory (the tree has no links, devices or modes);
    // the temporary file takes no interrupt slot, as it is no file on disk.
    if (tree->isFolder(path)) return refused(OutputRefusalReason::kFolder);
    if (const std::optional<FileId> id = tree->idOf(path)) {
      if (isInput(*id)) return refused(OutputRefusalReason::kInput);
      if (!options.replace) return refused(OutputRefusalReason::kExists);
      std::unique_ptr<MemoryOpenFile> probe;
      if (const int error = tree->openRead(path, MemoryHold::kExclusive, probe); error != 0) return refused(error, true);
    }
    const std::size_t slash = path.rfind('/');
    const NativePath prefix = slash == NativePath::npos ? NativePath() : path.substr(0, slash + 1);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      const NativePath temporary = prefix + temporaryName(attempt);
      std::unique_ptr<MemoryOpenFile> open;
      const int error = tree->openWrite(temporary, true, {}, open);
      if (error == EEXIST) continue;
      if (error != 0) return refused(error, false);
      return AtomicFileOpen{AtomicFile(File(std::move(open), target), temporary, path, -1, options.replace), {}};
    }
    return refused(EEXIST, false);
  }
  struct stat st {};
  bool exists = ::lstat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return refused(errno, false);  // a name too long, a file used as a folder, ...
  if (exists && S_ISLNK(st.st_mode)) {
    // The file the link names is the one replaced; a dangling link is refused.
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return errno == ENOENT ? refused(OutputRefusalReason::kDanglingLink) : refused(errno, false);
    path = real;
    std::free(real);
    if (::stat(path.c_str(), &st) != 0) return refused(OutputRefusalReason::kDanglingLink);
  }
  if (exists) {
    if (S_ISDIR(st.st_mode)) return refused(OutputRefusalReason::kFolder);
    if (isInput(idOf(st))) return refused(OutputRefusalReason::kInput);
    if (S_ISREG(st.st_mode) && !options.replace) return refused(OutputRefusalReason::kExists);
    // A read-only file, or one a run holds, is refused as an in-place open
    // would refuse it; the probe changes nothing.
    const int probe = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (probe < 0) return refused(errno, true);
    if (!S_ISREG(st.st_mode)) {
      // A device or a pipe: nothing there to keep, and no folder to rename in.
      makeBlocking(probe);
      return AtomicFileOpen{AtomicFile(File(probe, target), {}, {}, -1, true), {}};
    }
    const bool free = lockExclusive(probe);
    ::close(probe);
    if (!free) return refused(OutputRefusalReason::kHeld);
  }

  const NativePath folder = folderForOpen(path);
  const NativePath prefix = path.rfind('/') == NativePath::npos ? NativePath() : folder + (folder == "/" ? "" : "/");
  removeDeadTemporaries(prefix, target);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const NativePath temporary = prefix + temporaryName(attempt);
    // Registered before it exists, so that an interrupt never leaves it behind.
    // A full table (more outputs at once than it holds) only loses the
    // removal on an interrupt; the output is still made.
    const int slot = internal::registerTemporary(temporary);
    int fd;
    do {
      fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, exists ? 0600 : 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      const int error = errno;
      internal::unregisterTemporary(slot);
      if (error == EEXIST) continue;
      // procfs and sysfs answer a new name with ENOENT, though the folder is there.
      struct stat folderStat {};
      if (error == ENOENT && ::stat(folder.c_str(), &folderStat) == 0 && S_ISDIR(folderStat.st_mode)) {
        return refused(OutputRefusalReason::kFolderNotWritable);
      }
      return refused(error, false);
    }
    // Held while it is written, so that no other run takes it for a dead
    // run's file; one that was taken for one before the lock is gone.
    if (holdTemporary(fd) && !stillNamed(fd, temporary)) {
      ::close(fd);
      internal::unregisterTemporary(slot);
      continue;
    }
    if (exists) carryOver(fd, st);
    return AtomicFileOpen{AtomicFile(File(fd, target), temporary, path, slot, options.replace), {}};
  }
  return refused(EEXIST, false);
}

std::optional<OutputRefusal> AtomicFile::commit() {
  m_file.sync();
  if (m_temporary.empty()) {
    m_file.close();
    return std::nullopt;  // written directly
  }
  // The lock goes with the last descriptor of the file: a second one keeps
  // it held until the rename, so no other run takes the file for a dead
  // run's in between, while the close below still reports its errors.
  const int held = m_file.m_handle != File::kNoHandle ? ::fcntl(m_file.m_handle, F_DUPFD_CLOEXEC, 0) : -1;
  try {
    m_file.close();
  } catch (...) {
    if (held >= 0) ::close(held);
    throw;
  }
  const int error = m_replace ? renameFile(m_temporary, m_target) : renameWithoutReplacing(m_temporary, m_target);
  if (held >= 0) ::close(held);
  if (error == EEXIST && !m_replace) {
    discard();
    return OutputRefusal{OutputRefusalReason::kExists, {}};
  }
  if (error != 0) {
    discard();
    throw failureOf(error, m_target, m_file.displayPath());
  }
  internal::unregisterTemporary(std::exchange(m_slot, -1));
  m_temporary.clear();
  internal::committedCount().fetch_add(1);
  if (const int syncError = syncFolder(folderForOpen(m_target)); syncError != 0) {
    throw failureOf(syncError, m_target, m_file.displayPath());
  }
  return std::nullopt;
}

void internal::removeTemporaryFile(const NativePath& path) noexcept { removeFile(path); }

std::vector<NativePath> deadTemporaries(const std::u16string& folder) {
  NativePath prefix = toNativePath(folder);
  if (!prefix.empty() && prefix.back() != '/') prefix.push_back('/');
  std::vector<NativePath> dead;
  forEachDeadTemporary(prefix, [&](const NativePath& path, int) { dead.push_back(path); });
  return dead;
}

void endOnInterrupt(const char* nothingWritten, const char* someWritten) {
  g_nothingWritten = nothingWritten;
  g_someWritten = someWritten;
  // A progress line may be open on a terminal: the message starts a line of its own.
  g_newLineFirst = ::isatty(STDERR_FILENO) != 0;
  constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  struct sigaction action {};
  action.sa_handler = removeTemporariesAndEnd;
  sigemptyset(&action.sa_mask);
  for (const int signal : kSignals) sigaddset(&action.sa_mask, signal);
  for (const int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

void endAsInterrupted() {
  removeTemporariesAndEnd(SIGINT);
  ::_exit(130);  // not reached
}

}  // namespace kelvaro
