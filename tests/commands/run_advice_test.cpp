// The creation run's advice: the FAT32 bound, the read rate, and why a frame
// cannot be opened.
#include "commands/run_advice.h"

#include <gtest/gtest.h>

#include "platform/path.h"
#include "platform/text.h"
#include "support/fixtures.h"

namespace kelvaro {
namespace {

using namespace std::string_literals;

// fat32Warning gives a text only for a size above 4294967295 bytes, which is 2^32 - 1 and the
// largest file FAT32 can hold. Up to that size it gives nothing.
TEST(Fat32Warning, OnlyAboveFourGiBMinusOne) {
  struct Case {
    const char* name;
    // This has to be 64 bits wide: the first size that gets a warning, 4294967296, no longer fits
    // in 32.
    std::uint64_t size;
    bool warned;
  };
  const Case cases[] = {
      {"HeaderAlone", 512, false},
      {"LargestFat32File", 4294967295u, false},
      {"OneByteMore", 4294967296u, true},
      {"SixGiB", 6062080512u, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::u16string> warning = fat32Warning(c.size);
    // A mismatch ends the test here. The check below reads the text only where there is one, and
    // wants the size in plain digits followed by " bytes".
    ASSERT_EQ(warning.has_value(), c.warned);
    if (warning) {
      EXPECT_NE(toUtf8(*warning).find(std::to_string(c.size) + " bytes"), std::string::npos);
    }
  }
}

// A frame's record is its video and audio sectors together: 451 + 12 = 463 sectors of 512 bytes,
// or 237056 bytes. The rate is that times the frames per second, 7111680 bytes at 30. The frame
// count of 90 does not enter into it.
TEST(ReadBytesPerSecond, IsOneFrameRecordPerFrame) {
  P2vLayout layout;
  layout.frameCount = 90;
  layout.videoSectorsPerFrame = 451;
  layout.audioSectorsPerFrame = 12;
  EXPECT_EQ(readBytesPerSecond(layout, 30), 237056.0 * 30);
  EXPECT_EQ(readBytesPerSecond(layout, 1), 237056.0);
}

TEST(MissingFrameAdvice, SaysWhyTheFrameCannotBeOpened) {
  testing::TempDir dir;
  std::u16string seriesFolder = testing::u16(dir.path());
  // The bitmap names are appended straight to the folder, so it must end in a separator.
  seriesFolder.push_back(kFolderSeparator);
  // The series runs from index 0 to 2 with four digits after "f", so index 1 is the file
  // f0001.bmp.
  const BitmapSeries series{seriesFolder, u"f", 4, 0, 2, 600};
  std::u16string last = series.folder;
  last.append(u"f0002.bmp");
  // A folder takes the name of frame 1, so the path exists but cannot be opened as a bitmap. Frame
  // 0 is left out altogether, and only frame 2 is a real file. This gives two different causes in
  // one series.
  std::filesystem::create_directory(dir / "f0001.bmp");
  testing::writeFile(dir / "f0002.bmp", testing::makeBmp(8, 6, 24, 600, 2));

  const std::string folder = toUtf8(series.folder);
  EXPECT_EQ(toUtf8(missingFrameAdvice(series, last, 1)),
            "frame 1, "s + folder + "f0001.bmp, is not a regular file (a folder?): give each frame a bitmap file");
  // Frame 0 missing while frame 1 is a folder: the series does not start at 1 either.
  EXPECT_EQ(toUtf8(missingFrameAdvice(series, last, 0)),
            "frame 0, "s + folder +
                "f0000.bmp, does not exist: every index from 0 to 2 needs a bitmap file, named with 4 digits "
                "(kelvaro-cli check lists the missing ones)");
}

// Frame 0 of a series from 0 missing while frame 1 is there: ffmpeg's
// numbering, from 1. The last bitmap may be frame 1 itself (only f0001.bmp).
TEST(MissingFrameAdvice, ASeriesThatStartsAtOne) {
  testing::TempDir dir;
  std::u16string seriesFolder = testing::u16(dir.path());
  seriesFolder.push_back(kFolderSeparator);
  testing::writeFile(dir / "f0001.bmp", testing::makeBmp(8, 6, 24, 600, 1));
  const std::string folder = toUtf8(seriesFolder);
  struct Case {
    const char* name;
    std::int32_t lastIndex;
    std::string advice;
  };
  // Both rows expect the same advice. Once frame 0 is missing and frame 1 is there, a last index
  // of 3 with frames 2 and 3 absent does not change the hint. The bitmap to add is always
  // f0001.bmp.
  const Case cases[] = {
      {"OnlyFrameOne", 1,
       "frame 0, "s + folder +
           "f0000.bmp, does not exist, but frame 1 does: the series seems to start at 1 (ffmpeg numbers frames from "
           "1): add --first-bitmap " +
           folder + "f0001.bmp"},
      {"FrameOneAndAGap", 3,
       "frame 0, "s + folder +
           "f0000.bmp, does not exist, but frame 1 does: the series seems to start at 1 (ffmpeg numbers frames from "
           "1): add --first-bitmap " +
           folder + "f0001.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first index stays 0 in both rows, as the hint is about a series taken to start at 0.
    // Only the last index varies.
    const BitmapSeries series{seriesFolder, u"f", 4, 0, c.lastIndex, 600};
    EXPECT_EQ(toUtf8(missingFrameAdvice(series, seriesFolder + u"f0001.bmp", 0)), c.advice);
  }
}

// Two spellings of one frame's name, none exact: both are named, and the
// run takes neither.
TEST(MissingFrameAdvice, NamesTheFilesThatDifferOnlyInCase) {
#ifdef _WIN32
  GTEST_SKIP() << "names that differ only in case are one file on Windows";
#else
  testing::TempDir dir;
  std::u16string seriesFolder = testing::u16(dir.path());
  seriesFolder.push_back(kFolderSeparator);
  // This needs a file system that tells upper from lower case. On one that does not, the three
  // writes would land in a single file and there would be nothing to choose between.
  for (const char* name : {"f0001.bmp", "f0001.Bmp", "F0001.BMP"}) {
    testing::writeFile(dir / name, testing::makeBmp(8, 6, 24, 600, 1));
  }
  testing::writeFile(dir / "f0002.bmp", testing::makeBmp(8, 6, 24, 600, 2));
  const BitmapSeries series{seriesFolder, u"f", 4, 1, 2, 600};
  const std::string folder = toUtf8(seriesFolder);
  // The files are listed in the order of their character codes and not in the order they were
  // written: F comes before f, and then .Bmp before .bmp. The exact spelling is among them and
  // gets no preference.
  EXPECT_EQ(toUtf8(missingFrameAdvice(series, seriesFolder + u"f0002.bmp", 1)),
            "frame 1, "s + folder + "f0001.bmp, stands in its folder as 3 files whose names differ only in case, " +
                folder + "F0001.BMP, " + folder + "f0001.Bmp and " + folder +
                "f0001.bmp: the run opens none of them; remove or rename all but one");
#endif
}

// After "Unable to open output file.": the cause the open gave, with a folder
// line only for a folder that is missing; a name in the current folder has
// none to name.
TEST(OutputOpenAdvice, SaysTheCauseTheOpenGave) {
  const std::u16string root = std::u16string(u"videos") + kFolderSeparator;
  struct Case {
    const char* name;
    OutputRefusalReason reason;
    std::u16string output;
    std::string advice;
  };
  // No file or folder is made for these rows: the reason passed in decides the wording. For a
  // missing folder the advice names the parent, videos/none, without its last separator. For an
  // output that is itself a folder, the example is built by adding a separator and video.p2v to
  // it.
  const Case cases[] = {
      {"AnInputInTheCurrentFolder", OutputRefusalReason::kInput, u"tone.wav", "tone.wav is an input of this run"},
      {"AFileThatAppeared", OutputRefusalReason::kExists, u"new.p2v", "new.p2v exists (use --force to replace it)"},
      {"AFolderThatDoesNotExist", OutputRefusalReason::kMissingFolder, root + u"none" + kFolderSeparator + u"new.p2v",
       "the folder videos" + std::string(1, static_cast<char>(kFolderSeparator)) +
           "none does not exist: make it first, or write the .p2v file into a folder that exists"},
      {"AFolder", OutputRefusalReason::kFolder, u"videos",
       "videos is a folder: give the .p2v file to write, e.g. videos" + std::string(1, static_cast<char>(kFolderSeparator)) +
           "video.p2v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second field of the refusal stays empty in each row, so the advice has to come from the
    // reason and the output path alone.
    EXPECT_EQ(toUtf8(outputOpenAdvice(OutputRefusal{c.reason, {}}, c.output)), c.advice);
  }
}

}  // namespace
}  // namespace kelvaro
