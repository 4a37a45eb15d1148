// Path helpers: the folder separator is '/' on POSIX and '\' on Windows.
#include "platform/path.h"

#include <algorithm>

#include "platform/text.h"

namespace kelvaro {

// Splits UTF-16 paths at their last separator and converts them to and from the system's own path
// type. The split only looks at the text and asks the disk nothing, so folderOf and fileNameOf
// joined give back the whole path.
std::u16string folderOf(std::u16string_view path) {
  const std::size_t at = path.rfind(kFolderSeparator);
  return at == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, at + 1));
}

std::u16string fileNameOf(std::u16string_view path) {
  const std::size_t at = path.rfind(kFolderSeparator);
  return std::u16string(at == std::u16string_view::npos ? path : path.substr(at + 1));
}

std::u16string fileTitleOf(std::u16string_view path) {
  std::u16string name = fileNameOf(path);
  // The last dot counts even as the first character, so ".bmp" has an empty title.
  const std::size_t dot = name.rfind(u'.');
  if (dot != std::u16string::npos) name.erase(dot);
  return name;
}

NativePath toNativePath(std::u16string_view path) {
#ifdef _WIN32
  // wchar_t has 16 bits on Windows, so units copy one to one.
  return NativePath(path.begin(), path.end());
#else
  return toUtf8KeepingBytes(path);
#endif
}

std::u16string fromNativePath(const NativePath& path) {
#ifdef _WIN32
  return std::u16string(path.begin(), path.end());
#else
  return fromUtf8KeepingBytes(path);
#endif
}

std::u16string withFolderSeparators(std::u16string path) {
#ifdef _WIN32
  std::replace(path.begin(), path.end(), u'/', u'\\');
#endif
  return path;
}

}  // namespace kelvaro
