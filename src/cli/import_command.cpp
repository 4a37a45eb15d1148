// kelvaro-cli import: video files into .p2v files through FFmpeg's
// libraries, one after another or --jobs at once, with a progress bar on a
// terminal. This is the import of kelvaro-cli-import, the program that
// kelvaro-cli hands an import's command line to (import_launch.cpp). Every
// output is written under a temporary name and renamed at completion
// (AtomicFile): a failure, or Ctrl-C (main's interrupt handler), leaves
// nothing behind.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "atomic_file.h"
#include "cli_host.h"
#include "console.h"
#include "commands.h"
#include "failure.h"
#include "file.h"
#include "import_options.h"
#include "import_video.h"
#include "path.h"
#include "path_query.h"
#include "run_advice.h"
#include "text.h"
#include "video_source.h"

namespace kelvaro::cli {

namespace {

std::u16string u16(const std::string& ascii) { return asciiToUtf16(ascii); }

// One line on stderr, drawn over itself: the frames of every file being
// imported, their rate and the time left. Nothing when stderr is no terminal.
class ProgressBar {
 public:
  ProgressBar(bool enabled, std::size_t files) : m_enabled(enabled), m_files(files) {}

  void addFrames(std::int64_t total) { m_total += total; }
  void fileDone() { ++m_filesDone; }
  void frameDone() {
    ++m_done;
    if (m_enabled) draw(false);
  }

  // Text on stderr or stdout with the bar out of the way; lines whole.
  void print(std::FILE* stream, const std::u16string& line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    clearLocked();
    writeText(stream, line);
    std::fputc('\n', stream);
    std::fflush(stream);
  }

  void clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    clearLocked();
  }

 private:
  void draw(bool force) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto now = std::chrono::steady_clock::now();
    if (!force && m_drawn && now - m_lastDrawn < std::chrono::milliseconds(100)) return;
    m_lastDrawn = now;
    const std::int64_t done = m_done.load();
    const std::int64_t total = std::max<std::int64_t>(m_total.load(), done);
    const double seconds = std::chrono::duration<double>(now - m_started).count();
    const double fps = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    constexpr int kWidth = 24;
    const int filled = total > 0 ? static_cast<int>(done * kWidth / total) : 0;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '-');
    char eta[32] = "--:--";
    if (fps > 0 && total > done) {
      const auto left = static_cast<long long>(static_cast<double>(total - done) / fps + 0.5);
      std::snprintf(eta, sizeof eta, "%lld:%02lld", left / 60, left % 60);
    }
    std::fprintf(stderr, "\r[%s] frame %lld of %lld, %.0f fps, ETA %s", bar.c_str(), static_cast<long long>(done),
                 static_cast<long long>(total), fps, eta);
    if (m_files > 1) std::fprintf(stderr, " (%zu of %zu files done)", m_filesDone.load(), m_files);
    std::fputs("  ", stderr);
    std::fflush(stderr);
    m_drawn = true;
  }

  void clearLocked() {
    if (!m_drawn) return;
    std::fputs("\r\033[K", stderr);  // back to the start, erase to the end of the line
    std::fflush(stderr);
    m_drawn = false;
  }

  bool m_enabled;
  std::size_t m_files;
  std::mutex m_mutex;
  std::atomic<std::int64_t> m_done{0};
  std::atomic<std::int64_t> m_total{0};
  std::atomic<std::size_t> m_filesDone{0};
  std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point m_lastDrawn;
  bool m_drawn = false;
};

// "300 frames at 30 fps, 320x240 24-bit bitmaps, 44100 Hz 16-bit stereo (1470 samples per frame)"
std::u16string planText(const import::ImportFacts& f) {
  char text[256];
  std::snprintf(text, sizeof text, "%d frames at %d fps, %ux%u %u-bit bitmaps, %u Hz %u-bit %s (%u samples per frame)",
                f.frameCount, f.frameRate, f.bitmap.width, f.bitmap.height, unsigned{f.bitmap.bitsPerPixel},
                f.sampleRate, unsigned{f.bitsPerSample}, f.channels == 1 ? "mono" : "stereo", f.samplesPerFrame);
  return u16(text);
}

enum class ImportOutcome { kDone, kFailed, kUsage };

