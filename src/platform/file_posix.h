// The POSIX file system's parts that its neighbours share: the open file
// over a descriptor (volume_posix.cpp gives it its space and extent calls),
// and the errno values as failures and refusals, and the temporary files'
// names, which the memory tree (memory_file_system.cpp) gives as the system
// does. POSIX only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/path.h"

namespace kelvaro::posix {

// The failure for errno value error of a call on path, naming displayPath;
// path is empty for a call on an open file. A missing file (ENOENT) is told
// from a missing folder by asking files whether path's folder is one.
Failure failureOf(int error, const NativePath& path, const std::u16string& displayPath, const FileSystem& files);
// The failure of a call on an open file, named displayPath.
Failure failureOf(int error, const std::u16string& displayPath);

// The refusal of an output for errno value error of an open, a look-up or a
// rename at its path. targetExists: the error came from the file at the
// target itself (so a permission error means that file may not be written).
OutputRefusal refusalOf(int error, bool targetExists);
AtomicFileOpen refused(OutputRefusalReason reason);
AtomicFileOpen refused(int error, bool targetExists);
// What a rename of a temporary file to `to` met, from its errno value (0: done).
OutputRename renameOutcome(int error, bool replace, const NativePath& to, const std::u16string& displayPath,
                           const FileSystem& files);

// A name for a temporary file that no other run picks at the same moment:
// the process id and a counter, stirred with the clock.
NativePath temporaryName(unsigned attempt);

// An open file descriptor, closed with the object.
class PosixOpenFile final : public OpenFile {
 public:
  explicit PosixOpenFile(int fd) : m_fd(fd) {}
  ~PosixOpenFile() override;
  int descriptor() const { return m_fd; }

  FileId id(const std::u16string& displayPath) const override;
  std::uint64_t length(const std::u16string& displayPath) const override;
  bool isRegularFile() const override;
  std::size_t read(std::uint8_t* data, std::size_t n, const std::u16string& displayPath) override;
  std::size_t readAt(std::uint64_t offset, std::uint8_t* data, std::size_t n,
                     const std::u16string& displayPath) override;
  void seek(std::uint64_t offset, const std::u16string& displayPath) override;
  void write(const std::uint8_t* data, std::size_t n, const std::u16string& displayPath) override;
  void sync(const std::u16string& displayPath) override;
  void shareReading(const std::u16string& displayPath) override;
  void close(const std::u16string& displayPath) override;
  // volume_posix.cpp
  bool reserve(std::uint64_t n) override;
  std::optional<std::vector<FileExtent>> extents() override;
  void dropCache() override;

 private:
  int m_fd;
  // Bytes written so far, and where the writeback started last ends: a long
  // output is handed to the device as it grows, so sync() has little left.
  std::uint64_t m_written = 0;
  std::uint64_t m_writebackFrom = 0;
};

}  // namespace kelvaro::posix
