// Finding a frame's bitmap file on a case-sensitive file system. Frame paths
// end in ".BMP" while picked files usually end in ".bmp": the exact path is
// tried first, else the one name in the folder equal to it without regard to
// ASCII case. Each folder is scanned at most once per lookup object (one run).
#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "path.h"

namespace kelvaro {

class FrameLookup {
 public:
  // The native path to open for the frame path; the path itself when it
  // exists or when no case-insensitive match is unique.
  NativePath resolve(const NativePath& path);

 private:
  struct Folder {
    // ASCII-lower-cased name -> the real name, or empty when two names clash.
    std::unordered_map<std::string, std::string> names;
  };
  const Folder& folder(const NativePath& folderPath);

  std::unordered_map<NativePath, Folder> m_folders;
};

}  // namespace kelvaro
