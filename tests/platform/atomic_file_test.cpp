#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/failure.h"
#include "support/fixtures.h"

namespace kelvaro {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::readFile;
using testing::TempDir;
using testing::u16;
using testing::writeFile;

// The names in dir other than those given: what a replace left behind.
std::vector<std::string> othersIn(const fs::path& dir, std::initializer_list<std::string> known) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) names.push_back(name);
  }
  return names;
}

void put(AtomicFile& file, const Bytes& bytes) { file.write(bytes.data(), bytes.size()); }

TEST(AtomicFile, TheTargetChangesOnlyAtCommit) {
  struct Case {
    const char* name;
    bool targetExists;
  } cases[] = {{"new name", false}, {"existing file", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path target = dir / "out.p2v";
    if (c.targetExists) writeFile(target, Bytes(700, 0xEE));
    std::optional<AtomicFile> out = AtomicFile::tryCreate(u16(target));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->displayPath(), u16(target));
    EXPECT_EQ(fs::path(out->temporaryPath()).parent_path(), dir.path()) << "the temporary file sits beside the target";
    put(*out, Bytes(1000, 0x11));
    EXPECT_EQ(fs::exists(target), c.targetExists);
    if (c.targetExists) {
      EXPECT_EQ(readFile(target), Bytes(700, 0xEE)) << "the old bytes stay until commit";
    }
    out->commit();
    EXPECT_EQ(readFile(target), Bytes(1000, 0x11));
    EXPECT_EQ(othersIn(dir.path(), {"out.p2v"}), std::vector<std::string>{});
  }
}

