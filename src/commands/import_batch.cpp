/*
 * Converts a list of videos with a small pool of workers that take the next index from one shared
 * counter. For each item, importOne runs writeOne inside runCaught, so a Failure or a shortage of
 * memory costs that input alone. writeOne opens the source, writes under a temporary name and
 * commits at the end; each early return before that leaves the output name untaken. The workers
 * share the settings, the counter, the outcomes and the BatchReport. outputsInFolder and
 * repeatedOutput are for preparing the items beforehand: importBatch itself does not look for two
 * items with one output.
 */
#include "commands/import_batch.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <thread>

#include "commands/host.h"
#include "commands/import_video.h"
#include "commands/mounted_card.h"
#include "commands/run_advice.h"
#include "import/import_source.h"
#include "platform/atomic_file.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/text.h"

namespace kelvaro::import {

namespace {

// One video into item.output. A refusal goes to report as kFailed; a
// failure leaves it, for importOne.
BatchOutcome writeOne(const BatchItem& item, const ImportSettings& settings, bool force, BatchReport& report) {
  // For refusals that arrive as values, not as exceptions. It reports them here, so importOne must
  // not report them again.
  const auto fail = [&](const std::u16string& text) {
    report.failed(item, text);
    return BatchOutcome::kFailed;
  };
  const std::u16string& output = item.output;
  // Before the video is opened, as create checks before its first frame.
  if (const std::optional<std::u16string> refusal = outputInTheWay(output, force)) return fail(*refusal);
  std::unique_ptr<ImportSource> source;
  try {
    source = openImportSource(item.input, settings, [&](const std::u16string& text) { report.note(item, text); });
  } catch (const TooLargeError& e) {
    report.tooLarge(item, e.framesThatFit(), e.frameRate());  // its failure follows, as any other
    throw;
  }
  const ImportFacts& facts = source->importFacts();
  report.planned(item, facts);
  std::vector<FileId> inputs;
  if (const std::optional<FileId> id = fileIdOf(toNativePath(item.input))) inputs.push_back(*id);
  AtomicFileOpen opened = AtomicFile::tryCreate(output, AtomicFileOptions{inputs, force});
  if (!opened.file) return fail(outputOpenAdvice(opened.refusal, output));
  // The whole size up front; on a card the note after the commit says where it landed.
  const std::optional<VolumeFacts> onCard = card::reserveOutput(output, opened.file->file(), facts.fileSize);
  writeImportedVideo(*source, *opened.file, [&](std::int32_t done, std::int32_t) {
    // The callback comes before each frame with the number already made, and once more at the end.
    // Skipping 0 makes the calls match the frames: for three frames it gets 0, 1, 2, 3 and reports
    // three.
    if (done > 0) report.frameDone();
  });
  std::optional<card::Placement> placement;
  // Asked before the commit, while the file still bears its temporary name: that is the path under
  // which the card's FAT lists it if the extents are not told.
  if (onCard) {
    placement = card::placementOfFile(opened.file->file(), fromNativePath(opened.file->temporaryPath()), facts.fileSize,
                                      *onCard);
  }
  // Without --force a file that appeared at the name meanwhile stays.
  if (const std::optional<OutputRefusal> refusal = opened.file->commit()) return fail(refusal->text(output));
  report.written(item, facts);
  if (onCard) report.note(item, fromUtf8KeepingBytes(card::placementLine(output, placement, *onCard)));
  return BatchOutcome::kDone;
}

// writeOne, with what leaves it reported as that input's failure: the batch
// goes on with the next.
BatchOutcome importOne(const BatchItem& item, const ImportSettings& settings, bool force, BatchReport& report) {
  BatchOutcome outcome = BatchOutcome::kFailed;
  // No failure means that writeOne returned, having reported its own result, so the outcome passes
  // through. Otherwise the assignment never happened and the failure is reported below, once.
  const std::optional<CommandFailure> failure = runCaught([&] { outcome = writeOne(item, settings, force, report); });
  if (!failure) return outcome;
  report.failed(item, failure->text);
  return failure->kind == FailureKind::kSettings ? BatchOutcome::kSettingsRefused : BatchOutcome::kFailed;
}

}  // namespace

// With 4 jobs, 10 items and 16 cores each worker gets 4 threads; with 8 jobs but 3 items there are
// 3 workers, and 8 cores give 2 each. A core count of 0, which hardware_concurrency returns when
// it cannot tell, counts as 1.
int threadsPerJob(int jobs, std::size_t items, unsigned cores) {
  const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(std::max(jobs, 1)), items);
  if (workers <= 1) return 0;
  return static_cast<int>(std::max<std::size_t>(1, std::max(cores, 1u) / workers));
}

std::vector<BatchOutcome> importBatch(const std::vector<BatchItem>& items, const ImportSettings& settings, bool force,
                                      int jobs, BatchReport& report) {
  // Sized before any worker starts: each writes only the elements whose index it drew, so the
  // vector needs no lock and never reallocates.
  std::vector<BatchOutcome> outcomes(items.size(), BatchOutcome::kFailed);
  ImportSettings shared = settings;
  if (shared.decodeThreads == 0) shared.decodeThreads = threadsPerJob(jobs, items.size(), std::thread::hardware_concurrency());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    // The atomic increment hands out each index once, whichever worker asks. A slow video holds up
    // only its own worker while the others go on.
    for (std::size_t i = next++; i < items.size(); i = next++) outcomes[i] = importOne(items[i], shared, force, report);
  };
  const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(std::max(jobs, 1)), items.size());
  std::vector<std::thread> threads;
  // Starts at 1 because the calling thread is a worker too. With no items no thread starts, and
  // work() returns at once.
  for (std::size_t t = 1; t < workers; ++t) threads.emplace_back(work);
  work();
  // The workers hold references to this function's locals, so all must end before it returns.
  for (std::thread& t : threads) t.join();
  return outcomes;
}

std::vector<std::u16string> outputsInFolder(const std::u16string& folder, const std::vector<std::u16string>& inputs) {
  std::u16string prefix = folder;
  // An empty folder stays empty, which gives bare names; adding a separator would point them at
  // the root.
  if (!prefix.empty() && prefix.back() != kFolderSeparator) prefix.push_back(kFolderSeparator);
  std::vector<std::u16string> outputs;
  for (const std::u16string& input : inputs) outputs.push_back(prefix + fileTitleOf(input) + u".p2v");
  return outputs;
}

// Compares the names as exact strings, each with those before it. For a, b, b, a the answer is
// places 1 and 2, since the scan stops at the first name that has an earlier twin. Inputs such as
// x/clip.mov and y/clip.mp4 lead here, as both become clip.p2v in one folder.
std::optional<std::pair<std::size_t, std::size_t>> repeatedOutput(const std::vector<std::u16string>& outputs) {
  for (auto it = outputs.begin(); it != outputs.end(); ++it) {
    const auto earlier = std::find(outputs.begin(), it, *it);
    if (earlier != it) {
      return std::pair{static_cast<std::size_t>(earlier - outputs.begin()), static_cast<std::size_t>(it - outputs.begin())};
    }
  }
  return std::nullopt;
}

}  // namespace kelvaro::import
