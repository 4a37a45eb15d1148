// kelvaro-cli: the dialog's Create Video and Show Info Only commands, check,
// inspect and extract, for scripts and headless machines. The subcommands
// and options are CLI11's, and so is the help; the usage errors keep their
// own texts, and one place turns a command's outcome into the exit status.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/cli_host.h"
#include "cli/commands.h"
#include "cli/completion.h"
#include "commands/host.h"
#include "platform/atomic_file.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/path.h"
#include "platform/text.h"

namespace kelvaro::cli {
namespace {

// The project's version (CMakeLists.txt), as the dialog and the player give it.
constexpr char kVersionText[] = "kelvaro-cli " KELVARO_VERSION;

constexpr char kFooter[] =
    "The report goes to stdout; messages and errors go to stderr as\n"
    "\"kelvaro-cli: TEXT\" and \"kelvaro-cli: error: TEXT\".\n"
    "Exit status: 0 done, 1 the run did not complete, 2 usage error.\n"
    "check: 0 when create would complete, 1 when it would not. inspect: 0 for a\n"
    "complete, consistent file, 1 otherwise. extract: 0 when every file was written.\n"
    "card: 0 when every .p2v file on the card is playable, 1 otherwise. copy: 0 when\n"
    "every file landed in one piece (or the system tells no extents) and read back the same.\n"
    "'kelvaro-cli COMMAND --help' gives a command's options.";

// The words of info, create and check as typed.
struct InputWords {
  std::string wav, lastBitmap, firstBitmap, frameRate, title, description, output;
  bool firstIsZero = false, force = false, rawLog = false;
};

enum class InputSet {
  kInfo,    // --wav --last-bitmap [--first-bitmap | --first-is-zero] [--raw-log]
  kCreate,  // the same and --frame-rate --title --description --output --force
  kCheck,   // as create, without --output and --force
};

struct ExtractWords {
  std::string input, frame, output;
  bool all = false, audio = false, force = false;
};

class Parser {
 public:
  Parser();
  Outcome run(std::vector<std::string> words);
  // The command the words named ("create", …), once run has parsed them or
  // refused them; empty when they named none.
  std::string commandName() const {
    const auto named = m_app.get_subcommands();
    return named.empty() || m_refusedBeforeTheCommand ? std::string() : named.front()->get_name();
  }

 private:
  CLI::App* addInputCommand(const char* name, const char* summary, InputSet set, InputWords& words);
  InputOptions inputOptions(const CLI::App& command, const InputWords& words, InputSet set) const;
  void refuseWordsBeforeTheCommand();
  ExtractRequest extractRequest() const;
  CopyRequest copyRequest() const;
  // The words typed after the command's "--" that CLI11 passed up past it
  // (it does once the command's own files are given): files all the same.
  std::vector<std::string> wordsAfterMark(const CLI::App& command) const;
  // The one positional word (name: "FILE.p2v", "PATH") of inspect, extract
  // and card; what: how a word too many is called ("file", "PATH").
  std::u16string oneArgument(const CLI::App& command, const std::string& value, const char* name,
                             const char* what) const;

