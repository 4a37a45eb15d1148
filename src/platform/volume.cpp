// The portable half of volume.h: merging extents, and the folder walk.
#include <algorithm>
#include <filesystem>

#include "platform/volume.h"
#include "platform/path.h"

namespace kelvaro {

// Joins file extents that continue one another, and names files by their place below a root.
// filesUnder and pathOnVolume build such a name the same way: both the file and the root are made
// canonical, which resolves links, and the relative part is written with '/' separators after a
// leading '/'.
std::vector<FileExtent> mergedExtents(std::vector<FileExtent> extents) {
  std::vector<FileExtent> merged;
  for (const FileExtent& e : extents) {
    if (!merged.empty()) {
      FileExtent& last = merged.back();
      // Both positions must continue: logical 0, physical 100, length 8 joins logical 8, physical
      // 108, but not logical 8, physical 200. Only neighbours in the list are compared, so the
      // input order decides what can join.
      if (last.plain == e.plain && last.logical + last.length == e.logical && last.physical + last.length == e.physical) {
        last.length += e.length;
        continue;
      }
    }
    merged.push_back(e);
  }
  return merged;
}

std::vector<TreeFile> filesUnder(const std::u16string& folder, const std::u16string& root) {
  std::vector<TreeFile> files;
  std::error_code error;
  const std::filesystem::path start(toNativePath(folder));
  const std::filesystem::path base = std::filesystem::canonical(std::filesystem::path(toNativePath(root)), error);
  std::filesystem::recursive_directory_iterator it(start, std::filesystem::directory_options::skip_permission_denied, error);
  for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    std::error_code e;
    // is_regular_file follows a link to its target, so links need the second test to stay out of
    // the list.
    if (!it->is_regular_file(e) || it->is_symlink(e)) continue;
    const std::filesystem::path full = std::filesystem::canonical(it->path(), e);
    // This error has its own variable, so a file that vanished during the walk is skipped without
    // ending the loop.
    if (e) continue;
    const std::u8string relative = full.lexically_relative(base).generic_u8string();
    std::string path = "/";
    if (relative != u8".") path.append(relative.begin(), relative.end());
    const NativePath& native = it->path().native();
    files.push_back({path, it->file_size(e), fromNativePath(native)});
  }
  // Directory iteration has no set order; sorting makes the result repeatable.
  std::sort(files.begin(), files.end(), [](const TreeFile& a, const TreeFile& b) { return a.path < b.path; });
  return files;
}

std::optional<std::string> pathOnVolume(const std::u16string& path, const std::u16string& root) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::canonical(std::filesystem::path(toNativePath(path)), error);
  if (error) return std::nullopt;
  const std::filesystem::path base = std::filesystem::canonical(std::filesystem::path(toNativePath(root)), error);
  if (error) return std::nullopt;
  const std::filesystem::path relative = full.lexically_relative(base);
  const std::u8string text = relative.generic_u8string();
  if (relative.empty() || text.rfind(u8"..", 0) == 0) return std::nullopt;
  std::string out = "/";
  // "." means that path is the root itself, which is written as "/" alone.
  if (text != u8".") out.append(text.begin(), text.end());
  return out;
}

}  // namespace kelvaro
