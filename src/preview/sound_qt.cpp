// The Qt Multimedia sound output. The sink is stopped and destroyed before
// its source device, every time: tearing down a sink that is still active
// aborts now and then.
#include "preview/sound_qt.h"

#include <algorithm>
#include <variant>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include "preview/frame_audio_device.h"
#include "preview/frame_clock.h"
#include "preview/preview_video.h"

namespace kelvaro::preview {

namespace {

QAudioFormat audioFormatOf(const SoundFormat& sound) {
  QAudioFormat format;
  format.setSampleRate(static_cast<int>(sound.sampleRate));
  format.setChannelCount(static_cast<int>(sound.channels));
  if (sound.floatingPoint) {
    format.setSampleFormat(QAudioFormat::Float);
  } else if (sound.outputBitsPerSample() == 8) {
    format.setSampleFormat(QAudioFormat::UInt8);  // 8-bit WAV samples are unsigned
  } else if (sound.outputBitsPerSample() == 16) {
    format.setSampleFormat(QAudioFormat::Int16);
  } else {
    format.setSampleFormat(QAudioFormat::Int32);
  }
  return format;
}

std::u16string errorText(QAudio::Error error) {
  switch (error) {
    case QAudio::OpenError: return u"the audio device could not be opened";
    case QAudio::IOError: return u"the audio device stopped taking sound";
    case QAudio::FatalError: return u"the audio device failed";
    default: return u"the audio device reported an error";
  }
}

class QtSoundOutput final : public SoundOutput {
 public:
  QtSoundOutput(PreviewVideo& video, const QAudioDevice& device)
      : m_source(video), m_device(device), m_format(audioFormatOf(std::get<SoundFormat>(video.sound()))) {}
  ~QtSoundOutput() override { stop(); }
  QtSoundOutput(const QtSoundOutput&) = delete;
  QtSoundOutput& operator=(const QtSoundOutput&) = delete;

  bool start(std::uint64_t frame) override {
    stop();
    if (!m_failure.empty()) return false;
    m_source.startAt(frame);
    m_smoother.reset();
    m_sink = std::make_unique<QAudioSink>(m_device, m_format);
    m_sink->start(&m_source);
    if (const std::u16string why = sinkFailure(); !why.empty()) {
      m_failure = why;
      stop();
      return false;
    }
    return true;
  }

  void stop() override {
    if (m_sink) {
      m_sink->stop();
      m_sink.reset();  // before the source closes
    }
    m_source.close();
  }

  // The sink's processed time counts the sound the sound server has taken,
  // and the server passes it on to the device as it takes it: on a
  // PulseAudio null sink's monitor a frame's sound arrives within about
  // 10 ms of it (bench/av-offset measures it; taking the sink's buffer off
  // put the picture 155 ms behind the sound). Its 20 ms steps are smoothed.
  std::int64_t processedMicros() const override {
    if (!m_sink) return 0;
    return m_smoother.next(std::max<qint64>(m_sink->processedUSecs(), 0), m_steady.nowMicros());
  }

  bool fedToTheEnd() const override { return m_sink != nullptr && m_source.allRead(); }

  std::u16string failure() const override {
    if (!m_failure.empty()) return m_failure;
    return sinkFailure();
  }

 private:
  std::u16string sinkFailure() const {
    if (!m_sink) return {};
    const QAudio::Error error = m_sink->error();
    // An underrun is the sound running out at the end, or for a moment.
    if (error == QAudio::NoError || error == QAudio::UnderrunError) return {};
    if (m_source.errorString().isEmpty() || error != QAudio::IOError) return errorText(error);
    return m_source.errorString().toStdU16String();
  }

  // Declared before the sink, so that it is destroyed after it.
  FrameAudioDevice m_source;
  QAudioDevice m_device;
  QAudioFormat m_format;
  std::unique_ptr<QAudioSink> m_sink;
  std::u16string m_failure;
  SteadyTimeSource m_steady;
  mutable SoundTimeSmoother m_smoother;
};

}  // namespace

std::unique_ptr<SoundOutput> makeQtSoundOutput(PreviewVideo& video, const QAudioDevice& device) {
  return std::make_unique<QtSoundOutput>(video, device);
}

SoundChoice chooseSoundOutput(PreviewVideo& video) {
  if (const auto* why = std::get_if<std::u16string>(&video.sound())) return SoundChoice{nullptr, *why};
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return SoundChoice{nullptr, u"no audio device"};
  const QAudioFormat format = audioFormatOf(std::get<SoundFormat>(video.sound()));
  if (!device.isFormatSupported(format)) {
    return SoundChoice{nullptr, u"the audio device cannot play this sound format"};
  }
  return SoundChoice{makeQtSoundOutput(video, device), {}};
}

}  // namespace kelvaro::preview
