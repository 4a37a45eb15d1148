// Several videos imported by importBatch: a failing input among good ones,
// the outcomes in the inputs' order whatever the number of workers, what the
// report hears, an existing output, and the outputs' names in a folder.
#include "commands/import_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "import/clips.h"
#include "support/fixtures.h"

namespace kelvaro::import_test {
namespace {

namespace fs = std::filesystem;
using import::BatchItem;
using import::BatchOutcome;

// What a batch told, guarded: the workers call at once.
class RecordingReport final : public import::BatchReport {
 public:
  // Workers call this in whatever order they reach their items, so planned_ follows the calls and
  // not the inputs. The frame counts are summed over the batch, to be held against framesDone at
  // the end.
  void planned(const BatchItem& item, const import::ImportFacts& facts) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    planned_.push_back(item.input);
    framesPlanned += facts.frameCount;
  }
  void frameDone() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++framesDone;
    // The count is raised before the hook runs, so a hook that sees framesDone == 1 is running on
    // the first frame. It may read the fields directly, but calling a method of this report from
    // it would lock m_mutex a second time on the same thread, which a std::mutex does not allow.
    if (onFrame) onFrame();
  }
  void written(const BatchItem& item, const import::ImportFacts&) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    written_.push_back(item.output);
  }
  void note(const BatchItem&, const std::u16string&) override {}
  void failed(const BatchItem& item, const std::u16string& text) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    failed_.push_back(item.input);
    failedTexts.push_back(text);
    // Checked here so that a failure in any of the tests must come with a text, even where the
    // test itself looks only at outcomes.
    EXPECT_FALSE(text.empty());
  }

  // Filled in the order of the calls; with several workers a test has to sort before it compares
  // more than one entry. The tests read these without the lock, and only after importBatch has
  // returned.
  std::vector<std::u16string> planned_, written_, failed_, failedTexts;
  std::function<void()> onFrame;  // inside the frame loop, under the lock
  std::int64_t framesPlanned = 0;
  std::int64_t framesDone = 0;

 private:
  std::mutex m_mutex;
};

// The length is a string because it is spliced into the filter descriptions of both picture and
// sound. At 10 frames per second "2" gives 20 frames, which is where the expected frame totals
// come from.
fs::path clip(const std::string& name, const std::string& seconds) {
  return makeClip(name, {"-f", "lavfi", "-i", "color=c=black:s=16x16:r=10:d=" + seconds + "," + numberedColourFilter(),
                         "-f", "lavfi", "-i", "sine=f=440:r=48000:d=" + seconds, "-c:v", "ffv1", "-pix_fmt", "bgr0",
                         "-c:a", "pcm_s16le", "-shortest"});
}

import::ImportSettings tiny() {
  import::ImportSettings s;
  // The same 16x16 as the pictures clip() makes, so source and output have one shape.
  s.width = 16;
  s.height = 16;
  return s;
}

