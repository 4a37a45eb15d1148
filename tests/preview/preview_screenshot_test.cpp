// A picture of the player for people (written to KELVARO_SCREENSHOT_DIR as
// preview.png when it is set, for the README): a 320 x 240 video shown at
// twice its size, pixels sharp.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QDir>
#include <QImage>

#include "preview/picture_view.h"
#include "preview/preview_test_env.h"
#include "preview/preview_window.h"
#include "support/fixtures.h"

namespace kelvaro::preview {
namespace {

// Writes a 90-frame .p2v file into a temporary folder, plays it in a player window by a hand-set
// clock, pauses and saves a grab of the window. The frame number and zoom are checked before the
// grab, so a wrong picture fails the test.
TEST(PreviewScreenshot, PlayerAtTwiceTheSize) {
  testing::ensurePreviewApplication();
  const kelvaro::testing::TempDir dir;
  const testing::P2vSpec form{.bmp = {.width = 320, .height = 240, .bitsPerPixel = 24, .bars = true},
                              .frames = 90,
                              .wav = {.channels = 2, .sampleRate = 44100, .bitsPerSample = 16},
                              .title = u"My P2 Video",
                              .description = u"Video file for Propeller II"};
  kelvaro::testing::writeFile(dir / "sample.p2v", testing::makeP2v(form));
  testing::ManualTime time;
  // With no sound output the picture follows the hand-set clock alone.
  PreviewWindow window(&time, [](PreviewVideo&) { return SoundChoice{nullptr, u"no audio device"}; });
  ASSERT_TRUE(window.openFile(testing::qPath(dir / "sample.p2v")));
  // Twice the video, 640 x 480, fits here beside the rest of the window; three times would need
  // 960 pixels across.
  window.resize(680, 620);
  window.show();
  // At 30 frames per second 1.234 s is 37.02 frames, so frame 37 is due.
  time.set(1'234'000);
  window.tick();
  window.pause();
  ASSERT_EQ(window.shownFrame(), 37u);
  EXPECT_EQ(window.picture().zoom(), (Zoom{2, 1}));
  const QImage shot = window.grab().toImage();
  EXPECT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(QDir(QString::fromStdString(::testing::TempDir())).filePath("preview.png")));
  if (const char* out = std::getenv("KELVARO_SCREENSHOT_DIR"); out != nullptr && *out != '\0') {
    EXPECT_TRUE(shot.save(QDir(QString::fromLocal8Bit(out)).filePath("preview.png")));
  }
}

}  // namespace
}  // namespace kelvaro::preview
