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

TEST(Fat32Warning, OnlyAboveFourGiBMinusOne) {
  struct Case {
    const char* name;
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
    ASSERT_EQ(warning.has_value(), c.warned);
    if (warning) {
      EXPECT_NE(toUtf8(*warning).find(std::to_string(c.size) + " bytes"), std::string::npos);
    }
  }
}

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
  seriesFolder.push_back(kFolderSeparator);
  const BitmapSeries series{seriesFolder, u"f", 4, 0, 2, 600};
  std::u16string last = series.folder;
  last.append(u"f0002.bmp");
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

}  // namespace
}  // namespace kelvaro
