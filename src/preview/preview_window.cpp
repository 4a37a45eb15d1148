// PreviewWindow: the widgets, the keys, and the clock's time source: the
// sound output's processed time while sound plays, else the steady clock.
#include "preview/preview_window.h"

#include <algorithm>
#include <cstring>
#include <variant>

#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QProxyStyle>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/failure.h"
#include "platform/text.h"
#include "preview/picture_view.h"
#include "preview/preview_video.h"

namespace kelvaro::preview {

namespace {

// How often the timer asks the clock: well below any frame's time, so a
// frame is shown within a few milliseconds of being due.
constexpr int kTickMillis = 4;

QString q(const std::u16string& text) { return QString::fromStdU16String(text); }

// Copies one row at a time: rows lie end to end in pixels, so with a width of 3, row 2 starts at
// element 6 and takes 12 bytes. The pixels must already be 32-bit values in Format_RGB32's layout,
// since nothing converts them.
QImage toQImage(const RgbImage& rgb) {
  QImage image(rgb.width, rgb.height, QImage::Format_RGB32);
  const auto rowBytes = static_cast<std::size_t>(rgb.width) * sizeof(std::uint32_t);
  for (std::int32_t y = 0; y < rgb.height; ++y) {
    std::memcpy(image.scanLine(y), rgb.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(rgb.width),
                rowBytes);
  }
  return image;
}

// The time at which frame begins, rounded to the nearest millisecond.
std::uint64_t frameMillis(std::uint64_t frame, std::int32_t fps) {
  const auto rate = static_cast<std::uint64_t>(fps);
  return (frame * 2000 + rate) / (2 * rate);
}

// A style whose slider jumps to the place clicked on its track, as media
// players' sliders do, instead of moving by a page.
class JumpingSliderStyle final : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == QStyle::SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

std::optional<QString> chooseWithFileDialog(QWidget* owner) {
  const QString path = QFileDialog::getOpenFileName(owner, QObject::tr("Preview Video"), QString(),
                                                    QObject::tr("P2 Video Files (*.p2v);;All Files (*)"));
  if (path.isEmpty()) return std::nullopt;
  return path;
}

PreviewWindow::PreviewWindow(const TimeSource* time, SoundChooser chooseSound, FileChooser chooseFile,
                             QWidget* parent)
    : QWidget(parent),
      m_time(time != nullptr ? time : &m_steady),
      m_chooseSound(chooseSound ? std::move(chooseSound) : SoundChooser(&chooseSoundOutput)),
      m_chooseFile(chooseFile ? std::move(chooseFile) : FileChooser(&chooseWithFileDialog)),
      m_title(new QLabel(this)),
      m_description(new QLabel(this)),
      m_picture(new PictureView(this)),
      m_slider(new QSlider(Qt::Horizontal, this)),
      m_status(new QLabel(this)) {
  setObjectName("previewWindow");
  setWindowTitle(tr("Kelvaro Preview"));
  setFocusPolicy(Qt::StrongFocus);
  m_title->setObjectName("title");
  m_description->setObjectName("description");
  m_slider->setObjectName("position");
  m_status->setObjectName("status");
  QFont bold = m_title->font();
  bold.setBold(true);
  m_title->setFont(bold);
  m_description->setWordWrap(true);
  m_status->setWordWrap(true);
  m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The keys belong to the window: the slider would take Left, Right, Home and End.
  m_slider->setFocusPolicy(Qt::NoFocus);
  auto* jumping = new JumpingSliderStyle;  // on the toolkit's style; the slider's child
  jumping->setParent(m_slider);
  m_slider->setStyle(jumping);
  m_slider->setEnabled(false);
  m_timer.setTimerType(Qt::PreciseTimer);
  m_timer.setInterval(kTickMillis);

  connect(&m_timer, &QTimer::timeout, this, &PreviewWindow::tick);
  connect(m_slider, &QSlider::valueChanged, this, &PreviewWindow::onSliderValue);
  // Dragging pauses, so that the sound is not restarted at every step.
  connect(m_slider, &QSlider::sliderPressed, this, [this] {
    m_playAfterDrag = playing();
    pause();
  });
  connect(m_slider, &QSlider::sliderReleased, this, [this] {
    if (m_playAfterDrag) play();
  });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_title);
  layout->addWidget(m_description);
  layout->addWidget(m_picture, 1);
  layout->addWidget(m_slider);
  layout->addWidget(m_status);

