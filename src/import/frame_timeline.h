// The frames of an import on one timeline, for every decoder (FFmpeg, Media
// Foundation): which decoded picture each frame shows and which samples of
// the resampled sound it carries. Decoder-free; a decoder hands in its
// pictures (DecodedPictures) and its sound (SoundFeed) and FrameTimeline
// gives the frames.
//
//   Picture: frame k shows the last picture whose time is at or before
//   k / frameRate (slotAt); a picture that starts after the timeline does
//   stands in for the frames before it.
//   Sound: frame k carries samples k x spf to (k + 1) x spf - 1 of the
//   resampled sound; silence before sound that starts late, after sound that
//   ends early, for a video without sound, and wherever the sound's
//   timestamps leave a gap, so that sample k always stands at k / rate.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "import/import_facts.h"
#include "p2v/frame_source.h"

namespace kelvaro::import {

// The first frame at or after time ticks (in ticks of tickNum / tickDen
// seconds, from tick 0) on a timeline that starts laterMicros microseconds
// after tick 0, at fps frames per second. The two are compared exactly: a
// start between two ticks (3.3 s in an AVI's 1/25 s ticks) is not moved to
// either. rounded: the times are rounded to the tick (a 30 fps picture at
// 67 ms in Matroska's 1 ms ticks stands at 66.67 ms), so a time counts as up
// to half a tick earlier than it reads; exact times are taken as they are (a
// picture at 1001/30000 s comes after 1/30 s). Saturates at the int64 range.
// Requires: tickNum and tickDen 1 to 2^31 - 1 (a time base of two ints), fps >= 1.
std::int64_t slotAt(std::int64_t ticks, std::int64_t tickNum, std::int64_t tickDen, bool rounded, std::int32_t fps,
                    std::int64_t laterMicros = 0);

// Where one decoded picture stands on the timeline: the first frame at or
// after its time, and the first frame after its end.
struct PictureSlots {
  std::int64_t first = 0;
  std::int64_t end = 0;
};

// A decoder's pictures, in the order it gives them. It keeps two of them:
// the current one (what the frame shows) and the one ahead (read, not yet
// shown); a decoder that deinterlaces may keep the one before as well.
class DecodedPictures {
 public:
  virtual ~DecodedPictures() = default;
  // Reads the next picture into the place ahead; nothing at the end of the
  // stream (or where the read failed: readErrorSuffix then says why).
  virtual std::optional<PictureSlots> readAhead() = 0;
  // The picture ahead becomes the current one.
  virtual void promote() = 0;
  // Puts the current picture into file (a whole BMP file of the plan's
  // layout, headers written). hasAhead: a picture is read ahead of it.
  virtual void convertCurrent(std::span<std::uint8_t> file, bool hasAhead) = 0;
  // " (why the pictures ended early)", or nothing when they did not.
  virtual std::u16string readErrorSuffix() const = 0;
};

class SoundTimeline;

// A decoder's sound, block by block, onto a SoundTimeline.
class SoundFeed {
 public:
  virtual ~SoundFeed() = default;
  // Decodes the next block and puts it on timeline (startAt for the first,
  // gapBefore for each, then append what the resampler gives); false at the
  // end of the stream.
  virtual bool pull(SoundTimeline& timeline) = 0;
  // No block follows: appends what the resampler still holds.
  virtual void finish(SoundTimeline& timeline) = 0;
};

// The sound of the frames: sample frames at the planned rate, channels and
// bits, in order from the timeline's start, up to totalSamples.
class SoundTimeline {
 public:
  SoundTimeline(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits, std::uint64_t totalSamples);

  // The first block stands offset sample frames after the timeline's start
  // (before it, where negative): silence before sound that starts late;
  // sound that starts early is dropped up to the start.
  void startAt(std::int64_t offset);
  bool started() const { return m_started; }

  // For a block of inSamples at inRate whose first sample is at seconds (on
  // the decoder's clock; nothing when the block has no time): the sample
  // frames of silence at inRate that close the gap since the block before
  // it, 0 where there is none (a gap of 2 ms or less is the jitter of
  // rounded times), never more than the timeline still holds. Call it for
  // every block, in order, once the resampler is ready for the block; feed
  // the silence through the resampler before the block.
  std::int64_t gapBefore(std::optional<long double> seconds, std::int64_t inSamples, int inRate);

  // Appends sample frames in the output format (what the resampler gives),
  // less any still to drop before the timeline's start.
  void append(std::span<const std::uint8_t> bytes);

  // Fills out with the next out.size() bytes of the timeline, pulling from
  // feed (null: no sound) as needed; silence once it has ended.
  // Requires: out.size() is a whole number of sample frames.
  void take(std::span<std::uint8_t> out, SoundFeed* feed);

  // Sample frames of silence added because the sound had ended.
  std::uint64_t paddedSamples() const { return m_padded; }
  std::uint32_t rate() const { return m_rate; }
  std::uint32_t bytesPerSample() const { return m_bytesPerSample; }
  std::uint8_t silence() const { return m_silence; }

 private:
  void appendSilence(std::uint64_t samples);

  std::uint32_t m_rate;
  std::uint32_t m_bytesPerSample;  // one sample frame, all channels
  std::uint8_t m_silence;
  std::uint64_t m_totalSamples;
  std::vector<std::uint8_t> m_fifo;
  std::size_t m_fifoStart = 0;
  std::uint64_t m_skip = 0;      // sample frames before the timeline's start still to drop
  std::uint64_t m_appended = 0;  // sample frames put on the timeline so far
  std::optional<long double> m_expected;  // where the next block should start, in seconds
  bool m_started = false;
  bool m_ended = false;
  std::uint64_t m_padded = 0;
};

// The frames of a plan, one by one: FrameSource::next for a decoder.
class FrameTimeline {
 public:
  // cancel, when given, is polled between pictures; a set flag ends the work
  // with ImportCancelled.
  FrameTimeline(std::u16string path, const ImportFacts& facts, NoteSink notes, const std::atomic<bool>* cancel);

  // Fills slot with the next frame: its picture from pictures, its sound from
  // sound (null: the video has none). kEnd after the plan's frames; kStopped
  // when the picture ends before its plan does ("cut short"). Throws
  // ImportError where no picture decodes at all, ImportCancelled, and what
  // the decoder throws.
  FrameStep next(FrameSlot& slot, DecodedPictures& pictures, SoundFeed* sound);

  std::int32_t framesDone() const { return m_done; }
  SoundTimeline& sound() { return m_sound; }

 private:
  // Makes current the picture that slot shows: the last one whose time is
  // at or before the slot's, which is known once a later one has been read.
  // False when the picture is cut short before slot.
  bool advanceTo(std::int64_t slot, DecodedPictures& pictures);
  void checkCancel() const;

  std::u16string m_path;
  std::int32_t m_frameCount;
  std::uint32_t m_audioBytesPerFrame;
  NoteSink m_notes;
  const std::atomic<bool>* m_cancel;
  SoundTimeline m_sound;
  std::vector<std::uint8_t> m_bitmap;
  bool m_haveCurrent = false;
  bool m_haveAhead = false;
  bool m_converted = false;
  bool m_pictureEnded = false;
  std::int64_t m_aheadSlot = 0;
  std::int64_t m_coveredEnd = 0;  // the first slot after the end of the last picture read
  std::int32_t m_done = 0;
};

}  // namespace kelvaro::import
