// One cached directory scan per folder for case-insensitive frame lookup.
#include "frame_lookup.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "memory_file_system.h"
#endif

#include <memory>

namespace kelvaro {

bool listFolder(const NativePath& folderPath, const std::function<void(const FolderEntry&)>& visit) {
#ifdef _WIN32
  const NativePath pattern = folderPath + L"*";
  WIN32_FIND_DATAW found;
  const HANDLE find = FindFirstFileW(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;  // an empty folder
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    FolderEntry entry;
    entry.name = name;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      entry.kind = FolderEntry::Kind::kUnknown;
    } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      entry.kind = FolderEntry::Kind::kFolder;
    } else {
      entry.kind = FolderEntry::Kind::kRegular;
    }
    visit(entry);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return true;
#else
  const NativePath dirName = folderPath.empty() ? NativePath(".") : folderPath;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(dirName.c_str()), closedir);
  if (!dir) return false;
  while (const dirent* found = readdir(dir.get())) {
    const std::string_view name = found->d_name;
    if (name == "." || name == "..") continue;
    FolderEntry entry;
    entry.name = name;
    entry.inode = static_cast<std::uint64_t>(found->d_ino);
    switch (found->d_type) {
      case DT_REG: entry.kind = FolderEntry::Kind::kRegular; break;
      case DT_DIR: entry.kind = FolderEntry::Kind::kFolder; break;
      case DT_LNK:
      case DT_UNKNOWN: entry.kind = FolderEntry::Kind::kUnknown; break;
      default: entry.kind = FolderEntry::Kind::kOther; break;
    }
    visit(entry);
  }
  return true;
#endif
}

NativePath asciiLower(const NativePath& name) {
  NativePath out = name;
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<NativePath::value_type>(c - 'A' + 'a');
  }
  return out;
}

std::vector<NativePath> namesWithIdentity(const NativePath& folderPath, FileId id) {
  std::vector<NativePath> names;
#ifdef _WIN32
  // Hard links give one file several names; compare identities, not names.
  const NativePath pattern = folderPath + L"*";
  WIN32_FIND_DATAW entry;
  const HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const NativePath name = entry.cFileName;
    if (name == L"." || name == L".." || (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    if (fileIdOf(folderPath + name) == id) names.push_back(name);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
#else
  if (const MemoryFileSystem* tree = MemoryFileSystem::installed()) {
    for (const NativePath& name : tree->namesIn(folderPath)) {
      if (tree->idOf(folderPath + name) == id) names.push_back(name);
    }
    return names;
  }
  const NativePath dirName = folderPath.empty() ? NativePath(".") : folderPath;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(dirName.c_str()), closedir);
  if (!dir) return names;
  const int dirFd = dirfd(dir.get());
  while (const dirent* entry = readdir(dir.get())) {
    // d_ino is the entry's own inode: a plain entry whose inode differs cannot
    // be the file; links and unknown kinds need a stat that follows them.
    const bool plain = entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN;
    if (plain && static_cast<std::uint64_t>(entry->d_ino) != id.inode) continue;
    struct stat st {};
    if (fstatat(dirFd, entry->d_name, &st, 0) != 0) continue;
    if (static_cast<std::uint64_t>(st.st_dev) == id.device && static_cast<std::uint64_t>(st.st_ino) == id.inode) {
      names.emplace_back(entry->d_name);
    }
  }
#endif
  return names;
}

std::optional<NativePath> FrameLookup::caseInsensitiveMatch(const NativePath& path) { return match(path, true); }

std::optional<NativePath> FrameLookup::knownOtherSpelling(const NativePath& path) { return match(path, false); }

std::optional<NativePath> FrameLookup::match(const NativePath& path, bool scan) {
#ifdef _WIN32
  (void)path;
  (void)scan;
  return std::nullopt;
#else
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == NativePath::npos ? 0 : slash + 1;
  const std::string_view folderPath(path.data(), nameStart);
  if (m_lastFolder == nullptr || folderPath != m_lastFolderPath) {
    const NativePath key(folderPath);
    if (scan) {
      m_lastFolder = &folder(key);
    } else {
      const auto it = m_folders.find(key);
      if (it == m_folders.end()) return std::nullopt;
      m_lastFolder = &it->second;
    }
    m_lastFolderPath = key;
  }
  const std::string_view name = std::string_view(path).substr(nameStart);
  m_lowered.assign(name);
  for (auto& c : m_lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const auto it = m_lastFolder->names.find(m_lowered);
  if (it == m_lastFolder->names.end() || it->second.empty() || it->second == name) return std::nullopt;
  NativePath other(folderPath);
  other += it->second;
  return other;
#endif
}

const FrameLookup::Folder& FrameLookup::folder(const NativePath& folderPath) {
  auto [it, inserted] = m_folders.try_emplace(folderPath);
  if (!inserted) return it->second;
#ifndef _WIN32
  auto add = [&names = it->second.names](const NativePath& real) {
    auto [slot, fresh] = names.try_emplace(asciiLower(real), real);
    if (!fresh && slot->second != real) slot->second.clear();  // two spellings: no unique match
  };
  if (const MemoryFileSystem* tree = MemoryFileSystem::installed()) {
    for (const NativePath& real : tree->namesIn(folderPath)) add(real);
    return it->second;
  }
  const NativePath dirName = folderPath.empty() ? NativePath(".") : folderPath;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(dirName.c_str()), closedir);
  if (!dir) return it->second;  // an unreadable folder matches nothing
  while (const dirent* entry = readdir(dir.get())) add(entry->d_name);
#endif
  return it->second;
}

}  // namespace kelvaro
