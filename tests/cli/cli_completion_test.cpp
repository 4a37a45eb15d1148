// Shell completion made from the parser: bash, with the bash-completion
// package's helpers, completes kelvaro-cli's own script (subcommands,
// options, set values, file names by extension), and a parser made here
// with a subcommand of its own gets it completed without a word written for
// it. zsh's script is checked by zsh itself where it is installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/cli_run.h"
#include "cli/completion.h"
#include "support/fixtures.h"

namespace kelvaro {
namespace {

namespace fs = std::filesystem;
using inspect_test::CliRun;
using inspect_test::runProgram;

// Checks completion by running real shells on generated scripts and comparing what they offer. For
// bash, a script comes either from the built program or from a parser declared in the test. It is
// saved in a temporary folder, then loaded by a small driver that sources the bash-completion
// package from this path, calls the registered function and prints its replies. The fixture skips
// its tests when this path is absent, and otherwise fills a folder with sample files for the file
// name cases. The zsh script only has its syntax checked.
constexpr char kBashCompletion[] = "/usr/share/bash-completion/bash_completion";

// Completes the last of `words` (the line typed so far, the program first)
// with `script` in `folder`; the replies, sorted.
std::vector<std::string> complete(const fs::path& script, const std::vector<std::string>& words, const fs::path& folder,
                                  const fs::path& scratch) {
  const fs::path driver = scratch / "complete.sh";
  // The driver plays the part of bash at a Tab press. Its arguments are the folder, the script and
  // the typed words; two shifts leave only the words. For "kelvaro-cli create --ou", COMP_CWORD is
  // 2, the current word is "--ou" and the previous one "create". The function's name is cut out of
  // the -F part of what complete -p prints, so no name is fixed here. The temporary stream closes
  // at the end of this statement, so the file is whole before bash reads it.
  std::ofstream(driver) << "cd \"$1\" && shift\n"
                        << "source " << kBashCompletion << "\n"
                        << "source \"$1\" && shift\n"
                        << "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); COMP_LINE=\"$*\"; COMP_POINT=${#COMP_LINE}\n"
                        << "$(complete -p \"$1\" | sed 's/.*-F \\([^ ]*\\) .*/\\1/') \"$1\" \"${COMP_WORDS[COMP_CWORD]}\" "
                           "\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
                        << "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
  std::vector<std::string> args = {driver.string(), folder.string(), script.string()};
  args.insert(args.end(), words.begin(), words.end());
  const CliRun r = runProgram("/bin/bash", args, scratch);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> replies = inspect_test::linesOf(r.out);
  // With no replies, printf still prints one empty line; dropping empty strings lets a case expect
  // {}.
  replies.erase(std::remove(replies.begin(), replies.end(), std::string()), replies.end());
  std::sort(replies.begin(), replies.end());
  return replies;
}

// A folder of one file of each kind completion tells apart, and a subfolder.
void makeFiles(const fs::path& folder) {
  fs::create_directories(folder / "sub");
  for (const char* name : {"clip.p2v", "tone.wav", "LOUD.WAV", "frame0000.bmp", "notes.txt"}) {
    testing::writeFile(folder / name, {});
  }
}

// The last of `words` is the one being completed; "" stands for a cursor after a space, with
// nothing typed yet.
struct Case {
  const char* name;
  std::vector<std::string> words;  // the program's name, then the words typed
  std::vector<std::string> replies;
};

class CompletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here also keeps the test body from running, so bash is never started without the
    // helpers.
    if (!fs::exists(kBashCompletion)) GTEST_SKIP() << "bash-completion is not installed: bash completion not tried";
    makeFiles(m_files);
  }
  void expectCases(const fs::path& script, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // Both sides are sorted by bytes, so a case may list its replies in any order ("16" comes
      // before "8"). Whole lists are compared: an extra or repeated reply fails too.
      std::vector<std::string> expected = c.replies;
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(complete(script, c.words, m_files, m_dir.path()), expected);
    }
  }

  testing::TempDir m_dir;
  // A folder of its own keeps the driver and the generated script, which lie in m_dir, out of the
  // file names offered. It must be declared after m_dir, which its initializer uses.
  fs::path m_files = m_dir / "files";
};

