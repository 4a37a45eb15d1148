/*
 * Checks listFolder, which hands each entry of a folder to a callback and returns whether the
 * folder could be listed. The tests fill a temporary folder, collect what the callback receives
 * and compare it with the expected names and kinds.
 */
#include "platform/frame_lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "platform/file.h"
#include "support/fixtures.h"

namespace kelvaro {
namespace {

using testing::Bytes;
using testing::TempDir;
using testing::writeFile;

// Every entry once, with what it is; "." and ".." left out.
TEST(ListFolder, GivesEachEntryOnceWithItsKind) {
  TempDir dir;
  writeFile(dir / "frame0001.bmp", Bytes{1});
  std::filesystem::create_directory(dir / "sub");
#ifndef _WIN32
  writeFile(dir / "Frame0001.BMP", Bytes{2});  // another spelling: another file here
  std::filesystem::create_symlink(dir / "frame0001.bmp", dir / "link.bmp");
#endif
  std::map<std::string, FolderEntry::Kind> seen;
  std::map<std::string, std::uint64_t> inodes;
  // Joining with "" ends the folder path in a separator. The name is copied into a string of its
  // own, since the maps are read after the listing is over.
  const bool listed = listFolder(toNativePath(testing::u16(dir.path() / "")), [&](const FolderEntry& entry) {
    const std::string name = std::filesystem::path(NativePath(entry.name)).string();
    EXPECT_EQ(seen.count(name), 0u) << name << " twice";
    seen[name] = entry.kind;
    inodes[name] = entry.inode;
  });
  ASSERT_TRUE(listed);
  std::map<std::string, FolderEntry::Kind> expected = {
      {"frame0001.bmp", FolderEntry::Kind::kRegular},
      {"sub", FolderEntry::Kind::kFolder},
  };
#ifndef _WIN32
  expected["Frame0001.BMP"] = FolderEntry::Kind::kRegular;
  expected["link.bmp"] = FolderEntry::Kind::kUnknown;  // a link: open it to know
  // A regular entry's inode is the file's identity.
  EXPECT_EQ(inodes["frame0001.bmp"], fileIdOf((dir / "frame0001.bmp").string())->inode);
#endif
  EXPECT_EQ(seen, expected);
}

TEST(ListFolder, AFolderThatCannotBeListedSaysSo) {
  TempDir dir;
  // One counter serves both calls. Neither a missing nor an empty folder reaches the callback, so
  // only the return value tells them apart.
  int calls = 0;
  EXPECT_FALSE(listFolder(toNativePath(testing::u16(dir / "missing" / "")), [&](const FolderEntry&) { ++calls; }));
  EXPECT_EQ(calls, 0);
  TempDir empty;
  EXPECT_TRUE(listFolder(toNativePath(testing::u16(empty.path() / "")), [&](const FolderEntry&) { ++calls; }));
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace kelvaro
