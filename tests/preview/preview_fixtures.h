// Fixtures for the player's tests, built in code: BMP frames whose colour
// says which frame they are, and whole .p2v files made of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace kelvaro::preview::testing {

using kelvaro::testing::Bytes;

// Frame k's colour as 0xFFRRGGBB. Every channel is a 5-bit value widened to
// 8 bits, so 16-bit pixels hold it exactly; the first 1024 frames differ.
std::uint32_t frameColour(std::uint64_t k);
// The colour of the picture's top row, whatever the frame: a flipped
// picture shows it at the bottom.
inline constexpr std::uint32_t kTopRowColour = 0xFFFFFFFF;

struct BmpSpec {
  std::int32_t width = 5;  // 5 pixels: rows need padding at 8, 16 and 24 bits
  std::int32_t height = 3;
  std::uint16_t bitsPerPixel = 24;
  bool topDown = false;
  bool bitfields565 = false;  // 16 bits as BI_BITFIELDS 5-6-5
  // 24 and 32 bits: colour bars above a band of the frame's colour that
  // grows with k (a picture for people, not for pixel checks).
  bool bars = false;
};

// What a decoder shows for frame k's colour in bitmaps of form: the colour
// itself, except the green of 5-6-5 pixels (6 bits widened to 8).
std::uint32_t shownColour(const BmpSpec& form, std::uint64_t k);

// A BMP: the top row kTopRowColour, every other pixel frameColour(k); 8-bit
// pictures carry a palette holding both colours.
Bytes makeFrameBmp(const BmpSpec& form, std::uint64_t k);

struct P2vSpec {
  BmpSpec bmp{};
  std::int32_t frameRate = 30;
  std::int32_t frames = 4;
  kelvaro::testing::WavSpec wav{.channels = 1, .sampleRate = 8000, .bitsPerSample = 16};
  std::u16string title = u"Colour bars";
  std::u16string description = u"Frames in colour";
};

// The .p2v createVideo would write for frames of makeFrameBmp and the audio
// of makeWav (the WAV bytes behind the header, back to back).
Bytes makeP2v(const P2vSpec& form);
// The audio bytes of frame k in that file.
Bytes frameAudio(const P2vSpec& form, std::uint64_t k);
// The offset of frame k's record in that file.
std::uint64_t recordOffset(const P2vSpec& form, std::uint64_t k);

}  // namespace kelvaro::preview::testing
