// ImportSource: a decoder's video as the FrameSource of a .p2v file, planned
// by planImport. FFmpeg's (video_source.h) is one, built where its libraries
// are; Media Foundation's (src/import_mf) is the other, built for Windows.
// The program links one of them, and openImportSource gives its source.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "import/import_facts.h"
#include "import/import_settings.h"
#include "p2v/frame_source.h"

namespace kelvaro::import {

class ImportSource : public FrameSource {
 public:
  const FrameSourceFacts& facts() const override = 0;
  virtual const ImportFacts& importFacts() const = 0;
  // Frames given so far.
  virtual std::int32_t framesDone() const = 0;
};

// Opens path with the decoder this program is built with and plans its
// frames. Throws ImportError, SettingsError, std::bad_alloc. cancel, when
// given, is polled while the decoder reads; a set flag ends the work with
// ImportCancelled.
std::unique_ptr<ImportSource> openImportSource(const std::u16string& path, const ImportSettings& settings,
                                               NoteSink notes = {}, const std::atomic<bool>* cancel = nullptr);

// Routes the decoder's own log (process-wide): to sink when verbose,
// nowhere otherwise. The sink may be called from decoder threads.
void routeDecoderLog(bool verbose, std::function<void(const std::string&)> sink = {});

}  // namespace kelvaro::import
