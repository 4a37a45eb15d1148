// BitmapSeriesSource: the numbered BMP series and its WAV file as a
// FrameSource. Record k is frame firstIndex + k: the first bitmapFileSize
// bytes of its file, then the k-th stretch of audioBytesPerFrame bytes of
// the WAV file behind the "data" tag, read strictly forward.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "commands/frame_files.h"
#include "commands/input_analysis.h"
#include "p2v/frame_source.h"
#include "p2v/p2v_layout.h"
#include "p2v/page_buffer.h"

namespace kelvaro {

// The run's messages when a record cannot be had.
inline constexpr char16_t kFrameNotOpened[] = u"BMP File read fail 1.";
inline constexpr char16_t kFrameTooShort[] = u"BMP File read fail 2.";
inline constexpr char16_t kAudioRanOut[] = u"Wav file read fail 1.";

class BitmapSeriesSource final : public FrameSource, private FrameVisitor {
 public:
  // Requires: analysis (its WAV file standing at the first audio byte) and
  // frames outlive the source; facts and layout are the analysis' own
  // (settleSeriesLayout). Reads nothing until the first next().
  BitmapSeriesSource(InputAnalysis& analysis, FrameFiles& frames, const FrameSourceFacts& facts,
                     const P2vLayout& layout);

  const FrameSourceFacts& facts() const override { return m_facts; }

  // The next frame in index order: "BMP File read fail 1." when its file
  // cannot be opened, "BMP File read fail 2." when it holds fewer bytes than
  // the last bitmap, "Wav file read fail 1." (video area filled) when the
  // WAV file has fewer bytes left than a frame's audio.
  FrameStep next(FrameSlot& slot) override;

 private:
  // One step of the series walk: the frame's bitmap into the slot.
  bool frame(std::int32_t index, File* file) override;
  bool missing(std::int32_t first, std::int32_t last) override;

  // Reads the WAV file forward through a large buffer, never past the bytes
  // the whole run asks for, so the file is read as the frames ask for it.
  std::size_t readAudio(std::uint8_t* data, std::size_t n);

  FrameSourceFacts m_facts;
  SeriesWalk m_walk;
  File& m_wav;
  std::size_t m_bitmapBytes;
  FrameSlot* m_slot = nullptr;  // the record being filled
  bool m_visited = false;
  FrameStep m_step;
  std::size_t m_audioBytes;

  PageBuffer m_audio;  // not zero-filled; a page more than the capacity
  std::size_t m_audioCapacity = 0;
  std::uint64_t m_wavOffset;  // the WAV file's read position
  std::size_t m_audioAt = 0;
  std::size_t m_audioEnd = 0;
  std::uint64_t m_audioUnread;  // bytes the run may still ask of the WAV file
};

}  // namespace kelvaro