  m_picture->showText(tr("Open a .p2v video with Ctrl+O."));
  updateStatus();
}

// Stops the timer and the sound before any member is destroyed.
PreviewWindow::~PreviewWindow() { closeVideo(); }

// Goes back to the state with no video but leaves the widgets as they are; openFile fills them
// afterwards. stopSound must come before m_sound is released, because now() reads m_sound whenever
// m_soundPlaying is set.
void PreviewWindow::closeVideo() {
  m_timer.stop();
  stopSound();
  m_sound.reset();  // the sink goes before the video it reads
  m_video.reset();
  m_clock.reset();
  m_silentBecause.clear();
  m_frameProblem.clear();
  m_openError.clear();
  m_shown = 0;
}

bool PreviewWindow::openFile(const QString& path) {
  closeVideo();
  auto opened = PreviewVideo::open(path.toStdU16String());
  if (auto* error = std::get_if<std::u16string>(&opened)) {
    m_openError = q(*error);
    setWindowTitle(tr("Kelvaro Preview"));
    m_title->clear();
    m_description->clear();
    m_slider->setEnabled(false);
    m_picture->showText(m_openError + "\n\n" + tr("Open another file with Ctrl+O."));
    updateStatus();
    return false;
  }
  m_video = std::move(std::get<std::unique_ptr<PreviewVideo>>(opened));
  m_clock.emplace(m_video->frameRate(), m_video->frameCount());
  SoundChoice sound = m_chooseSound(*m_video);
  m_sound = std::move(sound.output);
  m_silentBecause = m_sound ? std::u16string() : sound.silentBecause;

  const QString name = QFileInfo(path).fileName();
  setWindowTitle(tr("%1 - Kelvaro Preview").arg(name));
  m_title->setText(m_video->title().empty() ? name : q(m_video->title()));
  m_description->setText(q(m_video->description()));
  m_description->setVisible(!m_video->description().empty());
  {
    const QSignalBlocker blocker(m_slider);
    m_slider->setRange(0, static_cast<int>(m_clock->lastFrame()));
    m_slider->setValue(0);
    m_slider->setPageStep(std::max(1, m_video->frameRate()));
  }
  m_slider->setEnabled(m_video->frameCount() > 0);
  if (m_video->frameCount() == 0) {
    m_picture->showText(tr("The file holds no whole frame."));
    updateStatus();
    return true;
  }
  showFrame(0);
  if (!isFullScreen() && !isMaximized() && !m_picture->image().isNull()) fitToScreen(m_picture->image().size());
  play();
  return true;
}

void PreviewWindow::fitToScreen(QSize frameSize) {
  const QScreen* shown = screen();
  if (shown == nullptr) return;
  const QRect available = shown->availableGeometry();
  // The window manager's frame: known once the window is shown, else a title
  // bar and a border as the style draws them.
  QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                 frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
  if (frame.isNull()) {
    const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    frame = QMargins(border, style()->pixelMetric(QStyle::PM_TitleBarHeight) + border, border, border);
  }
  const QMargins margins = contentsMargins() + layout()->contentsMargins();
  const int spaceWidth = available.width() - frame.left() - frame.right() - margins.left() - margins.right();
  // The rest of the window at a given width: the labels, the slider and the spacing.
  const auto heightAt = [this](int width) {
    return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->totalSizeHint().height();
  };
  const qreal ratio = devicePixelRatioF();
  // The rest of the window (the labels, the slider, the spacing) at the
  // screen's width, then the largest zoom of the picture beside it.
  m_picture->setPreferredPictureSize(frameSize, Zoom{1, 1});
  const int rest = heightAt(available.width() - frame.left() - frame.right()) - m_picture->sizeHint().height();
  const int spaceHeight = available.height() - frame.top() - frame.bottom() - rest;
  Zoom zoom = zoomToFit(frameSize, QSize(static_cast<int>(spaceWidth * ratio), static_cast<int>(spaceHeight * ratio)));
  const int smallest = std::max(frameSize.width(), frameSize.height());
  int width = 0;
  int height = 0;
  for (;;) {
    m_picture->setPreferredPictureSize(frameSize, zoom);
    width = std::max(m_picture->sizeHint().width() + margins.left() + margins.right(), minimumSizeHint().width());
    height = heightAt(width);
    if (height + frame.top() + frame.bottom() <= available.height() || zoom.divisor >= smallest) break;
    // Labels that wrap into more lines at the narrower width pushed it past
    // the screen: one step smaller.
    zoom = zoom.multiple > 1 ? Zoom{zoom.multiple - 1, 1} : Zoom{1, zoom.divisor + 1};
  }
  resize(width, height);
  // Within the available area, frame and all (pos() is the frame's corner).
  const QSize outer = size().grownBy(frame);
  QPoint corner = pos();
  corner.setX(std::clamp(corner.x(), available.left(), std::max(available.left(), available.right() + 1 - outer.width())));
  corner.setY(std::clamp(corner.y(), available.top(), std::max(available.top(), available.bottom() + 1 - outer.height())));
  if (corner != pos()) move(corner);
}

void PreviewWindow::chooseFile() {
  if (const std::optional<QString> path = m_chooseFile(this)) openFile(*path);
}

std::int64_t PreviewWindow::now() const {
  return m_soundDrivesClock ? m_sound->processedMicros() : m_time->nowMicros();
}

void PreviewWindow::startSound(std::uint64_t frame) {
  if (!m_sound) return;
  if (!m_sound->start(frame)) {
    m_silentBecause = m_sound->failure();
    m_sound.reset();
    return;
  }
  m_soundPlaying = true;
  m_soundDrivesClock = true;
  m_lastSoundMicros = m_sound->processedMicros();
  m_soundMovedAtMicros = m_time->nowMicros();
}

void PreviewWindow::stopSound() {
  if (m_soundPlaying) m_sound->stop();
  m_soundPlaying = false;
  m_soundDrivesClock = false;
  setWaitingForSound(false);
}

void PreviewWindow::followSound() {
  if (const std::u16string why = m_sound->failure(); !why.empty()) {
    leaveSound(why);
    return;
  }
  const std::int64_t steady = m_time->nowMicros();
  const std::int64_t sound = m_sound->processedMicros();
  if (sound != m_lastSoundMicros) {
    m_lastSoundMicros = sound;
    m_soundMovedAtMicros = steady;
  }
  if (m_sound->fedToTheEnd()) {
    // The rest of the sound plays out of the output's buffers, in real
    // time, and its processed time stops at the end: the picture goes on
    // to the last frame by the steady clock, from the frame it had reached.
    m_soundDrivesClock = false;
    m_clock->rebase(sound, steady);
    setWaitingForSound(false);
    return;
  }
  const std::int64_t still = steady - m_soundMovedAtMicros;
  if (still >= kGiveUpOnSoundMicros) {
    leaveSound(u"the audio device stopped playing");
    return;
  }
  setWaitingForSound(still >= kWaitingMicros);
}

// The output failed or gave out while playing: go on silently from the frame it had reached.
void PreviewWindow::leaveSound(std::u16string why) {
  const std::int64_t reached = m_lastSoundMicros;
  stopSound();
  m_sound.reset();
  m_silentBecause = std::move(why);
  m_clock->rebase(reached, m_time->nowMicros());
  updateStatus();
}

void PreviewWindow::setWaitingForSound(bool waiting) {
  if (waiting == m_waitingForSound) return;
  m_waitingForSound = waiting;
  updateStatus();
}

// The position is read while the old time source still applies. After startSound, now() may come
// from the sound, so seek and play must both read it anew.
void PreviewWindow::play() {
  if (!m_clock || m_video->frameCount() == 0 || m_clock->playing()) return;
  std::uint64_t from = m_clock->frameAt(now());
  if (from == m_clock->lastFrame()) from = 0;  // at the end: from the start again
  stopSound();
  startSound(from);
  m_clock->seek(from, now());
  m_clock->play(now());
  m_timer.start();
  // Needed even when the frame is unchanged, because it also turns the status line to "Playing".
  showFrame(from);
}

void PreviewWindow::pause() {
  if (!m_clock || !m_clock->playing()) return;
  // The clock pauses before stopSound, while now() still gives the time it has been running on.
  m_clock->pause(now());
  stopSound();
  m_timer.stop();
  showFrame(m_clock->frameAt(now()));
}

void PreviewWindow::togglePlay() {
  if (playing()) {
    pause();
  } else {
    play();
  }
}

void PreviewWindow::seek(std::uint64_t frame) {
  if (!m_clock || m_video->frameCount() == 0) return;
  // With a last frame of 89, a request for 500 shows 89.
  frame = std::min(frame, m_clock->lastFrame());
  stopSound();  // also the end of the last frame's sound after the clock stopped
  // A paused seek stays silent. The sound starts before the clock's seek, so that now() on the
  // next line already comes from the right source.
  if (m_clock->playing()) startSound(frame);
  m_clock->seek(frame, now());
  showFrame(frame);
}

void PreviewWindow::step(std::int64_t delta) {
  if (!m_clock || m_video->frameCount() == 0) return;
  pause();
  // Read after pause(), which may itself show a later frame. Signed arithmetic lets a step back
  // from frame 0 give -1, which is clamped to 0; unsigned, it would wrap to a huge number.
  const auto shown = static_cast<std::int64_t>(m_shown);
  const auto last = static_cast<std::int64_t>(m_clock->lastFrame());
  seek(static_cast<std::uint64_t>(std::clamp(shown + delta, std::int64_t{0}, last)));
}

void PreviewWindow::toggleFullScreen() {
  if (isFullScreen()) {
    showNormal();
  } else {
    showFullScreen();
  }
}

void PreviewWindow::tick() {
  if (!m_clock || !m_clock->playing()) return;
  if (m_soundDrivesClock) followSound();
  const std::int64_t t = now();
  const std::uint64_t due = m_clock->frameAt(t);
  if (m_clock->finished(t)) {
    // The last frame stays; the sound plays out its last frame by itself.
    m_clock->pause(t);
    m_timer.stop();
    setWaitingForSound(false);
  }
  if (due != m_shown || !m_clock->playing()) showFrame(due);
}

// m_shown moves even when the picture fails, so stepping and the slider go on from that number. A
// bad bitmap costs only its own frame and playback continues; a thrown Failure stops the clock,
// the sound and the timer.
void PreviewWindow::showFrame(std::uint64_t frame) {
  m_shown = frame;
  m_frameProblem.clear();
  try {
    const BmpDecodeResult result = m_video->picture(frame);
    if (const auto* rgb = std::get_if<RgbImage>(&result)) {
      m_picture->showImage(toQImage(*rgb));
    } else {
      m_frameProblem = u"Frame " + asciiToUtf16(std::to_string(frame)) + u" cannot be shown: its bitmap " +
                       asciiToUtf16(std::get<BmpProblem>(result).text) + u".";
      m_picture->showText(q(m_frameProblem));
    }
  } catch (const Failure& failure) {
    m_frameProblem = failure.text();
    m_picture->showText(q(m_frameProblem));
    // Done here and not through pause(), which would call showFrame again for the frame that just
    // failed.
    m_clock->pause(now());
    stopSound();
    m_timer.stop();
  }
  {
    // Otherwise each frame shown would come back through onSliderValue as a seek and restart the
    // sound.
    const QSignalBlocker blocker(m_slider);
    m_slider->setValue(static_cast<int>(frame));
  }
  updateStatus();
}

void PreviewWindow::onSliderValue(int value) {
  if (value >= 0) seek(static_cast<std::uint64_t>(value));
}

// m_shown is 0 both for the first frame and with no video, so the empty result tells them apart.
std::optional<std::uint64_t> PreviewWindow::shownFrame() const {
  if (!m_video || m_video->frameCount() == 0) return std::nullopt;
  return m_shown;
}

bool PreviewWindow::playing() const { return m_clock && m_clock->playing(); }

QString PreviewWindow::statusText() const { return m_status->text(); }

void PreviewWindow::updateStatus() {
  if (!m_video) {
    m_status->setText(m_openError.isEmpty() ? tr("No video open.") : m_openError);
    return;
  }
  QStringList parts;
  const std::int32_t fps = m_video->frameRate();
  const std::uint64_t frames = m_video->frameCount();
  if (frames > 0) {
    parts << tr("Frame %1 of %2").arg(m_shown).arg(frames);
    parts << q(clockText(frameMillis(m_shown, fps))) + " / " + q(clockText(frameMillis(frames, fps)));
  } else {
    parts << tr("No frames");
  }
  parts << tr("%1 fps").arg(fps);
  parts << (!playing() ? tr("Paused") : m_waitingForSound ? tr("Waiting for the sound device") : tr("Playing"));
  if (m_sound) {
    parts << tr("Sound: %1").arg(q(soundText(std::get<SoundFormat>(m_video->sound()))));
  } else {
    parts << tr("Silent: %1").arg(q(m_silentBecause));
  }
  QStringList lines{parts.join(QStringLiteral("  \u00b7  "))};
  if (!m_frameProblem.empty()) lines << q(m_frameProblem);
  for (const std::u16string& note : m_video->notes()) lines << q(note);
  m_status->setText(lines.join('\n'));
  // Room for the first line twice over: when it grows ("Waiting for the
  // sound device", a reason for silence) and wraps, the picture keeps its
  // size and its zoom instead of giving the label a line.
  const auto reserved = static_cast<int>(lines.size()) + 1;
  m_status->setMinimumHeight(m_status->fontMetrics().lineSpacing() * reserved);
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
  // Shift is left out on purpose of the test, so Shift+Left steps just as Left does.
  const bool plain = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
  if (event->key() == Qt::Key_O && (event->modifiers() & Qt::ControlModifier) != 0) {
    chooseFile();
    return;
  }
  if (!plain) {
    QWidget::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Space: togglePlay(); return;
    case Qt::Key_Left: step(-1); return;
    case Qt::Key_Right: step(1); return;
    case Qt::Key_Home: seek(0); return;
    // The 0 only avoids reading an absent clock; seek returns at once without a video.
    case Qt::Key_End: seek(m_clock ? m_clock->lastFrame() : 0); return;
    case Qt::Key_F: toggleFullScreen(); return;
    case Qt::Key_Escape:
      if (isFullScreen()) showNormal();
      return;
    default: QWidget::keyPressEvent(event);
  }
}

}  // namespace kelvaro::preview
