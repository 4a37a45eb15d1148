// The file system on POSIX. The exclusive open of the original platform is
// emulated with flock(LOCK_EX | LOCK_NB): a second open of a held file,
// from this process or another Kelvaro, fails with a sharing violation. A
// shared open takes no lock at all: POSIX locks bind only those who ask for
// them, so a reader that asks for none never disturbs, nor is disturbed by,
// a run.
#include "platform/file_posix.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/frame_lookup.h"
#include "platform/text.h"

namespace kelvaro {

namespace posix {

namespace {

FileCause causeOf(int error, const NativePath& path, const FileSystem& files) {
  switch (error) {
    case ENOENT: {
      if (path.empty()) return FileCause::kNotFound;
      const std::size_t slash = path.rfind('/');
      if (slash == NativePath::npos) return FileCause::kNotFound;
      const NativePath folder = slash == 0 ? NativePath("/") : path.substr(0, slash);
      return files.isFolder(folder) ? FileCause::kNotFound : FileCause::kBadPath;
    }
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

}  // namespace

Failure failureOf(int error, const NativePath& path, const std::u16string& displayPath, const FileSystem& files) {
  return Failure::file(causeOf(error, path, files), displayPath, std::strerror(error));
}

Failure failureOf(int error, const std::u16string& displayPath) {
  return failureOf(error, {}, displayPath, FileSystem::system());
}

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

OutputRename renameOutcome(int error, bool replace, const NativePath& to, const std::u16string& displayPath,
                           const FileSystem& files) {
  OutputRename renamed;
  if (error == EEXIST && !replace) {
    renamed.targetExists = true;
  } else if (error != 0) {
    renamed.failure = failureOf(error, to, displayPath, files);
  }
  return renamed;
}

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

namespace {

constexpr std::uint64_t kWritebackChunk = std::uint64_t{8} << 20;

FileId idOfStat(const struct stat& st) {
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

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<OpenFile> openRead(const NativePath& path, Sharing sharing,
                                     const std::u16string& displayPath) override {
    int fd = -1;
    if (const int error = openReadFd(path, sharing, fd); error != 0) throw failureOf(error, path, displayPath, *this);
    return std::make_unique<PosixOpenFile>(fd);
  }

  std::unique_ptr<OpenFile> tryOpenRead(const NativePath& path, Sharing sharing) override {
    int fd = -1;
    if (openReadFd(path, sharing, fd) != 0) return nullptr;
    return std::make_unique<PosixOpenFile>(fd);
  }

  std::unique_ptr<OpenFile> tryOpenListed(const NativePath& path, bool knownRegular) override {
    if (!knownRegular) return tryOpenRead(path, Sharing::kShared);
    int fd;
    do {
      // O_NONBLOCK: should the listed file have become a FIFO, the open still does not wait.
      fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixOpenFile>(fd);
  }

  std::unique_ptr<OpenFile> tryCreateOrEmpty(const NativePath& path, std::span<const FileId> mustNotBe) override {
    constexpr int kFlags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // A new file cannot be an input; an existing one is checked before it is emptied.
    int fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
    if (fd < 0 && errno == EEXIST) {
      fd = ::open(path.c_str(), kFlags);
      if (fd < 0) return nullptr;
      struct stat st {};
      if (::fstat(fd, &st) != 0 || std::find(mustNotBe.begin(), mustNotBe.end(), idOfStat(st)) != mustNotBe.end()) {
        ::close(fd);
        return nullptr;
      }
      if (S_ISREG(st.st_mode) && (!lockExclusive(fd) || ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return nullptr;
      }
    } else if (fd < 0) {
      return nullptr;
    } else if (!lockExclusive(fd)) {
      ::close(fd);
      return nullptr;
    }
    makeBlocking(fd);
    return std::make_unique<PosixOpenFile>(fd);
  }

  std::optional<FileId> idOf(const NativePath& path) const override {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    return idOfStat(st);
  }

  bool isFolder(const NativePath& path) const override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  bool listFolder(const NativePath& folderPath, const std::function<void(const FolderEntry&)>& visit) override {
    const NativePath dirName = folderPath.empty() ? NativePath(".") : folderPath;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(dirName.c_str()), closedir);
    if (!dir) return false;
    while (const dirent* found = readdir(dir.get())) {
      const std::string_view name = found->d_name;
      if (name == "." || name == "..") continue;
      FolderEntry entry;
      entry.name = name;
      entry.inode = static_cast<std::uint64_t>(found->d_ino);
      switch (found->d_type) {
        case DT_REG: entry.kind = FolderEntry::Kind::kRegular; break;
        case DT_DIR: entry.kind = FolderEntry::Kind::kFolder; break;
        case DT_LNK:
        case DT_UNKNOWN: entry.kind = FolderEntry::Kind::kUnknown; break;
        default: entry.kind = FolderEntry::Kind::kOther; break;
      }
      visit(entry);
    }
    return true;
  }

  AtomicFileOpen tryCreate(const std::u16string& target, const NativePath& asked,
                           const AtomicFileOptions& options) override;

  OutputRename renameTemporary(File& file, const NativePath& from, const NativePath& to, bool replace) override {
    // The lock goes with the last descriptor of the file: a second one keeps
    // it held until the rename, so no other run takes the file for a dead
    // run's in between, while the close below still reports its errors.
    const OpenFile* open = file.openFile();
    const int held = open != nullptr ? ::fcntl(static_cast<const PosixOpenFile*>(open)->descriptor(), F_DUPFD_CLOEXEC, 0) : -1;
    try {
      file.close();
    } catch (...) {
      if (held >= 0) ::close(held);
      throw;
    }
    const int error = replace ? (::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno) : renameWithoutReplacing(from, to);
    if (held >= 0) ::close(held);
    return renameOutcome(error, replace, to, file.displayPath(), *this);
  }

  // Syncs the folder's entries, so that a rename in it survives a power cut.
  // File systems that cannot sync a folder (EINVAL) are left as they are.
  void syncFolderOf(const NativePath& path, const std::u16string& displayPath) override {
    const int fd = ::open(folderForOpen(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = 0;
    if (fd < 0) {
      error = errno;
    } else {
      error = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS ? 0 : errno;
      ::close(fd);
    }
    if (error != 0) throw failureOf(error, path, displayPath, *this);
  }

  void removeTemporary(const NativePath& path) noexcept override { ::unlink(path.c_str()); }

  bool isDeadTemporary(const NativePath& path, FolderEntry::Kind kind, bool remove) override {
    if (kind != FolderEntry::Kind::kRegular && kind != FolderEntry::Kind::kUnknown) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // A writer holds its lock from creation to rename; a file system
    // without locks cannot tell a live writer from a dead one.
    bool dead = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                stillNamed(fd, path);
    if (dead && remove) dead = ::unlink(path.c_str()) == 0;
    ::close(fd);
    return dead;
  }
};

AtomicFileOpen PosixFileSystem::tryCreate(const std::u16string& target, const NativePath& asked,
                                          const AtomicFileOptions& options) {
  NativePath path = asked;
  const std::span<const FileId> mustNotBe = options.mustNotBe;
  const auto isInput = [&](const FileId& id) { return std::find(mustNotBe.begin(), mustNotBe.end(), id) != mustNotBe.end(); };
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
    if (isInput(idOfStat(st))) return refused(OutputRefusalReason::kInput);
    if (S_ISREG(st.st_mode) && !options.replace) return refused(OutputRefusalReason::kExists);
    // A read-only file, or one a run holds, is refused as an in-place open
    // would refuse it; the probe changes nothing.
    const int probe = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (probe < 0) return refused(errno, true);
    if (!S_ISREG(st.st_mode)) {
      // A device or a pipe: nothing there to keep, and no folder to rename in.
      makeBlocking(probe);
      return opened(File(std::make_unique<PosixOpenFile>(probe), target), {}, {}, -1, true);
    }
    const bool free = lockExclusive(probe);
    ::close(probe);
    if (!free) return refused(OutputRefusalReason::kHeld);
  }

  const NativePath folder = folderForOpen(path);
  const NativePath prefix = path.rfind('/') == NativePath::npos ? NativePath() : folder + (folder == "/" ? "" : "/");
  internal::removeDeadTemporaries(*this, prefix, target);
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
    return opened(File(std::make_unique<PosixOpenFile>(fd), target), temporary, path, slot, options.replace);
  }
  return refused(EEXIST, false);
}

}  // namespace

PosixOpenFile::~PosixOpenFile() {
  if (m_fd >= 0) ::close(m_fd);
}

FileId PosixOpenFile::id(const std::u16string& displayPath) const {
  struct stat st {};
  if (::fstat(m_fd, &st) != 0) throw failureOf(errno, displayPath);
  return idOfStat(st);
}

std::uint64_t PosixOpenFile::length(const std::u16string& displayPath) const {
  struct stat st {};
  if (::fstat(m_fd, &st) != 0) throw failureOf(errno, displayPath);
  return static_cast<std::uint64_t>(st.st_size);
}

bool PosixOpenFile::isRegularFile() const {
  struct stat st {};
  return ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode);
}

std::size_t PosixOpenFile::read(std::uint8_t* data, std::size_t n, const std::u16string& displayPath) {
  std::size_t done = 0;
  while (done < n) {
    const std::size_t chunk = std::min<std::size_t>(n - done, 1u << 30);
    const ssize_t got = ::read(m_fd, data + done, chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw failureOf(errno, displayPath);
    }
    if (got == 0) break;  // the end of the file: the read comes up short
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::size_t PosixOpenFile::readAt(std::uint64_t offset, std::uint8_t* data, std::size_t n,
                                  const std::u16string& displayPath) {
  std::size_t done = 0;
  while (done < n) {
    const std::size_t chunk = std::min<std::size_t>(n - done, 1u << 30);
    const ssize_t got = ::pread(m_fd, data + done, chunk, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw failureOf(errno, displayPath);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void PosixOpenFile::seek(std::uint64_t offset, const std::u16string& displayPath) {
  if (::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0) throw failureOf(errno, displayPath);
}

void PosixOpenFile::write(const std::uint8_t* data, std::size_t n, const std::u16string& displayPath) {
  std::size_t done = 0;
  while (done < n) {
    const std::size_t chunk = std::min<std::size_t>(n - done, 1u << 30);
    const ssize_t put = ::write(m_fd, data + done, chunk);
    if (put < 0) {
      if (errno == EINTR) continue;
      throw failureOf(errno, displayPath);
    }
    if (put == 0) throw failureOf(ENOSPC, displayPath);  // stored fewer bytes than asked
    done += static_cast<std::size_t>(put);
  }
  m_written += n;
#ifdef SYNC_FILE_RANGE_WRITE
  // Start the device writing what has piled up; it does not wait for it.
  if (m_written - m_writebackFrom >= kWritebackChunk) {
    ::sync_file_range(m_fd, static_cast<off_t>(m_writebackFrom), static_cast<off_t>(m_written - m_writebackFrom),
                      SYNC_FILE_RANGE_WRITE);
    m_writebackFrom = m_written;
  }
#endif
}

void PosixOpenFile::sync(const std::u16string& displayPath) {
  struct stat st {};
  if (::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) && ::fsync(m_fd) != 0) {
    throw failureOf(errno, displayPath);
  }
}

void PosixOpenFile::shareReading(const std::u16string& displayPath) {
  // A shared lock still keeps exclusive opens out, as on Windows, while
  // plain readers come and go.
  while (::flock(m_fd, LOCK_SH | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) throw failureOf(errno, displayPath);
    break;  // a file system without locks
  }
}

void PosixOpenFile::close(const std::u16string& displayPath) {
  const int fd = std::exchange(m_fd, -1);
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) throw failureOf(errno, displayPath);
}

}  // namespace posix

FileSystem& FileSystem::system() {
  static posix::PosixFileSystem files;
  return files;
}

bool isStandardStream(const NativePath& path) {
  const std::optional<FileId> id = fileIdOf(path);
  if (!id || id == fileIdOf("/dev/null")) return false;
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && posix::idOfStat(st) == *id) return true;
  }
  return false;
}

void endOnInterrupt(const char* nothingWritten, const char* someWritten) {
  posix::g_nothingWritten = nothingWritten;
  posix::g_someWritten = someWritten;
  // A progress line may be open on a terminal: the message starts a line of its own.
  posix::g_newLineFirst = ::isatty(STDERR_FILENO) != 0;
  constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  struct sigaction action {};
  action.sa_handler = posix::removeTemporariesAndEnd;
  sigemptyset(&action.sa_mask);
  for (const int signal : kSignals) sigaddset(&action.sa_mask, signal);
  for (const int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

void endAsInterrupted() {
  posix::removeTemporariesAndEnd(SIGINT);
  ::_exit(130);  // not reached
}

}  // namespace kelvaro
