/*
 * Checks File against real files in a temporary directory: the failure texts of opens, the
 * exclusive hold that an open read file keeps, creating or emptying with a list of forbidden
 * identities, and reads by position and by offset. The tests make their files with writeFile, act
 * through File and look at the result with readFile or another open. A hold lasts as long as its
 * File stays open, so several tests depend on where a File is closed or leaves its scope.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/failure.h"
#include "support/fixtures.h"

namespace kelvaro {
namespace {

using testing::Bytes;
using testing::readFile;
using testing::TempDir;
using testing::u16;
using testing::writeFile;

#ifndef _WIN32
// Gives "(opened)" when openRead throws nothing, so a wrong success shows up as a text mismatch
// under the case's name.
std::u16string failureText(const std::u16string& path) {
  try {
    File::openRead(path);
  } catch (const Failure& f) {
    EXPECT_EQ(f.kind(), FailureKind::kFile);
    return f.text();
  }
  return u"(opened)";
}
#endif

#ifndef _WIN32  // FIFOs, devices and symlinks of POSIX; tests/win32 has the Windows cases
TEST(File, ReadFailuresNameThePathAndTheCause) {
  TempDir dir;
  writeFile(dir / "held.wav", Bytes(10, 1));
  const std::u16string held = u16(dir / "held.wav");
  // Must stay open until the table has run: the "held open" case gets its sharing violation from
  // this hold.
  File holder = File::openRead(held);
  // Nothing opens the other end, so an openRead that waited for a writer would hang here instead
  // of failing.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder");

  struct Case {
    const char* name;
    std::u16string path;
    std::u16string text;
  } cases[] = {
      {"missing file", u16(dir / "none.wav"), u16(dir / "none.wav") + u" was not found."},
      {"missing folder", u16(dir / "no" / "x.wav"), u16(dir / "no" / "x.wav") + u" contains an incorrect path."},
      {"file as folder", u16(dir / "held.wav" / "x"), u16(dir / "held.wav" / "x") + u" contains an incorrect path."},
      {"held open", held, u"Encountered a sharing violation while accessing " + held + u"."},
      {"folder", u16(dir / "folder"), u16(dir / "folder") + u" is not a regular file."},
      {"fifo never blocks", u16(dir / "fifo"), u16(dir / "fifo") + u" is not a regular file."},
      {"device", u"/dev/zero", u"/dev/zero is not a regular file."},
      {"empty path", u"", u"an unnamed file was not found."},
  };
  for (const Case& c : cases) EXPECT_EQ(failureText(c.path), c.text) << c.name;
}
#endif

TEST(File, ExclusiveHoldEndsWithTheFile) {
  TempDir dir;
  writeFile(dir / "a", Bytes(3, 7));
  {
    File first = File::openRead(u16(dir / "a"));
    // Both a second read open and an emptying open are refused while first lives. The end of this
    // scope destroys it, which lets the open below succeed.
    EXPECT_FALSE(File::tryOpenRead((dir / "a").native(), u"a").has_value());
    EXPECT_FALSE(File::tryCreateOrEmpty(u16(dir / "a")).has_value());
  }
  File again = File::openRead(u16(dir / "a"));
  std::uint8_t b[8];
  // The buffer is larger than the file: the first read returns the 3 bytes there are, and the next
  // returns 0 for the end.
  EXPECT_EQ(again.read(b, sizeof b), 3u);
  EXPECT_EQ(again.read(b, sizeof b), 0u);
  again.close();  // on Windows the hold keeps every other reader out
  EXPECT_EQ(readFile(dir / "a"), Bytes(3, 7));
}

#ifndef _WIN32  // FIFOs, devices and symlinks of POSIX; tests/win32 has the Windows cases
TEST(File, CreateOrEmptyLeavesAForbiddenFileAlone) {
  TempDir dir;
  writeFile(dir / "input.bmp", Bytes(100, 9));
  // The identity belongs to the file and not to a path, so this one entry has to match the plain
  // name, the symlink and the path with "." in it.
  const FileId id = *fileIdOf((dir / "input.bmp").string());
  std::filesystem::create_symlink(dir / "input.bmp", dir / "link.p2v");
  const FileId forbidden[] = {id};
  EXPECT_FALSE(File::tryCreateOrEmpty(u16(dir / "input.bmp"), forbidden).has_value());
  EXPECT_FALSE(File::tryCreateOrEmpty(u16(dir / "link.p2v"), forbidden).has_value());
  EXPECT_FALSE(File::tryCreateOrEmpty(u16(dir / "." / "input.bmp"), forbidden).has_value());
  EXPECT_EQ(readFile(dir / "input.bmp"), Bytes(100, 9));

  // Without the forbidden list the same path is emptied, which shows that the list caused the
  // refusals above.
  std::optional<File> other = File::tryCreateOrEmpty(u16(dir / "input.bmp"));
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->length(), 0u);
  EXPECT_FALSE(File::tryCreateOrEmpty(u16(dir / "missing" / "out.p2v")).has_value());
  EXPECT_FALSE(File::tryCreateOrEmpty(u16(dir.path())).has_value());
}
#endif

#ifndef _WIN32  // FIFOs, devices and symlinks of POSIX; tests/win32 has the Windows cases
TEST(File, WriteReportsAFullDevice) {
  // On Linux /dev/full can be opened, but writes to it fail with ENOSPC, so the failure has to
  // come from write and not from the open.
  std::optional<File> full = File::tryCreateOrEmpty(u"/dev/full");
  ASSERT_TRUE(full.has_value());
  const Bytes data(4096, 1);
  try {
    full->write(data.data(), data.size());
    FAIL() << "write to /dev/full succeeded";
  } catch (const Failure& f) {
    EXPECT_EQ(f.text(), u"Disk full while accessing /dev/full.");
  }
}
#endif

TEST(File, LengthAndSeekAreSixtyFourBit) {
  TempDir dir;
  const auto path = dir / "sparse";
  { writeFile(path, Bytes{1}); }
  // Cut to 32 bits, 5 GiB + 3 would become 1 GiB + 3, and the seek would land at 1 GiB, where the
  // read would fill all 8 bytes instead of 3.
  std::filesystem::resize_file(path, (std::uint64_t{5} << 30) + 3);  // sparse: 5 GiB + 3
  File f = File::openRead(u16(path));
  EXPECT_EQ(f.length(), (std::uint64_t{5} << 30) + 3);
  f.seek(std::uint64_t{5} << 30);
  std::uint8_t b[8];
  EXPECT_EQ(f.read(b, sizeof b), 3u);
}

TEST(File, ReadAtReadsWhereAskedFromSeveralThreads) {
  TempDir dir;
  Bytes bytes(100000);
  // The i / 256 term changes the pattern from one 256-byte block to the next, so a read that is
  // off by 256 bytes doesn't match.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  writeFile(dir / "in.wav", bytes);
  File f = File::openRead(u16(dir / "in.wav"));
  struct Case {
    const char* name;
    std::uint64_t offset;
    std::size_t n;
    std::size_t count;
  } cases[] = {
      {"from the start", 0, 10, 10},
      {"inside", 4097, 5000, 5000},
      {"cut short by the end", 99990, 100, 10},
      {"at the end", 100000, 8, 0},
      {"beyond the end", 200000, 8, 0},
      {"nothing asked", 5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The extra byte keeps got[c.count] a valid index even when the read is full.
    Bytes got(c.n + 1, 0xEE);
    ASSERT_EQ(f.readAt(c.offset, got.data(), c.n), c.count);
    // min keeps the iterator inside bytes for offset 200000, where the compared range is empty.
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(c.count),
                           bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(c.offset, bytes.size()))));
    EXPECT_EQ(got[c.count], 0xEE) << "nothing written past the count";
  }
  // Four threads read the file in interleaved pieces at once.
  Bytes whole(bytes.size());
  {
    // jthread joins when destroyed, so the end of this scope waits for the readers before whole is
    // compared.
    std::vector<std::jthread> readers;
    for (std::size_t t = 0; t < 4; ++t) {
      readers.emplace_back([&, t] {
        // Thread 1 takes the pieces at 1000, 5000, 9000 and so on. The four sets don't overlap and
        // together cover all 100000 bytes, so no two threads write to the same part of whole.
        for (std::size_t at = t * 1000; at < whole.size(); at += 4000) f.readAt(at, whole.data() + at, 1000);
      });
    }
  }
  EXPECT_EQ(whole, bytes);
}

}  // namespace
}  // namespace kelvaro
