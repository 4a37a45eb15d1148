// PreviewWindow: the player. It shows one frame of a .p2v at a time with its
// number, its time, the header's title and description and a status line;
// a slider and keys move through the frames. It owns no timing logic: a
// FrameClock says which frame is due, and its timer only asks it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QString>
#include <QTimer>
#include <QWidget>

#include "preview/frame_clock.h"
#include "preview/sound_output.h"

class QLabel;
class QSlider;

namespace kelvaro::preview {

class PictureView;
class PreviewVideo;

// The file picker's filter, in the dialog's "Description|pattern|...||" form.
inline constexpr char16_t kP2vFilter[] = u"P2 Video Files (*.p2v)|*.p2v|All Files (*.*)|*.*||";

// Asks for a .p2v file to open (owner: the window asking); nothing when the
// user cancels.
using FileChooser = std::function<std::optional<QString>(QWidget* owner)>;
// The toolkit's open-file dialog with the filter above.
std::optional<QString> chooseWithFileDialog(QWidget* owner);

class PreviewWindow final : public QWidget {
 public:
  using SoundChooser = std::function<SoundChoice(PreviewVideo&)>;

  // time: the clock's time while no sound plays (the steady clock when
  // null); chooseSound: the sound output for an opened video
  // (chooseSoundOutput when empty); chooseFile: the picker of Ctrl+O
  // (chooseWithFileDialog when empty). Requires: time outlives the window.
  explicit PreviewWindow(const TimeSource* time = nullptr, SoundChooser chooseSound = {}, FileChooser chooseFile = {},
                         QWidget* parent = nullptr);
  ~PreviewWindow() override;
  PreviewWindow(const PreviewWindow&) = delete;
  PreviewWindow& operator=(const PreviewWindow&) = delete;

  // Opens path and plays it from frame 0. False when it cannot be opened:
  // the window then shows why, in the picture's place and the status line.
  bool openFile(const QString& path);
  // The file chooser, then openFile.
  void chooseFile();

  void play();
  void pause();
  void togglePlay();
  // Shows frame (clamped to the last), playing on from there when playing.
  void seek(std::uint64_t frame);
  // Pauses and shows the frame delta frames away from the one shown.
  void step(std::int64_t delta);
  void toggleFullScreen();
  // Shows the frame the clock says is due; stops at the last frame.
  void tick();

  // While sound plays and its time has stood still this long, the status
  // says the player waits for it instead of "Playing" (the picture waits
  // with the sound); after kGiveUpOnSoundMicros it plays on silently.
  static constexpr std::int64_t kWaitingMicros = 100'000;
  static constexpr std::int64_t kGiveUpOnSoundMicros = 5'000'000;

  // What the window shows, for its tests.
  std::optional<std::uint64_t> shownFrame() const;
  bool playing() const;
  bool soundPlaying() const { return m_soundPlaying; }
  bool waitingForSound() const { return m_waitingForSound; }
  QString statusText() const;
  const PictureView& picture() const { return *m_picture; }
  const QSlider& slider() const { return *m_slider; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void closeVideo();
  std::int64_t now() const;
  void startSound(std::uint64_t frame);
  void stopSound();
  // While the sound's time drives the clock: follows the output's time, and
  // hands the clock to the steady one when the output fails, gives out or
  // has taken the sound to the end.
  void followSound();
  void leaveSound(std::u16string why);
  void setWaitingForSound(bool waiting);
  // Sizes the window to show a frame of frameSize whole at the largest
  // whole zoom that fits the screen's available area.
  void fitToScreen(QSize frameSize);
  void showFrame(std::uint64_t frame);
  void updateStatus();
  void onSliderValue(int value);

  SteadyTimeSource m_steady;
  const TimeSource* m_time;
  SoundChooser m_chooseSound;
  FileChooser m_chooseFile;

  std::unique_ptr<PreviewVideo> m_video;
  std::unique_ptr<SoundOutput> m_sound;  // reads m_video: released first
  std::u16string m_silentBecause;
  bool m_soundPlaying = false;     // the output is started
  bool m_soundDrivesClock = false;  // and its time is the clock's
  bool m_waitingForSound = false;
  std::int64_t m_lastSoundMicros = 0;
  std::int64_t m_soundMovedAtMicros = 0;  // steady time of its last step
  std::optional<FrameClock> m_clock;
  std::uint64_t m_shown = 0;
  std::u16string m_frameProblem;
  QString m_openError;
  bool m_settingSlider = false;
  bool m_playAfterDrag = false;

  QLabel* m_title;
  QLabel* m_description;
  PictureView* m_picture;
  QSlider* m_slider;
  QLabel* m_status;
  QTimer m_timer;
};

}  // namespace kelvaro::preview
