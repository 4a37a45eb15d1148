// AtomicFile: atomic replace of an output. The bytes go to a temporary file
// in the output's folder, held locked while it is written; commit() syncs it
// and renames it to the output, then syncs the folder. Until then the output
// keeps its old bytes (or stays absent), and any other ending (a failure, an
// early return, an interrupt) removes the temporary file. Without
// AtomicFileOptions::replace the rename never replaces a file, not even one
// that appeared while the bytes were written. A temporary file whose writer
// died (killed, or the power lost) is removed by the next AtomicFile made in
// its folder.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/path.h"

namespace kelvaro {

// Why an output could not be opened or given its name: the cause that the
// open (or the rename) that failed was given, so the message need not guess.
enum class OutputRefusalReason {
  kExists,              // a file stands there and replacing it was not asked for
  kFolder,              // the target is a folder
  kInput,               // the target is an input of the run, however spelled
  kHeld,                // another run holds the target open (a lock clash)
  kReadOnlyFile,        // the target is a file that may not be written
  kDanglingLink,        // the target is a link to nothing
  kPipeWithoutReader,   // the target is a FIFO that nobody reads
  kMissingFolder,       // the folder to write in does not exist
  kNotAFolder,          // a part of the path is a file, not a folder
  kNameTooLong,         // the path or a name in it is too long for the system
  kFolderNotWritable,   // the folder refuses new files (its permissions)
  kReadOnlyFileSystem,  // the folder is on a read-only mount or medium
  kOther,               // anything else, in the system's words
};

struct OutputRefusal {
  OutputRefusalReason reason = OutputRefusalReason::kOther;
  std::string systemText;  // the system's words for the error, when it gave one
  // One line that names path (the file the user asked for) and the cause:
  // "out.p2v exists (use --force to replace it)", "out.p2v is a folder", ...
  std::u16string text(const std::u16string& path) const;
};

// How tryCreate treats what stands at the target. A struct, so that new
// settings (room set aside up front, say) add a member, not an overload.
struct AtomicFileOptions {
  // Files that must not be replaced: the run's inputs, by identity.
  std::span<const FileId> mustNotBe = {};
  // A file at the target may be replaced (--force, or a save box that
  // asked). Without it the target must still be free when commit() comes.
  bool replace = false;
};

struct AtomicFileOpen;
class FileSystem;

class AtomicFile final : public ByteSink {
 public:
  // Prepares to write target. Refused (and then nothing on disk has
  // changed, but for the removal of dead runs' temporary files) when the
  // folder is missing or not writable, the target is a folder, is
  // read-only, is held open by a run, is one of options.mustNotBe (an input
  // of the run, however its path is spelled), or exists while
  // options.replace is false. A target that is a link is followed: the
  // file it names is the one replaced. An existing target that is a device
  // or a pipe with a reader (/dev/null, /dev/full) holds nothing to keep and
  // is written directly.
  static AtomicFileOpen tryCreate(const std::u16string& target, const AtomicFileOptions& options = {});

  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile() override;  // discards: removes the temporary file unless committed

  // Failures name the target, the file the user asked for.
  void write(const std::uint8_t* data, std::size_t n) override;

  // Syncs and closes the temporary file, renames it to the target and syncs
  // the folder. Nothing when the target now holds the bytes. A refusal
  // (kExists) when a file appeared at the target meanwhile and replacing
  // was not asked for: that file is left as it is and the temporary file is
  // removed. Throws Failure naming the target when a system call fails; the
  // target then keeps its old bytes and the temporary file is gone.
  [[nodiscard]] std::optional<OutputRefusal> commit();

  const std::u16string& displayPath() const { return m_file.displayPath(); }
  // The temporary file being written, for what is done to it before the
  // commit: its whole size reserved up front, its extents asked, its cache
  // dropped before a read back (copy onto a card).
  File& file() { return m_file; }
  // The temporary file (empty once committed, or when writing directly).
  const NativePath& temporaryPath() const { return m_temporary; }

 private:
  friend class FileSystem;
  AtomicFile(FileSystem& files, File file, NativePath temporary, NativePath target, int slot, bool replace);
  void discard() noexcept;

  FileSystem* m_files;     // the file system that made it
  File m_file;
  NativePath m_temporary;  // where the bytes go until commit
  NativePath m_target;     // where they end up
  int m_slot = -1;         // the temporary's place in the interrupt registry
  bool m_replace = false;  // commit may replace a file at the target
};

// tryCreate's answer: the file, or why there is none.
struct AtomicFileOpen {
  std::optional<AtomicFile> file;
  OutputRefusal refusal;  // meaningful when file is empty
};

// Installs handlers for SIGINT, SIGTERM, SIGHUP (the terminal closed) and
// SIGQUIT (Ctrl-C, Ctrl-Break and a closed console on Windows) that remove
// every temporary file still open, write one of the two lines to stderr
// (nothingWritten when no AtomicFile of this process has been committed,
// otherwise someWritten), and end the process with status 128 + the signal
// number (130, 143, 129, 131). Requires: both texts outlive the process.
void endOnInterrupt(const char* nothingWritten, const char* someWritten);

// Ends the process as Ctrl-C does once endOnInterrupt has run: every
// temporary file still open removed, the line, status 130. For a stop asked
// another way (the cancel line of an import's progress stream: a Windows GUI
// cannot send Ctrl-C to a program it started).
[[noreturn]] void endAsInterrupted();

// Where tryCreate says that it removed temporary files of dead runs: once
// per folder and process, with the folder (as the user spelled the target's
// folder, "" for the current one) and how many. Unset, it says nothing.
// Called from the thread that made the AtomicFile.
void reportRemovedTemporaries(std::function<void(const std::u16string& folder, int count)> reporter);

// Our temporary files in folder ("" for the current one) whose writer has
// died: named as AtomicFile names them and held by nobody. Removes nothing.
std::vector<NativePath> deadTemporaries(const std::u16string& folder);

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
// A free slot holding path, or -1 when none is free or path does not fit
// (with its terminating zero: kTemporaryPathUnits - 1 units at most).
int registerTemporary(const NativePath& path);
void unregisterTemporary(int slot);
// AtomicFiles of this process committed so far.
std::atomic<int>& committedCount();

// Whether name is one AtomicFile gives its temporary files:
// ".kelvaro-" + 8 letters or digits + ".tmp".
bool isTemporaryName(const NativePath& name);

// The reporter's side of tryCreate: says count for folder unless folder was
// said before in this process (a folder is searched once).
bool firstSearchOf(const NativePath& folder);
void sayRemoved(const std::u16string& folder, int count);

// Removes dead runs' temporary files from folder (a listing prefix: "" or
// ending in a separator), once per folder and process, and says how many
// went (targetShown: the target as the user spelled it). The file system
// tells which are dead.
void removeDeadTemporaries(FileSystem& files, const NativePath& folder, const std::u16string& targetShown);

}  // namespace internal

}  // namespace kelvaro
