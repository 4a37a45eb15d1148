/*
 * Checks that output written through an AtomicFile reaches its target name only at commit, and
 * that a discard, a refusal or a failed rename leaves the folder as it was. A typical case makes a
 * folder of its own, opens the target with create, writes with put, ends with commit or by
 * dropping the object, then reads the folder back from the real file system. The table of
 * temporary files and the count of commits belong to the whole process, so the tests that use them
 * compare with a starting value or give back the slots they took. The last group needs POSIX
 * links, pipes, modes and devices.
 */
#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/failure.h"
#include "platform/text.h"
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
  // Directory order is unspecified, so the callers compare the result with an empty list only. A
  // known name that is absent goes unnoticed here and needs a check of its own.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) names.push_back(name);
  }
  return names;
}

void put(AtomicFile& file, const Bytes& bytes) { file.write(bytes.data(), bytes.size()); }

// No inputs to guard, and replacing allowed.
constexpr AtomicFileOptions kReplace{{}, true};

// Throws on a refusal, so that a test stops with the refusal's text instead of reading an empty
// optional. The file is moved out of the result, so each test that uses this helper also relies on
// the move keeping the open file usable.
AtomicFile create(const fs::path& target, const AtomicFileOptions& options = kReplace) {
  AtomicFileOpen opened = AtomicFile::tryCreate(u16(target), options);
  if (!opened.file) throw std::runtime_error("refused: " + toUtf8(opened.refusal.text(u16(target))));
  return std::move(*opened.file);
}

// A fatal assertion returns from this helper only, so the calling test runs on after a refused
// commit. The reason is read only when the assertion fails, which is when there is a refusal to
// read.
void commit(AtomicFile& file) {
  const std::optional<OutputRefusal> refusal = file.commit();
  ASSERT_FALSE(refusal.has_value()) << static_cast<int>(refusal->reason);
}

