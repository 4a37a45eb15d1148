// MfSource: any video file Media Foundation can read, as the FrameSource of
// a .p2v file (Windows). It plans with planImport, as the FFmpeg source
// does, and gives the frames by the same rules:
//
//   frame k shows the last picture whose time is at or before k / frameRate
//   on the presentation clock (which starts at 0), plus --start; frame k
//   carries samples [k x spf, (k + 1) x spf) of the resampled sound on the
//   same clock, silence where there is none.
//
// Pictures come from the source reader as NV12 (else I420, else YUY2) and
// are converted, scaled and placed by PicturePlacer; sound comes as float
// (else 16-bit) PCM at the source's rate and is resampled by
// SoundResampler. A stream the container lists that Media Foundation does
// not decode is named with its format (container_streams.h).
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "import/import_source.h"

namespace kelvaro::import_mf {

class MfSource final : public import::ImportSource {
 public:
  // Opens path and plans the frames. Throws ImportError (no such file, not
  // a video Media Foundation reads, a stream it has no decoder for, settings
  // the source cannot meet), std::bad_alloc. A set cancel flag ends the
  // work with ImportCancelled.
  MfSource(const std::u16string& path, const import::ImportSettings& settings, import::NoteSink notes = {},
           const std::atomic<bool>* cancel = nullptr);
  ~MfSource() override;
  MfSource(const MfSource&) = delete;
  MfSource& operator=(const MfSource&) = delete;

  const import::ImportFacts& importFacts() const override;
  const FrameSourceFacts& facts() const override;
  FrameStep next(FrameSlot& slot) override;
  std::int32_t framesDone() const override;
  // Whether the pictures are deinterlaced (known once the first frame has
  // been given).
  bool deinterlacing() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

}  // namespace kelvaro::import_mf
