// PreviewVideo: the reader's verdicts turned into what the player can show
// and play, and one frame's areas read at a time.
#include "preview/preview_video.h"

#include <cstdio>

#include "platform/failure.h"
#include "platform/text.h"

namespace kelvaro::preview {

namespace {

// A video area beyond this is no frame a board shows; it would only cost memory.
constexpr std::uint64_t kMaxVideoAreaBytes = std::uint64_t{256} << 20;

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

std::u16string u16(const std::string& ascii) { return asciiToUtf16(ascii); }
std::u16string number(std::uint64_t v) { return u16(std::to_string(v)); }

// The checks run in order and the first that fails gives the reason for silence. Requires a
// header, which open() has checked before the constructor calls this.
std::variant<SoundFormat, std::u16string> soundOf(const P2vInfo& info) {
  const P2vHeaderFields& h = *info.header;
  // Negative figures are turned away before the cast to unsigned below, where -1 would become a
  // huge size.
  if (!info.audioBytesPerFrame || *info.audioBytesPerFrame < 0) return u"the header's sound figures are out of range";
  if (*info.audioBytesPerFrame == 0) return u"the file holds no sound";
  if (static_cast<std::uint64_t>(*info.audioBytesPerFrame) > info.audioAreaSize()) {
    return u"the audio areas are smaller than a frame's sound";
  }
  if (h.audioChannels == 0 || h.audioSampleRate == 0) return u"the header gives no channels or no sample rate";
  const std::uint16_t tag = info.wav.audioFormat;
  const std::uint16_t bits = info.wav.bitsPerSample;
  const bool floating = tag == kFormatFloat;
  if (tag != kFormatPcm && tag != kFormatExtensible && !floating) {
    return u"the sound is not PCM (format tag " + number(tag) + u")";
  }
  // The conditional covers the whole test: float passes at 32 bits only, PCM at 8, 16, 24 or 32.
  if (floating ? bits != 32 : bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return u"sound of " + number(bits) + u" bits per sample is not played";
  }
  return SoundFormat{h.audioChannels, h.audioSampleRate, bits, floating, *info.audioBytesPerFrame};
}

}  // namespace

// Each refusal comes back as a sentence rather than an exception, including a Failure thrown by
// the reader or during construction. The header must be known to exist before the later checks,
// which look into it.
std::variant<std::unique_ptr<PreviewVideo>, std::u16string> PreviewVideo::open(const std::u16string& path) {
  try {
    P2vReader reader(path);
    const P2vInfo& info = reader.info();
    if (!info.header) {
      return path + u" is not a .p2v video: it is " + number(info.fileLength) +
             u" bytes long, shorter than the 512-byte header.";
    }
    if (info.header->magic != p2v::kMagic) return path + u" is not a .p2v video: it does not start with \"P2VF\".";
    // Only these two problems refuse the file; the constructor turns other inconsistencies into
    // notes. The frame rate matters because FrameClock requires at least 1 and the window divides
    // by it to show times.
    for (const P2vInconsistency& i : info.inconsistencies) {
      if (i.problem == P2vProblem::kBadFrameRate || i.problem == P2vProblem::kNegativeSectors) {
        return path + u" cannot be played: its " + fromWindows1252(i.text) + u".";
      }
    }
    // Checked before construction, because the constructor allocates a buffer of this size.
    if (info.videoAreaSize() > kMaxVideoAreaBytes) {
      return path + u" cannot be played: its video areas of " + number(info.videoAreaSize()) +
             u" bytes are too large for a frame.";
    }
    // The constructor is private, so std::make_unique could not call it. info refers into reader
    // and is not used after the move.
    return std::unique_ptr<PreviewVideo>(new PreviewVideo(path, std::move(reader)));
  } catch (const Failure& failure) {
    return failure.text();
  }
}

// m_info is filled from m_reader, not from the moved-from parameter, so m_reader must stay
// declared before m_info.
PreviewVideo::PreviewVideo(std::u16string path, P2vReader reader)
    : m_path(std::move(path)), m_reader(std::move(reader)), m_info(m_reader.info()) {
  const P2vHeaderFields& h = *m_info.header;
  m_title = fromWindows1252(h.title);
  m_description = fromWindows1252(h.description);
  // Frames count from 0, so the number of whole records is also the index of the first incomplete
  // one: with 10 of 25 present, the file ends inside frame 10 and frames 0 to 9 are shown. Zero is
  // handled apart, as present - 1 would wrap.
  if (m_info.recordsPresent < m_info.plannedFrames) {
    const std::uint64_t present = m_info.recordsPresent;
    m_notes.push_back(u"The file ends inside frame " + number(present) + u" of " + number(m_info.plannedFrames) +
                      (present == 0 ? u": no frame can be shown." : u": frames 0 to " + number(present - 1) + u" are shown."));
  }
  for (const P2vInconsistency& i : m_info.inconsistencies) {
    m_notes.push_back(u"Damaged header: " + fromWindows1252(i.text) + u".");
  }
  m_sound = soundOf(m_info);
  m_videoBuffer.resize(static_cast<std::size_t>(m_info.videoAreaSize()));
  // The audio buffer stays empty when the sound is not playable, which is why audio() requires a
  // playable sound.
  if (const auto* format = std::get_if<SoundFormat>(&m_sound)) {
    m_audioBuffer.resize(static_cast<std::size_t>(format->bytesPerFrame));
  }
}

// Reads into the one video buffer, sized in the constructor, so each call overwrites the previous
// frame's raw bytes. An undecodable bitmap is a returned result, while a failed read throws.
BmpDecodeResult PreviewVideo::picture(std::uint64_t k) {
  m_reader.readVideo(k, m_videoBuffer);
  return decodeBmp(m_videoBuffer);
}

// The span points into m_audioBuffer, so the next call changes the bytes under it. picture() uses
// its own buffer and leaves them alone.
std::span<const std::uint8_t> PreviewVideo::audio(std::uint64_t k) {
  m_reader.readAudio(k, m_audioBuffer);
  return m_audioBuffer;
}

std::u16string soundText(const SoundFormat& format) {
  const std::u16string channels = format.channels == 1   ? u"mono"
                                  : format.channels == 2 ? u"stereo"
                                                         : number(format.channels) + u" channels";
  // Gives the stored sample size: 24-bit sound reads as 24-bit even though it reaches the output
  // as 32.
  return number(format.sampleRate) + u" Hz, " + number(format.bitsPerSample) +
         (format.floatingPoint ? u"-bit float, " : u"-bit, ") + channels;
}

std::u16string clockText(std::uint64_t millis) {
  // Milliseconds are cut off here and printed separately: 3725042 gives 3725 seconds and shows as
  // 1:02:05.042, while 65500 shows as 1:05.500. The leading field is not padded, and even the
  // largest 64-bit time fits the buffer.
  const std::uint64_t seconds = millis / 1000;
  char text[48];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu.%03llu", static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60),
                  static_cast<unsigned long long>(millis % 1000));
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu.%03llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60), static_cast<unsigned long long>(millis % 1000));
  }
  return u16(text);
}

}  // namespace kelvaro::preview
