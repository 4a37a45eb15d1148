// FrameAudioDevice: one frame's audio area read at a time.
#include "frame_audio_device.h"

#include <algorithm>
#include <variant>

#include "failure.h"
#include "preview_video.h"
#include "text.h"

namespace kelvaro::preview {

namespace {

std::uint64_t bytesPerFrame(const PreviewVideo& video) {
  return static_cast<std::uint64_t>(std::get<SoundFormat>(video.sound()).bytesPerFrame);
}

}  // namespace

FrameAudioDevice::FrameAudioDevice(PreviewVideo& video, QObject* parent) : QIODevice(parent), m_video(video) {}

void FrameAudioDevice::startAt(std::uint64_t frame) {
  if (isOpen()) close();
  m_nextFrame = std::min(frame, m_video.frameCount());
  m_current.clear();
  m_offset = 0;
  open(QIODevice::ReadOnly);
}

qint64 FrameAudioDevice::bytesAvailable() const {
  const std::uint64_t left = (m_current.size() - m_offset) + (m_video.frameCount() - m_nextFrame) * bytesPerFrame(m_video);
  return static_cast<qint64>(left) + QIODevice::bytesAvailable();
}

qint64 FrameAudioDevice::readData(char* data, qint64 maxSize) {
  qint64 copied = 0;
  try {
    while (copied < maxSize) {
      if (m_offset == m_current.size()) {
        if (m_nextFrame >= m_video.frameCount()) break;
        const auto audio = m_video.audio(m_nextFrame++);
        m_current.assign(audio.begin(), audio.end());
        m_offset = 0;
        continue;
      }
      const std::size_t n = std::min(m_current.size() - m_offset, static_cast<std::size_t>(maxSize - copied));
      std::copy_n(m_current.data() + m_offset, n, data + copied);
      m_offset += n;
      copied += static_cast<qint64>(n);
    }
  } catch (const Failure& failure) {
    setErrorString(QString::fromStdU16String(failure.text()));
    return copied > 0 ? copied : -1;
  }
  return copied;
}

qint64 FrameAudioDevice::writeData(const char* /*data*/, qint64 /*maxSize*/) { return -1; }

}  // namespace kelvaro::preview
