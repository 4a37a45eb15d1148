// MemoryFileSystem: a tree of folders and files held in memory, a FileSystem
// of its own (file_system.h). While one is installed, File, fileIdOf, the
// frame lookup and the atomic output work on it instead of the OS, so tests
// and the fuzz targets run a whole command without touching a disk. The
// programs never install one. POSIX only: its paths are '/'-separated native
// paths, as given (no ".", ".." or links), and its errors errno values.
//
// What it keeps of the OS's behaviour: an open fails with the errno the OS
// would give (ENOENT for a missing file, ENOTDIR for a missing folder,
// EISDIR for a folder, EWOULDBLOCK for a file held exclusively), each open
// has its own position, writes are seen by every open of the file, a file
// keeps its identity across a rename, and a name removed while open leaves
// the open file usable. Faults can be planted: writes that fail once a
// number of bytes has been written, and reads of one file that fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/path.h"

namespace kelvaro {

// How an open holds its file, as flock does on POSIX: an exclusive hold
// keeps every other hold out, a shared hold keeps exclusive holds out, and a
// plain open holds nothing and is kept out by nothing.
enum class MemoryHold { kNone, kShared, kExclusive };

class MemoryFileSystem;

// A file of the tree: its bytes, identity, holds and planted read fault.
struct MemoryNode {
  std::vector<std::uint8_t> bytes;
  FileId id;
  int sharedHolds = 0;
  bool exclusiveHeld = false;
  int readError = 0;
};

// One open of a memory file: the file and this open's position.
class MemoryOpenFile {
 public:
  // Requires: tree outlives this open.
  MemoryOpenFile(MemoryFileSystem& tree, std::shared_ptr<MemoryNode> node, MemoryHold hold);
  ~MemoryOpenFile();
  MemoryOpenFile(const MemoryOpenFile&) = delete;
  MemoryOpenFile& operator=(const MemoryOpenFile&) = delete;

  // Up to n bytes from the position on; 0 at the end. An errno value when a
  // read fault is planted on the file, else 0.
  int read(std::uint8_t* data, std::size_t n, std::size_t& got);
  // The same at an offset, leaving the position alone; several threads may
  // read at once while nobody writes.
  int readAt(std::uint64_t offset, std::uint8_t* data, std::size_t n, std::size_t& got) const;
  // n bytes at the position (the file grows as needed); 0 or an errno value
  // when a write fault strikes, and then nothing was written.
  int write(const std::uint8_t* data, std::size_t n);
  void seek(std::uint64_t offset) { m_position = offset; }
  std::uint64_t length() const;
  FileId id() const;
  // Releases the hold and the file; further calls are not allowed.
  void close();
  // An exclusive hold becomes a shared one.
  void shareReading();
  const std::shared_ptr<MemoryNode>& node() const { return m_node; }

 private:
  MemoryFileSystem* m_tree;
  std::shared_ptr<MemoryNode> m_node;
  MemoryHold m_hold;
  std::uint64_t m_position = 0;
};

class MemoryFileSystem final : public FileSystem {
 public:
  MemoryFileSystem();
  // Uninstalls it when it is the installed one. Requires: every open closed.
  ~MemoryFileSystem() override;
  MemoryFileSystem(const MemoryFileSystem&) = delete;
  MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

  // Makes this tree the current file system (FileSystem::install), until
  // uninstall() gives the system's back. Requires: no File is open across
  // the switch.
  void install();
  void uninstall();

  // Building and reading the tree. Paths are native; addFile creates the
  // folders on its way and replaces a file of the same name.
  void addFolder(const NativePath& path);
  void addFile(const NativePath& path, std::span<const std::uint8_t> bytes);
  // Removes every file and folder, and the planted faults (open files keep
  // their bytes until they are closed).
  void clear();
  // The bytes of the file at path; nothing when there is no file there.
  const std::vector<std::uint8_t>* bytesOf(const NativePath& path) const;
  // Every file path in the tree, sorted.
  std::vector<NativePath> filePaths() const;
  // Opens not yet closed.
  int openCount() const { return m_openCount; }
  // Opens made so far, closed or not.
  std::uint64_t opensMade() const { return m_opensMade; }
  // Bytes written to files of the tree so far.
  std::uint64_t bytesWritten() const { return m_bytesWritten; }

