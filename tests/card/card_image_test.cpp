// The card reader against images that Debian's tools make: mkfs.vfat for
// FAT12, FAT16 and FAT32 at several cluster sizes, mtools to place files
// whole and in pieces (a filler takes the free space, two holes are
// punched, a larger file lands in the tail and the holes), long names,
// subfolders, deleted entries and strays, sfdisk for whole cards with MBR
// and GPT, mkfs.exfat and exfat-fuse for exFAT. mshowfat's clusters are the
// independent answer for every file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "card/card_fixtures.h"
#include "card/card_report.h"
#include "card/fat_volume.h"
#include "card/partition_table.h"
#include "platform/file.h"

namespace kelvaro::card_test {
namespace {

using card::CardReport;

// Builds card images in a temporary folder, runs the card reader over them and compares its report
// with the bytes written and with what other tools say about the same image. Separate
// parameterised tests cover bare FAT volumes, FAT inside a partition and exFAT; they share no
// image, since each run makes its own. The order inside a test matters: create the image, place
// and delete files, and only then call reportOf, whose report fileAt and strayAt search. Where the
// tools a test asks for are missing, it skips instead of failing.
constexpr std::uint64_t kKiB = 1024;

// The pointer leads into r.files, so the report must outlive it. Paths match only when spelled
// exactly, from the volume's root with a leading slash; callers check for null before they read
// through the result.
const card::CardFile* fileAt(const CardReport& r, const std::string& path) {
  for (const card::CardFile& f : r.files) {
    if (f.path == path) return &f;
  }
  return nullptr;
}

bool strayAt(const CardReport& r, const std::string& path) {
  return std::any_of(r.stray.begin(), r.stray.end(), [&](const card::StrayFile& s) { return s.path == path; });
}

// An image without a readable card marks the test as failed but does not stop it: the empty report
// that comes back makes fileAt return null, and the caller's ASSERT_NE then ends the test.
CardReport reportOf(const std::filesystem::path& image) {
  File file = File::openRead(testing::u16(image), Sharing::kShared);
  card::FileCardSource source(file);
  std::optional<CardReport> report = card::readCardImage(source, image.string());
  EXPECT_TRUE(report.has_value());
  return report.value_or(CardReport{});
}

// The bytes of the image from sector on.
Bytes imageBytes(const std::filesystem::path& image, std::uint64_t sector, std::size_t n) {
  std::ifstream in(image, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(sector * 512));
  Bytes bytes(n);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(n));
  // A read that meets the end of the image yields fewer bytes. Cutting the buffer to that count
  // makes a comparison fail on length instead of comparing zero padding.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// mdir's "N bytes free".
std::uint64_t freeBytesByMdir(const std::string& image) {
  // A pipe that cannot be opened leaves the text empty and the result 0, the same as output
  // without the phrase. So 0 means either a full volume or no answer.
  FILE* out = ::popen(("mdir -i " + shQuoted(image) + " ::/ 2>/dev/null").c_str(), "r");
  std::string text;
  char buffer[4096];
  for (std::size_t n; out != nullptr && (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
  if (out != nullptr) ::pclose(out);
  const std::size_t at = text.find(" bytes free");
  if (at == std::string::npos) return 0;
  // With no newline before the phrase, rfind gives npos, and adding 1 wraps it to 0, the start of
  // the text.
  std::size_t start = text.rfind('\n', at) + 1;
  std::string digits;
  // Keeping only the digits drops padding and digit grouping: "1 234 567 bytes free" gives
  // 1234567.
  for (std::size_t i = start; i < at; ++i) {
    if (text[i] >= '0' && text[i] <= '9') digits.push_back(text[i]);
  }
  return digits.empty() ? 0 : std::stoull(digits);
}

struct FatCase {
  std::string_view name;
  std::string mkfs;          // mkfs.vfat's options
  std::uint64_t sizeKiB;     // the image's size
  card::VolumeType type;
  // The -s option's sector count times 512, so -s 16 must come back as 8192.
  std::uint64_t clusterBytes;
};

const FatCase kFatCases[] = {
    {"Fat12Cluster2K", "-F 12 -s 4", 4096, card::VolumeType::kFat12, 2048},
    {"Fat12Cluster512", "-F 12 -s 1", 1440, card::VolumeType::kFat12, 512},
    {"Fat16Cluster2K", "-F 16 -s 4", 20480, card::VolumeType::kFat16, 2048},
    {"Fat16Cluster8K", "-F 16 -s 16", 131072, card::VolumeType::kFat16, 8192},
    {"Fat32Cluster512", "-F 32 -s 1", 40960, card::VolumeType::kFat32, 512},
    {"Fat32Cluster4K", "-F 32 -s 8", 290000, card::VolumeType::kFat32, 4096},
};

class FatImages : public ::testing::TestWithParam<FatCase> {};

TEST_P(FatImages, VerdictsAndClustersAgreeWithMshowfat) {
  const FatCase& c = GetParam();
  if (!haveTools({"mkfs.vfat", "mcopy", "mdel", "mmd", "mshowfat", "mdir"})) {
    GTEST_SKIP() << "dosfstools or mtools is missing";
  }
  testing::TempDir dir;
  const std::string image = (dir / "card.img").string();
  ASSERT_TRUE(shell("mkfs.vfat " + c.mkfs + " -C " + shQuoted(image) + " " + std::to_string(c.sizeKiB)));
  // Each call overwrites the same local put.bin, so files must be placed one after another; the
  // name on the image comes from path alone.
  const auto put = [&](const Bytes& bytes, const std::string& path) {
    const std::filesystem::path local = dir / "put.bin";
    testing::writeFile(local, bytes);
    return shell("mcopy -i " + shQuoted(image) + " " + shQuoted(local.string()) + " " + shQuoted("::" + path));
  };
  const Bytes whole = makeP2v(1);
  ASSERT_TRUE(shell("mmd -i " + shQuoted(image) + " ::/clips ::/clips/deep"));
  ASSERT_TRUE(put(whole, "/clips/whole.p2v"));
  ASSERT_TRUE(put(whole, "/clips/gone.p2v"));
  ASSERT_TRUE(put(Bytes(4096, 1), "/clips/._whole.p2v"));
  ASSERT_TRUE(put(Bytes(), "/clips/empty.p2v"));
  ASSERT_TRUE(put(Bytes(100, 2), "/.kelvaro-12345.tmp"));
  // Deleted before the free space is measured, so the clusters of gone.p2v count as free and do
  // not remain as an extra gap that frag.p2v could fit into whole.
  ASSERT_TRUE(shell("mdel -i " + shQuoted(image) + " ::/clips/gone.p2v"));
  const bool roomForLong = c.sizeKiB * kKiB > 4 * whole.size();
  if (roomForLong) {
    ASSERT_TRUE(put(whole, "/clips/deep/A long name, with spaces.p2v"));
  }
  // Fragmenting: two holes, a filler to leave a small tail, then a file
  // larger than the tail and each hole.
  const std::uint64_t hole = std::max<std::uint64_t>(whole.size() / 3, c.clusterBytes) / c.clusterBytes * c.clusterBytes;
  // A hole is a third of the video, rounded down to whole clusters and at least one cluster.
  // keep.bin is written between h1 and h2 so that deleting those two leaves separate gaps, not one
  // long one.
  ASSERT_TRUE(put(Bytes(hole, 3), "/h1.bin"));
  ASSERT_TRUE(put(Bytes(hole, 4), "/keep.bin"));
  ASSERT_TRUE(put(Bytes(hole, 5), "/h2.bin"));
  const std::uint64_t free = freeBytesByMdir(image);
  // Half a hole in whole clusters. For a 240000-byte video and 8192-byte clusters, the hole is
  // 80000 / 8192 = 9 clusters, 73728 bytes, and the tail is 4 clusters, 32768 bytes.
  const std::uint64_t tail = hole / 2 / c.clusterBytes * c.clusterBytes;
  // Also catches a failed mdir, which gives 0: without this check the unsigned subtraction for the
  // filler's size would wrap to a huge number.
  ASSERT_GT(free, tail + c.clusterBytes * 4);
  ASSERT_TRUE(put(Bytes(free - tail - c.clusterBytes * 2, 6), "/filler.bin"));
  ASSERT_TRUE(shell("mdel -i " + shQuoted(image) + " ::/h1.bin ::/h2.bin"));
  // With the same numbers, 32768 + 73728 + 36864 = 143360 bytes. That is more than one hole
  // (73728) or the space beside the filler (32768 + 2 x 8192 = 49152), so the file must split, yet
  // less than the two holes together, so it fits.
  const std::uint64_t fragSize = std::min<std::uint64_t>(whole.size(), tail + hole + hole / 2);
  Bytes frag = makeP2v(1);
  frag.resize(fragSize);  // an incomplete file, placed in pieces all the same
  ASSERT_TRUE(put(frag, "/frag.p2v"));

  const CardReport r = reportOf(image);
  EXPECT_EQ(r.fileSystem, card::volumeTypeName(c.type));
  EXPECT_EQ(r.clusterBytes, c.clusterBytes);
  // Asked again instead of reusing free, because the filler, the two deletions and frag.p2v have
  // changed the free space since.
  EXPECT_EQ(r.freeBytes, freeBytesByMdir(image));

  const card::CardFile* w = fileAt(r, "/clips/whole.p2v");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->playable) << w->verdict;
  EXPECT_EQ(w->pieces, 1u);
  EXPECT_EQ(w->proof, card::Proof::kProven);
  ASSERT_TRUE(w->firstCardSector.has_value());
  // Reads one unbroken stretch from the reported sector, so a match confirms both the start and
  // that the file lies in one piece.
  EXPECT_EQ(imageBytes(image, *w->firstCardSector, whole.size()), whole);
  // One frame record of 237056 bytes at 30 frames/s is 7111680 bytes/s, or 7.11168 MB/s with a
  // megabyte of 10^6 bytes.
  EXPECT_NEAR(*w->readRateMBs, 237056.0 * 30 / 1e6, 1e-9);

  const card::CardFile* f = fileAt(r, "/frag.p2v");
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->playable);
  // An unknown piece count turns into 0 and fails here, so the reader must have followed the
  // file's placement.
  EXPECT_GE(f->pieces.value_or(0), 2u) << f->verdict;

  EXPECT_EQ(fileAt(r, "/clips/gone.p2v"), nullptr) << "a deleted entry is not a file";
  if (roomForLong) {
    EXPECT_NE(fileAt(r, "/clips/deep/A long name, with spaces.p2v"), nullptr);
  }
  EXPECT_TRUE(strayAt(r, "/clips/._whole.p2v"));
  EXPECT_TRUE(strayAt(r, "/.kelvaro-12345.tmp"));
  EXPECT_TRUE(strayAt(r, "/clips/empty.p2v"));
  EXPECT_FALSE(r.allPlayable());

  // Every file's clusters as mshowfat gives them.
  File file = File::openRead(testing::u16(image), Sharing::kShared);
  card::FileCardSource source(file);
  // mkfs.vfat wrote straight into the image with no partition table, so the volume starts at
  // sector 0.
  const std::optional<card::FatVolume> volume = card::FatVolume::open(source, 0);
  ASSERT_TRUE(volume.has_value());
  for (const card::VolumeEntry& e : volume->entries()) {
    // Folders are left out, and an empty FAT file owns no clusters to compare. The rest stay in,
    // including keep.bin, the filler and the strays with content.
    if (e.folder || e.sizeBytes == 0) continue;
    SCOPED_TRACE(e.path);
    EXPECT_EQ(e.runs, mshowfatRuns(image, "::" + e.path));
  }
}

// The generator puts the case's name into the test's name in place of an index. GoogleTest accepts
// only letters, digits and underscores there, and the names must be unique.
INSTANTIATE_TEST_SUITE_P(Card, FatImages, ::testing::ValuesIn(kFatCases),
                         [](const auto& p) { return std::string(p.param.name); });

struct TableCase {
  std::string_view name;
  std::string label;  // sfdisk's label
  std::string type;   // the partition's type
};

const TableCase kTableCases[] = {
    {"Mbr", "dos", "c"},
    {"Gpt", "gpt", "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7"},
};

class WholeCards : public ::testing::TestWithParam<TableCase> {};

TEST_P(WholeCards, FirstCardSectorCountsThePartitionsOffset) {
  const TableCase& c = GetParam();
  if (!haveTools({"sfdisk", "mkfs.vfat", "mcopy", "truncate"})) {
    GTEST_SKIP() << "sfdisk, mkfs.vfat or mcopy is missing";
  }
  testing::TempDir dir;
  const std::string image = (dir / "card.img").string();
  ASSERT_TRUE(shell("truncate -s 48M " + shQuoted(image)));
  // The start is counted in 512-byte sectors: 4096 x 512 = 2097152 bytes, 2 MiB. mkfs.vfat's
  // --offset 4096 and mtools' @@2M below must name this same place, or they would work outside the
  // partition.
  ASSERT_TRUE(shell("printf 'label: " + c.label + "\\nstart=4096, type=" + c.type + "\\n' | sfdisk -q " + shQuoted(image)));
  ASSERT_TRUE(shell("mkfs.vfat -F 32 --offset 4096 " + shQuoted(image)));
  const Bytes video = makeP2v(2);
  testing::writeFile(dir / "a.p2v", video);
  ASSERT_TRUE(shell("mcopy -i " + shQuoted(image + "@@2M") + " " + shQuoted((dir / "a.p2v").string()) + " ::/a.p2v"));

  File file = File::openRead(testing::u16(image), Sharing::kShared);
  card::FileCardSource source(file);
  // The table is read on its own first, so a wrong partition start shows up apart from an error in
  // the volume or the report.
  const std::optional<card::PartitionTable> table = card::readPartitionTable(source);
  ASSERT_TRUE(table.has_value());
  ASSERT_EQ(table->partitions.size(), 1u);
  EXPECT_EQ(table->partitions[0].firstSector, 4096u);

  const CardReport r = reportOf(image);
  const card::CardFile* a = fileAt(r, "/a.p2v");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->playable) << a->verdict;
  ASSERT_TRUE(a->firstSector && a->firstCardSector);
  // firstSector counts from the partition's start and firstCardSector from the card's: sector 100
  // of this volume is card sector 4196.
  EXPECT_EQ(*a->firstCardSector, *a->firstSector + 4096);
  EXPECT_EQ(imageBytes(image, *a->firstCardSector, video.size()), video);
  EXPECT_EQ(mshowfatRuns(image + "@@2M", "::/a.p2v").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Card, WholeCards, ::testing::ValuesIn(kTableCases),
                         [](const auto& p) { return std::string(p.param.name); });

struct ExfatCase {
  std::string_view name;
  std::string clusterSize;  // mkfs.exfat -c
  std::uint64_t clusterBytes;
};

const ExfatCase kExfatCases[] = {
    {"Cluster4K", "4K", 4096},
    {"Cluster32K", "32K", 32768},
};

class ExfatImages : public ::testing::TestWithParam<ExfatCase> {};

TEST_P(ExfatImages, FilesPlacedThroughFuseAreReadAndProven) {
  const ExfatCase& c = GetParam();
  if (const std::optional<std::string> why = exfatUnavailable()) {
    GTEST_SKIP() << *why;
  }
  testing::TempDir dir;
  const std::filesystem::path image = dir / "card.img";
  ASSERT_TRUE(shell("truncate -s 64M " + shQuoted(image.string()) + " && mkfs.exfat -c " + c.clusterSize + " " +
                    shQuoted(image.string())));
  const Bytes video = makeP2v(2);
  // A failed mount skips the test, since it says nothing about the reader.
  if (!fillExfat(image, dir.path(), {{"/clips/a.p2v", video},
                                     {"/clips/An exFAT long name, over fifteen units.p2v", makeP2v(1)},
                                     {"/clips/._a.p2v", Bytes(4096, 1)}})) {
    GTEST_SKIP() << "the exFAT image could not be mounted through exfat-fuse here";
  }
  const CardReport r = reportOf(image);
  EXPECT_EQ(r.fileSystem, "exFAT");
  EXPECT_EQ(r.clusterBytes, c.clusterBytes);
  const card::CardFile* a = fileAt(r, "/clips/a.p2v");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->playable) << a->verdict;
  EXPECT_EQ(a->proof, card::Proof::kProven);
  ASSERT_TRUE(a->firstCardSector.has_value());
  EXPECT_EQ(imageBytes(image, *a->firstCardSector, video.size()), video);
  // An exFAT name entry holds 15 UTF-16 units, so this 42-unit name spans three entries that the
  // reader must join.
  EXPECT_NE(fileAt(r, "/clips/An exFAT long name, over fifteen units.p2v"), nullptr);
  EXPECT_TRUE(strayAt(r, "/clips/._a.p2v"));
  EXPECT_LT(*r.freeBytes, *r.sizeBytes);
  // Equality is allowed: when all the free space is one run, both numbers are the same.
  EXPECT_LE(*r.largestFreeRunBytes, *r.freeBytes);
}

INSTANTIATE_TEST_SUITE_P(Card, ExfatImages, ::testing::ValuesIn(kExfatCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kelvaro::card_test
