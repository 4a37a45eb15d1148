// listFolder: one pass over a folder with readdir (FindFirstFile on Windows).
#include "platform/frame_lookup.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/memory_file_system.h"
#endif

#include <memory>

namespace kelvaro {

// Each directory record becomes a fresh FolderEntry handed to visit before the next record is
// fetched. The entry's name is a view into the listing's own storage, so visit must copy it to
// keep it. On POSIX an installed memory tree answers instead of the disk, and what the system
// leaves unsettled goes out as kUnknown.
bool listFolder(const NativePath& folderPath, const std::function<void(const FolderEntry&)>& visit) {
#ifdef _WIN32
  const NativePath pattern = folderPath + L"*";
  WIN32_FIND_DATAW found;
  const HANDLE find = FindFirstFileW(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;  // an empty folder
  do {
    const std::wstring_view name = found.cFileName;
    // In a do-while, continue jumps to the FindNextFileW test, so a skipped name still advances
    // the search.
    if (name == L"." || name == L"..") continue;
    FolderEntry entry;
    entry.name = name;
    // Tested before the directory bit, because a junction or folder link carries both attributes
    // and must not be taken for a plain folder.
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
  if (const MemoryFileSystem* tree = MemoryFileSystem::installed()) {
    if (!folderPath.empty() && !tree->isFolder(folderPath)) return false;
    for (const NativePath& name : tree->namesIn(folderPath)) {
      FolderEntry entry;
      entry.name = name;
      entry.kind = tree->isFolder(folderPath + name) ? FolderEntry::Kind::kFolder : FolderEntry::Kind::kRegular;
      if (const std::optional<FileId> id = tree->idOf(folderPath + name)) entry.inode = id->inode;
      visit(entry);
    }
    return true;
  }
  // opendir fails on an empty string, so the current folder is named outright.
  const NativePath dirName = folderPath.empty() ? NativePath(".") : folderPath;
  // The deleter closes the directory on every way out, also when visit throws.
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

}  // namespace kelvaro
