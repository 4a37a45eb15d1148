#include "frame_lookup.h"

#include <gtest/gtest.h>

#include "fixtures.h"

// Windows file systems match names without regard to case: no fallback there.
#ifndef _WIN32
namespace kelvaro {
namespace {

using testing::Bytes;
using testing::TempDir;
using testing::writeFile;

TEST(FrameLookup, FindsTheOneNameEqualWithoutRegardToCase) {
  TempDir dir;
  writeFile(dir / "frame0001.bmp", Bytes{1});
  writeFile(dir / "Clash.bmp", Bytes{2});
  writeFile(dir / "clash.BMP", Bytes{3});
  writeFile(dir / "exact.BMP", Bytes{4});
  const std::string folder = dir.path().string() + "/";
  FrameLookup lookup;
  struct Case {
    const char* name;
    std::string path;
    std::optional<std::string> match;
  } cases[] = {
      {"other case", folder + "frame0001.BMP", folder + "frame0001.bmp"},
      {"upper name", folder + "FRAME0001.BMP", folder + "frame0001.bmp"},
      {"two spellings", folder + "CLASH.BMP", std::nullopt},
      {"already exact", folder + "exact.BMP", std::nullopt},
      {"absent", folder + "frame0002.BMP", std::nullopt},
      {"missing folder", folder + "no/frame0001.BMP", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(lookup.caseInsensitiveMatch(c.path), c.match) << c.name;
}

TEST(FrameLookup, ScansAFolderOncePerLookup) {
  TempDir dir;
  writeFile(dir / "a0001.bmp", Bytes{1});
  const std::string folder = dir.path().string() + "/";
  FrameLookup lookup;
  ASSERT_TRUE(lookup.caseInsensitiveMatch(folder + "a0001.BMP"));
  writeFile(dir / "a0002.bmp", Bytes{1});  // appears after the scan: not seen by this run
  EXPECT_FALSE(lookup.caseInsensitiveMatch(folder + "a0002.BMP"));
  FrameLookup fresh;
  EXPECT_TRUE(fresh.caseInsensitiveMatch(folder + "a0002.BMP"));
}

TEST(FrameLookup, KnownSpellingNeedsAnEarlierScanAndYieldsToTheExactName) {
  TempDir dir;
  writeFile(dir / "a0001.bmp", Bytes{1});
  writeFile(dir / "a0002.BMP", Bytes{2});
  const std::string folder = dir.path().string() + "/";
  FrameLookup lookup;
  EXPECT_FALSE(lookup.knownOtherSpelling(folder + "a0001.BMP")) << "no scan yet";
  ASSERT_TRUE(lookup.caseInsensitiveMatch(folder + "a0001.BMP"));
  EXPECT_EQ(lookup.knownOtherSpelling(folder + "a0001.BMP"), folder + "a0001.bmp");
  EXPECT_FALSE(lookup.knownOtherSpelling(folder + "a0002.BMP")) << "the exact name is listed";
  EXPECT_FALSE(lookup.knownOtherSpelling(dir.path().string() + "/other/a0001.BMP")) << "another folder, not scanned";
}

TEST(FrameLookup, NamesWithIdentityFollowsLinks) {
  TempDir dir;
  writeFile(dir / "target.bmp", Bytes{1});
  std::filesystem::create_hard_link(dir / "target.bmp", dir / "hard.bmp");
  std::filesystem::create_symlink(dir / "target.bmp", dir / "soft.bmp");
  writeFile(dir / "other.bmp", Bytes{1});
  std::vector<NativePath> names = namesWithIdentity(dir.path().string() + "/", *fileIdOf((dir / "target.bmp").string()));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<NativePath>{"hard.bmp", "soft.bmp", "target.bmp"}));
}

}  // namespace
}  // namespace kelvaro
#endif
