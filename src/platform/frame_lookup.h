// Listing a folder for the frame lookup: frame paths end in ".BMP" while
// picked files usually end in ".bmp", so on a case-sensitive file system a
// run lists the frames' folder once and opens each frame under the spelling
// found there (FrameFiles, src/commands). The listing says what each entry is,
// so that a listed regular file opens without a check of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/path.h"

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

}  // namespace kelvaro
