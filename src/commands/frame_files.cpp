// FrameFiles: one listing of the frames' folder per run, kept as a table by
// index or a vector sorted by name key, so each frame finds its spelling
// without hashing.
#include "commands/frame_files.h"

#include <algorithm>

#include "platform/failure.h"
#include "platform/path.h"

namespace kelvaro {

FrameFiles::FrameFiles(const BitmapSeries& series) : m_names(series) {}

void FrameFiles::listOnce(const std::optional<FileId>& sought) {
  if (m_listingTried) return;
  m_listingTried = true;
  const std::int64_t count = std::int64_t{m_names.lastIndex()} - m_names.firstIndex() + 1;
  // One name per index: no index below 0 (whose names may hold a sign) and
  // no more indices than the digits tell apart.
  std::int64_t names = 1;
  for (std::int32_t d = 0; d < std::min(std::max(m_names.digitCount(), 0), 10) && names < kDenseLimit; ++d) names *= 10;
  m_dense = m_names.firstIndex() >= 0 && count > 0 && count <= std::min(names, kDenseLimit);
  if (m_dense) m_denseTable.assign(static_cast<std::size_t>(count), 0);
  const std::size_t prefixSize = m_names.prefixSize();
  m_listed = listFolder(m_names.folder(), [&](const FolderEntry& entry) {
    // The name must be that of a frame of the series (its own index, in range).
    const std::optional<FrameNames::NamedFrame> named = m_names.firstFrameNamed(entry.name);
    if (!named) return;
    if (sought && !m_soughtFound) m_soughtFound = isFrameWithIdentity(entry, *sought);
    std::uint32_t spelling = kExactSpelling;
    if (!named->exact) {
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
    keep(Listed{named->key, spelling, entry.kind, true}, named->index);
  });
  if (m_dense) return;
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

void FrameFiles::keep(const Listed& listed, std::int32_t index) {
  if (m_dense) {
    std::uint8_t& slot = m_denseTable[static_cast<std::size_t>(index - m_names.firstIndex())];
    if (slot != 0) {
      // The exact spelling is the one taken, whatever else the folder holds.
      if (m_kinds[slot - 1].exact()) return;
      if (!listed.exact()) {
        leaveDense();  // two other spellings clash: the sorted listing says so
        m_listing.push_back(listed);
        return;
      }
    }
    const auto same = [&](const Listed& k) { return k.spelling == listed.spelling && k.kind == listed.kind; };
    auto it = std::find_if(m_kinds.begin(), m_kinds.end(), same);
    if (it == m_kinds.end()) {
      if (m_kinds.size() == 255) {
        leaveDense();
        m_listing.push_back(listed);
        return;
      }
      m_kinds.push_back(Listed{0, listed.spelling, listed.kind, true});
      it = m_kinds.end() - 1;
    }
    slot = static_cast<std::uint8_t>(it - m_kinds.begin() + 1);
    return;
  }
  m_listing.push_back(listed);
}

void FrameFiles::leaveDense() {
  const std::int32_t first = m_names.firstIndex();
  for (std::size_t p = 0; p < m_denseTable.size(); ++p) {
    if (m_denseTable[p] == 0) continue;
    Listed listed = m_kinds[m_denseTable[p] - 1];
    listed.key = m_names.key(static_cast<std::int32_t>(first + static_cast<std::int64_t>(p)));
    m_listing.push_back(listed);
  }
  m_dense = false;
  m_denseTable = {};
  m_kinds = {};
}

const FrameFiles::Listed* FrameFiles::find(std::int32_t index) {
  listOnce();
  if (m_dense) {
    const std::int64_t at = std::int64_t{index} - m_names.firstIndex();
    if (at < 0 || at >= static_cast<std::int64_t>(m_denseTable.size())) return nullptr;
    const std::uint8_t slot = m_denseTable[static_cast<std::size_t>(at)];
    return slot == 0 ? nullptr : &m_kinds[slot - 1];
  }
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
  if (listed.exact()) return m_names.native(index);
  const Spelling& spelling = m_spellings[listed.spelling];
  return m_names.nativeSpelled(index, spelling.prefix, spelling.extension);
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
  if (m_dense) {
    for (std::size_t p = 0; p < m_denseTable.size(); ++p) {
      if (m_denseTable[p] != 0) indices.push_back(static_cast<std::int32_t>(m_names.firstIndex() + static_cast<std::int64_t>(p)));
    }
    return indices;
  }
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
    if (!found) found = m_names.firstFrameNamed(entry.name) && isFrameWithIdentity(entry, id);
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
