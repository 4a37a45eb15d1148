// The player window offscreen, with a hand-moved clock: which frame it shows
// at chosen times and after seek, step, pause and the keys; the sound
// output's time driving the picture; truncated files and files that are
// not .p2v videos; whole-multiple scaling without smoothing.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QTest>

#include "preview/picture_view.h"
#include "preview/preview_test_env.h"
#include "preview/preview_video.h"
#include "preview/preview_window.h"
#include "support/fixtures.h"
#include "ui/ui_test_support.h"

namespace kelvaro::preview {
namespace {

using kelvaro::testing::TempDir;
using testing::ManualTime;
using testing::P2vSpec;

constexpr bool kSoundBuilt = KELVARO_PREVIEW_SOUND_BUILT;

// 60 frames of 5 x 3 pixels at 30 fps, 8000 Hz 16-bit mono sound.
const P2vSpec kSpec{.frames = 60};

SoundChoice silent(PreviewVideo& /*video*/) { return SoundChoice{nullptr, u"the test wants silence"}; }

std::filesystem::path writeVideo(const TempDir& dir, const P2vSpec& form = kSpec) {
  const auto path = dir / "video.p2v";
  kelvaro::testing::writeFile(path, testing::makeP2v(form));
  return path;
}

// The frame the picture shows, by its colour (the row below the top row).
std::optional<std::uint64_t> frameByColour(const PreviewWindow& window, std::uint64_t frames) {
  const QImage& image = window.picture().image();
  if (image.isNull()) return std::nullopt;
  const QRgb colour = image.pixel(2, 1);
  for (std::uint64_t k = 0; k < frames; ++k) {
    if (colour == testing::frameColour(k)) return k;
  }
  return std::nullopt;
}

class PreviewWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::ensurePreviewApplication(); }
};

