// What a path names, and making a folder: the file-system questions the
// front ends and extract ask before they write.
#pragma once

#include <string_view>

namespace kelvaro {

enum class PathKind {
  kNone,    // nothing there (or nothing that can be seen)
  kFolder,  // a folder
  kOther,   // a file, a link, a device, ...
};

// The path itself, a link not followed.
PathKind pathKindOf(std::u16string_view path);

// Whether something is there, a link followed to what it names.
bool pathExists(std::u16string_view path);

// Whether path names a folder, a link followed.
bool isFolder(std::u16string_view path);

// Makes the folder (its parent must exist); false when that fails.
bool createFolder(std::u16string_view path);

// Makes the folder and every missing folder above it; false when that fails.
bool createFolders(std::u16string_view path);

}  // namespace kelvaro
