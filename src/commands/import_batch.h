// Several videos imported into .p2v files, one after another or by a few
// workers at once: one failure does not stop the others, and the outcome of
// every input comes back in the inputs' order. What happens along the way
// goes to a BatchReport; the caller shows it (a progress bar, lines of text).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "import/import_facts.h"
#include "import/import_settings.h"

namespace kelvaro::import {

struct BatchItem {
  std::u16string input;   // the video
  std::u16string output;  // the .p2v file written, under a temporary name until it is whole
};

enum class BatchOutcome {
  kDone,
  kFailed,
  kSettingsRefused,  // the settings do not hold for this video (SettingsError)
};

// What a batch tells along the way. Called from the workers' threads, so
// several calls may come at once: an implementation guards its own state.
class BatchReport {
 public:
  virtual ~BatchReport() = default;
  // input is open: what it will become (facts.frameCount frames to come).
  virtual void planned(const BatchItem& item, const ImportFacts& facts) = 0;
  // One more frame of some input written.
  virtual void frameDone() = 0;
  // item.output is complete.
  virtual void written(const BatchItem& item, const ImportFacts& facts) = 0;
  // A remark about input (a frame rate rounded, a stream left out ...).
  virtual void note(const BatchItem& item, const std::u16string& text) = 0;
  // input was not converted, for this reason; nothing of item.output is left.
  virtual void failed(const BatchItem& item, const std::u16string& text) = 0;
  // Before failed, when the reason is the FAT32 file limit: framesThatFit
  // frames at frameRate would fit.
  virtual void tooLarge(const BatchItem& item, std::uint64_t framesThatFit, std::int32_t frameRate) {
    (void)item, (void)framesThatFit, (void)frameRate;
  }
};

// Imports each item with settings on min(jobs, items) workers; an existing
// output is refused unless force. Where settings leave FFmpeg's threads to
// the batch (decodeThreads 0), the workers share the cores
// (threadsPerJob). The outcomes, in the items' order.
std::vector<BatchOutcome> importBatch(const std::vector<BatchItem>& items, const ImportSettings& settings, bool force,
                                      int jobs, BatchReport& report);

// The decoding threads of each of min(jobs, items) workers on cores cores:
// 0 (FFmpeg's own choice, all cores) for one worker, else cores / workers,
// at least 1, so that the workers together do not oversubscribe the cores.
int threadsPerJob(int jobs, std::size_t items, unsigned cores);

// FOLDER/NAME.p2v for each input NAME.EXT, in the inputs' order.
std::vector<std::u16string> outputsInFolder(const std::u16string& folder, const std::vector<std::u16string>& inputs);
// Two places in outputs that name one file: the first such pair, the
// earlier place first; nothing when each output is named once.
std::optional<std::pair<std::size_t, std::size_t>> repeatedOutput(const std::vector<std::u16string>& outputs);

}  // namespace kelvaro::import