TEST_F(PreviewWindowTest, ShowsTheFrameDueAtEachTime) {
  struct Case {
    std::string_view name;
    std::int64_t micros;
    std::uint64_t expected;
    bool stillPlaying;
  };
  const Case cases[] = {
      {"AtZero", 0, 0, true},
      {"OneMicroBeforeFrame1", 33'333, 0, true},
      {"OneMicroAfterFrame1Begins", 33'334, 1, true},
      {"At1234ms", 1'234'000, 37, true},
      {"OneMicroBeforeTheLastFrame", 1'966'666, 58, true},
      {"TheLastFrame", 1'966'667, 59, false},
      {"LongAfterTheEnd", 60'000'000, 59, false},
  };
  const TempDir dir;
  const auto path = writeVideo(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManualTime time;
    time.set(7'000'000);  // any origin
    PreviewWindow window(&time, silent);
    ASSERT_TRUE(window.openFile(testing::qPath(path)));
    ASSERT_TRUE(window.playing());
    time.set(7'000'000 + c.micros);
    window.tick();
    EXPECT_EQ(window.shownFrame(), c.expected);
    EXPECT_EQ(frameByColour(window, 60), c.expected);
    EXPECT_EQ(window.slider().value(), static_cast<int>(c.expected));
    EXPECT_EQ(window.playing(), c.stillPlaying);
    EXPECT_TRUE(window.statusText().startsWith(QString("Frame %1 of 60").arg(c.expected))) << window.statusText().toStdString();
  }
}

TEST_F(PreviewWindowTest, SeekStepPauseAndTheKeys) {
  const TempDir dir;
  ManualTime time;
  PreviewWindow window(&time, silent);
  ASSERT_TRUE(window.openFile(testing::qPath(writeVideo(dir))));
  auto* slider = window.findChild<QSlider*>("position");
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->maximum(), 59);

  struct Step {
    std::string_view name;
    std::int64_t micros;              // the time at this step
    std::function<void()> act;        // then this, then a tick
    std::uint64_t expected;
    bool playing;
  };
  auto key = [&](Qt::Key k) { return [&window, k] { QTest::keyClick(&window, k); }; };
  const Step steps[] = {
      {"Plays", 500'000, [] {}, 15, true},
      {"SpacePauses", 500'000, key(Qt::Key_Space), 15, false},
      {"PausedHoldsTheFrame", 5'000'000, [] {}, 15, false},
      {"RightStepsOn", 5'000'000, key(Qt::Key_Right), 16, false},
      {"LeftStepsBack", 5'000'000, key(Qt::Key_Left), 15, false},
      {"LeftAgain", 5'000'000, key(Qt::Key_Left), 14, false},
      {"SpacePlaysOnFromThere", 5'000'000, key(Qt::Key_Space), 14, true},
      {"ThreeFramesLater", 5'100'000, [] {}, 17, true},
      {"StepWhilePlayingPauses", 5'100'000, key(Qt::Key_Right), 18, false},
      {"SliderSeeksWhilePaused", 5'100'000, [slider] { slider->setValue(40); }, 40, false},
      {"Space", 5'100'000, key(Qt::Key_Space), 40, true},
      {"OneFrameAfterTheSeek", 5'133'334, [] {}, 41, true},
      {"SliderSeeksWhilePlaying", 5'133'334, [slider] { slider->setValue(10); }, 10, true},
      {"PlaysOnFromTheSeek", 5'200'001, [] {}, 12, true},
      {"HomeGoesToTheFirstFrame", 5'200'000, key(Qt::Key_Home), 0, true},
      {"EndGoesToTheLastAndStops", 5'200'000, key(Qt::Key_End), 59, false},
      {"LeftAtTheLastFrame", 5'200'000, key(Qt::Key_Left), 58, false},
      {"RightTwiceStopsAtTheEnd", 5'200'000, [&window] { window.step(1); window.step(1); }, 59, false},
      {"SpaceAtTheEndStartsOver", 6'000'000, key(Qt::Key_Space), 0, true},
      {"LeftAtTheFirstFrameStays", 6'000'000, key(Qt::Key_Left), 0, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    time.set(s.micros);
    s.act();
    window.tick();
    EXPECT_EQ(window.shownFrame(), s.expected);
    EXPECT_EQ(frameByColour(window, 60), s.expected);
    EXPECT_EQ(slider->value(), static_cast<int>(s.expected));
    EXPECT_EQ(window.playing(), s.playing);
  }
}

TEST_F(PreviewWindowTest, FShowsFullScreenAndBack) {
  const TempDir dir;
  ManualTime time;
  PreviewWindow window(&time, silent);
  window.show();
  ASSERT_TRUE(window.openFile(testing::qPath(writeVideo(dir))));
  QTest::keyClick(&window, Qt::Key_F);
  EXPECT_TRUE(window.isFullScreen());
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_FALSE(window.isFullScreen());
  QTest::keyClick(&window, Qt::Key_F);
  QTest::keyClick(&window, Qt::Key_F);
  EXPECT_FALSE(window.isFullScreen());
}

TEST_F(PreviewWindowTest, ShowsTitleDescriptionFrameTimeAndSound) {
  const TempDir dir;
  ManualTime time;
  PreviewWindow window(&time, silent);
  ASSERT_TRUE(window.openFile(testing::qPath(writeVideo(dir, {.frames = 45, .title = u"Bars", .description = u"Colour"}))));
  time.set(1'000'000);
  window.tick();
  EXPECT_EQ(window.findChild<QLabel*>("title")->text(), "Bars");
  EXPECT_EQ(window.findChild<QLabel*>("description")->text(), "Colour");
  EXPECT_EQ(window.statusText(),
            QString("Frame 30 of 45  \u00b7  0:01.000 / 0:01.500  \u00b7  30 fps  \u00b7  Playing  \u00b7  "
                    "Silent: the test wants silence"));
  EXPECT_EQ(window.windowTitle(), "video.p2v - Kelvaro Preview");
}

// ---- sound: the output's processed time moves the picture.

struct FakeSoundState {
  std::vector<std::uint64_t> starts;
  int stops = 0;
  std::int64_t processed = 0;
  std::u16string failure;
  bool refuseToStart = false;
};

class FakeSound final : public SoundOutput {
 public:
  explicit FakeSound(FakeSoundState& state) : m_state(state) {}
  bool start(std::uint64_t frame) override {
    m_state.starts.push_back(frame);
    m_state.processed = 0;
    if (m_state.refuseToStart) m_state.failure = u"the fake refuses";
    return !m_state.refuseToStart;
  }
  void stop() override { ++m_state.stops; }
  std::int64_t processedMicros() const override { return m_state.processed; }
  std::u16string failure() const override { return m_state.failure; }

 private:
  FakeSoundState& m_state;
};

// A chooser that gives the window a fake over state.
PreviewWindow::SoundChooser fakeSound(FakeSoundState& state) {
  return [&state](PreviewVideo&) { return SoundChoice{std::make_unique<FakeSound>(state), {}}; };
}

TEST_F(PreviewWindowTest, SoundTimeDrivesThePicture) {
  const TempDir dir;
  ManualTime time;
  FakeSoundState sound;
  PreviewWindow window(&time, fakeSound(sound));
  ASSERT_TRUE(window.openFile(testing::qPath(writeVideo(dir))));
  EXPECT_EQ(sound.starts, std::vector<std::uint64_t>{0});
  EXPECT_TRUE(window.soundPlaying());
  EXPECT_TRUE(window.statusText().contains("Sound: 8000 Hz, 16-bit, mono")) << window.statusText().toStdString();

  // The steady clock runs far ahead; the picture follows the sound.
  time.set(50'000'000);
  sound.processed = 1'234'000;
  window.tick();
  EXPECT_EQ(window.shownFrame(), 37u);

  // A seek while playing restarts the sound at the frame sought.
  window.seek(30);
  EXPECT_EQ(sound.starts, (std::vector<std::uint64_t>{0, 30}));
  sound.processed = 100'000;
  window.tick();
  EXPECT_EQ(window.shownFrame(), 33u);

  // Pause stops it; steps while paused play nothing; play starts it where the picture is.
  QTest::keyClick(&window, Qt::Key_Space);
  const int stopsAfterPause = sound.stops;
  EXPECT_GE(stopsAfterPause, 2);
  EXPECT_FALSE(window.soundPlaying());
  QTest::keyClick(&window, Qt::Key_Right);
  EXPECT_EQ(sound.starts.size(), 2u);
  QTest::keyClick(&window, Qt::Key_Space);
  EXPECT_EQ(sound.starts, (std::vector<std::uint64_t>{0, 30, 34}));

  // The output fails while playing: the picture keeps its frame and goes on
  // by the steady clock, and the status line says why it is silent.
  sound.processed = 200'000;
  window.tick();
  EXPECT_EQ(window.shownFrame(), 40u);
  sound.failure = u"the device went away";
  time.set(60'000'000);
  window.tick();
  EXPECT_EQ(window.shownFrame(), 40u);
  EXPECT_FALSE(window.soundPlaying());
  time.set(60'033'334);
  window.tick();
  EXPECT_EQ(window.shownFrame(), 41u);
  EXPECT_TRUE(window.statusText().contains("Silent: the device went away")) << window.statusText().toStdString();
}

TEST_F(PreviewWindowTest, SoundThatWillNotStartLeavesItSilent) {
  const TempDir dir;
  ManualTime time;
  FakeSoundState sound;
  sound.refuseToStart = true;
  PreviewWindow window(&time, fakeSound(sound));
  ASSERT_TRUE(window.openFile(testing::qPath(writeVideo(dir))));
  EXPECT_FALSE(window.soundPlaying());
  EXPECT_TRUE(window.playing());
  time.set(1'234'000);
  window.tick();
  EXPECT_EQ(window.shownFrame(), 37u);
  EXPECT_TRUE(window.statusText().contains("Silent: the fake refuses")) << window.statusText().toStdString();
}

// This build's own choice of output on a machine without a sound device
// (the tests' HOME and XDG_RUNTIME_DIR lead to no sound server): silent, and
// the frames go on.
TEST_F(PreviewWindowTest, NoAudioDevicePlaysSilently) {
  const TempDir dir;
  ManualTime time;
  PreviewWindow window(&time);
  ASSERT_TRUE(window.openFile(testing::qPath(writeVideo(dir))));
  if (window.soundPlaying()) GTEST_SKIP() << "this machine has a sound device";
  EXPECT_TRUE(window.statusText().contains(kSoundBuilt ? "Silent: no audio device" : "Silent: this build has no sound"))
      << window.statusText().toStdString();
  time.set(1'234'000);
  window.tick();
  EXPECT_EQ(window.shownFrame(), 37u);
  EXPECT_EQ(frameByColour(window, 60), 37u);
}

// ---- files that are cut short or are no .p2v videos.

TEST_F(PreviewWindowTest, TruncatedFileShowsItsWholeFramesAndSaysSo) {
  const TempDir dir;
  const P2vSpec form{.frames = 6};
  kelvaro::testing::Bytes bytes = testing::makeP2v(form);
  bytes.resize(static_cast<std::size_t>(testing::recordOffset(form, 3) + 100));
  kelvaro::testing::writeFile(dir / "cut.p2v", bytes);
  ManualTime time;
  PreviewWindow window(&time, silent);
  ASSERT_TRUE(window.openFile(testing::qPath(dir / "cut.p2v")));
  EXPECT_EQ(window.slider().maximum(), 2);
  QTest::keyClick(&window, Qt::Key_End);
  EXPECT_EQ(window.shownFrame(), 2u);
  EXPECT_EQ(frameByColour(window, 6), 2u);
  EXPECT_TRUE(window.statusText().contains("The file ends inside frame 3 of 6: frames 0 to 2 are shown."))
      << window.statusText().toStdString();
  time.set(10'000'000);
  window.tick();
  EXPECT_EQ(window.shownFrame(), 2u);
}

TEST_F(PreviewWindowTest, FileThatIsNotAP2vGetsAClearMessage) {
  const TempDir dir;
  kelvaro::testing::writeFile(dir / "tone.wav", kelvaro::testing::makeWav({}));
  ManualTime time;
  PreviewWindow window(&time, silent);
  EXPECT_FALSE(window.openFile(testing::qPath(dir / "tone.wav")));
  const QString expected = testing::qPath(dir / "tone.wav") + " is not a .p2v video: it does not start with \"P2VF\".";
  EXPECT_EQ(window.statusText(), expected);
  EXPECT_TRUE(window.picture().image().isNull());
  EXPECT_FALSE(window.shownFrame().has_value());
  EXPECT_FALSE(window.slider().isEnabled());
  // The keys find nothing to do.
  for (const Qt::Key k : {Qt::Key_Space, Qt::Key_Right, Qt::Key_Left, Qt::Key_Home, Qt::Key_End}) {
    QTest::keyClick(&window, k);
  }
  window.tick();
  EXPECT_FALSE(window.playing());
  // A good file opens in the same window afterwards.
  EXPECT_TRUE(window.openFile(testing::qPath(writeVideo(dir))));
  EXPECT_EQ(window.shownFrame(), 0u);
}

// Ctrl+O asks the window's file chooser and opens the answer; a cancel keeps what is shown.
TEST_F(PreviewWindowTest, CtrlOOpensTheChosenFile) {
  const TempDir dir;
  const auto path = writeVideo(dir);
  std::vector<std::optional<QString>> answers{std::nullopt, testing::qPath(path)};
  int asked = 0;
  ManualTime time;
  PreviewWindow window(&time, silent, [&](QWidget* owner) {
    EXPECT_EQ(owner, &window);
    return answers[static_cast<std::size_t>(asked++)];
  });
  QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(window.shownFrame().has_value());
  EXPECT_EQ(window.statusText(), "No video open.");
  QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(window.shownFrame(), 0u);
  EXPECT_TRUE(window.playing());
  QTest::keyClick(&window, Qt::Key_O);  // without Ctrl: nothing
  EXPECT_EQ(asked, 2);
}

// ---- the picture: whole multiples, no smoothing.

TEST_F(PreviewWindowTest, PictureIsScaledByWholeMultiplesWithoutSmoothing) {
  struct Case {
    std::string_view name;
    QSize view;
    int scale;
    QRect rect;
  };
  const Case cases[] = {
      {"FourTimes", {23, 14}, 4, {1, 1, 20, 12}},
      {"HeightLimits", {50, 7}, 2, {20, 0, 10, 6}},
      {"OnceWhenSmaller", {4, 2}, 1, {0, 0, 5, 3}},
  };
  const QImage image = [] {
    QImage i(5, 3, QImage::Format_RGB32);
    i.fill(QColor::fromRgb(testing::frameColour(9)));
    for (int x = 0; x < 5; ++x) i.setPixel(x, 0, testing::kTopRowColour);
    return i;
  }();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureView view;
    view.setMinimumSize(1, 1);
    view.resize(c.view);
    view.showImage(image);
    EXPECT_EQ(view.scale(), c.scale);
    EXPECT_EQ(view.pictureRect(), c.rect);
    if (c.scale < 2) continue;
    const QImage shot = view.grab().toImage();
    // The top row's last line of screen pixels and the next row's first line
    // are each exactly their colour: no blend between them.
    const int x = c.rect.left() + c.scale / 2;
    const int lastTop = c.rect.top() + c.scale - 1;
    EXPECT_EQ(shot.pixel(x, lastTop), testing::kTopRowColour);
    EXPECT_EQ(shot.pixel(x, lastTop + 1), testing::frameColour(9));
    EXPECT_EQ(shot.pixel(c.rect.left() - 1, c.rect.top() + c.scale), 0xFF000000u);  // black around it
  }
}

}  // namespace
}  // namespace kelvaro::preview
