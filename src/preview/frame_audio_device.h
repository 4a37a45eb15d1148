// FrameAudioDevice: the audio areas of a video as one stream of bytes, read
// by a sound output in pull mode. Each frame record gives its
// SoundFormat::bytesPerFrame bytes, in frame order; the padding of the
// areas is left out. 24-bit samples are widened to 32 bits on the way.
#pragma once

#include <cstdint>
#include <vector>

#include <QIODevice>

namespace kelvaro::preview {

class PreviewVideo;

class FrameAudioDevice final : public QIODevice {
 public:
  // Requires: video has a playable sound and outlives the device.
  explicit FrameAudioDevice(PreviewVideo& video, QObject* parent = nullptr);

  // Opens the device (or reopens it) at frame's first audio byte.
  void startAt(std::uint64_t frame);

  // Every byte up to the video's end has been read.
  bool allRead() const { return m_offset == m_current.size() && m_nextFrame >= frameCountOf(); }

  bool isSequential() const override { return true; }
  // Qt 6.4's sinks in pull mode ask for this rather than calling readData.
  qint64 bytesAvailable() const override;

 protected:
  // Copies up to maxSize bytes, loading frame after frame; 0 at the end,
  // -1 when the file can no longer be read (errorString() says why).
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char* data, qint64 maxSize) override;

 private:
  PreviewVideo& m_video;
  std::uint64_t m_nextFrame = 0;
  void load(std::uint64_t frame);
  std::uint64_t frameCountOf() const;

  std::vector<std::uint8_t> m_current;  // the loaded frame's audio bytes, as the output takes them
  std::size_t m_offset = 0;             // bytes of m_current already read
};

}  // namespace kelvaro::preview
