// kelvaro-cli extract: extractFromP2v with its progress as lines, "wrote ..."
// on stdout and the notes on stderr.
#include <cstdio>

#include "cli/commands.h"
#include "platform/console.h"
#include "platform/text.h"

namespace kelvaro::cli {

namespace {

// Runs an extraction and puts its events into words: files written go to stdout, notes and
// refusals to stderr. runExtract hands a PrintingListener to extractFromP2v, which calls back as
// it works, and an ExtractRefusal thrown on the way becomes kNotCompleted. Other exceptions pass
// through to the caller.
void note(std::u16string_view text) {
  std::fputs("kelvaro-cli: ", stderr);
  writeText(stderr, text);
  std::fputc('\n', stderr);
}

class PrintingListener final : public ExtractListener {
 public:
  // The qualifier is needed: a plain note(text) would find this member and call itself without
  // end.
  void note(std::u16string_view text) override { cli::note(text); }
  void wroteFrame(const std::u16string& path, std::uint64_t bytes) override {
    std::printf("wrote %s (%llu bytes)\n", toUtf8(path).c_str(), static_cast<unsigned long long>(bytes));
  }
  void wroteAll(std::uint64_t count, const std::u16string& folder, const std::u16string& first,
                const std::u16string& last) override {
    std::printf("wrote %llu bitmaps to %s", static_cast<unsigned long long>(count), toUtf8(folder).c_str());
    // With no bitmaps there is no first or last name to show.
    if (count > 0) std::printf(" (%s to %s)", toUtf8(first).c_str(), toUtf8(last).c_str());
    std::printf("\n");
  }
  void wroteAudio(const std::u16string& path, std::uint64_t bytes, std::uint64_t frames) override {
    std::printf("wrote %s (%llu bytes, the audio of %llu frames)\n", toUtf8(path).c_str(),
                static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(frames));
  }
};

}  // namespace

Outcome runExtract(const ExtractRequest& request) {
  // A refusal (ExtractRefusal) leaves as every failure does: main shows it.
  PrintingListener listener;
  extractFromP2v(request, listener);
  std::fflush(stdout);
  return Outcome::kDone;
}

}  // namespace kelvaro::cli
