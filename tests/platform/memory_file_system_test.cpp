/*
 * Checks a file system kept in memory, first through its own calls, which return 0 or an errno
 * value, and then through File, AtomicFile and listFolder while it is installed as the current
 * FileSystem. A path leads to a file with bytes and an identity. Opens of one file share its bytes
 * but have their own positions, and the holds they take decide which later opens get EWOULDBLOCK.
 * The InstalledTree fixture installs a tree before its test and uninstalls it afterwards, so the
 * platform calls in between reach that tree.
 */
#include "platform/memory_file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>

#include "platform/atomic_file.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/frame_lookup.h"
#include "support/fixtures.h"

namespace kelvaro {
namespace {

using testing::Bytes;

// Reads at most 64 bytes from the file's current position and cuts out down to what came, so it
// suits only small files. It doesn't rewind: a second call goes on where the first one stopped.
std::size_t readAll(MemoryOpenFile& file, Bytes& out) {
  out.assign(64, 0);
  std::size_t got = 0;
  EXPECT_EQ(file.read(out.data(), out.size(), got), 0);
  out.resize(got);
  return got;
}

TEST(MemoryFileSystem, OpensFailWithTheErrnoTheSystemGives) {
  MemoryFileSystem tree;
  tree.addFile("/clip/frame0001.bmp", Bytes{1, 2, 3});
  tree.addFolder("/clip/sub");
  // Keeps its exclusive hold through the whole loop; the "held exclusively" case depends on it.
  std::unique_ptr<MemoryOpenFile> held;
  ASSERT_EQ(tree.openRead("/clip/frame0001.bmp", MemoryHold::kExclusive, held), 0);
  // ENOENT is for a last name that isn't there, or an empty path. A parent that is missing or is a
  // file gives ENOTDIR instead.
  struct Case {
    const char* name;
    const char* path;
    MemoryHold hold;
    int error;
  } cases[] = {
      {"missing file", "/clip/frame0002.bmp", MemoryHold::kExclusive, ENOENT},
      {"missing folder", "/none/frame0001.bmp", MemoryHold::kExclusive, ENOTDIR},
      {"a file as a folder", "/clip/frame0001.bmp/x", MemoryHold::kExclusive, ENOTDIR},
      {"folder", "/clip/sub", MemoryHold::kExclusive, EISDIR},
      {"held exclusively", "/clip/frame0001.bmp", MemoryHold::kExclusive, EWOULDBLOCK},
      {"empty path", "", MemoryHold::kExclusive, ENOENT},
  };
  for (const Case& c : cases) {
    std::unique_ptr<MemoryOpenFile> file;
    EXPECT_EQ(tree.openRead(c.path, c.hold, file), c.error) << c.name;
    EXPECT_EQ(file, nullptr) << c.name;
  }
  // close() ends the hold although the MemoryOpenFile object still exists, so the release doesn't
  // wait for its destruction.
  held->close();
  std::unique_ptr<MemoryOpenFile> again;
  EXPECT_EQ(tree.openRead("/clip/frame0001.bmp", MemoryHold::kExclusive, again), 0) << "the hold ends with close";
}

TEST(MemoryFileSystem, HoldsKeepOutWhatFlockKeepsOut) {
  MemoryFileSystem tree;
  tree.addFile("/f.bmp", Bytes{7});
  std::unique_ptr<MemoryOpenFile> exclusive, plain, other;
  ASSERT_EQ(tree.openRead("/f.bmp", MemoryHold::kExclusive, exclusive), 0);
  EXPECT_EQ(tree.openRead("/f.bmp", MemoryHold::kNone, plain), 0) << "a plain open beside an exclusive hold";
  EXPECT_EQ(tree.openRead("/f.bmp", MemoryHold::kExclusive, other), EWOULDBLOCK);
  EXPECT_EQ(tree.openRead("/f.bmp", MemoryHold::kShared, other), EWOULDBLOCK);
  // The exclusive and the plain open count; the two refused ones don't.
  EXPECT_EQ(tree.openCount(), 2);
  // Turns the hold of this open from exclusive to shared without reopening. From here a shared
  // open gets in, while exclusive and write opens stay out.
  exclusive->shareReading();
  EXPECT_EQ(tree.openRead("/f.bmp", MemoryHold::kShared, other), 0) << "shared beside shared";
  std::unique_ptr<MemoryOpenFile> excluded;
  EXPECT_EQ(tree.openRead("/f.bmp", MemoryHold::kExclusive, excluded), EWOULDBLOCK) << "a shared hold keeps it out";
  EXPECT_EQ(tree.openWrite("/f.bmp", false, {}, excluded), EWOULDBLOCK) << "and a write open";
  // Only plain stays open after this. It has no hold, so it doesn't stop the exclusive open at the
  // end.
  exclusive.reset();
  other.reset();
  EXPECT_EQ(tree.openCount(), 1);
  EXPECT_EQ(tree.openRead("/f.bmp", MemoryHold::kExclusive, excluded), 0) << "the holds end with the opens";
}

TEST(MemoryFileSystem, EachOpenHasItsOwnPositionAndSeesEveryWrite) {
  MemoryFileSystem tree;
  tree.addFolder("/out");
  std::unique_ptr<MemoryOpenFile> writer, reader;
  // The false asks for no exclusive creation, and the empty list forbids no file, so this creates
  // the file or would empty an existing one.
  ASSERT_EQ(tree.openWrite("/out/v.p2v", false, {}, writer), 0);
  const Bytes first{1, 2, 3, 4};
  ASSERT_EQ(writer->write(first.data(), first.size()), 0);
  ASSERT_EQ(tree.openRead("/out/v.p2v", MemoryHold::kNone, reader), 0);
  Bytes got;
  EXPECT_EQ(readAll(*reader, got), 4u);
  EXPECT_EQ(got, first);
  const Bytes second{5, 6};
  ASSERT_EQ(writer->write(second.data(), second.size()), 0);
  EXPECT_EQ(readAll(*reader, got), 2u) << "the reader goes on where it stood";
  EXPECT_EQ(got, second);
  // The seek counts from the start of the file: from offset 1, the 6 bytes leave 5 to read.
  reader->seek(1);
  EXPECT_EQ(readAll(*reader, got), 5u);
  EXPECT_EQ(got, (Bytes{2, 3, 4, 5, 6}));
  EXPECT_EQ(reader->length(), 6u);
  EXPECT_EQ(*tree.bytesOf("/out/v.p2v"), (Bytes{1, 2, 3, 4, 5, 6}));
  // The sum over both writes, 4 + 2; the reads add nothing.
  EXPECT_EQ(tree.bytesWritten(), 6u);
}

TEST(MemoryFileSystem, WriteOpensCreateEmptyOrRefuse) {
  MemoryFileSystem tree;
  tree.addFile("/d/old.p2v", Bytes{9, 9});
  tree.addFile("/d/in.wav", Bytes{1});
  // Each open in the table gets this identity as its one forbidden file, while held also keeps the
  // file open exclusively. Both could refuse "/d/in.wav"; the expected EEXIST shows that the
  // forbidden identity wins over the hold's EWOULDBLOCK.
  const FileId input = *tree.idOf("/d/in.wav");
  std::unique_ptr<MemoryOpenFile> held;
  ASSERT_EQ(tree.openRead("/d/in.wav", MemoryHold::kExclusive, held), 0);
  struct Case {
    const char* name;
    const char* path;
    bool exclusive;
    int error;
    // No value means that bytesOf finds no file at the path, as for a folder or a missing parent.
    // An empty Bytes means a file that exists and holds nothing.
    std::optional<Bytes> after;  // the file's bytes afterwards
  } cases[] = {
      {"new file", "/d/new.p2v", false, 0, Bytes{}},
      {"existing file emptied", "/d/old.p2v", false, 0, Bytes{}},
      {"an input of the run", "/d/in.wav", false, EEXIST, Bytes{1}},
      {"exclusive create of an existing name", "/d/in.wav", true, EEXIST, Bytes{1}},
      {"missing folder", "/e/new.p2v", false, ENOTDIR, std::nullopt},
      {"a folder", "/d", false, EISDIR, std::nullopt},
  };
  for (const Case& c : cases) {
    std::unique_ptr<MemoryOpenFile> file;
    EXPECT_EQ(tree.openWrite(c.path, c.exclusive, std::span(&input, 1), file), c.error) << c.name;
    // An open file has to come back exactly when the error is 0.
    EXPECT_EQ(file != nullptr, c.error == 0) << c.name;
    const std::vector<std::uint8_t>* bytes = tree.bytesOf(c.path);
    EXPECT_EQ(bytes != nullptr, c.after.has_value()) << c.name;
    if (bytes && c.after) {
      EXPECT_EQ(*bytes, *c.after) << c.name;
    }
  }
  // Frees the pointer for the next hold. The open of busy.p2v gets an empty forbidden list, so it
  // is refused by the hold alone, and the refusal must come before any emptying.
  held.reset();
  tree.addFile("/d/busy.p2v", Bytes{3});
  ASSERT_EQ(tree.openRead("/d/busy.p2v", MemoryHold::kExclusive, held), 0);
  std::unique_ptr<MemoryOpenFile> file;
  EXPECT_EQ(tree.openWrite("/d/busy.p2v", false, {}, file), EWOULDBLOCK) << "a file held by a run";
  EXPECT_EQ(*tree.bytesOf("/d/busy.p2v"), Bytes{3});
}

TEST(MemoryFileSystem, RenameKeepsTheIdentityAndRemoveLeavesOpensUsable) {
  MemoryFileSystem tree;
  tree.addFile("/d/.tmp", Bytes{1, 2});
  tree.addFile("/d/v.p2v", Bytes{3});
  // The identity goes with the file and not with its name: after the rename, v.p2v answers with
  // the identity that .tmp had, and the bytes it held before are replaced.
  const FileId moved = *tree.idOf("/d/.tmp");
  EXPECT_EQ(tree.rename("/d/.tmp", "/d/v.p2v"), 0);
  EXPECT_EQ(tree.idOf("/d/v.p2v"), moved);
  EXPECT_EQ(*tree.bytesOf("/d/v.p2v"), (Bytes{1, 2}));
  EXPECT_EQ(tree.bytesOf("/d/.tmp"), nullptr);
  // The source is gone by now, which gives ENOENT. The next call has a source, but its target's
  // folder is missing, which gives ENOTDIR.
  EXPECT_EQ(tree.rename("/d/.tmp", "/d/w.p2v"), ENOENT);
  EXPECT_EQ(tree.rename("/d/v.p2v", "/none/w.p2v"), ENOTDIR);

  std::unique_ptr<MemoryOpenFile> open;
  ASSERT_EQ(tree.openRead("/d/v.p2v", MemoryHold::kNone, open), 0);
  // The name leaves the tree at once, even with an open on the file, so the second remove finds
  // nothing. The bytes last as long as the open needs them.
  EXPECT_EQ(tree.remove("/d/v.p2v"), 0);
  EXPECT_EQ(tree.remove("/d/v.p2v"), ENOENT);
  Bytes got;
  EXPECT_EQ(readAll(*open, got), 2u) << "the open file keeps its bytes";
  EXPECT_TRUE(tree.filePaths().empty());
}

TEST(MemoryFileSystem, FoldersListTheirOwnNamesAndHaveIdentities) {
  MemoryFileSystem tree;
  tree.addFile("/clip/frame0000.BMP", Bytes{});
  tree.addFile("/clip/frame0001.bmp", Bytes{});
  // Adding a file also makes the folders above it: "/clip/sub" is never added by itself, yet it is
  // listed and counts as a folder below.
  tree.addFile("/clip/sub/deeper.bmp", Bytes{});
  tree.addFile("/clipper/other.bmp", Bytes{});
  tree.addFile("relative.bmp", Bytes{});
  // Only direct children are listed, so deeper.bmp shows up just as its folder "sub". The names of
  // "/clipper" stay out although that path starts with "/clip" too.
  EXPECT_EQ(tree.namesIn("/clip/"), (std::vector<NativePath>{"frame0000.BMP", "frame0001.bmp", "sub"}));
  // The empty folder path stands for relative names without a folder; absolute paths aren't part
  // of it.
  EXPECT_EQ(tree.namesIn(""), (std::vector<NativePath>{"relative.bmp"}));
  EXPECT_TRUE(tree.namesIn("/none/").empty());
  // A trailing slash doesn't change which folder is meant.
  EXPECT_EQ(tree.idOf("/clip/"), tree.idOf("/clip"));
  EXPECT_NE(tree.idOf("/clip"), tree.idOf("/clipper"));
  EXPECT_TRUE(tree.isFolder("/clip/sub/"));
  EXPECT_FALSE(tree.isFolder("/clip/frame0000.BMP"));
  EXPECT_EQ(tree.idOf("/clip/none.bmp"), std::nullopt);
  // Files only, in path order; the folders made along the way aren't included.
  EXPECT_EQ(tree.filePaths(), (std::vector<NativePath>{"/clip/frame0000.BMP", "/clip/frame0001.bmp",
                                                        "/clip/sub/deeper.bmp", "/clipper/other.bmp", "relative.bmp"}));
}

TEST(MemoryFileSystem, PlantedFaultsStrikeWritesAndReads) {
  MemoryFileSystem tree;
  tree.addFile("/d/in.wav", Bytes{1, 2, 3});
  // Five bytes may be written. The first 4 fit; the next 4 would make 8, so that write fails as a
  // whole and the length stays 4. The single byte after it would still fit as the fifth but fails
  // too, because the fault stays once it has struck.
  tree.failWritesAfter(5, ENOSPC);
  std::unique_ptr<MemoryOpenFile> out;
  ASSERT_EQ(tree.openWrite("/d/out.p2v", false, {}, out), 0);
  const Bytes four{1, 2, 3, 4};
  EXPECT_EQ(out->write(four.data(), four.size()), 0);
  EXPECT_EQ(out->write(four.data(), four.size()), ENOSPC) << "the write that passes the limit";
  EXPECT_EQ(out->length(), 4u) << "stores nothing";
  EXPECT_EQ(out->write(four.data(), 1), ENOSPC) << "the disk stays full";
  EXPECT_EQ(out->write(four.data(), 0), 0) << "a write of nothing does nothing";

  // The result tells whether the path names a file, so a fault can't be planted on an absent one.
  // The fault doesn't touch the open, which succeeds below; it strikes the read.
  EXPECT_TRUE(tree.failReadsOf("/d/in.wav", EIO));
  EXPECT_FALSE(tree.failReadsOf("/d/none.wav", EIO));
  std::unique_ptr<MemoryOpenFile> in;
  ASSERT_EQ(tree.openRead("/d/in.wav", MemoryHold::kExclusive, in), 0);
  std::uint8_t byte = 0;
  // Starts at 1, so the 0 checked below must have been set by the failing read itself.
  std::size_t got = 1;
  EXPECT_EQ(in->read(&byte, 1, got), EIO);
  EXPECT_EQ(got, 0u);

  // Empties the tree. The write below can succeed only if the limit of 5 is gone as well, and the
  // root folder needs no adding before a file is created in it.
  tree.clear();
  EXPECT_TRUE(tree.filePaths().empty());
  ASSERT_EQ(tree.openWrite("/out.p2v", false, {}, out), 0);
  EXPECT_EQ(out->write(four.data(), four.size()), 0) << "clear() removes the faults";
}

TEST(MemoryFileSystem, InstallsItselfUntilUninstalledOrGone) {
  // File systems are compared by address, since current() returns a reference to the one in force.
  FileSystem* const system = &FileSystem::system();
  EXPECT_EQ(&FileSystem::current(), system);
  {
    MemoryFileSystem tree;
    tree.install();
    EXPECT_EQ(&FileSystem::current(), &tree);
    tree.uninstall();
    EXPECT_EQ(&FileSystem::current(), system);
    tree.install();
    MemoryFileSystem other;
    other.uninstall();
    EXPECT_EQ(&FileSystem::current(), &tree) << "a tree that is not installed uninstalls nothing";
  }
  // tree was still installed when its scope ended, so its destruction has to put the system's file
  // system back; otherwise current() would refer to a dead object.
  EXPECT_EQ(&FileSystem::current(), system);
}

// The platform over the installed tree: the same answers a disk gives.
class InstalledTree : public ::testing::Test {
 protected:
  // The tree is a member of the fixture, so each test starts with an empty one, and files or
  // faults from one test don't reach the next.
  void SetUp() override { tree.install(); }
  void TearDown() override { tree.uninstall(); }
  MemoryFileSystem tree;
};

// Gives "(opened)" when openRead succeeds. The File it returns is then a temporary and is
// destroyed at once, so no hold from here lasts into the next case.
std::u16string openFailure(const std::u16string& path) {
  try {
    File::openRead(path);
  } catch (const Failure& f) {
    return f.text();
  }
  return u"(opened)";
}

TEST_F(InstalledTree, FileOpensFailWithTheSystemsTexts) {
  tree.addFile("/m/held.wav", Bytes{1});
  tree.addFolder("/m/folder");
  // Stays open to the end of the test, first with an exclusive hold and then, after shareReading,
  // with a shared one. openRead asks for an exclusive hold and is refused in both states.
  File holder = File::openRead(u"/m/held.wav");
  struct Case {
    const char* name;
    std::u16string path;
    std::u16string text;
  } cases[] = {
      {"missing file", u"/m/none.wav", u"/m/none.wav was not found."},
      {"missing folder", u"/none/x.wav", u"/none/x.wav contains an incorrect path."},
      {"folder", u"/m/folder", u"/m/folder is not a regular file."},
      {"held open", u"/m/held.wav", u"Encountered a sharing violation while accessing /m/held.wav."},
  };
  for (const Case& c : cases) EXPECT_EQ(openFailure(c.path), c.text) << c.name;
  EXPECT_TRUE(File::tryOpenRead("/m/held.wav", u"/m/held.wav", Sharing::kShared).has_value())
      << "a shared open is a plain read open, as on POSIX";
  holder.shareReading();
  EXPECT_EQ(openFailure(u"/m/held.wav"), u"Encountered a sharing violation while accessing /m/held.wav.")
      << "a shared hold keeps an exclusive open out";
}

TEST_F(InstalledTree, FilesReadWriteAndFailAsPlanted) {
  tree.addFile("/m/in.wav", Bytes{1, 2, 3, 4, 5});
  File in = File::openRead(u"/m/in.wav");
  EXPECT_EQ(in.length(), 5u);
  EXPECT_EQ(in.id(), fileIdOf("/m/in.wav"));
  std::uint8_t buffer[8] = {};
  // Set before the readAt calls, which neither use nor move the position: the later read still
  // starts at 3 and gets the last two bytes, 4 and 5.
  in.seek(3);
  EXPECT_EQ(in.readAt(1, buffer, 3), 3u);
  EXPECT_EQ(buffer[0], 2);
  EXPECT_EQ(in.readAt(4, buffer, 3), 1u) << "cut short by the end";
  EXPECT_EQ(in.readAt(9, buffer, 3), 0u);
  EXPECT_EQ(in.read(buffer, sizeof buffer), 2u) << "the read position stays where seek put it";
  EXPECT_EQ(buffer[0], 4);
  in.close();
  EXPECT_FALSE(in.isOpen());
  // Closing the File has to end its open in the tree as well, not just mark the File as closed.
  EXPECT_EQ(tree.openCount(), 0);

  std::optional<File> out = File::tryCreateOrEmpty(u"/m/out.p2v");
  ASSERT_TRUE(out.has_value());
  const Bytes bytes{9, 8, 7};
  out->write(bytes.data(), bytes.size());
  out->sync();
  out->close();
  EXPECT_EQ(*tree.bytesOf("/m/out.p2v"), bytes);
  const FileId input = *fileIdOf("/m/in.wav");
  EXPECT_FALSE(File::tryCreateOrEmpty(u"/m/in.wav", std::span(&input, 1))) << "an input is never emptied";

  // The next write has 3 bytes and passes the limit of 2, so the planted ENOSPC comes out of File
  // as a Failure with the cause kDiskFull.
  tree.failWritesAfter(2, ENOSPC);
  out = File::tryCreateOrEmpty(u"/m/full.p2v");
  ASSERT_TRUE(out.has_value());
  try {
    out->write(bytes.data(), bytes.size());
    ADD_FAILURE() << "the write passed the planted limit";
  } catch (const Failure& f) {
    EXPECT_EQ(f.cause(), FileCause::kDiskFull);
    EXPECT_EQ(f.text(), u"Disk full while accessing /m/full.p2v.");
  }
  // Planted before the file is opened again. The open still works, and EIO turns into kHardwareIo
  // both for read and for readAt.
  tree.failReadsOf("/m/in.wav", EIO);
  in = File::openRead(u"/m/in.wav");
  try {
    in.read(buffer, 1);
    ADD_FAILURE() << "the read did not fail";
  } catch (const Failure& f) {
    EXPECT_EQ(f.cause(), FileCause::kHardwareIo);
  }
  try {
    in.readAt(2, buffer, 1);
    ADD_FAILURE() << "the read at an offset did not fail";
  } catch (const Failure& f) {
    EXPECT_EQ(f.cause(), FileCause::kHardwareIo);
  }
}

TEST_F(InstalledTree, AtomicFileReplacesOnlyAtCommitAndLeavesNoTemporaryFile) {
  tree.addFile("/m/v.p2v", Bytes{1, 1});
  tree.addFile("/m/in.wav", Bytes{2});
  const Bytes bytes{5, 6, 7};
  // No forbidden inputs, and replacing an existing target is allowed.
  const AtomicFileOptions replace{{}, true};
  {
    // This scope ends without a commit, so destroying the AtomicFile must remove its temporary
    // file and leave the target's old bytes.
    AtomicFileOpen out = AtomicFile::tryCreate(u"/m/v.p2v", replace);
    ASSERT_TRUE(out.file.has_value());
    out.file->write(bytes.data(), bytes.size());
    EXPECT_EQ(tree.namesIn("/m/").size(), 3u) << "the temporary file beside the target";
    EXPECT_EQ(*tree.bytesOf("/m/v.p2v"), (Bytes{1, 1})) << "the old file until the commit";
  }  // discarded
  EXPECT_EQ(tree.filePaths(), (std::vector<NativePath>{"/m/in.wav", "/m/v.p2v"}));
  EXPECT_EQ(*tree.bytesOf("/m/v.p2v"), (Bytes{1, 1}));

  AtomicFileOpen out = AtomicFile::tryCreate(u"/m/v.p2v", replace);
  ASSERT_TRUE(out.file.has_value());
  out.file->write(bytes.data(), bytes.size());
  // commit() returns a refusal if there is one, so an empty result is success. It also ends the
  // open: openCount() is 0 below although out is still in scope.
  EXPECT_FALSE(out.file->commit().has_value());
  EXPECT_EQ(tree.filePaths(), (std::vector<NativePath>{"/m/in.wav", "/m/v.p2v"}));
  EXPECT_EQ(*tree.bytesOf("/m/v.p2v"), bytes);
  EXPECT_EQ(tree.openCount(), 0);

  // Without replacing allowed, a file that appears before the commit stays.
  AtomicFileOpen fresh = AtomicFile::tryCreate(u"/m/new.p2v");
  ASSERT_TRUE(fresh.file.has_value());
  // The name was free at tryCreate and is taken now, so commit() has to check again instead of
  // relying on the earlier answer.
  tree.addFile("/m/new.p2v", Bytes{9});
  const std::optional<OutputRefusal> refusal = fresh.file->commit();
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->reason, OutputRefusalReason::kExists);
  EXPECT_EQ(*tree.bytesOf("/m/new.p2v"), Bytes{9});
  tree.remove("/m/new.p2v");

