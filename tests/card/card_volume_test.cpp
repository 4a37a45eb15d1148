// Extents and space reserved up front on the build machine's own file
// system: a file written whole is one piece, a sparse or hole-punched one is
// not, and space reserved before the writes holds the whole size.
#include <gtest/gtest.h>

#include <algorithm>

#include "commands/mounted_card.h"
#include "platform/file.h"
#include "platform/volume.h"
#include "support/fixtures.h"

namespace kelvaro {
namespace {

std::optional<std::vector<FileExtent>> extentsOf(const std::filesystem::path& path) {
  File f = File::openRead(testing::u16(path), Sharing::kShared);
  return f.extents();
}

TEST(Volume, ExtentsTellWholeSparseAndPunchedFiles) {
  testing::TempDir dir;
  const std::uint64_t size = 1 << 20;
  testing::writeFile(dir / "whole.bin", testing::Bytes(size, 7));
  const std::optional<std::vector<FileExtent>> whole = extentsOf(dir / "whole.bin");
  if (!whole) {
    GTEST_SKIP() << "this file system tells no extents (no FIEMAP)";
  }
  // Written as copy writes: the whole size reserved first, then the bytes.
  const std::string x = (dir / "x.bin").string();
  const auto writeWhole = [&] {
    std::optional<File> f = File::tryCreateOrEmpty(testing::u16(x));
    ASSERT_TRUE(f.has_value());
    f->reserve(size);
    const testing::Bytes bytes(size, 5);
    f->write(bytes.data(), bytes.size());
    f->sync();
  };
  struct Case {
    std::string_view name;
    bool whole;         // written whole first
    std::string shell;  // then this, on dir/x.bin
    std::uint64_t minPieces;
    std::uint64_t maxPieces;
  };
  const Case cases[] = {
      {"WrittenWhole", true, "true", 1, 1},
      {"Sparse", false, "truncate -s 1048576 '" + x + "'", 1, 1},  // one hole: a piece with no place
      {"HolePunched", true, "fallocate -p -o 262144 -l 262144 '" + x + "'", 3, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    std::filesystem::remove(x);
    if (c.whole) writeWhole();
    ASSERT_EQ(std::system(("{ " + c.shell + "; } 2>/dev/null").c_str()), 0);
    const std::optional<std::vector<FileExtent>> e = extentsOf(x);
    ASSERT_TRUE(e.has_value());
    const card::Placement p = card::placementOf(*e, size);
    EXPECT_GE(p.pieces, c.minPieces);
    EXPECT_LE(p.pieces, c.maxPieces);
    EXPECT_EQ(p.firstByte.has_value(), c.name == "WrittenWhole");
  }
}

TEST(Volume, ReservedSpaceCoversTheWholeSizeBeforeAnyWrite) {
  testing::TempDir dir;
  std::optional<File> f = File::tryCreateOrEmpty(testing::u16(dir / "r.bin"));
  ASSERT_TRUE(f.has_value());
  const std::uint64_t size = 4 << 20;
  ASSERT_TRUE(f->reserve(size));
  EXPECT_EQ(f->length(), 0u) << "reserving keeps the size";
  const std::optional<std::vector<FileExtent>> e = f->extents();
  if (!e) {
    GTEST_SKIP() << "this file system tells no extents (no FIEMAP)";
  }
  std::uint64_t covered = 0;
  for (const FileExtent& x : mergedExtents(*e)) covered += x.length;
  EXPECT_GE(covered, size);
  const testing::Bytes bytes(size, 9);
  f->write(bytes.data(), bytes.size());
  f->sync();
  const card::Placement p = card::placementOf(*f->extents(), size);
  EXPECT_EQ(p.pieces, 1u);
}

TEST(Volume, FactsOfTheBuildMachinesFolder) {
  testing::TempDir dir;
  const std::optional<VolumeFacts> v = volumeFactsOf(testing::u16(dir.path()));
  ASSERT_TRUE(v.has_value());
  EXPECT_FALSE(v->fileSystem.empty());
  EXPECT_GT(v->sizeBytes.value_or(0), 0u);
  EXPECT_LE(v->freeBytes.value_or(0), v->sizeBytes.value_or(0));
  EXPECT_FALSE(v->root.empty());
}

}  // namespace
}  // namespace kelvaro
