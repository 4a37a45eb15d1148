// PreviewVideo: a .p2v file opened for the player. Reads the header once and
// then one frame record's area at a time through P2vReader, into buffers
// sized once, so opening a file of any length is instant and memory stays flat.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "p2v/p2v_reader.h"
#include "preview/bmp_image.h"

namespace kelvaro::preview {

// How the sound of the audio areas is laid out, for a sound output.
struct SoundFormat {
  std::uint32_t channels = 0;
  std::uint32_t sampleRate = 0;
  std::uint16_t bitsPerSample = 0;  // 8 (unsigned), 16, 24 or 32
  bool floatingPoint = false;       // 32-bit IEEE float samples
  std::int32_t bytesPerFrame = 0;   // the audio bytes of one frame record

  // 24-bit samples reach a sound output widened to 32 bits (sound outputs
  // take 8, 16 and 32); the others as stored.
  bool widened() const { return bitsPerSample == 24 && !floatingPoint; }
  std::uint16_t outputBitsPerSample() const { return widened() ? std::uint16_t{32} : bitsPerSample; }
  std::uint64_t outputBytesPerFrame() const {
    const auto stored = static_cast<std::uint64_t>(bytesPerFrame);
    return widened() ? stored / 3 * 4 : stored;
  }
};

class PreviewVideo {
 public:
  // Opens path. Nothing, and the reason in a sentence, when it cannot be
  // opened, is not a .p2v file or cannot be played at all.
  static std::variant<std::unique_ptr<PreviewVideo>, std::u16string> open(const std::u16string& path);

  const std::u16string& path() const { return m_path; }
  // Whole frame records in the file: the frames the player shows.
  std::uint64_t frameCount() const { return m_info.recordsPresent; }
  std::uint64_t plannedFrames() const { return m_info.plannedFrames; }
  std::int32_t frameRate() const { return m_info.header->frameRate; }
  // The header's texts, from the 8-bit code page.
  const std::u16string& title() const { return m_title; }
  const std::u16string& description() const { return m_description; }
  // What is wrong with the file and what the player does about it, one
  // sentence each; empty for a whole, consistent file.
  const std::vector<std::u16string>& notes() const { return m_notes; }

  // The sound format, or why the sound cannot be played.
  const std::variant<SoundFormat, std::u16string>& sound() const { return m_sound; }

  // Frame k's picture, or why its bitmap does not decode. Requires: k < frameCount().
  // Throws Failure when the file can no longer be read.
  BmpDecodeResult picture(std::uint64_t k);
  // Frame k's audio bytes (SoundFormat::bytesPerFrame of them), valid until
  // the next call. Requires: k < frameCount() and a playable sound.
  std::span<const std::uint8_t> audio(std::uint64_t k);

 private:
  PreviewVideo(std::u16string path, P2vReader reader);

  std::u16string m_path;
  P2vReader m_reader;
  P2vInfo m_info;
  std::u16string m_title;
  std::u16string m_description;
  std::vector<std::u16string> m_notes;
  std::variant<SoundFormat, std::u16string> m_sound;
  std::vector<std::uint8_t> m_videoBuffer;
  std::vector<std::uint8_t> m_audioBuffer;
};

// "44100 Hz, 16-bit, stereo" ("mono", "N channels"; "32-bit float").
std::u16string soundText(const SoundFormat& format);

// "m:ss.mmm" for a time in milliseconds ("h:mm:ss.mmm" from an hour on).
std::u16string clockText(std::uint64_t millis);

}  // namespace kelvaro::preview