  // Faults. Writes fail with error once bytesBeforeFailure bytes have been
  // written (counting from now, over every file); the write that would pass
  // the limit stores nothing.
  void failWritesAfter(std::uint64_t bytesBeforeFailure, int error);
  // Every read of the file at path fails with error; false when there is no file.
  bool failReadsOf(const NativePath& path, int error);

  // The tree's own calls, beneath its FileSystem ones. Each returns 0 or
  // the errno value the OS gives.
  int openRead(const NativePath& path, MemoryHold hold, std::unique_ptr<MemoryOpenFile>& out);
  // Opens path for writing (creating it with exclusive set: it must not
  // exist; else creating or emptying it), held exclusively. mustNotBe as in
  // File::tryCreateOrEmpty: an existing file among them gives EEXIST and
  // stays as it was.
  int openWrite(const NativePath& path, bool exclusive, std::span<const FileId> mustNotBe,
                std::unique_ptr<MemoryOpenFile>& out);
  // Without replace, a file or folder at to gives EEXIST and stays as it was.
  int rename(const NativePath& from, const NativePath& to, bool replace = true);
  int remove(const NativePath& path);
  // The identity of the file or folder at path (a trailing '/' is allowed).
  std::optional<FileId> idOf(const NativePath& path) const override;
  bool isFolder(const NativePath& path) const override;
  // The names in a folder (folderPath empty or ending in '/'), sorted.
  std::vector<NativePath> namesIn(const NativePath& folderPath) const;

  // The FileSystem over the tree: the same answers the POSIX one gives.
  // A read open that is shared holds nothing, as on POSIX; a temporary
  // file takes no place in the interrupt registry (it is no file on disk),
  // and no run's temporary file in the tree outlives it, so none is dead.
  std::unique_ptr<OpenFile> openRead(const NativePath& path, Sharing sharing,
                                     const std::u16string& displayPath) override;
  std::unique_ptr<OpenFile> tryOpenRead(const NativePath& path, Sharing sharing) override;
  std::unique_ptr<OpenFile> tryOpenListed(const NativePath& path, bool knownRegular) override;
  std::unique_ptr<OpenFile> tryCreateOrEmpty(const NativePath& path, std::span<const FileId> mustNotBe) override;
  bool listFolder(const NativePath& folderPath, const std::function<void(const FolderEntry&)>& visit) override;
  AtomicFileOpen tryCreate(const std::u16string& target, const NativePath& path,
                           const AtomicFileOptions& options) override;
  OutputRename renameTemporary(File& file, const NativePath& from, const NativePath& to, bool replace) override;
  void syncFolderOf(const NativePath& path, const std::u16string& displayPath) override;
  void removeTemporary(const NativePath& path) noexcept override;
  bool isDeadTemporary(const NativePath& path, FolderEntry::Kind kind, bool remove) override;

 private:
  struct Entry {
    std::shared_ptr<MemoryNode> node;  // nullptr for a folder
    FileId id;
  };
  // The folder part of path ("" for a bare name), without its trailing '/'.
  static NativePath parentOf(const NativePath& path);
  static NativePath withoutTrailingSlash(const NativePath& path);
  bool folderExists(const NativePath& folder) const;
  FileId nextId();

  std::map<NativePath, Entry> m_entries;
  std::uint64_t m_lastInode = 0;
  int m_openCount = 0;
  std::uint64_t m_opensMade = 0;
  std::uint64_t m_bytesWritten = 0;
  std::optional<std::uint64_t> m_writeBudget;
  int m_writeError = 0;
  friend class MemoryOpenFile;
};

}  // namespace kelvaro