  CLI::App m_app{"Turns a numbered series of BMP files and one WAV file, or a video file\n"
                 "(import), into a .p2v video for a Propeller II board.",
                 "kelvaro-cli"};
  InputWords m_info, m_create, m_check;
  CLI::App* m_infoCommand;
  CLI::App* m_createCommand;
  CLI::App* m_checkCommand;
  std::string m_inspectFile;
  bool m_json = false;
  CLI::App* m_inspectCommand;
  ExtractWords m_extract;
  CLI::App* m_extractCommand;
  std::string m_cardPath;
  bool m_cardJson = false;
  CLI::App* m_cardCommand;
  std::vector<std::string> m_copyWords;
  bool m_copyForce = false;
  CLI::App* m_copyCommand;
  std::function<Outcome()> m_runImport;
  CLI::App* m_importCommand;
  std::string m_completionShell;
  std::vector<std::string> m_words;  // as typed, once "--name=" is split
  bool m_refusedBeforeTheCommand = false;  // the usage error is about the top level's words
};

Parser::Parser() {
  m_app.set_version_flag("--version", kVersionText);
  m_app.footer(kFooter);
  m_app.allow_extras();
  // One command a run: a word after its "--" that names another command is a file.
  m_app.require_subcommand(0, 1);
  // A value given twice: the last one counts.
  m_app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

  m_infoCommand = addInputCommand("info", "analyse the inputs and print the report; writes nothing", InputSet::kInfo,
                                  m_info);
  m_createCommand =
      addInputCommand("create", "analyse the inputs and write the .p2v file", InputSet::kCreate, m_create);
  m_checkCommand = addInputCommand(
      "check", "analyse the inputs and tell whether create would complete; writes nothing", InputSet::kCheck, m_check);

  m_inspectCommand = m_app.add_subcommand("inspect", "show a .p2v file's header, figures and whether it is complete");
  m_inspectCommand->add_option("FILE.p2v", m_inspectFile, "the file to inspect");
  m_inspectCommand->add_flag("--json", m_json, "print one JSON object instead of lines");

  m_extractCommand =
      m_app.add_subcommand("extract", "write frames of a .p2v file back as .bmp files, and its audio as a .wav file");
  CLI::App& x = *m_extractCommand;
  x.add_option("FILE.p2v", m_extract.input, "the file to read");
  x.add_option("--frame", m_extract.frame, "frame K, counted from 0 in the file")->type_name("K");
  x.add_flag("--all", m_extract.all,
             "every whole frame record into DIR, as NAME0.bmp ... with the digits the frame count needs "
             "(NAME000.bmp for 1000)");
  x.add_flag("--audio", m_extract.audio,
             "the audio of the frames present as a PCM WAV file (FILE when alone, DIR/NAME.wav with --frame or "
             "--all; NAME is the .p2v file's name without its extension)");
  x.add_option("--output", m_extract.output,
               "the file to write, or the folder when several files are written (required)")
      ->type_name("DIR-or-FILE");
  x.add_flag("--force", m_extract.force, "replace files that exist");
  m_cardCommand = m_app.add_subcommand(
      "card", "tell whether the .p2v files on a card play: a folder on a mounted card, a card image, or the card's device");
  m_cardCommand->add_option("PATH", m_cardPath, "a folder on the card, an image of a card (with MBR or GPT, or a bare file system), or the card itself (/dev/sdX)");
  m_cardCommand->add_flag("--json", m_cardJson, "print one JSON object instead of lines");
  m_copyCommand = m_app.add_subcommand(
      "copy", "copy .p2v files into a folder on a mounted card so that each lands in one piece, and prove it");
  m_copyCommand->add_option("FILE.p2v... DEST", m_copyWords, "the files to copy, then the folder on the card");
  m_copyCommand->add_flag("--force", m_copyForce, "replace files that exist");
  for (CLI::App* command : m_app.get_subcommands({})) command->allow_extras();

  // import's words are CLI11's to refuse, with its own messages.
  m_runImport = addImportCommand(m_app);
  m_importCommand = m_app.get_subcommand("import");

  // The shell completion scripts, made from this parser when the program is
  // built (and installed for bash and zsh); not in the help.
  // The shell is checked after parsing: CLI11's check of a hidden option names no option.
  m_app.add_option("--completion", m_completionShell, "print the completion script for bash or zsh")->group("");
}

CLI::App* Parser::addInputCommand(const char* name, const char* summary, InputSet set, InputWords& w) {
  CLI::App* c = m_app.add_subcommand(name, summary);
  c->add_option("--wav", w.wav, "the sound (required); its audio starts behind the first \"data\" tag")
      ->type_name("FILE")
      ->check(takesFileOfType("wav"));
  c->add_option("--last-bitmap", w.lastBitmap,
                "the last bitmap of the series (required), e.g. clips/frame0120.bmp; its size stands for every "
                "frame, its trailing digits give the last index and the digit count")
      ->type_name("FILE")
      ->check(takesFileOfType("bmp"));
  c->add_option("--first-bitmap", w.firstBitmap, "the first bitmap, when the series does not start at 0")
      ->type_name("FILE")
      ->check(takesFileOfType("bmp"));
  c->add_flag("--first-is-zero", w.firstIsZero, "the series starts at index 0 (the default)");
  if (set != InputSet::kInfo) {
    c->add_option("--frame-rate", w.frameRate, "frames per second (default 30)")->type_name("N");
    c->add_option("--title", w.title, "stored in the header, 99 bytes at most (default \"My P2 Video\")")
        ->type_name("TEXT");
    c->add_option("--description", w.description, "the same (default \"Video file for Propeller II\")")
        ->type_name("TEXT");
  }
  if (set == InputSet::kCreate) {
    c->add_option("--output", w.output, "the .p2v file to write (required)")
        ->type_name("FILE")
        ->check(takesFileOfType("p2v"));
    c->add_flag("--force", w.force, "replace a file that exists");
  }
  c->add_flag("--raw-log", w.rawLog, "print the log byte for byte (CR LF line ends)");
  return c;
}

InputOptions Parser::inputOptions(const CLI::App& command, const InputWords& w, InputSet set) const {
  std::vector<std::string> extras = wordsLeftOver(command);
  for (const std::string& word : wordsAfterMark(command)) extras.push_back(word);
  if (!extras.empty()) throw UsageError{"unknown option '" + extras.front() + "'"};
  const auto given = [&](const char* option) { return command.count(option) > 0; };
  // An empty file name names no file (a shell variable that was never set, say).
  const auto path = [&](const std::string& word, const char* option) {
    if (word.empty()) throw UsageError{std::string(option) + " needs a file name, not an empty text"};
    return pathArgument(word);
  };
  InputOptions o;
  FormValues& v = o.values;
  applyDefaults(v);
  if (given("--wav")) v.m_wavPath = path(w.wav, "--wav");
  if (given("--last-bitmap")) {
    v.m_lastBitmapPath = withFolderSeparators(path(w.lastBitmap, "--last-bitmap"));
    v.m_lastBitmapTitle = fileTitleOf(v.m_lastBitmapPath);
  }
  if (given("--first-bitmap")) {
    v.m_firstBitmapPath = withFolderSeparators(path(w.firstBitmap, "--first-bitmap"));
    v.m_firstBitmapTitle = fileTitleOf(v.m_firstBitmapPath);
    v.m_firstIsZero = CheckState::kClear;
  }
  if (set != InputSet::kInfo) {
    if (given("--frame-rate")) {
      const std::optional<std::int32_t> rate = parseInt32(w.frameRate);
      if (!rate) throw UsageError{"--frame-rate takes a whole number within 32 bits, not '" + w.frameRate + "'"};
      v.m_frameRate = *rate;
    }
    if (given("--title")) v.m_title = argumentText(w.title, "--title");
    if (given("--description")) v.m_description = argumentText(w.description, "--description");
  }
  if (set == InputSet::kCreate && given("--output")) o.outputPath = path(w.output, "--output");
  o.force = w.force;
  o.rawLog = w.rawLog;
  if (given("--first-bitmap") && w.firstIsZero) {
    throw UsageError{"--first-bitmap and --first-is-zero exclude each other"};
  }
  if (!given("--wav")) throw UsageError{"missing --wav FILE"};
  if (!given("--last-bitmap")) throw UsageError{"missing --last-bitmap FILE"};
  if (set == InputSet::kCreate && !o.outputPath) throw UsageError{"missing --output FILE"};
  return o;
}

// Words typed before the command's name that the top level does not know
// (a misspelt command, another command's option) are refused, not dropped:
// "kelvaro-cli bogus inspect x" would inspect x.
void Parser::refuseWordsBeforeTheCommand() {
  const std::vector<CLI::App*> named = m_app.get_subcommands();
  if (named.empty()) return;
  const auto mark = std::find(m_words.begin(), m_words.end(), "--");
  const auto name = std::find(m_words.begin(), mark, named.front()->get_name());
  const std::vector<std::string> kept = m_app.remaining();
  for (auto word = m_words.begin(); word != name; ++word) {
    if (std::find(kept.begin(), kept.end(), *word) == kept.end()) continue;
    m_refusedBeforeTheCommand = true;
    throw UsageError{(!word->empty() && (*word)[0] == '-' ? "unknown option '" : "unknown command '") + *word + "'"};
  }
}

std::vector<std::string> Parser::wordsAfterMark(const CLI::App& command) const {
  const std::vector<std::string> kept = command.remaining();
  if (std::find(kept.begin(), kept.end(), "--") != kept.end()) return {};
  const auto mark = std::find(m_words.begin(), m_words.end(), "--");
  if (mark == m_words.end()) return {};
  return std::vector<std::string>(mark + 1, m_words.end());
}

std::u16string Parser::oneArgument(const CLI::App& command, const std::string& value, const char* name,
                                   const char* what) const {
  const auto refuse = [&](const std::string& word) {
    return UsageError{command.get_name() + " takes one " + what + ", not also '" + word + "'"};
  };
  for (const std::string& word : wordsLeftOver(command)) {
    if (!word.empty() && word[0] == '-') throw UsageError{"unknown option '" + word + "'"};
    throw refuse(word);
  }
  for (const std::string& word : wordsAfterMark(command)) throw refuse(word);
  if (command.count(name) == 0) throw UsageError{std::string("missing ") + name};
  return pathArgument(value);
}

CopyRequest Parser::copyRequest() const {
  const std::vector<std::string> leftOver = wordsLeftOver(*m_copyCommand);
  for (const std::string& word : leftOver) {
    if (!word.empty() && word[0] == '-') throw UsageError{"unknown option '" + word + "'"};
  }
  std::vector<std::string> words = m_copyWords;
  words.insert(words.end(), leftOver.begin(), leftOver.end());
  const std::vector<std::string> afterMark = wordsAfterMark(*m_copyCommand);
  words.insert(words.end(), afterMark.begin(), afterMark.end());
  if (words.empty()) throw UsageError{"missing FILE.p2v and DEST"};
  if (words.size() == 1) throw UsageError{"missing DEST, the folder on the card to copy into"};
  CopyRequest r;
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i].empty()) throw UsageError{"a file name is empty"};
    r.sources.push_back(pathArgument(words[i]));
  }
  if (words.back().empty()) throw UsageError{"DEST needs a folder name, not an empty text"};
  r.destination = pathArgument(words.back());
  r.force = m_copyForce;
  return r;
}

