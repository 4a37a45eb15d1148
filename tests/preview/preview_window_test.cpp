// The player window offscreen, with a hand-moved clock: which frame it shows
// at chosen times and after seek, step, pause and the keys; the sound
// output's time driving the picture; truncated files and files that are
// not .p2v videos; whole-multiple scaling without smoothing.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QSlider>
#include <QStyle>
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

// The status gives a frame's time rounded to the millisecond.
TEST_F(PreviewWindowTest, StatusTimesAreRounded) {
  struct Case {
    std::string_view name;
    std::int32_t frameRate;
    std::int32_t frames;
    std::uint64_t frame;
    std::string_view times;
  };
  const Case cases[] = {
      {"TwoThirdsUp", 30, 180, 179, "0:05.967 / 0:06.000"},
      {"OneThirdDown", 30, 180, 1, "0:00.033 / 0:06.000"},
      {"HalfUp", 16, 17, 1, "0:00.063 / 0:01.063"},
      {"Exact", 25, 50, 49, "0:01.960 / 0:02.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    ManualTime time;
    PreviewWindow window(&time, silent);
    ASSERT_TRUE(window.openFile(testing::qPath(writeVideo(dir, {.frameRate = c.frameRate, .frames = c.frames}))));
    window.step(static_cast<std::int64_t>(c.frame));
    EXPECT_TRUE(window.statusText().contains(QString::fromUtf8(c.times.data(), static_cast<qsizetype>(c.times.size()))))
        << window.statusText().toStdString();
  }
}

// A click on the slider's track jumps to the place clicked, as media players do.
TEST_F(PreviewWindowTest, ASliderClickJumpsToThePlaceClicked) {
  const TempDir dir;
  ManualTime time;
  PreviewWindow window(&time, silent);
  window.show();
  ASSERT_TRUE(window.openFile(testing::qPath(writeVideo(dir))));
  auto* slider = window.findChild<QSlider*>("position");
  ASSERT_NE(slider, nullptr);
  struct Case {
    std::string_view name;
    double along;  // of the slider's width
  };
  const Case cases[] = {{"ThreeQuarters", 0.75}, {"AQuarter", 0.25}, {"Middle", 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QPoint at(static_cast<int>(slider->width() * c.along), slider->height() / 2);
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, at);
    const auto expected = static_cast<std::int64_t>(59 * c.along);
    ASSERT_TRUE(window.shownFrame().has_value());
    EXPECT_NEAR(static_cast<double>(*window.shownFrame()), static_cast<double>(expected), 3.0);
    EXPECT_EQ(slider->value(), static_cast<int>(*window.shownFrame()));
    EXPECT_TRUE(window.playing());  // a click while playing plays on from there
  }
}

// ---- sound: the output's processed time moves the picture.

struct FakeSoundState {
  std::vector<std::uint64_t> starts;
  int stops = 0;
  std::int64_t processed = 0;
  bool fedToTheEnd = false;
  std::u16string failure;
  bool refuseToStart = false;
};

class FakeSound final : public SoundOutput {
 public:
  explicit FakeSound(FakeSoundState& state) : m_state(state) {}
  bool start(std::uint64_t frame) override {
    m_state.starts.push_back(frame);
    m_state.processed = 0;
    m_state.fedToTheEnd = false;
    if (m_state.refuseToStart) m_state.failure = u"the fake refuses";
    return !m_state.refuseToStart;
  }
  void stop() override { ++m_state.stops; }
  std::int64_t processedMicros() const override { return m_state.processed; }
  bool fedToTheEnd() const override { return m_state.fedToTheEnd; }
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

// The output's processed time stops where the sound ends, before the last
// frame is due: once it has taken the sound to the end, the picture goes on
// by the steady clock from the frame the sound had reached, to the last
// frame, and pauses there; the sound plays out by itself.
TEST_F(PreviewWindowTest, SoundPlaysToTheLastFrameAndPausesThere) {
  struct Step {
    std::string_view name;
    std::int64_t steady;
    std::int64_t processed;
    bool fedToTheEnd;
    std::uint64_t expected;
    bool playing;
  };
  const Step steps[] = {
      {"FollowsTheSound", 10'000'000, 1'800'000, false, 54, true},
      {"TheOutputHasTakenItAll", 10'100'000, 1'900'000, true, 57, true},
      {"ItsTimeStandsStillThePictureGoesOn", 10'150'000, 1'900'000, true, 58, true},
      {"TheLastFrameAndPaused", 10'200'000, 1'900'000, true, 59, false},
      {"StaysThere", 20'000'000, 1'900'000, true, 59, false},
  };
  const TempDir dir;
  ManualTime time;
  FakeSoundState sound;
  PreviewWindow window(&time, fakeSound(sound));
  time.set(10'000'000);
  ASSERT_TRUE(window.openFile(testing::qPath(writeVideo(dir))));
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    time.set(s.steady);
    sound.processed = s.processed;
    sound.fedToTheEnd = s.fedToTheEnd;
    window.tick();
    EXPECT_EQ(window.shownFrame(), s.expected);
    EXPECT_EQ(window.playing(), s.playing);
  }
  EXPECT_TRUE(window.statusText().contains("Paused")) << window.statusText().toStdString();
  EXPECT_EQ(sound.stops, 0);  // the end of the sound is not cut off
  // Space at the end plays from the start, with the sound.
  QTest::keyClick(&window, Qt::Key_Space);
  EXPECT_EQ(sound.starts, (std::vector<std::uint64_t>{0, 0}));
  EXPECT_EQ(window.shownFrame(), 0u);
}

// A sink that takes its time to start, or stalls: the picture waits with the
// sound and the status says so instead of "Playing"; when the sound moves
// again, so does the picture; a sound that never moves again is given up
// and the picture plays on silently.
TEST_F(PreviewWindowTest, AStillSoundIsWaitedForAndSaidSo) {
  struct Step {
    std::string_view name;
    std::int64_t steady;
    std::int64_t processed;
    std::uint64_t expected;
    std::string_view state;
  };
  constexpr std::int64_t kWait = PreviewWindow::kWaitingMicros;
  constexpr std::int64_t kGiveUp = PreviewWindow::kGiveUpOnSoundMicros;
  const Step steps[] = {
      {"StartsAtOnce", 0, 0, 0, "Playing"},
      {"TakesItsFirstSound", 50'000, 140'000, 4, "Playing"},
      {"StillForAMoment", 50'000 + kWait - 1, 140'000, 4, "Playing"},
      {"StillLongerIsWaitedFor", 50'000 + kWait, 140'000, 4, "Waiting for the sound device"},
      {"StillWaiting", 1'700'000, 140'000, 4, "Waiting for the sound device"},
      {"MovesAgain", 1'720'000, 180'000, 5, "Playing"},
      {"PlaysOn", 1'800'000, 260'000, 7, "Playing"},
      {"StallsAgain", 1'800'000 + kWait, 260'000, 7, "Waiting for the sound device"},
      {"GivenUp", 1'800'000 + kGiveUp, 260'000, 7, "Playing"},
      {"SilentlyOnByTheSteadyClock", 1'800'000 + kGiveUp + 100'000, 260'000, 10, "Playing"},
  };
  const TempDir dir;
  ManualTime time;
  FakeSoundState sound;
  PreviewWindow window(&time, fakeSound(sound));
  ASSERT_TRUE(window.openFile(testing::qPath(writeVideo(dir))));
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    time.set(s.steady);
    sound.processed = s.processed;
    window.tick();
    EXPECT_EQ(window.shownFrame(), s.expected);
    const QString status = window.statusText();
    EXPECT_TRUE(status.contains(QString::fromUtf8(s.state.data(), static_cast<qsizetype>(s.state.size()))))
        << status.toStdString();
    EXPECT_EQ(window.waitingForSound(), s.state != "Playing");
  }
  EXPECT_FALSE(window.soundPlaying());
  EXPECT_TRUE(window.statusText().contains("Silent: the audio device stopped playing")) << window.statusText().toStdString();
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

// ---- the picture: whole multiples, no smoothing, never cropped.

TEST_F(PreviewWindowTest, PictureIsScaledByWholeNumbersAndNeverCropped) {
  struct Case {
    std::string_view name;
    QSize view;
    Zoom zoom;
    QRect rect;
  };
  const Case cases[] = {
      {"FourTimes", {23, 14}, {4, 1}, {1, 1, 20, 12}},
      {"HeightLimits", {50, 7}, {2, 1}, {20, 0, 10, 6}},
      {"OnceWhenItJustFits", {5, 3}, {1, 1}, {0, 0, 5, 3}},
      // Smaller than the picture: divided by a whole number, all of it shown.
      {"HalfWhenNarrower", {4, 3}, {1, 2}, {1, 1, 2, 1}},
      {"ThirdWhenMuchLower", {40, 1}, {1, 3}, {19, 0, 1, 1}},
  };
  const QImage image = testing::distinctPixels(5, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureView view;
    testing::showAtSize(view, c.view, image);
    EXPECT_EQ(view.zoom(), c.zoom);
    EXPECT_EQ(view.devicePictureRect(), c.rect);
    EXPECT_TRUE(QRect(QPoint(0, 0), c.view).contains(view.devicePictureRect()));
    if (c.zoom.multiple < 2) continue;
    const QImage shot = view.grab().toImage();
    testing::expectSharpSquares(shot, c.rect, image, c.zoom.multiple);
    EXPECT_EQ(shot.pixel(c.rect.left() - 1, c.rect.top()), 0xFF000000u);  // black around it
  }
}

TEST(ZoomToFit, LargestWholeMultipleElseSmallestWholeDivisor) {
  struct Case {
    std::string_view name;
    QSize picture;
    QSize space;
    Zoom expected;
  };
  const Case cases[] = {
      {"ThreeTimes", {320, 240}, {1000, 730}, {3, 1}},
      {"ExactlyTwice", {320, 240}, {640, 480}, {2, 1}},
      {"OnePixelShortOfTwice", {320, 240}, {640, 479}, {1, 1}},
      {"Once", {320, 240}, {320, 240}, {1, 1}},
      {"HalfForAWideFrame", {1280, 720}, {700, 600}, {1, 2}},
      {"ThirdWhenHalfIsStillTooTall", {1280, 720}, {700, 300}, {1, 3}},
      {"OnePixelTooWideIsHalved", {321, 240}, {320, 240}, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(zoomToFit(c.picture, c.space), c.expected);
  }
}

// The window opens showing the whole frame at the largest whole zoom that
// fits the screen's available area, frame and all.
TEST_F(PreviewWindowTest, OpensAtTheLargestWholeZoomThatFitsTheScreen) {
  struct Case {
    std::string_view name;
    QSize frame;
    std::u16string description = u"Frames in colour";
  };
  testing::ensurePreviewApplication();
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  const Case cases[] = {
      {"Tiny", {5, 3}},
      {"Small", {160, 120}},
      {"WiderThanTheScreen", {available.width() * 3 / 2, 40}},
      {"LargerThanTheScreen", {available.width() + 8, available.height() + 8}},
      // Narrow: the description wraps into many lines, which take height
      // from the picture: a smaller zoom, and the window still fits.
      {"NarrowWithALongDescription", {6, available.height() / 4},
       [] {
         std::u16string words;
         for (int i = 0; i < 80; ++i) words += u"word ";
         return words;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const auto path = writeVideo(
        dir, {.bmp = {.width = c.frame.width(), .height = c.frame.height()}, .frames = 2, .description = c.description});
    ManualTime time;
    PreviewWindow window(&time, silent);
    window.show();
    ASSERT_TRUE(window.openFile(testing::qPath(path)));
    QCoreApplication::processEvents();
    const PictureView& picture = window.picture();
    const Zoom zoom = picture.zoom();
    // The picture view holds the picture exactly (or is as small as it goes):
    // nothing cropped, nothing spare.
    EXPECT_EQ(picture.devicePictureRect().size(), zoom.applied(c.frame));
    EXPECT_EQ(picture.size(), zoom.applied(c.frame).expandedTo(picture.minimumSize()));
    EXPECT_TRUE(available.contains(window.frameGeometry())) << c.name;
    // One step larger would not fit beside the rest of the window (and the
    // title bar and border it keeps room for where the frame is not known).
    QSize rest = window.frameGeometry().size() - picture.size();
    if (window.frameGeometry() == window.geometry()) {
      const int border = window.style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
      rest += QSize(2 * border, window.style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * border);
    }
    const Zoom larger = zoom.divisor > 1 ? Zoom{1, zoom.divisor - 1} : Zoom{zoom.multiple + 1, 1};
    const QSize largerWindow = larger.applied(c.frame) + rest;
    EXPECT_TRUE(largerWindow.width() > available.width() || largerWindow.height() > available.height())
        << "zoom " << zoom.multiple << "/" << zoom.divisor;
    if (c.frame.width() > available.width()) {
      EXPECT_GT(zoom.divisor, 1);
    }
  }
}

}  // namespace
}  // namespace kelvaro::preview