  const FileId input = *fileIdOf("/m/in.wav");
  // These targets are refused by tryCreate already, before a byte is written. For in.wav replacing
  // is allowed, so its refusal comes from the identity in the options and not from the name being
  // taken.
  struct Refusal {
    const char* name;
    std::u16string target;
    bool replace;
    OutputRefusalReason reason;
  } refusals[] = {{"an input", u"/m/in.wav", true, OutputRefusalReason::kInput},
                  {"a folder", u"/m", true, OutputRefusalReason::kFolder},
                  {"a missing folder", u"/none/v.p2v", true, OutputRefusalReason::kNotAFolder},
                  {"an existing file without replacing", u"/m/v.p2v", false, OutputRefusalReason::kExists}};
  for (const Refusal& r : refusals) {
    const AtomicFileOpen refused = AtomicFile::tryCreate(r.target, AtomicFileOptions{std::span(&input, 1), r.replace});
    EXPECT_FALSE(refused.file.has_value()) << r.name;
    EXPECT_EQ(refused.refusal.reason, r.reason) << r.name;
  }
  // A temporary file's name in the tree belongs to no dead run: nothing outlives the tree.
  tree.addFile("/m/.kelvaro-abcd1234.tmp", Bytes{4});
  EXPECT_TRUE(deadTemporaries(u"/m").empty());
  AtomicFileOpen beside = AtomicFile::tryCreate(u"/m/beside.p2v");
  ASSERT_TRUE(beside.file.has_value());
  EXPECT_FALSE(beside.file->commit().has_value());
  EXPECT_EQ(*tree.bytesOf("/m/.kelvaro-abcd1234.tmp"), Bytes{4}) << "taken for a dead run's file";
  tree.remove("/m/.kelvaro-abcd1234.tmp");
  tree.remove("/m/beside.p2v");