// A file that can't be opened gives an empty vector and no error, so an expected value must itself
// be known not to be empty before a comparison proves that the file exists.
std::vector<std::uint8_t> bytesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ImportBatch, OneFailingInputLeavesTheOthersConverted) {
  const fs::path first = clip("batch-first.mkv", "1");
  const fs::path third = clip("batch-third.mkv", "2");
  // Each clip imported on its own is the reference: the batch has to write the same bytes whatever
  // the number of workers.
  const std::vector<std::uint8_t> firstBytes = importClip(first, tiny()).bytes;
  const std::vector<std::uint8_t> thirdBytes = importClip(third, tiny()).bytes;
  ASSERT_FALSE(firstBytes.empty());
  ASSERT_FALSE(thirdBytes.empty());

  // One worker, fewer workers than the three inputs, as many, and more.
  for (const int jobs : {1, 2, 3, 8}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    // A new folder for each round: the batch runs without force, so outputs left by the round
    // before would make the good inputs fail.
    const testing::TempDir dir;
    const fs::path broken = dir / "broken.mkv";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // batch opens the file.
    std::ofstream(broken, std::ios::binary) << "this is no video at all";
    const std::vector<BatchItem> items = {{first.u16string(), (dir / "a.p2v").u16string()},
                                          {third.u16string(), (dir / "c.p2v").u16string()},
                                          {broken.u16string(), (dir / "b.p2v").u16string()}};
    RecordingReport report;
    const std::vector<BatchOutcome> outcomes = import::importBatch(items, tiny(), false, jobs, report);

    EXPECT_EQ(outcomes, (std::vector<BatchOutcome>{BatchOutcome::kDone, BatchOutcome::kDone, BatchOutcome::kFailed}));
    EXPECT_EQ(bytesOf(dir / "a.p2v"), firstBytes);
    EXPECT_EQ(bytesOf(dir / "c.p2v"), thirdBytes);
    EXPECT_FALSE(fs::exists(dir / "b.p2v"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3)
        << "only the broken input and the two outputs: no temporary file left";
    EXPECT_EQ(report.failed_, std::vector<std::u16string>{items[2].input});
    // Whichever worker finishes first reports first. Sorted, a.p2v comes before c.p2v, which is
    // the order of items 0 and 1.
    std::sort(report.written_.begin(), report.written_.end());
    EXPECT_EQ(report.written_, (std::vector<std::u16string>{items[0].output, items[1].output}));
    // The broken input fails before it has a plan, so it adds nothing to framesPlanned and the two
    // frame totals can be equal.
    EXPECT_EQ(report.planned_.size(), 2u);
    EXPECT_EQ(report.framesDone, report.framesPlanned);
    EXPECT_EQ(report.framesPlanned, 30);  // 1 s and 2 s at 10 fps
  }
}

TEST(ImportBatch, AnExistingOutputIsReplacedOnlyWithForce) {
  const fs::path video = clip("batch-first.mkv", "1");
  const std::vector<std::uint8_t> expected = importClip(video, tiny()).bytes;
  struct Case {
    bool force;
    BatchOutcome outcome;
  };
  for (const Case& c : {Case{false, BatchOutcome::kFailed}, Case{true, BatchOutcome::kDone}}) {
    SCOPED_TRACE(c.force ? "force" : "no force");
    const testing::TempDir dir;
    const fs::path out = dir / "out.p2v";
    std::ofstream(out, std::ios::binary) << "old";
    RecordingReport report;
    const std::vector<BatchOutcome> outcomes =
        import::importBatch({{video.u16string(), out.u16string()}}, tiny(), c.force, 1, report);
    EXPECT_EQ(outcomes, std::vector<BatchOutcome>{c.outcome});
    const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
    EXPECT_EQ(bytesOf(out), c.force ? expected : old);
  }
}

// Another run's file appears at the output's name while the video is
// written (two imports to one new name): without --force it stays and the
// import fails saying so; with --force it is replaced.
TEST(ImportBatch, AFileThatAppearsMeanwhileIsReplacedOnlyWithForce) {
  const fs::path video = clip("batch-first.mkv", "1");
  const std::vector<std::uint8_t> expected = importClip(video, tiny()).bytes;
  const std::vector<std::uint8_t> other = {'o', 't', 'h', 'e', 'r'};
  for (const bool force : {false, true}) {
    SCOPED_TRACE(force ? "force" : "no force");
    const testing::TempDir dir;
    const fs::path out = dir / "out.p2v";
    RecordingReport report;
    // The output doesn't exist when the batch starts, so a check made only at the start would
    // pass. The file appears after the first of ten frames, and only a check made when the output
    // gets its name can notice it.
    report.onFrame = [&] {
      if (report.framesDone == 1) std::ofstream(out, std::ios::binary) << "other";
    };
    const std::vector<BatchOutcome> outcomes =
        import::importBatch({{video.u16string(), out.u16string()}}, tiny(), force, 1, report);
    EXPECT_EQ(outcomes, std::vector<BatchOutcome>{force ? BatchOutcome::kDone : BatchOutcome::kFailed});
    EXPECT_EQ(bytesOf(out), force ? expected : other);
    if (!force) {
      EXPECT_EQ(report.failedTexts, std::vector<std::u16string>{out.u16string() + u" exists (use --force to replace it)"});
    }
    // The one entry is out.p2v itself, with the other run's bytes or the new ones.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "a temporary file was left";
  }
}

TEST(ImportBatch, NoInputsNoWork) {
  RecordingReport report;
  EXPECT_TRUE(import::importBatch({}, tiny(), false, 4, report).empty());
  EXPECT_TRUE(report.planned_.empty());
}

TEST(ImportBatch, OutputsInAFolder) {
  struct Case {
    std::u16string folder;
    std::vector<std::u16string> inputs;
    std::vector<std::u16string> outputs;
    // Indices count from zero. With outputs a, b, b, a the answer is {1, 2} and not {0, 3}: the
    // repeat that is complete first in the list counts.
    std::optional<std::pair<std::size_t, std::size_t>> repeated;  // the two inputs of one output
  };
  const std::vector<Case> cases = {
      {u"out", {u"a.mp4", u"dir/b.mkv"}, {u"out/a.p2v", u"out/b.p2v"}, std::nullopt},
      {u"out/", {u"clip.tar.gz"}, {u"out/clip.tar.p2v"}, std::nullopt},
      {u"o", {u"x/a.mp4", u"b.mp4", u"y/a.mkv"}, {u"o/a.p2v", u"o/b.p2v", u"o/a.p2v"}, std::pair<std::size_t, std::size_t>{0, 2}},
      {u"o", {u"a.mp4", u"b.mp4", u"c/b.mkv", u"a.avi"}, {u"o/a.p2v", u"o/b.p2v", u"o/b.p2v", u"o/a.p2v"},
       std::pair<std::size_t, std::size_t>{1, 2}},
  };
  for (const Case& c : cases) {
    // The input's own folder is dropped, only the last extension is replaced (clip.tar.gz becomes
    // clip.tar.p2v), and a folder that already ends in a slash gets no second one.
    const std::vector<std::u16string> outputs = import::outputsInFolder(c.folder, c.inputs);
    EXPECT_EQ(outputs, c.outputs);
    EXPECT_EQ(import::repeatedOutput(outputs), c.repeated);
  }
}

TEST(ImportBatch, WorkersShareTheCores) {
  struct Case {
    int jobs;
    std::size_t items;
    unsigned cores;
    // The cores divided by the workers, rounded down, where the workers are the smaller of jobs
    // and items: 15 / 4 gives 3, and 8 jobs for 2 items on 16 cores give 16 / 2 = 8. 15 / 16 and 0
    // / 2 would give 0, which stands for FFmpeg's own choice, so they are raised to 1.
    int threads;
  } cases[] = {
      {1, 16, 15, 0},   // one worker: FFmpeg's own choice, every core
      {8, 1, 15, 0},    // one input makes one worker, whatever --jobs says
      {4, 16, 15, 3},   {8, 16, 15, 1},  {16, 16, 15, 1},  // never below one thread
      {8, 2, 16, 8},    // two inputs, two workers
      {2, 16, 0, 1},    // the cores unknown
  };
  for (const Case& c : cases) {
    EXPECT_EQ(import::threadsPerJob(c.jobs, c.items, c.cores), c.threads)
        << c.jobs << " jobs, " << c.items << " items, " << c.cores << " cores";
  }
}

}  // namespace
}  // namespace kelvaro::import_test