ExtractRequest Parser::extractRequest() const {
  const CLI::App& x = *m_extractCommand;
  const ExtractWords& w = m_extract;
  // Options before the file are checked first, as they are typed.
  for (const std::string& word : wordsLeftOver(x)) {
    if (!word.empty() && word[0] == '-') throw UsageError{"unknown option '" + word + "'"};
  }
  ExtractRequest r;
  if (x.count("--frame") > 0) {
    const std::optional<std::int32_t> k = parseInt32(w.frame);
    if (!k || *k < 0) {
      throw UsageError{"--frame takes a whole number from 0 (a frame, counted from 0), not '" + w.frame + "'"};
    }
    r.frame = *k;
  }
  if (x.count("--output") > 0) r.output = pathArgument(w.output);
  r.input = oneArgument(x, w.input, "FILE.p2v", "file");
  r.all = w.all;
  r.audio = w.audio;
  r.force = w.force;
  if (r.frame && r.all) throw UsageError{"--frame and --all exclude each other"};
  if (!r.frame && !r.all && !r.audio) throw UsageError{"missing --frame K, --all or --audio"};
  if (r.output.empty()) throw UsageError{"missing --output DIR-or-FILE"};
  return r;
}

Outcome Parser::run(std::vector<std::string> words) {
  if (words.empty()) throw UsageError{"missing command"};
  if (words.front() == "help") words.front() = "--help";
  // "--name=" gives an empty value, as "--name ''" does (CLI11 would see none).
  std::vector<std::string> split;
  for (std::string& word : words) {
    if (word.size() > 3 && word.rfind("--", 0) == 0 && word.back() == '=' && word.find('=') == word.size() - 1) {
      split.push_back(word.substr(0, word.size() - 1));
      split.emplace_back();
    } else {
      split.push_back(std::move(word));
    }
  }
  words = std::move(split);
  m_words = words;
  std::reverse(words.begin(), words.end());  // CLI11 takes them last first
  try {
    m_app.parse(words);
  } catch (const CLI::Success& e) {  // --help, --version
    m_app.exit(e);
    return Outcome::kDone;
  } catch (const CLI::ArgumentMismatch& e) {
    // "--wav: 1 required FILE missing": an option at the end without its value.
    const std::string what = e.what();
    if (what.find(" required ") == std::string::npos) throw UsageError{what};
    throw UsageError{"option " + what.substr(0, what.find(':')) + " needs a value"};
  } catch (const CLI::ParseError& e) {
    throw UsageError{e.what()};
  }
  if (!m_completionShell.empty()) {
    if (m_completionShell != "bash" && m_completionShell != "zsh") {
      throw UsageError{"--completion takes bash or zsh, not '" + m_completionShell + "'"};
    }
    const std::string script = completionScript(m_app, m_completionShell == "zsh" ? Shell::kZsh : Shell::kBash);
    std::fputs(script.c_str(), stdout);
    return Outcome::kDone;
  }
  refuseWordsBeforeTheCommand();
  if (m_infoCommand->parsed()) return runInfo(inputOptions(*m_infoCommand, m_info, InputSet::kInfo));
  if (m_createCommand->parsed()) return runCreate(inputOptions(*m_createCommand, m_create, InputSet::kCreate));
  if (m_checkCommand->parsed()) return runCheck(inputOptions(*m_checkCommand, m_check, InputSet::kCheck));
  if (m_inspectCommand->parsed()) return runInspect(oneArgument(*m_inspectCommand, m_inspectFile, "FILE.p2v", "file"), m_json);
  if (m_extractCommand->parsed()) return runExtract(extractRequest());
  if (m_cardCommand->parsed()) return runCard(oneArgument(*m_cardCommand, m_cardPath, "PATH", "PATH"), m_cardJson);
  if (m_copyCommand->parsed()) return runCopy(copyRequest());
  if (m_importCommand->parsed()) return m_runImport();
  const std::vector<std::string> unknown = m_app.remaining();
  throw UsageError{unknown.empty() ? std::string("missing command") : "unknown command '" + unknown.front() + "'"};
}

}  // namespace
}  // namespace kelvaro::cli

