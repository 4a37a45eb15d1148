// FrameAudioDevice: one frame's audio area read at a time.
#include "preview/frame_audio_device.h"

#include <algorithm>
#include <variant>

#include "platform/failure.h"
#include "platform/text.h"
#include "preview/preview_video.h"

namespace kelvaro::preview {

namespace {

// Needs a video whose sound() holds a SoundFormat; std::get throws std::bad_variant_access for
// anything else.
const SoundFormat& formatOf(const PreviewVideo& video) { return std::get<SoundFormat>(video.sound()); }

}  // namespace

FrameAudioDevice::FrameAudioDevice(PreviewVideo& video, QObject* parent) : QIODevice(parent), m_video(video) {}

void FrameAudioDevice::startAt(std::uint64_t frame) {
  if (isOpen()) close();
  // A start past the end becomes frameCount(), so the subtraction in bytesAvailable cannot wrap
  // and the first read finds the end.
  m_nextFrame = std::min(frame, m_video.frameCount());
  m_current.clear();
  m_offset = 0;
  open(QIODevice::ReadOnly);
}

std::uint64_t FrameAudioDevice::frameCountOf() const { return m_video.frameCount(); }

qint64 FrameAudioDevice::bytesAvailable() const {
  // m_nextFrame is already one past the loaded frame, so nothing counts twice: with frame 3 of 10
  // loaded, its unread bytes plus six whole frames.
  const std::uint64_t left = (m_current.size() - m_offset) + (m_video.frameCount() - m_nextFrame) * formatOf(m_video).outputBytesPerFrame();
  return static_cast<qint64>(left) + QIODevice::bytesAvailable();
}

qint64 FrameAudioDevice::readData(char* data, qint64 maxSize) {
  qint64 copied = 0;
  try {
    while (copied < maxSize) {
      if (m_offset == m_current.size()) {
        if (m_nextFrame >= m_video.frameCount()) break;
        // The increment comes before the load, so after a Failure the next read goes on with the
        // following frame.
        load(m_nextFrame++);
        continue;
      }
      const std::size_t n = std::min(m_current.size() - m_offset, static_cast<std::size_t>(maxSize - copied));
      std::copy_n(m_current.data() + m_offset, n, data + copied);
      m_offset += n;
      copied += static_cast<qint64>(n);
    }
  } catch (const Failure& failure) {
    setErrorString(QString::fromStdU16String(failure.text()));
    // Bytes copied before the failure are still delivered; -1 is returned only when there are
    // none.
    return copied > 0 ? copied : -1;
  }
  return copied;
}

void FrameAudioDevice::load(std::uint64_t frame) {
  const auto audio = m_video.audio(frame);
  m_offset = 0;
  if (!formatOf(m_video).widened()) {
    m_current.assign(audio.begin(), audio.end());
    return;
  }
  // Little-endian 24-bit sample s becomes the 32-bit s x 256: a zero byte first.
  m_current.resize(audio.size() / 3 * 4);
  // Bytes 56 34 12 (0x123456) become 00 56 34 12 (0x12345600); one or two bytes left over at the
  // end are dropped.
  for (std::size_t in = 0, out = 0; in + 3 <= audio.size(); in += 3, out += 4) {
    m_current[out] = 0;
    std::copy_n(audio.data() + in, 3, m_current.data() + out + 1);
  }
}

qint64 FrameAudioDevice::writeData(const char* /*data*/, qint64 /*maxSize*/) { return -1; }

}  // namespace kelvaro::preview
