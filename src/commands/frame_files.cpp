// FrameFiles: one listing of the frames' folder per run, kept as a vector
// sorted by name key, so each frame finds its spelling without hashing.
#include "commands/frame_files.h"

#include <algorithm>

#include "platform/failure.h"
#include "platform/path.h"

namespace kelvaro {

FrameFiles::FrameFiles(const BitmapSeries& series) : m_names(series) {}

void FrameFiles::listOnce(const std::optional<FileId>& sought) {
  if (m_listingTried) return;
  m_listingTried = true;
  const std::size_t prefixSize = m_names.prefixSize();
  m_listed = listFolder(m_names.folder(), [&](const FolderEntry& entry) {
    const std::optional<std::int64_t> key = m_names.keyOfName(entry.name);
    if (!key) return;
    // The name must be that of a frame of the series (its own index, in range).
    bool exact = false;
    bool served = false;
    m_names.forEachIndexNamed(entry.name, [&](std::int32_t index) {
      served = true;
      exact = m_names.fileName(index) == entry.name;
      return false;
    });
    if (!served) return;
    if (sought && !m_soughtFound) m_soughtFound = isFrameWithIdentity(entry, *sought);
    std::uint32_t spelling = kExactSpelling;
    if (!exact) {
      const FrameNames::NativeView prefix = entry.name.substr(0, prefixSize);
      const FrameNames::NativeView extension = entry.name.substr(entry.name.size() - 4);
      const auto same = [&](const Spelling& s) { return s.prefix == prefix && s.extension == extension; };
      auto it = std::find_if(m_spellings.rbegin(), m_spellings.rend(), same);
      if (it == m_spellings.rend()) {
        m_spellings.push_back(Spelling{NativePath(prefix), NativePath(extension)});
        it = m_spellings.rbegin();
      }
      spelling = static_cast<std::uint32_t>(m_spellings.rend() - it - 1);
    }
    m_listing.push_back(Listed{*key, spelling, entry.kind, true});
  });
  // One name, several spellings: the exact one first; without it, two other
  // spellings clash and neither is taken.
  std::sort(m_listing.begin(), m_listing.end(), [](const Listed& a, const Listed& b) {
    return a.key != b.key ? a.key < b.key : a.exact() > b.exact();
  });
  for (std::size_t k = 0; k < m_listing.size();) {
    std::size_t end = k + 1;
    while (end < m_listing.size() && m_listing[end].key == m_listing[k].key) ++end;
    if (!m_listing[k].exact() && end - k > 1) {
      for (std::size_t j = k; j < end; ++j) m_listing[j].usable = false;
    }
    k = end;
  }
  m_listing.shrink_to_fit();
}

const FrameFiles::Listed* FrameFiles::find(std::int32_t index) {
  listOnce();
  const std::int64_t key = m_names.key(index);
  // The run asks for index after index: the next entry is usually the one.
  if (m_cursor < m_listing.size() && m_listing[m_cursor].key < key) ++m_cursor;
  if (m_cursor >= m_listing.size() || m_listing[m_cursor].key != key) {
    const auto it = std::lower_bound(m_listing.begin(), m_listing.end(), key,
                                     [](const Listed& l, std::int64_t k) { return l.key < k; });
    m_cursor = static_cast<std::size_t>(it - m_listing.begin());
  }
  if (m_cursor < m_listing.size() && m_listing[m_cursor].key == key && m_listing[m_cursor].usable) {
    return &m_listing[m_cursor];
  }
  return nullptr;
}

const NativePath& FrameFiles::listedPath(const Listed& listed, std::int32_t index) {
  const NativePath& exact = m_names.native(index);
  if (listed.exact()) return exact;
  const Spelling& spelling = m_spellings[listed.spelling];
  const std::size_t folder = m_names.folder().size();
  m_path.assign(exact, 0, folder);
  m_path += spelling.prefix;
  m_path.append(exact, folder + spelling.prefix.size(), exact.size() - folder - spelling.prefix.size() - 4);
  m_path += spelling.extension;
  return m_path;
}

bool FrameFiles::isFrameWithIdentity(const FolderEntry& entry, FileId id) const {
  // A plain entry's inode is the file's own: only a match needs the full identity.
  const bool plain = entry.kind == FolderEntry::Kind::kRegular || entry.kind == FolderEntry::Kind::kFolder;
  if (plain && entry.inode != 0 && entry.inode != id.inode) return false;
  return fileIdOf(m_names.folder() + NativePath(entry.name)) == id;
}

std::optional<File> FrameFiles::open(std::int32_t index) {
  if (const Listed* listed = find(index)) {
    if (listed->kind == FolderEntry::Kind::kFolder && listed->exact()) return std::nullopt;
    const NativePath& path = listedPath(*listed, index);
    if (std::optional<File> frame = File::tryOpenListed(path, listed->kind == FolderEntry::Kind::kRegular)) {
      return frame;
    }
    if (listed->exact()) return std::nullopt;  // the exact path was this one
  }
  // Not listed (or listed after the scan): the exact path still decides.
  return File::tryOpenListed(m_names.native(index), false);
}

std::vector<std::u16string> FrameFiles::caseClashes(std::int32_t index) {
  std::vector<std::u16string> paths;
  if (find(index) != nullptr) return paths;
  const std::int64_t key = m_names.key(index);
  auto it = std::lower_bound(m_listing.begin(), m_listing.end(), key,
                             [](const Listed& l, std::int64_t k) { return l.key < k; });
  for (; it != m_listing.end() && it->key == key; ++it) {
    if (it->usable) return {};  // one name, or the exact one among them
    paths.push_back(fromNativePath(listedPath(*it, index)));
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

Failure FrameFiles::failureNaming(const Failure& failure, std::int32_t index) const {
  return failure.withPath(m_names.display(index));
}

std::optional<std::vector<std::int32_t>> FrameFiles::listedIndices() {
  listOnce();
  if (!m_listed) return std::nullopt;
  std::vector<std::int32_t> indices;
  for (std::size_t k = 0; k < m_listing.size(); ++k) {
    if (k > 0 && m_listing[k].key == m_listing[k - 1].key) continue;
    m_names.forEachIndexWithKey(m_listing[k].key, [&](std::int32_t index) {
      indices.push_back(index);
      return true;
    });
  }
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  return indices;
}

bool FrameFiles::listsFrameWithIdentity(FileId id) {
  if (!m_listingTried) {
    listOnce(id);
    return m_soughtFound;
  }
  // Asked after the listing (not the run's order): one more pass over the folder.
  bool found = false;
  listFolder(m_names.folder(), [&](const FolderEntry& entry) {
    if (found || !m_names.keyOfName(entry.name)) return;
    bool served = false;
    m_names.forEachIndexNamed(entry.name, [&](std::int32_t) {
      served = true;
      return false;
    });
    found = served && isFrameWithIdentity(entry, id);
  });
  return found;
}

SeriesWalk::SeriesWalk(FrameFiles& files, std::int32_t firstIndex, std::int32_t lastIndex, Order order)
    : m_files(files), m_next(firstIndex), m_last(lastIndex) {
  if (order == Order::kListedOnly) m_listed = files.listedIndices();
}

bool SeriesWalk::step(FrameVisitor& visitor) {
  if (m_ended || m_next > m_last) return false;
  if (m_listed) {
    // The next listed index at or after m_next, or past the last.
    while (m_listedAt < m_listed->size() && (*m_listed)[m_listedAt] < m_next) ++m_listedAt;
    const std::int64_t listed = m_listedAt < m_listed->size() ? (*m_listed)[m_listedAt] : m_last + 1;
    if (listed > m_next) {
      const std::int64_t runEnd = std::min(listed - 1, m_last);
      const bool goOn = visitor.missing(static_cast<std::int32_t>(m_next), static_cast<std::int32_t>(runEnd));
      m_next = runEnd + 1;
      m_ended = !goOn;
      return goOn && m_next <= m_last;
    }
  }
  const auto index = static_cast<std::int32_t>(m_next++);
  std::optional<File> file = m_files.open(index);
  bool goOn = false;
  try {
    goOn = visitor.frame(index, file ? &*file : nullptr);
  } catch (const Failure& failure) {
    // The frame's File carries no name: the failure gets it now.
    if (failure.kind() == FailureKind::kFile && failure.path().empty()) throw m_files.failureNaming(failure, index);
    throw;
  }
  m_ended = !goOn;
  return goOn && m_next <= m_last;
}

}  // namespace kelvaro
