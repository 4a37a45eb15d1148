// MfSource under wine: an import stopped on request and imports that fail
// leave nothing behind, and a failure says why. The clips come from
// tools/windows-import-test (KELVARO_MF_CLIPS: their folder); without them
// the tests say so and pass over.
#include "import_mf/mf_source.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "commands/import_batch.h"
#include "commands/import_video.h"
#include "platform/atomic_file.h"
#include "support/fixtures.h"

namespace kelvaro::import_mf {
namespace {

namespace fs = std::filesystem;

// Gives nullopt both when the variable is unset and when the folder lacks this clip, so a caller
// has one check to make before it skips.
std::optional<fs::path> clip(const std::string& name) {
  const char* folder = std::getenv("KELVARO_MF_CLIPS");
  if (!folder) return std::nullopt;
  const fs::path path = fs::path(folder) / name;
  if (!fs::exists(path)) return std::nullopt;
  return path;
}

// Directory iteration has no set order, so the names are sorted to compare equal to a fixed list.
// Subfolders are listed by name but not entered.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(MfSource, AnImportStoppedOnRequestLeavesNothing) {
  const std::optional<fs::path> source = clip("mjpeg-pcm.avi");
  if (!source) GTEST_SKIP() << "no clips here (KELVARO_MF_CLIPS): tools/windows-import-test gives them";
  testing::TempDir dir;
  // Working on a copy in a fresh folder makes the final listing exact: whatever stands beside
  // clip.avi came from the import.
  fs::copy_file(*source, dir / "clip.avi");
  std::atomic<bool> cancel{false};
  // The source gets the flag's address, so cancel is declared first and outlives it.
  MfSource video(testing::u16(dir / "clip.avi"), {}, {}, &cancel);
  // The stop comes at frame 3, so a clip of at least 6 frames still has frames to go and cannot
  // simply finish.
  ASSERT_GT(video.importFacts().frameCount, 5);
  {
    // The inner block ends the file's life before the folder is listed; listed earlier, an output
    // not yet given up could still show.
    std::optional<AtomicFile> file = AtomicFile::tryCreate(testing::u16(dir / "clip.p2v"), {}).file;
    ASSERT_TRUE(file.has_value());
    EXPECT_THROW(import::writeImportedVideo(video, *file,
                                            [&](std::int32_t done, std::int32_t) {
                                              if (done == 3) cancel = true;
                                            }),
                 import::ImportCancelled);
  }
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"clip.avi"});
}

// What a batch reports of each input; the failures' texts.
class FailureReport final : public import::BatchReport {
 public:
  void planned(const import::BatchItem&, const import::ImportFacts&) override {}
  void frameDone() override {}
  void written(const import::BatchItem&, const import::ImportFacts&) override {}
  void note(const import::BatchItem&, const std::u16string&) override {}
  void failed(const import::BatchItem&, const std::u16string& text) override {
    // The lock covers only the append. The test reads texts without it, which is sound only once
    // importBatch has returned.
    std::lock_guard<std::mutex> lock(m_mutex);
    texts.push_back(text);
  }
  std::vector<std::u16string> texts;

 private:
  std::mutex m_mutex;
};

TEST(MfSource, FailedImportsSayWhyAndLeaveNothing) {
  struct Case {
    const char* name;
    testing::Bytes bytes;  // the input's bytes; empty: no input at all
    // Only a part of the message, looked for with find, so the text around it may vary.
    std::u16string says;
  };
  const std::string text = "not a video, only words";
  const Case cases[] = {
      {"a missing file", {}, u"was not found."},
      {"a text file", testing::Bytes(text.begin(), text.end()), u"is not a video file Media Foundation can read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    // With empty bytes nothing is written, and the batch gets a path that names no file.
    if (!c.bytes.empty()) testing::writeFile(dir / "clip.mp4", c.bytes);
    FailureReport report;
    const std::vector<import::BatchOutcome> outcomes =
        import::importBatch({{testing::u16(dir / "clip.mp4"), testing::u16(dir / "clip.p2v")}}, {}, false, 1, report);
    // A fatal check, since the next line reads element 0.
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0], import::BatchOutcome::kFailed);
    ASSERT_EQ(report.texts.size(), 1u);
    EXPECT_NE(report.texts[0].find(c.says), std::u16string::npos);
    // The input must survive a failed import, and neither clip.p2v nor any other file may appear.
    EXPECT_EQ(namesIn(dir.path()), c.bytes.empty() ? std::vector<std::string>{} : std::vector<std::string>{"clip.mp4"});
  }
}

}  // namespace
}  // namespace kelvaro::import_mf