TEST(AtomicFile, TheTargetChangesOnlyAtCommit) {
  struct Case {
    const char* name;
    bool targetExists;
    bool replace;
  } cases[] = {{"new name", false, false}, {"new name, replacing allowed", false, true}, {"existing file", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path target = dir / "out.p2v";
    // Old and new content differ in length and in value (700 of 0xEE, 1000 of 0x11), so a partial
    // overwrite or a missing truncation would show.
    if (c.targetExists) writeFile(target, Bytes(700, 0xEE));
    AtomicFile out = create(target, AtomicFileOptions{{}, c.replace});
    EXPECT_EQ(out.displayPath(), u16(target));
    // A rename cannot cross file systems, so the temporary file has to be made in the target's own
    // folder.
    EXPECT_EQ(fs::path(out.temporaryPath()).parent_path(), dir.path()) << "the temporary file sits beside the target";
    put(out, Bytes(1000, 0x11));
    EXPECT_EQ(fs::exists(target), c.targetExists);
    if (c.targetExists) {
      EXPECT_EQ(readFile(target), Bytes(700, 0xEE)) << "the old bytes stay until commit";
    }
    commit(out);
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
      // The inner scope ends the AtomicFile before the checks below, so they see what its
      // destructor left.
      AtomicFile out = create(target);
      put(out, Bytes(1000, 0x11));
      if (c.moved) {
        // The new owner dies at the end of this block, and the moved-from object after it. The
        // second destructor must find nothing left to do, and the write through the new owner
        // shows that the open file moved along.
        AtomicFile other = std::move(out);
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

// Without replacing allowed, a file that stands at the name when the commit
// comes (another run's, made meanwhile) is left as it is, and so is the
// refusal's temporary file: gone.
TEST(AtomicFile, AFileThatAppearsMeanwhileIsReplacedOnlyWhenAllowed) {
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replace" : "no replace");
    TempDir dir;
    const fs::path target = dir / "out.p2v";
    AtomicFile out = create(target, AtomicFileOptions{{}, replace});
    put(out, Bytes(1000, 0x11));
    // Written after create has already accepted the name, so without replacing only the commit
    // itself can notice the file.
    writeFile(target, Bytes(30, 0x77));  // another run's output
    const std::optional<OutputRefusal> refusal = out.commit();
    if (replace) {
      EXPECT_FALSE(refusal.has_value());
      EXPECT_EQ(readFile(target), Bytes(1000, 0x11));
    } else {
      ASSERT_TRUE(refusal.has_value());
      EXPECT_EQ(refusal->reason, OutputRefusalReason::kExists);
      // The text is built from the name passed in, here a bare file name, and not from the full
      // path the file was opened with.
      EXPECT_EQ(refusal->text(u"out.p2v"), u"out.p2v exists (use --force to replace it)");
      EXPECT_EQ(readFile(target), Bytes(30, 0x77)) << "the file that appeared was replaced";
    }
    // The AtomicFile is still alive here, so it is the commit, refused or not, that has cleared
    // the temporary file, and not the destructor.
    EXPECT_EQ(othersIn(dir.path(), {"out.p2v"}), std::vector<std::string>{}) << "the temporary file was left";
  }
}

// A rename that fails (the target became a folder that holds a file) throws
// naming the target, and removes the temporary file all the same.
TEST(AtomicFile, AFailedRenameLeavesNoTemporaryFile) {
  TempDir dir;
  const fs::path target = dir / "out.p2v";
  AtomicFile out = create(target);
  put(out, Bytes(100, 1));
  fs::create_directory(target);
  writeFile(target / "inside", Bytes(3, 3));
  try {
    (void)out.commit();
    // Not a fatal failure, so the checks for leftovers below still run.
    ADD_FAILURE() << "the rename over a folder succeeded";
  } catch (const Failure& f) {
    EXPECT_EQ(f.path(), u16(target));
  }
  // The object has not been destroyed yet, so the failing commit must have removed the file before
  // it threw.
  EXPECT_EQ(othersIn(dir.path(), {"out.p2v"}), std::vector<std::string>{}) << "the temporary file was left";
  EXPECT_EQ(readFile(target / "inside"), Bytes(3, 3));
}

TEST(AtomicFile, RefusesWhatItCannotReplaceSaysWhyAndChangesNothing) {
  TempDir dir;
  writeFile(dir / "input.bmp", Bytes(100, 9));
  writeFile(dir / "old.p2v", Bytes(10, 8));
  fs::create_directory(dir / "folder");
  // Identifies the file and not its spelling, which is how the path through "folder/.." is still
  // recognised as the input. The file must exist by now, because the optional is read unchecked.
  const FileId input = *fileIdOf((dir / "input.bmp").native());
  const FileId inputs[] = {input};
  // Replacing is allowed in each case but the kExists one, so no other refusal can come merely
  // from the name being taken. The long name has 300 + 4 = 304 characters, past the 255 that
  // common file systems allow.
  struct Case {
    const char* name;
    fs::path target;
    bool replace;
    OutputRefusalReason reason;
  } cases[] = {
      {"missing folder", dir / "missing" / "out.p2v", true, OutputRefusalReason::kMissingFolder},
      {"a folder", dir / "folder", true, OutputRefusalReason::kFolder},
      {"an input", dir / "input.bmp", true, OutputRefusalReason::kInput},
      {"an input spelled otherwise", dir / "folder" / ".." / "input.bmp", true, OutputRefusalReason::kInput},
      {"an existing file without replacing", dir / "old.p2v", false, OutputRefusalReason::kExists},
      {"a file used as a folder", dir / "old.p2v" / "out.p2v", true, OutputRefusalReason::kNotAFolder},
      {"a name too long", dir / (std::string(300, 'n') + ".p2v"), true, OutputRefusalReason::kNameTooLong},
      {"an empty path", fs::path(), true, OutputRefusalReason::kOther},
#ifndef _WIN32
      // procfs refuses a new name with ENOENT: the folder is there all the same.
      {"a folder that takes no new files", fs::path("/proc/out.p2v"), true, OutputRefusalReason::kFolderNotWritable},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A refusal comes back as a value; an exception here would fail the test.
    const AtomicFileOpen opened = AtomicFile::tryCreate(c.target.empty() ? u"" : u16(c.target), {inputs, c.replace});
    EXPECT_FALSE(opened.file.has_value());
    EXPECT_EQ(opened.refusal.reason, c.reason);
  }
  EXPECT_EQ(readFile(dir / "input.bmp"), Bytes(100, 9));
  EXPECT_EQ(readFile(dir / "old.p2v"), Bytes(10, 8));
  EXPECT_EQ(othersIn(dir.path(), {"input.bmp", "old.p2v", "folder"}), std::vector<std::string>{});
}

TEST(OutputRefusal, TextNamesTheFileAndTheCause) {
  struct Case {
    OutputRefusalReason reason;
    const char16_t* text;
  } cases[] = {
      {OutputRefusalReason::kExists, u"d/o.p2v exists (use --force to replace it)"},
      {OutputRefusalReason::kFolder, u"d/o.p2v is a folder"},
      {OutputRefusalReason::kHeld, u"d/o.p2v is held open by another run"},
      {OutputRefusalReason::kDanglingLink, u"d/o.p2v is a link to a file that does not exist"},
      {OutputRefusalReason::kPipeWithoutReader, u"d/o.p2v is a pipe that nothing reads"},
      {OutputRefusalReason::kReadOnlyFileSystem, u"d/o.p2v cannot be made: d is on a read-only file system"},
  };
  for (const Case& c : cases) {
    const OutputRefusal refusal{c.reason, {}};
    // The expected texts are written with a slash at index 1, which is swapped for the platform's
    // separator: "d/o.p2v" becomes "d\o.p2v" on Windows. Each text must therefore begin with that
    // path. The folder named in the last one is the part before the separator.
    EXPECT_EQ(refusal.text(std::u16string(u"d") + kFolderSeparator + u"o.p2v"),
              std::u16string(c.text).replace(1, 1, 1, kFolderSeparator));
  }
}

// The interrupt handler removes what the table holds: each temporary file
// from before it exists until it is renamed or removed.
TEST(AtomicFile, TheInterruptTableHoldsEachTemporaryWhileItLives) {
  auto registered = [](const NativePath& path) {
    const internal::TemporarySlot* slots = internal::temporarySlots();
    for (int i = 0; i < internal::kTemporarySlots; ++i) {
      // The state is loaded first, and the path is read only when it is 2, so a slot in another
      // state is never compared.
      if (slots[i].state.load() == 2 && NativePath(slots[i].path) == path) return true;
    }
    return false;
  };
  TempDir dir;
  NativePath temporary;
  {
    AtomicFile out = create(dir / "a.p2v");
    temporary = out.temporaryPath();
    EXPECT_TRUE(registered(temporary));
    AtomicFile committed = create(dir / "b.p2v");
    // Copied before the commit, since the name is needed afterwards to look for it in the table.
    const NativePath other = committed.temporaryPath();
    commit(committed);
    // The object still lives here: the commit gives up the slot, not the destructor.
    EXPECT_FALSE(registered(other));
  }
  // The other way out: this one was dropped without a commit, and its slot is free as well.
  EXPECT_FALSE(registered(temporary));
  // A full table still makes the output; only the interrupt's removal is lost.
  std::vector<int> taken;
  // A negative result means that no slot is left and ends the loop. The same path may fill many
  // slots.
  for (int slot; (slot = internal::registerTemporary(NativePath(3, 'x'))) >= 0;) taken.push_back(slot);
  AtomicFileOpen unlisted = AtomicFile::tryCreate(u16(dir / "c.p2v"));
  // The slots go back before the assertion below, which could leave the test early and keep the
  // table full for the tests that follow in this process.
  for (const int slot : taken) internal::unregisterTemporary(slot);
  ASSERT_TRUE(unlisted.file.has_value());
  commit(*unlisted.file);
  EXPECT_TRUE(fs::exists(dir / "c.p2v"));
}

// The interrupt's line says "the files before it stay" once a file of the
// run has its name: a commit counts, a discard or a refused commit does not.
TEST(AtomicFile, OnlyACommitCountsAsAFileWritten) {
  TempDir dir;
  // The count covers the whole process, and other tests commit too, so only the difference from
  // this value means anything.
  const int before = internal::committedCount().load();
  { AtomicFile dropped = create(dir / "dropped.p2v"); }
  EXPECT_EQ(internal::committedCount().load(), before) << "a discarded file counted";
  // Made while the name is still free, so the refusal comes at the commit and not at the opening.
  AtomicFile refused = create(dir / "taken.p2v", AtomicFileOptions{{}, false});
  writeFile(dir / "taken.p2v", Bytes(3, 3));
  EXPECT_TRUE(refused.commit().has_value());
  EXPECT_EQ(internal::committedCount().load(), before) << "a refused commit counted";
  AtomicFile written = create(dir / "written.p2v");
  commit(written);
  EXPECT_EQ(internal::committedCount().load(), before + 1);
}

// A slot holds a path and its terminating zero: one unit less than the slot.
TEST(AtomicFile, TheInterruptTableTakesPathsUpToItsSize) {
  // The sizes sit on both sides of the limit. With N units in a slot, a path of N - 1 fits with
  // its zero in the last unit, while a path of N would leave no room for the zero and is turned
  // away.
  struct Case {
    const char* name;
    std::size_t units;
    bool fits;
  } cases[] = {{"one unit", 1, true},
               {"one unit short of the slot", internal::kTemporaryPathUnits - 1, true},
               {"the slot's size", internal::kTemporaryPathUnits, false},
               {"one over", internal::kTemporaryPathUnits + 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NativePath path(c.units, 'p');
    const int slot = internal::registerTemporary(path);
    EXPECT_EQ(slot >= 0, c.fits);
    if (slot >= 0) {
      // Reading up to the zero must give the whole path back, so a path cut short or left without
      // its end would fail here.
      EXPECT_EQ(NativePath(internal::temporarySlots()[slot].path), path);
      internal::unregisterTemporary(slot);
    }
  }
}

TEST(AtomicFile, AFileHeldByARunIsNotReplaced) {
  TempDir dir;
  writeFile(dir / "held.p2v", Bytes(10, 3));
  // Never read from: it only has to stay open until the checks are done, because the hold ends
  // with it.
  File holder = File::openRead(u16(dir / "held.p2v"));
  const AtomicFileOpen opened = AtomicFile::tryCreate(u16(dir / "held.p2v"), kReplace);
  EXPECT_FALSE(opened.file.has_value());
  // Permission to replace does not override another holder.
  EXPECT_EQ(opened.refusal.reason, OutputRefusalReason::kHeld);
  EXPECT_EQ(othersIn(dir.path(), {"held.p2v"}), std::vector<std::string>{});
}

TEST(AtomicFile, NamesItsTemporaryFilesSo) {
  EXPECT_TRUE(internal::isTemporaryName(toNativePath(u".kelvaro-ab12cd34.tmp")));
  // Each name breaks the pattern in one way: capitals, seven characters, nine, no leading dot, a
  // longer ending, a dash among the eight. A looser match would take other people's files for
  // temporary ones.
  for (const char16_t* other : {u".kelvaro-AB12CD34.tmp", u".kelvaro-ab12cd3.tmp", u".kelvaro-ab12cd345.tmp",
                                u"kelvaro-ab12cd34.tmp", u".kelvaro-ab12cd34.tmp2", u".kelvaro-ab12-d34.tmp"}) {
    EXPECT_FALSE(internal::isTemporaryName(toNativePath(other))) << toUtf8(other);
  }
}

// A temporary file is held while it is written (locked on POSIX, open
// sharing only deletion on Windows); one that nobody holds belongs to a run
// that died, and the next AtomicFile made in its folder removes it (and says
// so once), leaving every other file alone. A live writer stands in here as
// an exclusive reader, which holds the file the same way.
TEST(AtomicFile, TemporaryFilesOfDeadRunsAreRemovedByTheNextRunInTheirFolder) {
  TempDir dir;
  const fs::path dead = dir / ".kelvaro-dead0001.tmp";
  const fs::path live = dir / ".kelvaro-live0001.tmp";
  writeFile(dead, Bytes(50, 1));
  writeFile(live, Bytes(50, 2));
  // Near misses that must survive: one has the prefix but capitals after it, the other only the
  // ending.
  writeFile(dir / ".kelvaro-NOTOURS1.tmp", Bytes(5, 3));
  writeFile(dir / "notes.tmp", Bytes(5, 4));
  // Opened before the first AtomicFile is made here, since that is when unheld files are removed.
  std::optional<File> liveWriter = File::openRead(u16(live));  // another run still writing it

  EXPECT_EQ(deadTemporaries(u16(dir.path())), std::vector<NativePath>{dead.native()});
  EXPECT_TRUE(fs::exists(dead)) << "check only reports them";

  std::vector<std::pair<std::u16string, int>> said;
  // Set before create, which does the removing. The callback refers to a local vector, so it is
  // taken out again below before that vector ends.
  reportRemovedTemporaries([&](const std::u16string& folder, int count) { said.emplace_back(folder, count); });
  {
    AtomicFile out = create(dir / "out.p2v");
#ifndef _WIN32
    // Ours is held too: no other run takes it for a dead run's.
    const int other = ::open(NativePath(out.temporaryPath()).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "the temporary file is not held while it is written";
    ::close(other);
#endif
    EXPECT_EQ(deadTemporaries(u16(dir.path())), std::vector<NativePath>{}) << "a live run's file counted as dead";
    commit(out);
  }
  // Nothing dead is left by now, so this second run through the same folder must add no report.
  AtomicFile again = create(dir / "second.p2v");
  commit(again);
  reportRemovedTemporaries(nullptr);
  // Let go only after the last AtomicFile is made, or that one would count the file as dead. It
  // must be let go before the file is read below, as an exclusive hold can block a second open on
  // Windows.
  liveWriter.reset();

  EXPECT_FALSE(fs::exists(dead));
  EXPECT_EQ(readFile(live), Bytes(50, 2));
  EXPECT_EQ(said, (std::vector<std::pair<std::u16string, int>>{{u16(dir.path()), 1}})) << "said once per folder";
  EXPECT_EQ(othersIn(dir.path(), {"out.p2v", "second.p2v", ".kelvaro-live0001.tmp", ".kelvaro-NOTOURS1.tmp", "notes.tmp"}),
            std::vector<std::string>{});
}

#ifndef _WIN32  // links, devices, locks, owners and modes of POSIX
TEST(AtomicFile, ALinkIsFollowedToTheFileItNames) {
  TempDir dir;
  fs::create_directory(dir / "real");
  writeFile(dir / "real" / "video.p2v", Bytes(700, 0xEE));
  fs::create_symlink(dir / "real" / "video.p2v", dir / "link.p2v");
  AtomicFile out = create(dir / "link.p2v");
  put(out, Bytes(5, 1));
  commit(out);
  // A rename onto the link's own name would have put a plain file in its place and left the real
  // one with its old bytes.
  EXPECT_TRUE(fs::is_symlink(dir / "link.p2v"));
  EXPECT_EQ(readFile(dir / "real" / "video.p2v"), Bytes(5, 1));
}

TEST(AtomicFile, RefusesLinksToNothingAndPipesThatNobodyReads) {
  TempDir dir;
  fs::create_symlink(dir / "nothing", dir / "dangling.p2v");
  // An ordinary open for writing waits until a reader comes, so this case also shows that
  // tryCreate returns instead of hanging.
  ASSERT_EQ(::mkfifo((dir / "fifo.p2v").c_str(), 0600), 0);
  struct Case {
    const char* name;
    OutputRefusalReason reason;
  } cases[] = {{"dangling.p2v", OutputRefusalReason::kDanglingLink},
               {"fifo.p2v", OutputRefusalReason::kPipeWithoutReader}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AtomicFileOpen opened = AtomicFile::tryCreate(u16(dir / c.name), kReplace);
    EXPECT_FALSE(opened.file.has_value());
    EXPECT_EQ(opened.refusal.reason, c.reason);
  }
  EXPECT_EQ(othersIn(dir.path(), {"dangling.p2v", "fifo.p2v"}), std::vector<std::string>{});
}

// The replaced file's mode whatever the umask (077 would narrow a new file's
// 0644 to 0600, 022 a 0666 to 0644), and its owner and group where the
// process may give them (as root: another user's file stays theirs).
TEST(AtomicFile, TheReplacedFileKeepsItsModeAndOwner) {
  struct Case {
    const char* name;
    mode_t umask;
    mode_t mode;
  } cases[] = {{"0644 under umask 077", 077, 0644}, {"0666 under umask 022", 022, 0666},
               {"0600 under umask 022", 022, 0600}, {"0640 under umask 0", 0, 0640}};
  const bool root = ::geteuid() == 0;
  if (!root) std::printf("not root: the replaced file's owner is checked for this user only\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path target = dir / "out.p2v";
    writeFile(target, Bytes(7, 7));
    // Set with chmod because the mode given at creation is narrowed by the umask, while chmod's is
    // not.
    ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
    // As root the file gets an owner other than the process, so the ids must really be carried
    // over. Other users may not give files away, so their own ids are expected.
    const uid_t owner = root ? 65534 : ::geteuid();
    const gid_t group = root ? 65534 : ::getegid();
    if (root) {
      ASSERT_EQ(::chown(target.c_str(), owner, group), 0);
    }
    const mode_t before = ::umask(c.umask);
    // Called directly and not through create, which throws on a refusal and would skip restoring
    // the umask. The umask belongs to the process, so it is put back before the assertion too.
    AtomicFileOpen opened = AtomicFile::tryCreate(u16(target), kReplace);
    ::umask(before);
    ASSERT_TRUE(opened.file.has_value());
    commit(*opened.file);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask drops the file type and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
  }
}

TEST(AtomicFile, ADeviceIsWrittenDirectly) {
  AtomicFileOpen null = AtomicFile::tryCreate(u"/dev/null");
  ASSERT_TRUE(null.file.has_value());
  // An empty path tells that there is no temporary file: a rename would replace the device node
  // instead of writing to the device.
  EXPECT_TRUE(null.file->temporaryPath().empty());
  put(*null.file, Bytes(10, 1));
  commit(*null.file);
  // This device opens normally and fails each write for lack of space, so the error must come from
  // put and not from tryCreate.
  AtomicFileOpen full = AtomicFile::tryCreate(u"/dev/full");
  ASSERT_TRUE(full.file.has_value());
  try {
    put(*full.file, Bytes(4096, 1));
    FAIL() << "write to /dev/full succeeded";
  } catch (const Failure& f) {
    EXPECT_EQ(f.text(), u"Disk full while accessing /dev/full.");
  }
}

#endif

}  // namespace
}  // namespace kelvaro