TEST_F(CompletionTest, KelvaroCliCompletesItsCommandsOptionsAndFiles) {
  const fs::path script = m_dir / "kelvaro-cli.bash";
  const CliRun made = runProgram(KELVARO_CLI_EXE, {"--completion", "bash"}, m_dir.path());
  ASSERT_EQ(made.status, 0) << made.err;
  std::ofstream(script) << made.out;

  std::vector<Case> cases = {
      {"a command from its start", {"kelvaro-cli", "ins"}, {"inspect"}},
      {"the commands that share a start", {"kelvaro-cli", "in"}, {"info", "inspect"}},
      {"an option of the command", {"kelvaro-cli", "create", "--ou"}, {"--output"}},
      {"options of another command are not offered", {"kelvaro-cli", "inspect", "--ou"}, {}},
      {"--wav takes .wav files, in any case, and folders", {"kelvaro-cli", "create", "--wav", ""},
       {"LOUD.WAV", "sub", "tone.wav"}},
      {"--last-bitmap takes .bmp files", {"kelvaro-cli", "info", "--last-bitmap", ""}, {"frame0000.bmp", "sub"}},
      {"create --output takes a .p2v", {"kelvaro-cli", "create", "--output", ""}, {"clip.p2v", "sub"}},
      {"inspect's file is a .p2v", {"kelvaro-cli", "inspect", ""}, {"clip.p2v", "sub"}},
      {"a number has nothing to offer", {"kelvaro-cli", "create", "--frame-rate", ""}, {}},
      {"extract --output takes any file", {"kelvaro-cli", "extract", "x.p2v", "--output", "n"}, {"notes.txt"}},
  };
  // A plain `if`, so the import cases are compiled in either build. The cases above hold with or
  // without import, since "in" is not a start of it.
  if (KELVARO_CLI_HAS_IMPORT) {
    // The driver passes "--fit=c" as a single word, and the reply is the bare value, without
    // "--fit=".
    const std::vector<Case> importCases = {
        {"import from its first letters", {"kelvaro-cli", "im"}, {"import"}},
        {"--fit's values", {"kelvaro-cli", "import", "v.mkv", "--fit", ""}, {"crop", "letterbox", "stretch"}},
        {"--fit's value started", {"kelvaro-cli", "import", "--fit", "st"}, {"stretch"}},
        {"--fit=value", {"kelvaro-cli", "import", "--fit=c"}, {"crop"}},
        {"--bits' values", {"kelvaro-cli", "import", "--bits", ""}, {"16", "8"}},
        {"--output-dir takes folders only", {"kelvaro-cli", "import", "--output-dir", ""}, {"sub"}},
        {"a video is any file", {"kelvaro-cli", "import", "no"}, {"notes.txt"}},
    };
    cases.insert(cases.end(), importCases.begin(), importCases.end());
  }
  expectCases(script, cases);
}

// A parser of the same shape as kelvaro-cli's, made here: what completes
// comes from the parser alone.
TEST_F(CompletionTest, AParsersOwnSubcommandsAndOptionsAreCompleted) {
  // The parser is never run on arguments: these variables only give the options something to bind
  // to, so two options can share one.
  std::string device, mode, wav;
  bool flag = false;
  CLI::App app{"a tool", "fixture-tool"};
  CLI::App* copy = app.add_subcommand("copy", "copy a .p2v file to a card");
  copy->add_option("FILE.p2v", device, "the file");
  // DEVICE names no kind of value that can be listed, so the case for --card expects no replies.
  copy->add_option("--card", device, "the card's device")->type_name("DEVICE");
  copy->add_option("--mode", mode, "how")->check(CLI::IsMember({"fast", "safe"}));
  copy->add_option("--sound", wav, "a sound")->type_name("FILE")->check(cli::takesFileOfType("wav"));
  // The choices stand only in the type name, with no check attached: "8|16" has to come out as 8
  // and 16.
  copy->add_option("--bits", mode, "how many")->type_name("8|16");
  copy->add_flag("--verify", flag, "read it back");
  // An empty group is how CLI11 hides an option or subcommand from its help; completion must leave
  // it out as well.
  copy->add_flag("--secret", flag, "hidden")->group("");
  app.add_subcommand("secret-command", "hidden")->group("");
  const fs::path script = m_dir / "fixture-tool.bash";
  std::ofstream(script) << cli::completionScript(app, cli::Shell::kBash);

  // --help is expected though it is not added above: CLI11 gives it to the app, and the subcommand
  // inherits it.
  expectCases(script, {
                          {"the subcommand, not the hidden one", {"fixture-tool", ""}, {"--help", "copy"}},
                          {"its options, not the hidden one", {"fixture-tool", "copy", "--"},
                           {"--bits", "--card", "--help", "--mode", "--sound", "--verify"}},
                          {"a set's values", {"fixture-tool", "copy", "--mode", ""}, {"fast", "safe"}},
                          {"values listed in the type name", {"fixture-tool", "copy", "--bits", ""}, {"16", "8"}},
                          {"a marked file type", {"fixture-tool", "copy", "--sound", ""},
                           {"LOUD.WAV", "sub", "tone.wav"}},
                          {"an unknown kind of value", {"fixture-tool", "copy", "--card", ""}, {}},
                          {"the positional's type from its name", {"fixture-tool", "copy", ""}, {"clip.p2v", "sub"}},
                      });
}

// zsh parses the zsh script (and defines its function) where zsh is installed.
TEST(CompletionZsh, TheZshScriptParses) {
  if (!fs::exists("/bin/zsh") && !fs::exists("/usr/bin/zsh")) GTEST_SKIP() << "zsh is not installed: not tried";
  testing::TempDir dir;
  const CliRun made = runProgram(KELVARO_CLI_EXE, {"--completion", "zsh"}, dir.path());
  ASSERT_EQ(made.status, 0) << made.err;
  std::ofstream(dir / "_kelvaro-cli") << made.out;
  // With -n zsh reads the script without executing its commands, so a zero status speaks for the
  // syntax alone. env finds zsh through PATH, whichever of the two folders holds it.
  const CliRun parsed = runProgram("/usr/bin/env", {"zsh", "-n", (dir / "_kelvaro-cli").string()}, dir.path());
  EXPECT_EQ(parsed.status, 0) << parsed.err;
}

}  // namespace
}  // namespace kelvaro
