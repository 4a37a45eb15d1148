// kelvaro-cli import: video files into .p2v files through the decoder the
// program is built with (FFmpeg's libraries; Media Foundation for Windows),
// one after another or --jobs at once (importBatch does the work), shown
// here: a progress bar on a terminal, a line per file, the summary and the
// exit status. This is the import of kelvaro-cli-import, the program that
// kelvaro-cli hands an import's command line to (import_launch.cpp,
// import_launch_win32.cpp). Every output is written under a temporary name and
// renamed at completion (AtomicFile): a failure, or Ctrl-C (main's interrupt
// handler), leaves nothing behind.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/cli_host.h"
#include "cli/commands.h"
#include "cli/import_options.h"
#include "commands/import_batch.h"
#include "commands/progress_stream.h"
#include "import/import_source.h"
#include "platform/atomic_file.h"
#include "platform/console.h"
#include "platform/path_query.h"
#include "platform/text.h"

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

// The bar and the lines of text of a running import.
class BarReport final : public import::BatchReport {
 public:
  explicit BarReport(ProgressBar& bar) : m_bar(bar) {}

  void planned(const import::BatchItem& item, const import::ImportFacts& facts) override {
    m_bar.print(stdout, item.input + u": " + planText(facts));
    m_bar.addFrames(facts.frameCount);
  }
  void frameDone() override { m_bar.frameDone(); }
  void written(const import::BatchItem& item, const import::ImportFacts& facts) override {
    m_bar.fileDone();
    m_bar.print(stdout, u"wrote " + item.output + u" (" + u16(std::to_string(facts.fileSize)) + u" bytes)");
  }
  void note(const import::BatchItem& item, const std::u16string& text) override {
    m_bar.print(stderr, u"kelvaro-cli: " + item.input + u": " + text);
  }
  void failed(const import::BatchItem&, const std::u16string& text) override {
    m_bar.print(stderr, u"kelvaro-cli: error: " + text);
  }

 private:
  ProgressBar& m_bar;
};

// --progress-stream: the lines of progress_stream.h on stdout, for the
// program that started this one; notes and errors still go to stderr. A
// progress line goes out when the planned frames grow and then at every
// 1/200 of the way, and at the last frame.
class StreamReport final : public import::BatchReport {
 public:
  explicit StreamReport(ProgressBar& bar) : m_bar(bar) {}

  void planned(const import::BatchItem&, const import::ImportFacts& facts) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_planned += facts.frameCount;
    sendProgressLocked();
  }
  void frameDone() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_done;
    if (m_done == m_planned || (m_done - m_sent) * 200 >= m_planned) sendProgressLocked();
  }
  void written(const import::BatchItem& item, const import::ImportFacts& facts) override {
    send({progress_stream::Kind::kDone, 0, 0,
          u"wrote " + item.output + u" (" + u16(std::to_string(facts.fileSize)) + u" bytes)"});
  }
  void note(const import::BatchItem& item, const std::u16string& text) override {
    m_bar.print(stderr, u"kelvaro-cli: " + item.input + u": " + text);
  }
  void failed(const import::BatchItem&, const std::u16string& text) override {
    m_bar.print(stderr, u"kelvaro-cli: error: " + text);
    send({progress_stream::Kind::kFailed, 0, 0, text});
  }
  void tooLarge(const import::BatchItem&, std::uint64_t framesThatFit, std::int32_t frameRate) override {
    send({progress_stream::Kind::kTooLarge, 0, 0, {}, static_cast<std::int64_t>(framesThatFit), frameRate});
  }

 private:
  void sendProgressLocked() {
    m_sent = m_done;
    writeLocked({progress_stream::Kind::kProgress, m_done, std::max(m_planned, m_done), {}});
  }
  void send(const progress_stream::Line& line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    writeLocked(line);
  }
  static void writeLocked(const progress_stream::Line& line) {
    const std::string text = progress_stream::formatLine(line);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }

  ProgressBar& m_bar;
  std::mutex m_mutex;
  std::int64_t m_planned = 0;
  std::int64_t m_done = 0;
  std::int64_t m_sent = 0;
};

// --progress-stream's stop: a line "cancel" on stdin ends the run as Ctrl-C
// does (the file being written removed, status 130). The program that shows
// the run asks for it so where it cannot interrupt (a Windows GUI has no
// console to send Ctrl-C through). Other lines are ignored; stdin's end (no
// stop will come) ends only the reader.
void stopOnCancelLine() {
  std::thread([] {
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
      std::string_view text(line);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
      if (text == progress_stream::kCancelLine) endAsInterrupted();
    }
  }).detach();
}

Outcome runImport(const ImportRequest& r) {
  const std::vector<std::u16string> outputs = r.output ? std::vector<std::u16string>{*r.output}
                                                        : import::outputsInFolder(*r.outputDir, r.inputs);
  if (const auto twice = import::repeatedOutput(outputs)) {
    throw UsageError{toUtf8(r.inputs[twice->first]) + " and " + toUtf8(r.inputs[twice->second]) +
                     " would both be written to " + toUtf8(outputs[twice->first]) +
                     ": import them in two runs, or rename one"};
  }
  if (r.progressStream) stopOnCancelLine();
  ProgressBar bar(isTerminal(stderr) && !r.progressStream, r.inputs.size());
  import::routeDecoderLog(r.verbose, [&](const std::string& line) {
    bar.print(stderr, u"kelvaro-cli: ffmpeg: " + fromUtf8(line).value_or(u16("(not UTF-8)")));
  });
  // the log's sink refers to bar: quiet again before bar goes
  struct QuietAtTheEnd {
    ~QuietAtTheEnd() { import::routeDecoderLog(false); }
  } quietAtTheEnd;
  if (r.outputDir) {
    if (!isFolder(*r.outputDir) && !createFolders(*r.outputDir)) {
      bar.print(stderr, u"kelvaro-cli: error: " + *r.outputDir + u" cannot be created as a folder");
      return Outcome::kNotCompleted;
    }
  }

  std::vector<import::BatchItem> items;
  for (std::size_t i = 0; i < r.inputs.size(); ++i) items.push_back({r.inputs[i], outputs[i]});
  BarReport barReport(bar);
  StreamReport streamReport(bar);
  import::BatchReport& report = r.progressStream ? static_cast<import::BatchReport&>(streamReport) : barReport;
  const std::vector<import::BatchOutcome> outcomes = import::importBatch(items, r.settings, r.force, r.jobs, report);
  bar.clear();

  const auto done =
      static_cast<std::size_t>(std::count(outcomes.begin(), outcomes.end(), import::BatchOutcome::kDone));
  if (r.inputs.size() > 1) {
    std::u16string summary = u"kelvaro-cli: imported " + u16(std::to_string(done)) + u" of " +
                             u16(std::to_string(r.inputs.size())) + u" videos";
    if (done < r.inputs.size()) {
      summary += u"; failed:";
      for (std::size_t i = 0; i < r.inputs.size(); ++i) {
        if (outcomes[i] != import::BatchOutcome::kDone) summary += u" " + r.inputs[i];
      }
    }
    bar.print(stderr, summary);
  }
  if (r.inputs.size() == 1 && outcomes[0] == import::BatchOutcome::kSettingsRefused) return Outcome::kUsage;
  return done == r.inputs.size() ? Outcome::kDone : Outcome::kNotCompleted;
}

}  // namespace

std::function<Outcome()> addImportCommand(CLI::App& parser) { return addImportSubcommand(parser, runImport); }

}  // namespace kelvaro::cli
