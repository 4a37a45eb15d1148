/*
 * Checks how a path is split at its last '/' into the folder, which keeps the separator, and the
 * title, which loses its extension.
 */
#include "platform/path.h"

#include <gtest/gtest.h>

namespace kelvaro {
namespace {

// The '/' separator of POSIX; tests/win32 has the backslash rules of Windows.
#ifndef _WIN32
TEST(Path, FolderNameAndTitle) {
  // Only the last dot of the name starts the extension: "clip.0001.bmp" gives "clip.0001", and the
  // dot in "dir.d/" doesn't count.
  struct Case {
    const char16_t* path;
    const char16_t* folder;
    const char16_t* title;
  } cases[] = {
      {u"clips/frame0120.bmp", u"clips/", u"frame0120"},
      {u"/a/b/clip.0001.bmp", u"/a/b/", u"clip.0001"},
      {u"frame0001.bmp", u"", u"frame0001"},
      {u"dir.d/noext", u"dir.d/", u"noext"},
      {u"back\\slash.bmp", u"", u"back\\slash"},
      {u"/", u"/", u""},
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(folderOf(c.path), c.folder) << toNativePath(c.path);
    EXPECT_EQ(fileTitleOf(c.path), c.title) << toNativePath(c.path);
  }
}
#endif

}  // namespace
}  // namespace kelvaro
