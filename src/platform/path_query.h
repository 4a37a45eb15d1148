// What a path names, and making a folder: the file-system questions the
// front ends and extract ask before they write.
#pragma once

#include <optional>
#include <string>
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

// The one check of every command that writes a file: when path names this
// process's own stdout or stderr (isStandardStream), the refusal
// "PATH is this run's own stdout or stderr; give a file to write", for the
// written bytes would mix with the report and the messages. Nothing otherwise.
std::optional<std::u16string> ownStreamRefusal(std::u16string_view path);

// Makes the folder (its parent must exist); false when that fails.
bool createFolder(std::u16string_view path);

// Makes the folder and every missing folder above it; false when that fails.
bool createFolders(std::u16string_view path);

}  // namespace kelvaro