  File held = File::openRead(u"/m/v.p2v");
  const AtomicFileOpen refused = AtomicFile::tryCreate(u"/m/v.p2v", replace);
  EXPECT_FALSE(refused.file.has_value()) << "a file a run holds";
  EXPECT_EQ(refused.refusal.reason, OutputRefusalReason::kHeld);
  // The refused create must leave no temporary file behind.
  EXPECT_EQ(tree.filePaths(), (std::vector<NativePath>{"/m/in.wav", "/m/v.p2v"}));
}

TEST_F(InstalledTree, TheFolderListingAndTheListedOpenUseTheTree) {
  tree.addFile("/m/frame0001.bmp", Bytes{1});
  tree.addFile("/m/Clash.bmp", Bytes{});
  tree.addFolder("/m/sub");
  // Collecting into a map makes the comparison independent of the order in which entries are
  // listed.
  std::map<NativePath, FolderEntry::Kind> seen;
  EXPECT_TRUE(listFolder("/m/", [&](const FolderEntry& e) { seen[NativePath(e.name)] = e.kind; }));
  EXPECT_EQ(seen, (std::map<NativePath, FolderEntry::Kind>{{"Clash.bmp", FolderEntry::Kind::kRegular},
                                                           {"frame0001.bmp", FolderEntry::Kind::kRegular},
                                                           {"sub", FolderEntry::Kind::kFolder}}));
  EXPECT_FALSE(listFolder("/none/", [](const FolderEntry&) {}));
  std::optional<File> listed = File::tryOpenListed("/m/frame0001.bmp", true);
  ASSERT_TRUE(listed.has_value());
  std::uint8_t byte = 0;
  EXPECT_EQ(listed->read(&byte, 1), 1u);
  EXPECT_EQ(byte, 1);
  // A name that isn't there gives an empty result instead of a thrown Failure.
  EXPECT_FALSE(File::tryOpenListed("/m/absent.bmp", true).has_value());
}

}  // namespace
}  // namespace kelvaro
