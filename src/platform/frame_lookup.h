// Finding a frame's bitmap file on a case-sensitive file system. Frame paths
// end in ".BMP" while picked files usually end in ".bmp": when the exact path
// cannot be opened, the one name in its folder equal to it without regard to
// ASCII case is tried. Each folder is scanned at most once per FrameLookup
// (one run), so a long series costs one directory scan, not one per frame.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "file.h"

#include "path.h"

namespace kelvaro {

// One entry of a folder listing.
struct FolderEntry {
  enum class Kind {
    kRegular,  // a regular file (not a link)
    kFolder,
    kOther,    // a device, FIFO, socket
    kUnknown,  // a link, or a file system that does not say: open it to know
  };
  std::basic_string_view<NativePath::value_type> name;  // valid during the visit only
  Kind kind = Kind::kUnknown;
  // The entry's own inode (POSIX; 0 on Windows): for kRegular and kFolder
  // the file's identity on the folder's device.
  std::uint64_t inode = 0;
};

// Calls visit for every entry of folderPath (empty for the current folder,
// else ending in a separator) except "." and "..", in the order the system
// lists them: one pass over the folder. False when the folder cannot be
// listed.
bool listFolder(const NativePath& folderPath, const std::function<void(const FolderEntry&)>& visit);

// The names in folderPath (ending in a separator, or empty for the current
// folder) under which the file id can be reached, links followed.
std::vector<NativePath> namesWithIdentity(const NativePath& folderPath, FileId id);

// ASCII letters A-Z lowered; every other unit unchanged.
NativePath asciiLower(const NativePath& name);

class FrameLookup {
 public:
  // The other spelling of path that exists in its folder, when exactly one
  // name there equals its file name without regard to ASCII case and that
  // name differs from it. Nothing otherwise (and always on Windows, whose
  // file systems already match without regard to case).
  std::optional<NativePath> caseInsensitiveMatch(const NativePath& path);

  // The same answer from a folder this lookup has already scanned, without
  // scanning: lets a long series open each frame under its real name at
  // once, instead of a failing open of the exact path first. The listing
  // answers for the exact name too, so the exact path still wins.
  std::optional<NativePath> knownOtherSpelling(const NativePath& path);

 private:
  struct Folder {
    // ASCII-lower-cased name -> the real name, or empty when two names clash.
    std::unordered_map<NativePath, NativePath> names;
  };
  const Folder& folder(const NativePath& folderPath);
  std::optional<NativePath> match(const NativePath& path, bool scan);

  std::unordered_map<NativePath, Folder> m_folders;
  // The folder of the last lookup: a series asks for the same one every time.
  const Folder* m_lastFolder = nullptr;
  NativePath m_lastFolderPath;
  NativePath m_lowered;
};

}  // namespace kelvaro
