// Path helpers: folder separator, file title, and the native form of a path.
#pragma once

#include <string>
#include <string_view>

namespace kelvaro {

#ifdef _WIN32
inline constexpr char16_t kFolderSeparator = u'\\';
using NativePath = std::wstring;
#else
inline constexpr char16_t kFolderSeparator = u'/';
using NativePath = std::string;
#endif

// The path up to and including its last folder separator; empty when there is none.
std::u16string folderOf(std::u16string_view path);
// The name after the last folder separator.
std::u16string fileNameOf(std::u16string_view path);
// The file name without folder and without its last extension: "clip.0001.bmp"
// gives "clip.0001"; a name without a dot stays whole.
std::u16string fileTitleOf(std::u16string_view path);

NativePath toNativePath(std::u16string_view path);
// The reverse of toNativePath: a path as the system gives it, for messages.
std::u16string fromNativePath(const NativePath& path);

// The path with the system's own separators: on Windows, which takes '/' and
// a backslash alike, every '/' becomes a backslash (a series' folder ends at
// the last backslash); elsewhere the path as it is.
std::u16string withFolderSeparators(std::u16string path);

}  // namespace kelvaro
