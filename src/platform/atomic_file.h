// AtomicFile: atomic replace of an output. The bytes go to a temporary file
// in the output's folder; commit() syncs it and renames it over the output,
// then syncs the folder. Until then the output keeps its old bytes (or stays
// absent), and any other ending (a failure, an early return, an interrupt)
// removes the temporary file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/file.h"
#include "platform/path.h"

namespace kelvaro {

class AtomicFile final : public ByteSink {
 public:
  // Prepares to replace target. Nothing when it cannot be done, and then
  // nothing on disk has changed: the folder is missing or not writable, the
  // target is a folder, is read-only, is held open by a run, or is one of
  // mustNotBe (an input of the run, however its path is spelled). A target
  // that is a link is followed: the file it names is the one replaced. An
  // existing target that is a device or a pipe (/dev/null, /dev/full) holds
  // nothing to keep and is written directly.
  static std::optional<AtomicFile> tryCreate(const std::u16string& target, std::span<const FileId> mustNotBe = {});

  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile() override;  // discards: removes the temporary file unless committed

  // Failures name the target, the file the user asked for.
  void write(const std::uint8_t* data, std::size_t n) override;

  // Syncs and closes the temporary file, renames it over the target and
  // syncs the folder. Throws Failure naming the target; the target then
  // keeps its old bytes and the temporary file is gone.
  void commit();

  const std::u16string& displayPath() const { return m_file.displayPath(); }
  // The temporary file being written, for what is done to it before the
  // commit: its whole size reserved up front, its extents asked, its cache
  // dropped before a read back (copy onto a card).
  File& file() { return m_file; }
  // The temporary file (empty once committed, or when writing directly).
  const NativePath& temporaryPath() const { return m_temporary; }

 private:
  AtomicFile(File file, NativePath temporary, NativePath target, int slot);
  void discard() noexcept;

  File m_file;
  NativePath m_temporary;  // where the bytes go until commit
  NativePath m_target;     // where they end up
  int m_slot = -1;         // the temporary's place in the interrupt registry
};

// Installs handlers for SIGINT and SIGTERM (Ctrl-C and Ctrl-Break on
// Windows) that remove every temporary file still open, write one of the two
// lines to stderr (nothingWritten when no AtomicFile of this process has
// been committed, otherwise someWritten), and end the process with status
// 128 + the signal number (130, 143). Requires: both texts outlive the process.
void endOnInterrupt(const char* nothingWritten, const char* someWritten);

namespace internal {

// The registry the interrupt handler reads: a fixed table of native paths,
// so that the handler needs no allocation and no lock. Safe to use from
// several threads (import writes several outputs at once).
inline constexpr int kTemporarySlots = 64;
inline constexpr std::size_t kTemporaryPathUnits = 4096;

struct TemporarySlot {
  // 0 free, 1 being filled, 2 holds a temporary file's path.
  std::atomic<int> state{0};
  NativePath::value_type path[kTemporaryPathUnits] = {};
};

TemporarySlot* temporarySlots();
// A free slot holding path, or -1 when none is free or path does not fit.
int registerTemporary(const NativePath& path);
void unregisterTemporary(int slot);
// AtomicFiles of this process committed so far.
std::atomic<int>& committedCount();

}  // namespace internal

}  // namespace kelvaro
