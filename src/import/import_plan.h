// The arithmetic of a video import, without FFmpeg: where the picture goes
// in the bitmap (fit, sample aspect ratio, quarter turns), which sample rates
// give whole samples per frame, and how large the .p2v file becomes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "p2v/p2v_format.h"

namespace kelvaro::import {

enum class Fit {
  kLetterbox,  // the whole picture, black bars where the shapes differ
  kCrop,       // the whole bitmap, the picture's edges cut off
  kStretch,    // the whole picture on the whole bitmap, shapes ignored
};

// A sample aspect ratio (pixel width : pixel height); 0 or less means square.
struct AspectRatio {
  int num = 1;
  int den = 1;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Where one source picture lands in the bitmap.
struct Placement {
  Rect source;   // the part of the decoded picture that is shown, in its pixels, before turning
  Rect picture;  // where it lands in the bitmap, top row 0, after turning
  int quarterTurns = 0;  // clockwise, 0 to 3
  friend bool operator==(const Placement&, const Placement&) = default;
};

// Requires: every size at least 1.
Placement placePicture(int sourceWidth, int sourceHeight, AspectRatio sampleAspect, int quarterTurns, int width,
                       int height, Fit fit);

// The pixel of a scaled picture (width x height) that lands at (x, y) of
// the placed picture once the scaled one is turned clockwise quarterTurns
// times (0 to 3).
struct ScaledPixel {
  int x = 0;
  int y = 0;
};
inline ScaledPixel turnedPixel(int quarterTurns, int x, int y, int width, int height) {
  switch (quarterTurns) {
    case 1: return {y, height - 1 - x};
    case 2: return {width - 1 - x, height - 1 - y};
    case 3: return {width - 1 - y, x};
    default: return {x, y};
  }
}

// Clockwise quarter turns for a display-matrix rotation of degrees
// (counter-clockwise, as av_display_rotation_get reports it).
int quarterTurnsOf(double counterClockwiseDegrees);

// The rate nearest 44100 Hz that is a whole multiple of frameRate (ties go
// up: 24 fps gives 44112). Requires: frameRate >= 1.
std::uint32_t defaultSampleRate(std::int32_t frameRate);

// The multiples of frameRate just below and just above sampleRate (the
// lower one is at least frameRate).
struct NearbyRates {
  std::uint32_t below = 0;
  std::uint32_t above = 0;
};
NearbyRates nearbySampleRates(std::uint32_t sampleRate, std::int32_t frameRate);

// How many frame records of recordBytes each fit under the FAT32 limit,
// behind the header sector; 0 for records of 0 bytes.
std::uint64_t framesThatFit(std::uint64_t recordBytes);

// "85 frames (2.833 s at 30 fps)": what framesThatFit gives, and how long it plays.
std::string framesThatFitText(std::uint64_t recordBytes, std::int32_t frameRate);

}  // namespace kelvaro::import
