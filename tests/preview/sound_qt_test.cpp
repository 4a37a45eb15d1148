// The Qt Multimedia output where no sound device can be opened: it fails at
// once and cleanly, says why, and its sink is gone before its source.
#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QMediaDevices>

#include "preview/preview_fixtures.h"
#include "preview/preview_test_env.h"
#include "preview/preview_video.h"
#include "preview/sound_qt.h"
#include "support/fixtures.h"

namespace kelvaro::preview {
namespace {

using kelvaro::testing::TempDir;

TEST(QtSoundOutput, WithoutADeviceFailsCleanlyAndSaysWhy) {
  testing::ensurePreviewApplication();
  const TempDir dir;
  kelvaro::testing::writeFile(dir / "v.p2v", testing::makeP2v({.frames = 3}));
  auto opened = PreviewVideo::open(kelvaro::testing::u16(dir / "v.p2v"));
  auto video = std::move(std::get<std::unique_ptr<PreviewVideo>>(opened));
  // A null device stands for the missing one on any machine.
  auto output = makeQtSoundOutput(*video, QAudioDevice());
  EXPECT_FALSE(output->start(0));
  EXPECT_FALSE(output->failure().empty());
  EXPECT_EQ(output->processedMicros(), 0);
  // A failed output stays failed and can be stopped and dropped at any time.
  EXPECT_FALSE(output->start(1));
  output->stop();
  output.reset();
  video.reset();
}

TEST(QtSoundOutput, ChoosesSilenceWithoutADevice) {
  testing::ensurePreviewApplication();
  if (!QMediaDevices::audioOutputs().isEmpty()) GTEST_SKIP() << "this machine has a sound device";
  const TempDir dir;
  kelvaro::testing::writeFile(dir / "v.p2v", testing::makeP2v({.frames = 3}));
  auto opened = PreviewVideo::open(kelvaro::testing::u16(dir / "v.p2v"));
  auto video = std::move(std::get<std::unique_ptr<PreviewVideo>>(opened));
  const SoundChoice choice = chooseSoundOutput(*video);
  EXPECT_EQ(choice.output, nullptr);
  EXPECT_EQ(choice.silentBecause, u"no audio device");
}

}  // namespace
}  // namespace kelvaro::preview
