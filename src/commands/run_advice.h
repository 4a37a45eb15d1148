// The advice of a creation run: one line after the frame loop's fixed
// messages that names the file and the fix, the warning for an output that
// FAT32 cannot hold, and the read rate a board needs. For a host that shows
// more than the dialog's fixed texts (kelvaro-cli, whose option names the
// lines use); the dialogs ignore it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/bitmap_series.h"
#include "analysis/wav_header.h"
#include "p2v/p2v_format.h"
#include "p2v/p2v_layout.h"
#include "platform/atomic_file.h"

namespace kelvaro {

// After "BMP File read fail 1." at index: the frame's file and why it cannot
// be opened; when two or more names in its folder differ from it only in
// case and none is exact, those names (the run takes none of them). When index 0 of a series from 0 is missing and index 1 is there,
// the series seems to start at 1 (as ffmpeg numbers frames), and the line
// gives the --first-bitmap to add. Spells the frame's name with the last
// bitmap's extension, as the lookup finds it without regard to case.
std::u16string missingFrameAdvice(const BitmapSeries& series, std::u16string_view lastBitmapPath, std::int32_t index);

// "A and B", "A, B and C": paths for a message line.
std::u16string pathsText(const std::vector<std::u16string>& paths);

// After "BMP File read fail 2." at index: the frame holds fewer bytes than
// the last bitmap's bitmapFileLength (how many, when it still opens).
std::u16string shortFrameAdvice(const BitmapSeries& series, std::u16string_view lastBitmapPath, std::int32_t index,
                                std::uint64_t bitmapFileLength);

// After "Wav file read fail 1." at index: the seconds of sound the WAV file
// holds behind its "data" tag (audioBytesAvailable) and the seconds the
// frames need, both at the WAV header's sample rate and sample size.
std::u16string audioRunsOutAdvice(std::u16string_view wavPath, const WavHeader& wav, const P2vLayout& layout,
                                  std::int32_t frameRate, std::uint64_t audioBytesAvailable, std::int32_t index);

// What a run knows when its frame loop stops.
struct FrameStopFacts {
  const BitmapSeries& series;
  std::u16string_view lastBitmapPath;
  std::u16string_view wavPath;
  const WavHeader& wav;
  const P2vLayout& layout;
  std::int32_t frameRate = 0;
  std::uint64_t bitmapFileLength = 0;
  std::uint64_t audioBytesAvailable = 0;  // WAV bytes from the first audio byte to the end
};

// The advice after the frame loop's message at index: one of the three
// above for "BMP File read fail 1.", "BMP File read fail 2." and "Wav file
// read fail 1."; nothing for any other text.
std::optional<std::u16string> frameStopAdvice(std::u16string_view message, std::int32_t index,
                                              const FrameStopFacts& facts);

// After "Invalid Frame Rate.": the rate given and the rates a .p2v file takes.
std::u16string frameRateAdvice(std::int32_t frameRate);

// After "Unable to open output file.": why, from the refusal of the open
// that failed (a folder, a missing folder, an input of the run, a read-only
// file or mount, a lock held, a file that appeared meanwhile, ...), and for
// a folder what to give instead.
std::u16string outputOpenAdvice(const OutputRefusal& refusal, const std::u16string& outputPath);

// What create and import refuse at their output before they read a frame:
// the run's own stdout or stderr, and, without force, whatever stands there
// but a folder (a device too, which AtomicFile would write directly). A
// folder, and all else, is left to the open, which says why it refuses.
std::optional<std::u16string> outputInTheWay(const std::u16string& outputPath, bool force);

// A warning for an output of more than p2v::kFat32LargestFile bytes; nothing otherwise.
std::optional<std::u16string> fat32Warning(std::uint64_t fileSize);

// The bytes per second a board reads to play the file at its frame rate:
// one frame record per frame.
double readBytesPerSecond(const P2vLayout& layout, std::int32_t frameRate);

}  // namespace kelvaro
