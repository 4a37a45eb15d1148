// The arithmetic of a video import (import_plan.h).
#include "import/import_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "p2v/p2v_format.h"

namespace kelvaro::import {

namespace {

int clampRound(double v, int lo, int hi) { return std::clamp(static_cast<int>(std::lround(v)), lo, hi); }

}  // namespace

Placement placePicture(int sourceWidth, int sourceHeight, AspectRatio sampleAspect, int quarterTurns, int width,
                       int height, Fit fit) {
  // A sample aspect without two positive parts counts as square pixels.
  const double sar =
      sampleAspect.num > 0 && sampleAspect.den > 0 ? static_cast<double>(sampleAspect.num) / sampleAspect.den : 1.0;
  const bool sideways = quarterTurns % 2 != 0;
  // The picture's shape as it is meant to be seen, turned.
  const double shownWidth = sideways ? sourceHeight : sourceWidth * sar;
  // The sample aspect stretches the source's width, so after a quarter turn it counts in the shown
  // height: 720 x 576 at 16:15 shows as 768 x 576, turned as 576 x 768.
  const double shownHeight = sideways ? sourceWidth * sar : sourceHeight;

  Placement p;
  p.quarterTurns = ((quarterTurns % 4) + 4) % 4;
  p.source = Rect{0, 0, sourceWidth, sourceHeight};
  p.picture = Rect{0, 0, width, height};
  if (fit == Fit::kLetterbox) {
    // The smaller scale fits both sides: 1920 x 1080 into 320 x 240 takes 1/6 and gives 320 x 180,
    // centred at y 30.
    const double scale = std::min(width / shownWidth, height / shownHeight);
    const int w = clampRound(shownWidth * scale, 1, width);
    const int h = clampRound(shownHeight * scale, 1, height);
    p.picture = Rect{(width - w) / 2, (height - h) / 2, w, h};
  } else if (fit == Fit::kCrop) {
    // The larger scale fills both sides: 1920 x 1080 into 320 x 240 takes 2/9, so 1440 x 1080
    // source pixels are seen, from x 240.
    const double scale = std::max(width / shownWidth, height / shownHeight);
    // the part that is seen, in the turned picture's units, then in source pixels
    const double seenWidth = width / scale;
    const double seenHeight = height / scale;
    // Undoes the turn and the sample aspect, to get back to stored pixels.
    const double sourceSpanX = (sideways ? seenHeight : seenWidth) / sar;
    const double sourceSpanY = sideways ? seenWidth : seenHeight;
    const int w = clampRound(sourceSpanX, 1, sourceWidth);
    const int h = clampRound(sourceSpanY, 1, sourceHeight);
    p.source = Rect{(sourceWidth - w) / 2, (sourceHeight - h) / 2, w, h};
  }
  return p;
}

int quarterTurnsOf(double counterClockwiseDegrees) {
  // The minus makes the turns clockwise: 90 gives -1, then 3. The remainder is taken twice below
  // because % keeps the sign of a negative number.
  const long turns = std::lround(-counterClockwiseDegrees / 90.0);
  return static_cast<int>(((turns % 4) + 4) % 4);
}

std::uint32_t defaultSampleRate(std::int32_t frameRate) {
  const auto fps = static_cast<std::uint32_t>(frameRate);
  // The multiple of the frame rate nearest 44100: 24 gives 1838 x 24 = 44112, 1000 gives 44000.
  const std::uint32_t multiples = std::max<std::uint32_t>(1, (44100 + fps / 2) / fps);
  return multiples * fps;
}

NearbyRates nearbySampleRates(std::uint32_t sampleRate, std::int32_t frameRate) {
  const auto fps = static_cast<std::uint64_t>(frameRate);
  // Keeps at least one sample per frame, so a sampleRate under fps is not answered with 0 Hz.
  const std::uint64_t below = std::max<std::uint64_t>(1, sampleRate / fps) * fps;
  const std::uint64_t above = (sampleRate / fps + 1) * fps;
  return NearbyRates{static_cast<std::uint32_t>(below), static_cast<std::uint32_t>(std::min<std::uint64_t>(above, 0xFFFFFFFFu))};
}

std::uint64_t framesThatFit(std::uint64_t recordBytes) {
  if (recordBytes == 0) return 0;
  // The header is taken off once, and the division drops a record that would fit just in part.
  return (p2v::kFat32LargestFile - p2v::kHeaderSize) / recordBytes;
}

std::string framesThatFitText(std::uint64_t recordBytes, std::int32_t frameRate) {
  const std::uint64_t frames = framesThatFit(recordBytes);
  char seconds[48];
  // cut, not rounded: the time is one that fits
  const std::uint64_t millis = frames * 1000 / static_cast<std::uint64_t>(frameRate);
  std::snprintf(seconds, sizeof seconds, "%llu.%03llu s", static_cast<unsigned long long>(millis / 1000),
                static_cast<unsigned long long>(millis % 1000));
  return std::to_string(frames) + (frames == 1 ? " frame (" : " frames (") + seconds + " at " +
         std::to_string(frameRate) + " fps)";
}

}  // namespace kelvaro::import
