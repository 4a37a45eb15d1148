// Path questions through std::filesystem, which no other folder uses.
#include "platform/path_query.h"

#include <filesystem>
#include <system_error>

#include "platform/file.h"
#include "platform/path.h"

namespace kelvaro {

namespace {

// Answers each question with one std::filesystem call on the native form of the path. The calls
// take an error_code, so a failure in the file system comes back as a negative answer and not as
// an exception. Nothing is held between calls, so an answer can be out of date by the time the
// caller acts on it.
std::filesystem::path nativeOf(std::u16string_view path) { return std::filesystem::path(toNativePath(path)); }

}  // namespace

PathKind pathKindOf(std::u16string_view path) {
  std::error_code ec;
  // symlink_status looks at the link itself: a link to a folder gives kOther, and so does one
  // whose target is gone.
  const std::filesystem::file_status st = std::filesystem::symlink_status(nativeOf(path), ec);
  if (!std::filesystem::exists(st)) return PathKind::kNone;
  return std::filesystem::is_directory(st) ? PathKind::kFolder : PathKind::kOther;
}

std::optional<std::u16string> ownStreamRefusal(std::u16string_view path) {
  if (!isStandardStream(toNativePath(path))) return std::nullopt;
  return std::u16string(path) + u" is this run's own stdout or stderr; give a file to write";
}

bool pathExists(std::u16string_view path) {
  std::error_code ec;
  return std::filesystem::exists(nativeOf(path), ec);
}

bool isFolder(std::u16string_view path) {
  std::error_code ec;
  return std::filesystem::is_directory(nativeOf(path), ec);
}

bool createFolder(std::u16string_view path) {
  std::error_code ec;
  return std::filesystem::create_directory(nativeOf(path), ec);
}

bool createFolders(std::u16string_view path) {
  std::error_code ec;
  return std::filesystem::create_directories(nativeOf(path), ec);
}

}  // namespace kelvaro
