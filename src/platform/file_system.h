// FileSystem: what File, fileIdOf, listFolder and AtomicFile ask of the
// system, as one interface with one implementation per system (POSIX in
// file_posix.cpp, Windows in file_win32.cpp) and a tree in memory
// (memory_file_system.h) that tests and the fuzz targets install, so that a
// whole command runs without touching a disk. The functions of file.h,
// frame_lookup.h and atomic_file.h go to the current one; the programs never
// install another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/frame_lookup.h"
#include "platform/path.h"
#include "platform/volume.h"

namespace kelvaro {

// One open file of a file system: what a File does with it. A failure is
// thrown as a Failure naming displayPath, the File's name for the file.
class OpenFile {
 public:
  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  // Closes the file unless close() did; errors are ignored.
  virtual ~OpenFile() = default;

  virtual FileId id(const std::u16string& displayPath) const = 0;
  virtual std::uint64_t length(const std::u16string& displayPath) const = 0;
  virtual bool isRegularFile() const = 0;
  // As File's: short only at the end of the file.
  virtual std::size_t read(std::uint8_t* data, std::size_t n, const std::u16string& displayPath) = 0;
  virtual std::size_t readAt(std::uint64_t offset, std::uint8_t* data, std::size_t n,
                             const std::u16string& displayPath) = 0;
  virtual void seek(std::uint64_t offset, const std::u16string& displayPath) = 0;
  virtual void write(const std::uint8_t* data, std::size_t n, const std::u16string& displayPath) = 0;
  virtual void sync(const std::u16string& displayPath) = 0;
  virtual void shareReading(const std::u16string& displayPath) = 0;
  // Closes the file; it holds nothing afterwards, even when the close fails.
  virtual void close(const std::u16string& displayPath) = 0;
  virtual bool reserve(std::uint64_t n) = 0;
  virtual std::optional<std::vector<FileExtent>> extents() = 0;
  virtual void dropCache() = 0;
};

// What the rename of an output's temporary file to the output met. Neither:
// the output holds the bytes.
struct OutputRename {
  bool targetExists = false;       // a file stands at the output and replacing it was not asked: nothing moved
  std::optional<Failure> failure;  // the rename failed: nothing moved
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The file system in use: the system's own unless another is installed.
  static FileSystem& current();
  // The operating system's.
  static FileSystem& system();
  // Makes files the current one (nullptr: the system's again).
  // Requires: no file is open across the switch.
  static void install(FileSystem* files);

  // File's opens (file.h says what each does; tryCreateOrEmpty's path is
  // not empty). The first throws a Failure naming displayPath, the others
  // give nullptr.
  virtual std::unique_ptr<OpenFile> openRead(const NativePath& path, Sharing sharing,
                                             const std::u16string& displayPath) = 0;
  virtual std::unique_ptr<OpenFile> tryOpenRead(const NativePath& path, Sharing sharing) = 0;
  virtual std::unique_ptr<OpenFile> tryOpenListed(const NativePath& path, bool knownRegular) = 0;
  virtual std::unique_ptr<OpenFile> tryCreateOrEmpty(const NativePath& path, std::span<const FileId> mustNotBe) = 0;

  // fileIdOf and listFolder (file.h, frame_lookup.h), and whether path
  // names a folder.
  virtual std::optional<FileId> idOf(const NativePath& path) const = 0;
  virtual bool isFolder(const NativePath& path) const = 0;
  virtual bool listFolder(const NativePath& folderPath, const std::function<void(const FolderEntry&)>& visit) = 0;

  // AtomicFile's system half. tryCreate as AtomicFile::tryCreate says, for
  // target, whose native path is path (not empty).
  virtual AtomicFileOpen tryCreate(const std::u16string& target, const NativePath& path,
                                   const AtomicFileOptions& options) = 0;
  // Closes file, the written and synced temporary file at from (a close
  // error is thrown), and gives it the name to, over a file there only with
  // replace.
  virtual OutputRename renameTemporary(File& file, const NativePath& from, const NativePath& to, bool replace) = 0;
  // Makes a rename done in the folder of path survive a power cut; throws a
  // Failure naming displayPath.
  virtual void syncFolderOf(const NativePath& path, const std::u16string& displayPath) = 0;
  // Removes a temporary file; errors are ignored.
  virtual void removeTemporary(const NativePath& path) noexcept = 0;
  // Whether the file at path, named as our temporary files are and listed
  // as kind, is held by nobody: its writer has died. With remove it is
  // removed then, and the answer is whether it went.
  virtual bool isDeadTemporary(const NativePath& path, FolderEntry::Kind kind, bool remove) = 0;

 protected:
  // An AtomicFile of this file system writing file, the temporary file at
  // temporary (empty: file is the target itself), for target; slot is its
  // place in the interrupt registry, or -1.
  AtomicFileOpen opened(File file, NativePath temporary, NativePath target, int slot, bool replace);
};

}  // namespace kelvaro
