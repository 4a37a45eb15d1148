// AtomicFile's portable half: the refusal texts, the registry of temporary
// files that the interrupt handler removes, the search for dead runs'
// temporary files and its report, the commit's steps, and the moves. The
// file system (file_system.h) creates, renames, syncs and removes.
#include "platform/atomic_file.h"

#include <mutex>
#include <set>
#include <utility>

#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/frame_lookup.h"
#include "platform/text.h"

namespace kelvaro {

namespace {

// The folder part of path as the user wrote it, without its last separator
// ("." for a bare name).
std::u16string folderShown(const std::u16string& path) {
  std::u16string folder = folderOf(path);
  if (folder.empty()) return u".";
  // A single character here is the root "/", which must stay, as popping it would leave an empty
  // name. "/out.p2v" gives "/", while "clips/out.p2v" gives "clips".
  if (folder.size() > 1) folder.pop_back();
  return folder;
}

std::mutex& reporterMutex() {
  static std::mutex mutex;
  return mutex;
}

// Read or replace the function only with reporterMutex() held. Being a local static, it is built
// on first use, whatever the order of static initialisation.
std::function<void(const std::u16string&, int)>& reporter() {
  static std::function<void(const std::u16string&, int)> function;
  return function;
}

// Our temporary files in folder (a listing prefix) as the listing names
// them, with what it says each is; collected before any is opened, as a
// removal during the listing could upset it.
std::vector<std::pair<NativePath, FolderEntry::Kind>> temporariesIn(FileSystem& files, const NativePath& folder) {
  std::vector<std::pair<NativePath, FolderEntry::Kind>> found;
  files.listFolder(folder, [&](const FolderEntry& entry) {
    const NativePath name(entry.name);
    // No separator is added here, so folder must be empty or already end in one.
    if (internal::isTemporaryName(name)) found.emplace_back(folder + name, entry.kind);
  });
  return found;
}

}  // namespace

std::u16string OutputRefusal::text(const std::u16string& path) const {
  switch (reason) {
    case OutputRefusalReason::kExists: return path + u" exists (use --force to replace it)";
    case OutputRefusalReason::kFolder: return path + u" is a folder";
    case OutputRefusalReason::kInput: return path + u" is an input of this run";
    case OutputRefusalReason::kHeld: return path + u" is held open by another run";
    case OutputRefusalReason::kReadOnlyFile: return path + u" is a read-only file";
    case OutputRefusalReason::kDanglingLink: return path + u" is a link to a file that does not exist";
    case OutputRefusalReason::kPipeWithoutReader: return path + u" is a pipe that nothing reads";
    case OutputRefusalReason::kMissingFolder: return u"the folder " + folderShown(path) + u" does not exist";
    case OutputRefusalReason::kNotAFolder: return path + u" cannot be made: a part of its path is a file, not a folder";
    case OutputRefusalReason::kNameTooLong: return path + u" cannot be made: the name is too long";
    case OutputRefusalReason::kFolderNotWritable:
      return path + u" cannot be made: the folder " + folderShown(path) + u" does not let this user write in it";
    case OutputRefusalReason::kReadOnlyFileSystem:
      return path + u" cannot be made: " + folderShown(path) + u" is on a read-only file system";
    // Leaves the switch for the general ending below, which adds the system's words when there are
    // some.
    case OutputRefusalReason::kOther: break;
  }
  if (systemText.empty()) return path + u" cannot be written";
  return path + u" cannot be written: " + fromUtf8(systemText).value_or(u"?");
}

void reportRemovedTemporaries(std::function<void(const std::u16string& folder, int count)> function) {
  std::lock_guard<std::mutex> lock(reporterMutex());
  reporter() = std::move(function);
}

namespace internal {

TemporarySlot* temporarySlots() {
  static TemporarySlot slots[kTemporarySlots];
  return slots;
}

// Each slot goes from 0 to 1 to 2. The exchange from 0 to 1 claims it for one thread, so several
// threads can register at once without a lock, and the path is written before the state says it
// may be read.
int registerTemporary(const NativePath& path) {
  if (path.size() >= kTemporaryPathUnits) return -1;  // the terminating zero needs a unit too
  TemporarySlot* slots = temporarySlots();
  for (int i = 0; i < kTemporarySlots; ++i) {
    // Reset on each pass, because a failed exchange overwrites expected with the state it found.
    int expected = 0;
    if (!slots[i].state.compare_exchange_strong(expected, 1)) continue;
    path.copy(slots[i].path, path.size());
    slots[i].path[path.size()] = 0;
    // Stored last, so whoever sees 2 also sees the whole path and its terminating zero.
    slots[i].state.store(2);
    return i;
  }
  return -1;
}

void unregisterTemporary(int slot) {
  // A slot of -1 is accepted and ignored, so a file that got no slot needs no special case. The
  // old path stays in the table; only the state frees it.
  if (slot >= 0 && slot < kTemporarySlots) temporarySlots()[slot].state.store(0);
}

std::atomic<int>& committedCount() {
  static std::atomic<int> count{0};
  return count;
}

bool isTemporaryName(const NativePath& name) {
  constexpr std::size_t kPrefix = 9;  // ".kelvaro-"
  constexpr std::size_t kLetters = 8;
  // 9 + 8 + 4 = 21 units exactly, as in ".kelvaro-ab12cd34.tmp". Checking this first keeps the
  // substr calls and indexes below in range.
  if (name.size() != kPrefix + kLetters + 4) return false;
  const NativePath prefix = name.substr(0, kPrefix);
  const NativePath suffix = name.substr(kPrefix + kLetters);
  for (std::size_t i = 0; i < kPrefix; ++i) {
    if (prefix[i] != static_cast<NativePath::value_type>(".kelvaro-"[i])) return false;
  }
  for (std::size_t i = 0; i < 4; ++i) {
    if (suffix[i] != static_cast<NativePath::value_type>(".tmp"[i])) return false;
  }
  for (std::size_t i = kPrefix; i < kPrefix + kLetters; ++i) {
    const auto c = name[i];
    // Plain range checks do not depend on the locale. Capital letters are rejected.
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

bool firstSearchOf(const NativePath& folder) {
  static std::mutex mutex;
  static std::set<NativePath> searched;
  std::lock_guard<std::mutex> lock(mutex);
  // The folder is marked before its search begins, so a second thread asking meanwhile gets false
  // and does not wait for the result. Folders are compared as text: two spellings of one folder
  // count as two.
  return searched.insert(folder).second;
}

void sayRemoved(const std::u16string& folder, int count) {
  if (count == 0) return;
  // The lock is held during the call, so reports from several threads come one at a time. The
  // reporter must not call reportRemovedTemporaries, which takes the same mutex.
  std::lock_guard<std::mutex> lock(reporterMutex());
  if (reporter()) reporter()(folder, count);
}

void removeDeadTemporaries(FileSystem& files, const NativePath& folder, const std::u16string& targetShown) {
  // An empty prefix is recorded as ".", so the current folder has a non-empty key.
  if (!firstSearchOf(folder.empty() ? NativePath(1, '.') : folder)) return;
  int removed = 0;
  for (const auto& [path, kind] : temporariesIn(files, folder)) {
    if (files.isDeadTemporary(path, kind, true)) ++removed;
  }
  std::u16string shown = folderOf(targetShown);
  // Unlike folderShown, this leaves a bare name's folder empty, which is how the reporter is told
  // of the current folder.
  if (shown.size() > 1) shown.pop_back();
  sayRemoved(shown, removed);
}

}  // namespace internal

std::vector<NativePath> deadTemporaries(const std::u16string& folder) {
  NativePath prefix = toNativePath(folder);
  constexpr auto kSeparator = static_cast<NativePath::value_type>(kFolderSeparator);
  // "clips" becomes "clips/", or the names found would be glued to the folder's name. An empty
  // prefix stays empty and means the current folder.
  if (!prefix.empty() && prefix.back() != kSeparator && prefix.back() != '/') prefix.push_back(kSeparator);
  FileSystem& files = FileSystem::current();
  std::vector<NativePath> dead;
  for (const auto& [path, kind] : temporariesIn(files, prefix)) {
    if (files.isDeadTemporary(path, kind, false)) dead.push_back(path);
  }
  return dead;
}

// AtomicFile's constructor is private and friendship is not inherited, so classes derived from
// FileSystem need this member to build one.
AtomicFileOpen FileSystem::opened(File file, NativePath temporary, NativePath target, int slot, bool replace) {
  return AtomicFileOpen{AtomicFile(*this, std::move(file), std::move(temporary), std::move(target), slot, replace), {}};
}

AtomicFileOpen AtomicFile::tryCreate(const std::u16string& target, const AtomicFileOptions& options) {
  const NativePath path = toNativePath(target);
  if (path.empty()) return AtomicFileOpen{std::nullopt, OutputRefusal{OutputRefusalReason::kOther, "no file name was given"}};
  return FileSystem::current().tryCreate(target, path, options);
}

AtomicFile::AtomicFile(FileSystem& files, File file, NativePath temporary, NativePath target, int slot, bool replace)
    : m_files(&files),
      m_file(std::move(file)),
      m_temporary(std::move(temporary)),
      m_target(std::move(target)),
      m_slot(slot),
      m_replace(replace) {}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : m_files(other.m_files),
      m_file(std::move(other.m_file)),
      m_temporary(std::exchange(other.m_temporary, NativePath())),
      m_target(std::move(other.m_target)),
      m_slot(std::exchange(other.m_slot, -1)),
      m_replace(other.m_replace) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    // Removes this object's own uncommitted temporary file before its path is overwritten. On
    // self-assignment that would destroy the very file being kept, hence the check above.
    discard();
    m_files = other.m_files;
    m_file = std::move(other.m_file);
    m_temporary = std::exchange(other.m_temporary, NativePath());
    m_target = std::move(other.m_target);
    m_slot = std::exchange(other.m_slot, -1);
    m_replace = other.m_replace;
  }
  return *this;
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() noexcept {
  // True after a commit, a move or an earlier discard, and when writing directly, so repeated
  // calls do nothing.
  if (m_temporary.empty()) return;
  try {
    m_file.close();
  } catch (const Failure&) {
    // the bytes are thrown away: a close error changes nothing
  }
  m_files->removeTemporary(m_temporary);
  // Unregistered only after the removal, so an interrupt in between still finds the path in the
  // registry.
  internal::unregisterTemporary(std::exchange(m_slot, -1));
  m_temporary.clear();
}

void AtomicFile::write(const std::uint8_t* data, std::size_t n) { m_file.write(data, n); }

std::optional<OutputRefusal> AtomicFile::commit() {
  // Synced before the rename, so the target's name is not given to bytes that may not have reached
  // the disk.
  m_file.sync();
  if (m_temporary.empty()) {
    m_file.close();
    return std::nullopt;  // written directly
  }
  const OutputRename renamed = m_files->renameTemporary(m_file, m_temporary, m_target, m_replace);
  if (renamed.targetExists || renamed.failure) {
    // Covers both a taken target and a failed rename. The failure lives in renamed, so it can
    // still be thrown after the clean-up.
    discard();
    if (renamed.failure) throw *renamed.failure;
    return OutputRefusal{OutputRefusalReason::kExists, {}};
  }
  internal::unregisterTemporary(std::exchange(m_slot, -1));
  // From here the destructor's discard() has nothing to do.
  m_temporary.clear();
  internal::committedCount().fetch_add(1);
  // Syncing the file does not cover its new name, which is an entry in the folder, so the folder
  // is synced after the rename.
  m_files->syncFolderOf(m_target, m_file.displayPath());
  return std::nullopt;
}

}  // namespace kelvaro