ImportOutcome importOne(const std::u16string& input, const std::u16string& output, const ImportRequest& r,
                  ProgressBar& bar) {
  const auto fail = [&](const std::u16string& text) {
    bar.print(stderr, u"kelvaro-cli: error: " + text);
    return ImportOutcome::kFailed;
  };
  try {
    // A folder is no file that --force could replace: it is named below.
    if (!r.force && pathExists(output) && !isFolder(output)) {
      return fail(output + u" exists (use --force to replace it)");
    }
    import::VideoSource source(input, r.settings,
                               [&](const std::u16string& note) { bar.print(stderr, u"kelvaro-cli: " + input + u": " + note); });
    const import::ImportFacts& facts = source.importFacts();
    bar.print(stdout, input + u": " + planText(facts));
    bar.addFrames(facts.frameCount);
    std::vector<FileId> inputs;
    if (const std::optional<FileId> id = fileIdOf(toNativePath(input))) inputs.push_back(*id);
    std::optional<AtomicFile> file = AtomicFile::tryCreate(output, inputs);
    if (!file) {
      if (const std::optional<std::u16string> advice = outputOpenAdvice(output)) return fail(*advice);
      return fail(output + u" cannot be written (a read-only file or folder, or the input itself)");
    }
    import::writeImportedVideo(source, *file, [&](std::int32_t done, std::int32_t) {
      if (done > 0) bar.frameDone();
    });
    file->commit();
    bar.fileDone();
    bar.print(stdout, u"wrote " + output + u" (" + u16(std::to_string(facts.fileSize)) + u" bytes)");
    return ImportOutcome::kDone;
  } catch (const import::SettingsError& e) {
    fail(e.text());
    return ImportOutcome::kUsage;
  } catch (const import::ImportError& e) {
    return fail(e.text());
  } catch (const Failure& failure) {
    return fail(failure.text().empty() ? std::u16string(kInternalErrorText) : failure.text());
  } catch (const std::bad_alloc&) {
    return fail(u"Out of memory.");
  }
}

// DIR/NAME.p2v for each input; two inputs of the same name are refused.
std::vector<std::u16string> outputsIn(const std::u16string& dir, const std::vector<std::u16string>& inputs) {
  std::u16string folder = dir;
  if (folder.back() != kFolderSeparator) folder.push_back(kFolderSeparator);
  std::vector<std::u16string> outputs;
  for (const std::u16string& input : inputs) {
    const std::u16string out = folder + fileTitleOf(input) + u".p2v";
    if (std::find(outputs.begin(), outputs.end(), out) != outputs.end()) {
      throw UsageError{"two inputs would both be written to " + toUtf8(out)};
    }
    outputs.push_back(out);
  }
  return outputs;
}

Outcome runImport(const ImportRequest& r) {
  const std::vector<std::u16string> outputs = r.output ? std::vector<std::u16string>{*r.output}
                                                        : outputsIn(*r.outputDir, r.inputs);
  ProgressBar bar(isTerminal(stderr), r.inputs.size());
  import::routeFfmpegLog(r.verbose, [&](const std::string& line) {
    bar.print(stderr, u"kelvaro-cli: ffmpeg: " + fromUtf8(line).value_or(u16("(not UTF-8)")));
  });
  // the log's sink refers to bar: quiet again before bar goes
  struct QuietAtTheEnd {
    ~QuietAtTheEnd() { import::routeFfmpegLog(false); }
  } quietAtTheEnd;
  if (r.outputDir) {
    if (!isFolder(*r.outputDir) && !createFolders(*r.outputDir)) {
      bar.print(stderr, u"kelvaro-cli: error: " + *r.outputDir + u" cannot be created as a folder");
      return Outcome::kNotCompleted;
    }
  }

  std::vector<ImportOutcome> outcomes(r.inputs.size(), ImportOutcome::kFailed);
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < r.inputs.size(); i = next++) outcomes[i] = importOne(r.inputs[i], outputs[i], r, bar);
  };
  const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(r.jobs), r.inputs.size());
  std::vector<std::thread> threads;
  for (std::size_t t = 1; t < workers; ++t) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
  bar.clear();

  const auto done = static_cast<std::size_t>(std::count(outcomes.begin(), outcomes.end(), ImportOutcome::kDone));
  if (r.inputs.size() > 1) {
    std::u16string summary = u"kelvaro-cli: imported " + u16(std::to_string(done)) + u" of " +
                             u16(std::to_string(r.inputs.size())) + u" videos";
    if (done < r.inputs.size()) {
      summary += u"; failed:";
      for (std::size_t i = 0; i < r.inputs.size(); ++i) {
        if (outcomes[i] != ImportOutcome::kDone) summary += u" " + r.inputs[i];
      }
    }
    bar.print(stderr, summary);
  }
  if (r.inputs.size() == 1 && outcomes[0] == ImportOutcome::kUsage) return Outcome::kUsage;
  return done == r.inputs.size() ? Outcome::kDone : Outcome::kNotCompleted;
}

}  // namespace

std::function<Outcome()> addImportCommand(CLI::App& parser) { return addImportSubcommand(parser, runImport); }

}  // namespace kelvaro::cli
