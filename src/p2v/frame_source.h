// FrameSource: where the frame records of one video come from. The BMP
// series with its WAV file is one source (bitmap_series_source.h); a video
// decoder is another. The writer (p2v_writer.h) is the other half.
//
// Life of a source: it is open once constructed (or once its own open
// function has returned it); facts() is then valid and does not change.
// Then next() is called once per frame record, in order, at most the
// header's frame count of times (runFrameLoop), until it answers kStopped
// (the run ends at this record, with the message the run shows) or kEnd (it
// has no more records). next() is not called again after either.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "analysis/wav_header.h"
#include "p2v/p2v_format.h"
#include "p2v/p2v_layout.h"

namespace kelvaro {

// What a source tells of its frames, from which the layout and the header
// sector are built (computeP2vLayout, buildP2vHeader): the sound's format,
// the bitmap's size, and the two header copies exactly as they stand at the
// start of their files (the WAV header of the sound and the BMP header of
// the bitmap), which the header carries byte for byte.
struct FrameSourceFacts {
  AudioFormat audio;
  BitmapSize bitmap;
  std::array<std::uint8_t, p2v::kWavHeaderCopySize> wavHeaderBytes{};
  std::array<std::uint8_t, p2v::kBmpHeaderCopySize> bitmapHeaderBytes{};
};

// The facts of frames whose sound the WAV header wav describes and whose
// bitmaps are bitmapFileLength bytes long, with the BMP header bitmapHeader
// (its shape read by readBmpInfo): the BMP series' facts from its WAV file
// and its last bitmap.
FrameSourceFacts factsOfHeaders(const WavHeader& wav,
                                const std::array<std::uint8_t, p2v::kBmpHeaderCopySize>& bitmapHeader,
                                std::uint64_t bitmapFileLength);

// One frame record being filled in place, inside the writer's buffer. video
// and audio are the whole areas (a whole number of sectors each). The source
// stores its bitmap bytes at the start of video and its audio bytes at the
// start of audio, and says how many it stored; the writer zero-fills the
// rest of each area (the padding), whatever the buffer held before.
struct FrameSlot {
  std::span<std::uint8_t> video;
  std::span<std::uint8_t> audio;
  std::size_t videoBytes = 0;  // at most video.size()
  std::size_t audioBytes = 0;  // at most audio.size()
};

enum class FrameStatus {
  kFrame,    // the slot holds the next record
  kEnd,      // no record was given: the source has no more
  kStopped,  // no whole record was given: the run ends with message
};

struct FrameStep {
  FrameStatus status = FrameStatus::kFrame;
  // kStopped: the text the run shows, e.g. "BMP File read fail 1.".
  std::u16string message;
  // kStopped: the record's video area was filled before the stop (its audio
  // ran out), so a run that keeps a partial file keeps that area too.
  bool videoAreaFilled = false;
};

class FrameSource {
 public:
  virtual ~FrameSource() = default;

  virtual const FrameSourceFacts& facts() const = 0;

  // Fills slot with the next frame record: its bitmap bytes and its audio
  // bytes. Returns kFrame with slot.videoBytes and slot.audioBytes set,
  // kEnd when it has no more records, or kStopped with the message.
  // Throws Failure for a system-level read error, naming the file.
  // Requires: the previous call returned kFrame (or this is the first).
  virtual FrameStep next(FrameSlot& slot) = 0;
};

}  // namespace kelvaro
