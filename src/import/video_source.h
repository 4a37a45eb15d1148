// VideoSource: any video file FFmpeg can read, as the FrameSource of a .p2v
// file. Per frame it gives the bitmap (a whole BMP file) and the audio
// bytes; up front it gives the facts the header needs. FFmpeg-free header:
// the decoding lives in video_source.cpp and media_streams.cpp.
//
//   open (the constructor), then next() once per frame (runFrameLoop).
//
// Picture: frame k shows the last decoded picture whose time is at or
// before k / frameRate, on one timeline that starts at the source's start
// (plus --start). Sound: frame k carries samples [k x spf, (k + 1) x spf) of
// the resampled sound on the same timeline, silence where there is none.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "import/import_source.h"

namespace kelvaro::import {

class VideoSource final : public ImportSource {
 public:
  // Opens path and plans the frames. Throws ImportError (no such file, not
  // a video, no video stream, settings the source cannot meet, an output
  // past the FAT32 limit without allowLarge), std::bad_alloc. cancel, when
  // given, is polled while FFmpeg reads; a set flag ends the work with
  // ImportCancelled.
  VideoSource(const std::u16string& path, const ImportSettings& settings, NoteSink notes = {},
              const std::atomic<bool>* cancel = nullptr);
  ~VideoSource() override;
  VideoSource(const VideoSource&) = delete;
  VideoSource& operator=(const VideoSource&) = delete;

  const ImportFacts& importFacts() const override;
  const FrameSourceFacts& facts() const override;

  // Fills slot with the next frame's bitmap (importFacts().bitmap.fileSize
  // bytes) and audio (importFacts().audioBytesPerFrame bytes). kEnd after
  // frameCount frames; kStopped with the message when the input ends before
  // its picture does (naming the frame). Throws ImportCancelled, ImportError
  // for a picture FFmpeg cannot convert, std::bad_alloc.
  FrameStep next(FrameSlot& slot) override;

  std::int32_t framesDone() const override;
  // Whether the pictures go through the deinterlacer (known once the first
  // frame has been given: the first decoded picture says it).
  bool deinterlacing() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// Routes FFmpeg's log (process-wide): to sink when verbose, nowhere
// otherwise. The sink may be called from decoder threads, one line at a time.
void routeFfmpegLog(bool verbose, std::function<void(const std::string&)> sink = {});

// The licence the FFmpeg libraries report, e.g. "GPL version 2 or later".
std::string ffmpegLicence();

}  // namespace kelvaro::import