int main(int argc, char** argv) {
  using namespace kelvaro;
  using cli::Outcome;
  if (!prepareStandardStreams()) return 1;
  // Ctrl-C, SIGTERM, SIGHUP (the terminal closed) and SIGQUIT remove the
  // file being written; an output that was there keeps its bytes.
  endOnInterrupt("kelvaro-cli: interrupted; nothing was written",
                 "kelvaro-cli: interrupted; the file being written was removed, the files before it stay");
  // What a run killed outright left beside an output goes at the next
  // output written there.
  reportRemovedTemporaries([](const std::u16string& folder, int count) {
    std::fprintf(stderr, "kelvaro-cli: removed %d temporary file%s (.kelvaro-*.tmp) of stopped runs from ", count,
                 count == 1 ? "" : "s");
    writeText(stderr, folder.empty() ? u"the current folder" : folder);
    std::fputc('\n', stderr);
  });
  Outcome outcome = Outcome::kNotCompleted;
  cli::Parser parser;
  try {
    const std::optional<CommandFailure> failure =
        runCaught([&] { outcome = parser.run(commandLineArguments(argc, argv)); });
    if (failure) {
      // What left inspect, extract or card: the error line, after what stdout holds.
      std::fflush(stdout);
      std::fputs("kelvaro-cli: error: ", stderr);
      writeText(stderr, failure->text);
      std::fputc('\n', stderr);
    }
  } catch (const cli::UsageError& e) {
    // The help of the command that was named lists the options it takes.
    const std::string command = parser.commandName();
    std::fprintf(stderr, "kelvaro-cli: %s\nTry 'kelvaro-cli %s--help' for more information.\n", e.text.c_str(),
                 command.empty() ? "" : (command + " ").c_str());
    outcome = Outcome::kUsage;
  }
  // Every command's report, --help and --version included, reached stdout,
  // or the run says so and fails.
  return static_cast<int>(cli::stdoutChecked(outcome));
}
