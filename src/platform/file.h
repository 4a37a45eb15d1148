// File: an open file owned together with its name. Reads are exclusive by
// default (a second open of the same file while one is held fails with a
// sharing violation, as the tool's original platform does) or shared, for
// files that many runs may read at once; every OS failure becomes a Failure
// naming the file. 64-bit lengths and offsets throughout. A File is an open
// of the current FileSystem (file_system.h): the system's, or a tree in
// memory that a test installed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/path.h"

namespace kelvaro {

// The identity of a file however its path is spelled (device and inode on
// POSIX, volume serial and file index on Windows).
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

// The identity of the file at path, following links; nothing when it does not exist.
std::optional<FileId> fileIdOf(const NativePath& path);

// True when path names the file behind this process's stdout or stderr,
// however it is spelled (/dev/stdout, /proc/self/fd/1, the terminal, the
// file a report is redirected to). The null device never counts: nothing
// that goes there can mix with anything.
bool isStandardStream(const NativePath& path);

// Where written bytes go: File, or a byte vector in tests.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all n bytes or throws Failure; n == 0 does nothing.
  virtual void write(const std::uint8_t* data, std::size_t n) = 0;
};

// How a read open holds the file. Exclusive: nobody else may open it while
// it is held, and the open fails while someone else holds it. Shared: other
// readers may open it too; the open fails only while it is held exclusively
// (on Windows; POSIX has no mandatory locks, so there a shared open is a
// plain read open).
enum class Sharing { kExclusive, kShared };

class OpenFile;
struct FileExtent;

class File final : public ByteSink {
 public:
  File();
  // A File over an open of a file system, which made it.
  File(std::unique_ptr<OpenFile> open, std::u16string displayPath);
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() override;  // closes and ignores errors; close() reports them

  // Opens an existing regular file for reading, exclusively unless asked
  // otherwise. Throws Failure (not found, access denied, sharing violation,
  // incorrect path, not a regular file, ...) naming displayPath. Never
  // blocks on a FIFO.
  static File openRead(const std::u16string& displayPath, Sharing sharing = Sharing::kExclusive);
  static File openRead(const NativePath& path, const std::u16string& displayPath,
                       Sharing sharing = Sharing::kExclusive);

  // The same open as a result: nothing when the file cannot be opened for
  // any reason (the frame loop reports that with its own message).
  static std::optional<File> tryOpenRead(const NativePath& path, const std::u16string& displayPath,
                                         Sharing sharing = Sharing::kExclusive);

  // A frame's open: shared, and without a display path, so that a long
  // series builds no string per frame (a read failure names no file: the
  // caller names it with Failure::withPath). knownRegular: a folder listing
  // has already said the path is a regular file, so the open checks nothing
  // itself and costs one system call. Nothing when it cannot be opened.
  static std::optional<File> tryOpenListed(const NativePath& path, bool knownRegular);

  // Opens path for writing, creating it or emptying it in place (an output
  // that must survive a failed run goes through AtomicFile instead). Nothing when it
  // cannot be opened, when it is held open by a run, or when it is one of
  // the files in mustNotBe (an input of the run): then an existing file is
  // left exactly as it was.
  static std::optional<File> tryCreateOrEmpty(const std::u16string& displayPath,
                                              std::span<const FileId> mustNotBe = {});

  bool isOpen() const;
  const std::u16string& displayPath() const { return m_displayPath; }
  FileId id() const;
  // Length in bytes (64-bit).
  std::uint64_t length() const;
  // Whether the open file is a regular file (a file opened by tryOpenListed
  // on a listing's word may since have been replaced by a folder).
  bool isRegularFile() const;

  // Reads up to n bytes, retrying short reads until n arrive or the file
  // ends; returns the count. Throws Failure on a system-level read error.
  std::size_t read(std::uint8_t* data, std::size_t n);
  // Reads up to n bytes at offset, whatever the read position, retrying
  // short reads until n arrive or the file ends; returns the count. Several
  // threads may call it at once. Where the read position stands afterwards
  // is not defined (Windows moves it): seek before the next read(). Throws
  // Failure on a system-level read error.
  std::size_t readAt(std::uint64_t offset, std::uint8_t* data, std::size_t n);
  // Moves the read position to offset from the start.
  void seek(std::uint64_t offset);

  void write(const std::uint8_t* data, std::size_t n) override;
  // Flushes written data to the device (regular files only).
  void sync();
  // Closes the file; throws Failure when the system reports an error.
  void close();

  // Space and placement (volume.h): reserves the first n bytes' space before
  // they are written, so that the file system can give it in one run
  // (fallocate; FileAllocationInfo on Windows); false when it cannot. The
  // file's extents in file order as the file system maps them (FIEMAP;
  // FSCTL_GET_RETRIEVAL_POINTERS), or nothing when it does not tell. And
  // the cached pages dropped, so that the next reads come from the device.
  bool reserve(std::uint64_t n);
  std::optional<std::vector<FileExtent>> extents();
  void dropCache();

  // Lets other readers in: an exclusive hold becomes a shared one (the WAV
  // file once the analysis has read it, so that other runs and check may
  // read it while the frames are written). The read position is kept.
  // Throws Failure when the file cannot be held again as it was.
  void shareReading();

  // The open behind this File, for the file system that made it; nullptr once closed.
  OpenFile* openFile() const { return m_open.get(); }

 private:
  std::unique_ptr<OpenFile> m_open;
  std::u16string m_displayPath;
};

}  // namespace kelvaro
