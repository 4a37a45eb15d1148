// What an import makes of one video, and the plan that settles it from the
// settings and a few facts of the source (its frame rate, its length, its
// sound's channels). Decoder-free: every decoder (FFmpeg, Media Foundation)
// plans its frames here, so they make the same file of the same video.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/bmp_header.h"
#include "import/import_settings.h"
#include "p2v/frame_source.h"
#include "p2v/p2v_format.h"

namespace kelvaro::import {

struct ImportFacts {
  std::int32_t frameRate = 0;
  std::int32_t frameCount = 0;
  std::uint32_t sampleRate = 0;
  std::uint16_t channels = 0;
  std::uint16_t bitsPerSample = 0;
  std::uint32_t samplesPerFrame = 0;
  std::uint32_t audioBytesPerFrame = 0;
  BmpLayout bitmap;
  // The header's copies: the canonical WAV header of the audio the frames
  // hold, and the first 54 bytes of every frame's bitmap.
  std::array<std::uint8_t, p2v::kWavHeaderCopySize> wavHeader{};
  std::array<std::uint8_t, p2v::kBmpHeaderCopySize> bmpHeader{};
  std::u16string title;
  std::u16string description;
  // 512 + frameCount x the frame record's sectors.
  std::uint64_t fileSize = 0;
};

// Something the user should know about the run: the rate chosen, sound
// missing or padded. One sentence, no line break.
using NoteSink = std::function<void(const std::u16string&)>;

// What the plan needs to know of a source.
struct SourceOutline {
  // The rate the video states (frames per second as num / den); 0 / 0 when
  // it states none.
  std::int64_t rateNum = 0;
  std::int64_t rateDen = 0;
  // How long the picture lasts from the start of the source's timeline.
  std::int64_t lengthMicros = 0;
  // Whether the file states that length; false when it was found by
  // reading the stream to its end (a cut file cannot be told from a whole one).
  bool lengthStated = true;
  // The picture is one still (a music file's cover art), shown for as long
  // as the sound runs (lengthMicros).
  bool still = false;
  // The sound's channels; 0 for a video without sound.
  int soundChannels = 0;
};

// The frame rate of a still picture unless the settings say otherwise.
inline constexpr std::int32_t kStillFrameRate = 10;

// The frame rate planImport settles on: the settings' rate; a still's 10;
// else the rate the video states, rounded, where it is 1 to 1000; else 30.
std::int32_t plannedFrameRate(const ImportSettings& settings, const SourceOutline& source);

// How long one picture lasts where its stream does not say, in ticks of
// tickNum / tickDen seconds (at least 1): a picture of the rate the stream
// states (rateNum / rateDen: a thousand pictures stamped at 100000 frames/s
// last 0.01 s, whatever rate the import chooses), else one of plannedRate.
// Requires: tickNum, tickDen and plannedRate at least 1; rateNum, rateDen,
// tickNum and tickDen below 2^32.
std::int64_t unstatedPictureTicks(std::int64_t rateNum, std::int64_t rateDen, std::int32_t plannedRate,
                                  std::int64_t tickNum, std::int64_t tickDen);

// The frames, sound format, bitmap and header copies of an import of path
// with settings. Notes (a rate guessed, a duration cut, no sound) go to
// notes. Throws SettingsError (a sample rate that does not divide, a bitmap
// or frame too large), ImportError (nothing to import, too long, an output
// past the FAT32 limit without allowLarge).
ImportFacts planImport(const std::u16string& path, const ImportSettings& settings, const SourceOutline& source,
                       const NoteSink& notes);

// The facts of a plan's frames, for FrameSource::facts(): the layout and the
// header are built from them, as for every source.
FrameSourceFacts frameSourceFactsOf(const ImportFacts& facts);

// A frame's bitmap file: its headers (and the 3-3-2 palette at 8 bits)
// written, every pixel black.
std::vector<std::uint8_t> blankBitmap(const BmpLayout& layout);

// The note for a sound that ran out paddedSamples before the picture did
// (started: any sound was decoded at all); nothing (empty) for less than
// half a millisecond.
std::u16string paddedSoundNote(bool started, std::uint64_t paddedSamples, std::uint32_t sampleRate);

// Whether a picture that has ended, its frames covering the slots before
// coveredEnd, is cut short once slot is reached: it ends more than a couple
// of slots before the frameCount of the plan (fewer is no cut: durations
// are rounded and estimated).
bool pictureCutShort(bool pictureEnded, std::int64_t slot, std::int64_t coveredEnd, std::int32_t frameCount);

// "PATH is cut short: its picture ends at frame N of M", for a picture cut
// short at coveredEnd.
std::u16string cutShortText(const std::u16string& path, std::int64_t coveredEnd, std::int32_t frameCount);

}  // namespace kelvaro::import