TEST(AtomicFile, AnyEndingButCommitLeavesTheTargetAsItWas) {
  struct Case {
    const char* name;
    bool targetExists;
    bool moved;  // the AtomicFile is moved away before it ends
  } cases[] = {{"new name", false, false}, {"existing file", true, false}, {"moved, then dropped", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path target = dir / "out.p2v";
    if (c.targetExists) writeFile(target, Bytes(700, 0xEE));
    {
      std::optional<AtomicFile> out = AtomicFile::tryCreate(u16(target));
      ASSERT_TRUE(out.has_value());
      put(*out, Bytes(1000, 0x11));
      if (c.moved) {
        AtomicFile other = std::move(*out);
        put(other, Bytes(10, 0x22));
      }
    }
    if (c.targetExists) {
      EXPECT_EQ(readFile(target), Bytes(700, 0xEE));
    } else {
      EXPECT_FALSE(fs::exists(target));
    }
    EXPECT_EQ(othersIn(dir.path(), {"out.p2v"}), std::vector<std::string>{}) << "the temporary file was left";
  }
}

TEST(AtomicFile, RefusesWhatItCannotReplaceAndChangesNothing) {
  TempDir dir;
  writeFile(dir / "input.bmp", Bytes(100, 9));
  fs::create_directory(dir / "folder");
  const FileId input = *fileIdOf((dir / "input.bmp").native());
  const FileId inputs[] = {input};
  struct Case {
    const char* name;
    fs::path target;
  } cases[] = {
      {"missing folder", dir / "missing" / "out.p2v"},
      {"a folder", dir / "folder"},
      {"an input", dir / "input.bmp"},
      {"an input spelled otherwise", dir / "folder" / ".." / "input.bmp"},
      {"an empty path", fs::path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(AtomicFile::tryCreate(c.target.empty() ? u"" : u16(c.target), inputs).has_value());
  }
  EXPECT_EQ(readFile(dir / "input.bmp"), Bytes(100, 9));
  EXPECT_EQ(othersIn(dir.path(), {"input.bmp", "folder"}), std::vector<std::string>{});
}

// The interrupt handler removes what the table holds: each temporary file
// from before it exists until it is renamed or removed.
TEST(AtomicFile, TheInterruptTableHoldsEachTemporaryWhileItLives) {
  auto registered = [](const NativePath& path) {
    const internal::TemporarySlot* slots = internal::temporarySlots();
    for (int i = 0; i < internal::kTemporarySlots; ++i) {
      if (slots[i].state.load() == 2 && NativePath(slots[i].path) == path) return true;
    }
    return false;
  };
  TempDir dir;
  NativePath temporary;
  {
    std::optional<AtomicFile> out = AtomicFile::tryCreate(u16(dir / "a.p2v"));
    ASSERT_TRUE(out.has_value());
    temporary = out->temporaryPath();
    EXPECT_TRUE(registered(temporary));
    std::optional<AtomicFile> committed = AtomicFile::tryCreate(u16(dir / "b.p2v"));
    ASSERT_TRUE(committed.has_value());
    const NativePath other = committed->temporaryPath();
    committed->commit();
    EXPECT_FALSE(registered(other));
  }
  EXPECT_FALSE(registered(temporary));
  // A full table still makes the output; only the interrupt's removal is lost.
  std::vector<int> taken;
  for (int slot; (slot = internal::registerTemporary(NativePath(3, 'x'))) >= 0;) taken.push_back(slot);
  std::optional<AtomicFile> unlisted = AtomicFile::tryCreate(u16(dir / "c.p2v"));
  for (const int slot : taken) internal::unregisterTemporary(slot);
  ASSERT_TRUE(unlisted.has_value());
  unlisted->commit();
  EXPECT_TRUE(fs::exists(dir / "c.p2v"));
}

TEST(AtomicFile, AFileHeldByARunIsNotReplaced) {
  TempDir dir;
  writeFile(dir / "held.p2v", Bytes(10, 3));
  File holder = File::openRead(u16(dir / "held.p2v"));
  EXPECT_FALSE(AtomicFile::tryCreate(u16(dir / "held.p2v")).has_value());
  EXPECT_EQ(othersIn(dir.path(), {"held.p2v"}), std::vector<std::string>{});
}

#ifndef _WIN32  // links and devices of POSIX
TEST(AtomicFile, ALinkIsFollowedToTheFileItNames) {
  TempDir dir;
  fs::create_directory(dir / "real");
  writeFile(dir / "real" / "video.p2v", Bytes(700, 0xEE));
  fs::create_symlink(dir / "real" / "video.p2v", dir / "link.p2v");
  std::optional<AtomicFile> out = AtomicFile::tryCreate(u16(dir / "link.p2v"));
  ASSERT_TRUE(out.has_value());
  put(*out, Bytes(5, 1));
  out->commit();
  EXPECT_TRUE(fs::is_symlink(dir / "link.p2v"));
  EXPECT_EQ(readFile(dir / "real" / "video.p2v"), Bytes(5, 1));
  // A link that names nothing is refused, as an open would refuse it.
  fs::create_symlink(dir / "nothing", dir / "dangling.p2v");
  EXPECT_FALSE(AtomicFile::tryCreate(u16(dir / "dangling.p2v")).has_value());
}

TEST(AtomicFile, TheReplacedFileKeepsItsPermissions) {
  TempDir dir;
  writeFile(dir / "out.p2v", Bytes(7, 7));
  fs::permissions(dir / "out.p2v", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::optional<AtomicFile> out = AtomicFile::tryCreate(u16(dir / "out.p2v"));
  ASSERT_TRUE(out.has_value());
  out->commit();
  EXPECT_EQ(fs::status(dir / "out.p2v").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(AtomicFile, ADeviceIsWrittenDirectly) {
  std::optional<AtomicFile> null = AtomicFile::tryCreate(u"/dev/null");
  ASSERT_TRUE(null.has_value());
  EXPECT_TRUE(null->temporaryPath().empty());
  put(*null, Bytes(10, 1));
  null->commit();
  std::optional<AtomicFile> full = AtomicFile::tryCreate(u"/dev/full");
  ASSERT_TRUE(full.has_value());
  try {
    put(*full, Bytes(4096, 1));
    FAIL() << "write to /dev/full succeeded";
  } catch (const Failure& f) {
    EXPECT_EQ(f.text(), u"Disk full while accessing /dev/full.");
  }
}
#endif

}  // namespace
}  // namespace kelvaro
