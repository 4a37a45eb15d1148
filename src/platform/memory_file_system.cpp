// The in-memory tree behind File while one is installed (tests, fuzzing).
#include "platform/memory_file_system.h"

#include <cerrno>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/file_posix.h"

namespace kelvaro {

namespace {

// The device number the tree's identities carry, so that they never equal a
// real file's.
constexpr std::uint64_t kMemoryDevice = std::numeric_limits<std::uint64_t>::max();

}  // namespace

// Registers the hold on the node, which every open of the same file shares, so later opens see it
// whichever path they came by. The open keeps the node alive by itself, but it only points at the
// tree: the tree must outlive it, as close() counts down through m_tree.
MemoryOpenFile::MemoryOpenFile(MemoryFileSystem& tree, std::shared_ptr<MemoryNode> node, MemoryHold hold)
    : m_tree(&tree), m_node(std::move(node)), m_hold(hold) {
  if (m_hold == MemoryHold::kExclusive) m_node->exclusiveHeld = true;
  if (m_hold == MemoryHold::kShared) ++m_node->sharedHolds;
  ++m_tree->m_openCount;
  ++m_tree->m_opensMade;
}

MemoryOpenFile::~MemoryOpenFile() { close(); }

void MemoryOpenFile::close() {
  // An empty m_node marks a closed file, so a second close, or the destructor after an explicit
  // one, neither releases the hold nor lowers the count again.
  if (!m_node) return;
  if (m_hold == MemoryHold::kExclusive) m_node->exclusiveHeld = false;
  if (m_hold == MemoryHold::kShared) --m_node->sharedHolds;
  m_node.reset();
  --m_tree->m_openCount;
}

// Trades the exclusive hold for a shared one in place, without a moment in which the file is
// unheld. An open with no hold or a shared one is left as it is. The file must still be open.
void MemoryOpenFile::shareReading() {
  if (m_hold != MemoryHold::kExclusive) return;
  m_node->exclusiveHeld = false;
  ++m_node->sharedHolds;
  m_hold = MemoryHold::kShared;
}

int MemoryOpenFile::read(std::uint8_t* data, std::size_t n, std::size_t& got) {
  const int error = readAt(m_position, data, n, got);
  // readAt sets got to 0 before anything can fail, so a failed read leaves the position where it
  // was.
  m_position += got;
  return error;
}

int MemoryOpenFile::readAt(std::uint64_t offset, std::uint8_t* data, std::size_t n, std::size_t& got) const {
  got = 0;
  // Comes before the planted error: an empty read succeeds even on a file set to fail.
  if (n == 0) return 0;
  if (m_node->readError != 0) return m_node->readError;
  const std::vector<std::uint8_t>& bytes = m_node->bytes;
  // At or past the end is an ordinary end of file, 0 bytes and no error. It also keeps the
  // subtraction below from wrapping.
  if (offset >= bytes.size()) return 0;
  // With 120 bytes in the file, offset 90 and n 100, got becomes 30.
  got = static_cast<std::size_t>(std::min<std::uint64_t>(n, bytes.size() - offset));
  if (got != 0) std::memcpy(data, bytes.data() + offset, got);
  return 0;
}

int MemoryOpenFile::write(const std::uint8_t* data, std::size_t n) {
  if (n == 0) return 0;
  MemoryFileSystem& tree = *m_tree;
  // The budget belongs to the tree, so writes to all its files draw on it together. After
  // failWritesAfter(10, e), a write of 6 leaves 4; a write of 5 then fails with e and stores none
  // of its bytes.
  if (tree.m_writeBudget) {
    if (n > *tree.m_writeBudget) {
      // Set to 0 rather than reset: an empty optional would mean no limit, while 0 makes every
      // later non-empty write fail too.
      tree.m_writeBudget = 0;
      return tree.m_writeError;
    }
    *tree.m_writeBudget -= n;
  }
  std::vector<std::uint8_t>& bytes = m_node->bytes;
  const std::uint64_t end = m_position + n;
  // Grows only, so a write inside the file overwrites in place. After a seek past the end the gap
  // is filled with zeros: 4 bytes, position 10 and n 3 give 13 bytes, with 4 to 9 zero.
  if (end > bytes.size()) bytes.resize(static_cast<std::size_t>(end));
  std::memcpy(bytes.data() + m_position, data, n);
  m_position = end;
  tree.m_bytesWritten += n;
  return 0;
}

std::uint64_t MemoryOpenFile::length() const { return m_node->bytes.size(); }

FileId MemoryOpenFile::id() const { return m_node->id; }

MemoryFileSystem::MemoryFileSystem() = default;

// Uninstalls first, so that the current file system is not left pointing at a destroyed tree.
MemoryFileSystem::~MemoryFileSystem() { uninstall(); }

void MemoryFileSystem::install() { FileSystem::install(this); }

void MemoryFileSystem::uninstall() {
  // Does nothing unless this tree is the current one, so a tree installed after it stays in place.
  if (&FileSystem::current() == this) FileSystem::install(nullptr);
}

// Gives the spelling used for keys in m_entries: "a//" becomes "a". The size test keeps "/" whole,
// and an empty path stays empty.
NativePath MemoryFileSystem::withoutTrailingSlash(const NativePath& path) {
  NativePath out = path;
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// "a/b" gives "a", "/a" gives "/", and a bare "a" gives the empty path, which stands for the
// current folder.
NativePath MemoryFileSystem::parentOf(const NativePath& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == NativePath::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

FileId MemoryFileSystem::nextId() { return FileId{kMemoryDevice, ++m_lastInode}; }

bool MemoryFileSystem::folderExists(const NativePath& folder) const {
  // The current folder and the root exist without an entry of their own. This is also what ends
  // the recursion in addFolder.
  if (folder.empty() || folder == "/") return true;
  const auto it = m_entries.find(folder);
  // An entry without a node is a folder; one with a node is a file.
  return it != m_entries.end() && !it->second.node;
}

bool MemoryFileSystem::isFolder(const NativePath& path) const {
  // An empty path is no folder here, although folderExists accepts it, so callers that allow the
  // current folder test for empty first.
  return !path.empty() && folderExists(withoutTrailingSlash(path));
}

void MemoryFileSystem::addFolder(const NativePath& path) {
  const NativePath folder = withoutTrailingSlash(path);
  if (folderExists(folder)) return;
  // Parents go in first: adding "a/b/c" to an empty tree creates "a", then "a/b", then "a/b/c".
  addFolder(parentOf(folder));
  m_entries[folder] = Entry{nullptr, nextId()};
}

void MemoryFileSystem::addFile(const NativePath& path, std::span<const std::uint8_t> bytes) {
  addFolder(parentOf(path));
  auto node = std::make_shared<MemoryNode>();
  node->bytes.assign(bytes.begin(), bytes.end());
  node->id = nextId();
  // Replaces an earlier file of this path with a new node and a new identity. Opens of the earlier
  // one keep their old node and its bytes.
  m_entries[path] = Entry{node, node->id};
}

void MemoryFileSystem::clear() {
  // Drops the entries but not the inode counter, so identities handed out before are not given
  // again. Files still open keep their nodes.
  m_entries.clear();
  m_writeBudget.reset();
  m_writeError = 0;
  m_bytesWritten = 0;
}

const std::vector<std::uint8_t>* MemoryFileSystem::bytesOf(const NativePath& path) const {
  const auto it = m_entries.find(path);
  if (it == m_entries.end() || !it->second.node) return nullptr;
  // Points into the live node: a later write can move the bytes, and removing the file can free
  // them.
  return &it->second.node->bytes;
}

std::vector<NativePath> MemoryFileSystem::filePaths() const {
  std::vector<NativePath> paths;
  for (const auto& [path, entry] : m_entries) {
    if (entry.node) paths.push_back(path);
  }
  return paths;
}

void MemoryFileSystem::failWritesAfter(std::uint64_t bytesBeforeFailure, int error) {
  m_writeBudget = bytesBeforeFailure;
  m_writeError = error;
}

bool MemoryFileSystem::failReadsOf(const NativePath& path, int error) {
  const auto it = m_entries.find(path);
  if (it == m_entries.end() || !it->second.node) return false;
  // Stored on the node, not the path, so it also strikes files already open and follows the file
  // through a rename. An error of 0 lifts it.
  it->second.node->readError = error;
  return true;
}

int MemoryFileSystem::openRead(const NativePath& path, MemoryHold hold, std::unique_ptr<MemoryOpenFile>& out) {
  out.reset();
  if (path.empty()) return ENOENT;
  if (!folderExists(parentOf(path))) return ENOTDIR;
  const auto it = m_entries.find(withoutTrailingSlash(path));
  if (it == m_entries.end()) return ENOENT;
  if (!it->second.node) return EISDIR;
  MemoryNode& node = *it->second.node;
  // An exclusive open is refused by either kind of hold, a shared one only by an exclusive hold,
  // and an open with kNone by neither.
  const bool kept = hold == MemoryHold::kExclusive ? node.exclusiveHeld || node.sharedHolds > 0
                                                  : hold == MemoryHold::kShared && node.exclusiveHeld;
  if (kept) return EWOULDBLOCK;
  out = std::make_unique<MemoryOpenFile>(*this, it->second.node, hold);
  return 0;
}

int MemoryFileSystem::openWrite(const NativePath& path, bool exclusive, std::span<const FileId> mustNotBe,
                                std::unique_ptr<MemoryOpenFile>& out) {
  out.reset();
  if (path.empty()) return ENOENT;
  if (!folderExists(parentOf(path))) return ENOTDIR;
  const auto it = m_entries.find(path);
  if (it != m_entries.end()) {
    // Exclusive creation refuses whatever has the name, folder or file, before looking any
    // further.
    if (exclusive) return EEXIST;
    if (!it->second.node) return EISDIR;
    MemoryNode& node = *it->second.node;
    // Compared by identity, so an input is recognised under whatever path it now has. This and the
    // hold check must precede clear(), so that a refused open leaves the contents untouched.
    if (std::find(mustNotBe.begin(), mustNotBe.end(), node.id) != mustNotBe.end()) return EEXIST;
    if (node.exclusiveHeld || node.sharedHolds > 0) return EWOULDBLOCK;
    // The node is kept and only emptied, so the file keeps its identity, and readers without a
    // hold see it become empty.
    node.bytes.clear();
    out = std::make_unique<MemoryOpenFile>(*this, it->second.node, MemoryHold::kExclusive);
    return 0;
  }
  auto node = std::make_shared<MemoryNode>();
  node->id = nextId();
  m_entries[path] = Entry{node, node->id};
  out = std::make_unique<MemoryOpenFile>(*this, node, MemoryHold::kExclusive);
  return 0;
}

int MemoryFileSystem::rename(const NativePath& from, const NativePath& to, bool replace) {
  const auto source = m_entries.find(from);
  if (source == m_entries.end()) return folderExists(parentOf(from)) ? ENOENT : ENOTDIR;
  if (!folderExists(parentOf(to))) return ENOTDIR;
  if (!source->second.node) return EISDIR;  // the tree's folders stay where they are
  const auto target = m_entries.find(to);
  if (target != m_entries.end() && !replace) return EEXIST;
  if (target != m_entries.end() && !target->second.node) return EISDIR;
  // Copied out before the erase, which destroys the source entry; this also makes a rename onto
  // itself with replace come out right. The node moves along with its identity and holds, while
  // opens of a replaced target keep the old node.
  Entry moved = source->second;
  m_entries.erase(source);
  m_entries[to] = std::move(moved);
  return 0;
}

int MemoryFileSystem::remove(const NativePath& path) {
  const auto it = m_entries.find(path);
  if (it == m_entries.end()) return folderExists(parentOf(path)) ? ENOENT : ENOTDIR;
  if (!it->second.node) return EISDIR;
  // Takes away the name only. Opens still share the node and go on reading and writing it.
  m_entries.erase(it);
  return 0;
}

std::optional<FileId> MemoryFileSystem::idOf(const NativePath& path) const {
  if (path.empty()) return std::nullopt;
  const NativePath key = withoutTrailingSlash(path);
  // Neither has an entry, so both get the fixed inode 0; nextId raises its counter before handing
  // out a number.
  if (key == "/" || key == ".") return FileId{kMemoryDevice, 0};
  const auto it = m_entries.find(key);
  if (it == m_entries.end()) return std::nullopt;
  return it->second.id;
}

std::vector<NativePath> MemoryFileSystem::namesIn(const NativePath& folderPath) const {
  std::vector<NativePath> names;
  const NativePath folder = withoutTrailingSlash(folderPath);
  if (!folderExists(folder)) return names;
  const NativePath prefix = folder.empty() ? NativePath() : (folder == "/" ? folder : folder + "/");
  // The keys are sorted, so those sharing the prefix lie together and the first mismatch ends the
  // scan. For "a" with "a/b", "a/b/c" and "a/d" the names are "b" and "d"; the nested path is
  // dropped for its further slash.
  for (auto it = m_entries.lower_bound(prefix); it != m_entries.end(); ++it) {
    const NativePath& path = it->first;
    if (path.compare(0, prefix.size(), prefix) != 0) break;
    const NativePath rest = path.substr(prefix.size());
    if (!rest.empty() && rest.find('/') == NativePath::npos) names.push_back(rest);
  }
  return names;
}

namespace {

// One open of the tree as a File sees it: its errno values become the
// failures the POSIX file system gives.
class MemoryFile final : public OpenFile {
 public:
  explicit MemoryFile(std::unique_ptr<MemoryOpenFile> open) : m_open(std::move(open)) {}

  FileId id(const std::u16string&) const override { return m_open->id(); }
  std::uint64_t length(const std::u16string&) const override { return m_open->length(); }
  bool isRegularFile() const override { return true; }  // the tree opens files only
  std::size_t read(std::uint8_t* data, std::size_t n, const std::u16string& displayPath) override {
    std::size_t got = 0;
    if (const int error = m_open->read(data, n, got); error != 0) throw posix::failureOf(error, displayPath);
    return got;
  }
  std::size_t readAt(std::uint64_t offset, std::uint8_t* data, std::size_t n,
                     const std::u16string& displayPath) override {
    std::size_t got = 0;
    if (const int error = m_open->readAt(offset, data, n, got); error != 0) throw posix::failureOf(error, displayPath);
    return got;
  }
  void seek(std::uint64_t offset, const std::u16string&) override { m_open->seek(offset); }
  void write(const std::uint8_t* data, std::size_t n, const std::u16string& displayPath) override {
    if (const int error = m_open->write(data, n); error != 0) throw posix::failureOf(error, displayPath);
  }
  void sync(const std::u16string&) override {}  // the tree has no device to reach
  void shareReading(const std::u16string&) override { m_open->shareReading(); }
  void close(const std::u16string&) override { m_open->close(); }
  bool reserve(std::uint64_t) override { return true; }
  std::optional<std::vector<FileExtent>> extents() override { return std::nullopt; }
  void dropCache() override {}

 private:
  std::unique_ptr<MemoryOpenFile> m_open;
};

// The hold of a read open: a shared open is a plain one on POSIX.
MemoryHold holdFor(Sharing sharing) { return sharing == Sharing::kExclusive ? MemoryHold::kExclusive : MemoryHold::kNone; }

}  // namespace

std::unique_ptr<OpenFile> MemoryFileSystem::openRead(const NativePath& path, Sharing sharing,
                                                     const std::u16string& displayPath) {
  std::unique_ptr<MemoryOpenFile> open;
  // Only an exclusive request takes a hold; others pass kNone and so open even a file that is
  // being written.
  if (const int error = openRead(path, holdFor(sharing), open); error != 0) {
    throw posix::failureOf(error, path, displayPath, *this);
  }
  return std::make_unique<MemoryFile>(std::move(open));
}

std::unique_ptr<OpenFile> MemoryFileSystem::tryOpenRead(const NativePath& path, Sharing sharing) {
  std::unique_ptr<MemoryOpenFile> open;
  // Every failure ends as nullptr; a caller that needs the reason has to use the throwing
  // openRead.
  if (openRead(path, holdFor(sharing), open) != 0) return nullptr;
  return std::make_unique<MemoryFile>(std::move(open));
}

std::unique_ptr<OpenFile> MemoryFileSystem::tryOpenListed(const NativePath& path, bool) {
  return tryOpenRead(path, Sharing::kShared);
}

std::unique_ptr<OpenFile> MemoryFileSystem::tryCreateOrEmpty(const NativePath& path, std::span<const FileId> mustNotBe) {
  std::unique_ptr<MemoryOpenFile> open;
  // Not exclusive: an existing file is emptied, unless its identity is in mustNotBe or some open
  // holds it.
  if (openWrite(path, false, mustNotBe, open) != 0) return nullptr;
  return std::make_unique<MemoryFile>(std::move(open));
}

bool MemoryFileSystem::listFolder(const NativePath& folderPath, const std::function<void(const FolderEntry&)>& visit) {
  if (!folderPath.empty() && !isFolder(folderPath)) return false;
  // The names are collected before the first visit, so visit may change the tree. A file it
  // removes meanwhile is still visited, with inode 0.
  for (const NativePath& name : namesIn(folderPath)) {
    FolderEntry entry;
    entry.name = name;
    entry.kind = isFolder(folderPath + name) ? FolderEntry::Kind::kFolder : FolderEntry::Kind::kRegular;
    if (const std::optional<FileId> id = idOf(folderPath + name)) entry.inode = id->inode;
    visit(entry);
  }
  return true;
}

AtomicFileOpen MemoryFileSystem::tryCreate(const std::u16string& target, const NativePath& path,
                                           const AtomicFileOptions& options) {
  // The POSIX refusals (the tree has no links, devices or modes).
  if (isFolder(path)) return posix::refused(OutputRefusalReason::kFolder);
  if (const std::optional<FileId> id = idOf(path)) {
    // Checked before replace, so an output that is really one of the inputs is reported as kInput
    // whether or not replacing is allowed.
    if (std::find(options.mustNotBe.begin(), options.mustNotBe.end(), *id) != options.mustNotBe.end()) {
      return posix::refused(OutputRefusalReason::kInput);
    }
    if (!options.replace) return posix::refused(OutputRefusalReason::kExists);
    std::unique_ptr<MemoryOpenFile> probe;
    // Opened only to learn whether another open holds the target. The probe closes at the end of
    // this block and releases its own hold.
    if (const int error = openRead(path, MemoryHold::kExclusive, probe); error != 0) return posix::refused(error, true);
  }
  const std::size_t slash = path.rfind('/');
  // Keeps the slash, so "out/a.wav" gives "out/" and the temporary file lands in the target's own
  // folder.
  const NativePath prefix = slash == NativePath::npos ? NativePath() : path.substr(0, slash + 1);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const NativePath temporary = prefix + posix::temporaryName(attempt);
    std::unique_ptr<MemoryOpenFile> open;
    // Exclusive, so a temporary file that already has the name is never emptied; the next attempt
    // tries another name. Errors other than EEXIST end the loop at once, as a new name would not
    // help.
    const int error = openWrite(temporary, true, {}, open);
    if (error == EEXIST) continue;
    if (error != 0) return posix::refused(error, false);
    return opened(File(std::make_unique<MemoryFile>(std::move(open)), target), temporary, path, -1, options.replace);
  }
  // Reached only when all 100 names were taken.
  return posix::refused(EEXIST, false);
}

OutputRename MemoryFileSystem::renameTemporary(File& file, const NativePath& from, const NativePath& to, bool replace) {
  // Closing first releases the exclusive hold, so the file can be opened under its new name as
  // soon as the rename is done.
  file.close();
  return posix::renameOutcome(rename(from, to, replace), replace, to, file.displayPath(), *this);
}

void MemoryFileSystem::syncFolderOf(const NativePath&, const std::u16string&) {}  // no device to reach

// The result is dropped: a name that is already gone is no failure here, and a noexcept cleanup
// has nobody to tell.
void MemoryFileSystem::removeTemporary(const NativePath& path) noexcept { remove(path); }

bool MemoryFileSystem::isDeadTemporary(const NativePath&, FolderEntry::Kind, bool) { return false; }

}  // namespace kelvaro
