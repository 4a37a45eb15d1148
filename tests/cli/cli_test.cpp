// kelvaro-cli end to end: stdout, stderr, exit status, and the inputs untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "support/fixtures.h"
#include "support/process.h"

namespace kelvaro {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::Bytes;
using testing::makeBmp;
using testing::makeWav;
using testing::readFile;
using testing::runProcess;
using testing::TempDir;
using testing::WavSpec;
using testing::writeFile;

// A bitmap path as kelvaro-cli spells it in messages: Windows takes the
// bitmap paths with backslashes.
std::string native(std::string path) {
#ifdef _WIN32
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
#endif
  return path;
}

// Word 0 is the program itself, so callers pass just its arguments. The cases pass names relative
// to cwd and expect them back in the messages, which keeps the expected texts free of the
// temporary folder's changing path.
testing::ProcessResult cli(std::vector<std::string> args, const std::string& cwd = {}) {
  args.insert(args.begin(), KELVARO_CLI);
  return runProcess(args, cwd);
}

// The worked example's inputs under clips/: a LIST WAV and frames 1..3 of
// 230454 bytes, the last one named frame0120 as in the example.
struct Inputs {
  TempDir dir;
  std::vector<fs::path> files;
  // The sound is 1764000 bytes, 10 s at 176400 bytes/s, which is enough for 300 frames at 30
  // frames/s. Short series made from these inputs therefore never run out of audio at the default
  // rate.
  Inputs() {
    fs::create_directory(dir / "clips");
    writeFile(dir / "clips" / "tone.wav", makeWav(WavSpec{.audioBytes = 1764000, .listChunk = true}));
    for (int i : {1, 2, 3}) {
      writeFile(dir / "clips" / ("frame000" + std::to_string(i) + ".bmp"),
                makeBmp(320, 240, 24, 230454, static_cast<std::uint8_t>(i)));
    }
    // Indexes 4 to 119 are left out on purpose: info can still report on the series, while create
    // has to stop at frame 4. Adding bitmaps here would change what the missing-frame case
    // expects.
    writeFile(dir / "clips" / "frame0120.bmp", makeBmp(320, 240, 24, 230454, 120));
    // The snapshot is taken after the last input is written. Directory order is unspecified, so
    // the paths are stored first and the contents read in that same order, which keeps files[i]
    // and m_before[i] a pair.
    for (const auto& e : fs::directory_iterator(dir / "clips")) files.push_back(e.path());
    for (const fs::path& p : files) m_before.push_back(readFile(p));
  }
  // Compares contents with the snapshot from the constructor. Files a test adds later, or keeps
  // outside clips/, are not covered.
  void expectUnchanged() const {
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(readFile(files[i]), m_before[i]) << files[i] << " changed";
  }
  std::string cwd() const { return dir.path().string(); }

 private:
  std::vector<Bytes> m_before;
};

// The numbers follow from Inputs: 44 header bytes + 34 for the LIST chunk + 1764000 of sound =
// 1764078, and the RIFF size is 8 less, 1764070. "Wav Data bytes = 26" and "LIST" come from the
// place where a plain WAV has its data chunk, so they describe the LIST chunk. The bitmap's 230454
// bytes fill 450 sectors of 512 and part of one more, hence 451. The missing line break after
// "LIST#" is part of the expected text.
const char kWorkedExampleLog[] =
    "Showing Info...\n"
    "Wav filesize = 1764078\n"
    "Wav Data Size = 1764070\n"
    "Wav Samples/s = 44100\n"
    "Wav bits/sample = 16\n"
    "Wav #channels = 2\n"
    "Wav #bytes/s = 176400\n"
    "Wav Data bytes = 26\n"
    "Wav Audio Format = 1\n"
    " 1=PCM,6=mulaw,7=alaw, 257=IBM Mu-Law, 258=IBM A-Law, 259=ADPCM Wav Block align = 4\n"
    "Data String = LIST#Wave data size = 1764000\n"
    "\n"
    "Bmp filesize = 230454\n"
    "Bmp sectors = 451\n"
    "Last bitmap index = 120\n"
    "#numeric digits in bmp filename = 4\n"
    "first bitmap index = 1\n"
    "Bmp Filename Prefix = (frame)\n";

// Puts '\r' in front of each '\n', so "a\n" becomes "a\r\n". The text passed in must have bare
// '\n' endings, or the '\r' would be doubled.
std::string withCrLf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(Cli, InfoReproducesTheWorkedExample) {
  Inputs in;
  const auto r = cli({"info", "--wav", "clips/tone.wav", "--last-bitmap", "clips/frame0120.bmp", "--first-bitmap",
                      "clips/frame0001.bmp"},
                     in.cwd());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, kWorkedExampleLog);
  EXPECT_EQ(r.err, "");
  // The second run differs in two ways: --raw-log must turn the line ends into CR LF, and
  // --first-bitmap=FILE must be read like the two-word form used above.
  const auto raw = cli({"info", "--raw-log", "--wav", "clips/tone.wav", "--last-bitmap", "clips/frame0120.bmp",
                        "--first-bitmap=clips/frame0001.bmp"},
                       in.cwd());
  EXPECT_EQ(raw.out, withCrLf(kWorkedExampleLog));
  in.expectUnchanged();
}

// The first half checks the written bytes against fixed offsets and the input bitmaps; the second
// half reuses that file as the reference for a forced replacement. The title is given as UTF-8
// with two characters outside ASCII, to show that it is converted before it is stored.
TEST(Cli, CreateWritesTheFileAndReportsCompletion) {
  Inputs in;
  const auto r = cli({"create", "--wav", "clips/tone.wav", "--last-bitmap", "clips/frame0003.bmp", "--first-bitmap",
                      "clips/frame0001.bmp", "--title", "Caf\xc3\xa9 \xe2\x82\xac", "--output", "out.p2v"},
                     in.cwd());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "kelvaro-cli: Video creation complete.\n");
  EXPECT_TRUE(r.out.starts_with("Creating Video...\nWav filesize = 1764078\n"));
  // 44100 samples/s at the default 30 frames/s make 1470 samples a frame.
  EXPECT_TRUE(r.out.ends_with("# audio samples/frame = 1470\n"));
  const Bytes file = readFile(in.dir / "out.p2v");
  // One 512-byte header sector comes first. A frame is 451 bitmap sectors (230912 bytes) plus its
  // 5880 audio bytes rounded up to 12 sectors (6144 bytes), together 237056. The later offsets
  // rely on this size, so a mismatch ends the test here.
  ASSERT_EQ(file.size(), 512u + 3 * 237056);
  // The text is read up to its first zero byte, so this also checks that the stored title is
  // terminated. The two-byte UTF-8 sequence for the accented e becomes the single byte E9, and the
  // three-byte euro sign becomes 80.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + 300)), "Caf\xe9 \x80");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + 400)), "Video file for Propeller II");
  // No --frame-rate was given, so the header must hold the default.
  EXPECT_EQ(file[8], 30);
  const Bytes frame2 = readFile(in.dir / "clips" / "frame0002.bmp");
  // The second frame starts after the header and one whole frame, and its bitmap comes before its
  // audio. Only the bitmap's own length is compared, not the padding up to the sector's end.
  EXPECT_TRUE(std::equal(frame2.begin(), frame2.end(), file.begin() + 512 + 237056));
  in.expectUnchanged();

  // An existing output is kept without --force, replaced with it.
  writeFile(in.dir / "keep.p2v", Bytes{1, 2, 3});
  const std::vector<std::string> args = {"create", "--wav", "clips/tone.wav", "--last-bitmap", "clips/frame0003.bmp",
                                         "--first-bitmap", "clips/frame0001.bmp", "--output", "keep.p2v"};
  // The output already exists, so this run has to stop with 1 and leave the three bytes as they
  // were; a file opened for writing too early would show up as empty or changed.
  const auto kept = cli(args, in.cwd());
  EXPECT_EQ(kept.exitCode, 1);
  EXPECT_EQ(kept.err, "kelvaro-cli: error: keep.p2v exists (use --force to replace it)\n");
  EXPECT_EQ(readFile(in.dir / "keep.p2v"), (Bytes{1, 2, 3}));
  // A copy of the same arguments, so the two runs differ in --force alone.
  std::vector<std::string> forced = args;
  forced.push_back("--force");
  EXPECT_EQ(cli(forced, in.cwd()).exitCode, 0);
  const Bytes replaced = readFile(in.dir / "keep.p2v");
  ASSERT_EQ(replaced.size(), file.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(replaced.data() + 300)), "My P2 Video");
  // The header is skipped because this run gave no title and stored the default one. From byte 512
  // on, the same inputs must give the same frames as the first output.
  EXPECT_TRUE(std::equal(replaced.begin() + 512, replaced.end(), file.begin() + 512));
}

TEST(Cli, EndingsGiveTheirMessagesAndStatus) {
  Inputs in;
  // This WAV lacks the data tag at its usual place, which makes the run end with "Read Failed."
  // after the report has begun.
  writeFile(in.dir / "nodata.wav", makeWav(WavSpec{.canonicalTag = false}));
  // A copy outside clips/, for the case that names the WAV without a folder.
  writeFile(in.dir / "tone.wav", readFile(in.dir / "clips" / "tone.wav"));
  // err is the whole of stderr, while outStart is just the beginning of stdout. Frame rates 0 and
  // -2147483648 both fit in 32 bits, so they pass the option parser and fail in the run: the
  // status is 1, not the 2 of a usage error, and the log has already started. In the title case,
  // 100 bytes are cut to 99, while a description of exactly 99 bytes brings no message.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string err;
    std::string outStart;
  } cases[] = {
      {"missing WAV", {"create", "--wav", "clips/none.wav", "--last-bitmap", "clips/frame0003.bmp", "--output", "o.p2v"},
       1, "kelvaro-cli: error: clips/none.wav was not found.\n", "Creating Video...\n"},
      {"no data tag", {"info", "--wav", "nodata.wav", "--last-bitmap", "clips/frame0003.bmp"}, 1,
       "kelvaro-cli: Read Failed.\n", "Showing Info...\nWav filesize"},
      {"frame rate zero",
       {"create", "--wav", "clips/tone.wav", "--last-bitmap", "clips/frame0003.bmp", "--frame-rate", "0", "--output",
        "z.p2v"},
       1,
       "kelvaro-cli: Invalid Frame Rate.\n"
       "kelvaro-cli: a frame rate of 0 frames per second cannot be played: give --frame-rate 1 or more (the default "
       "is 30)\n",
       "Creating Video...\n"},
      {"lowest frame rate",
       {"create", "--wav", "clips/tone.wav", "--last-bitmap", "clips/frame0003.bmp", "--frame-rate=-2147483648",
        "--output", "m.p2v", "--force"},
       1,
       "kelvaro-cli: Invalid Frame Rate.\n"
       "kelvaro-cli: a frame rate of -2147483648 frames per second cannot be played: give --frame-rate 1 or more (the "
       "default is 30)\n",
       "Creating Video...\n"},
      {"frame 0 missing (series from zero)",
       {"create", "--wav", "clips/tone.wav", "--last-bitmap", "clips/frame0003.bmp", "--first-is-zero", "--output",
        "f.p2v"},
       1,
       "kelvaro-cli: BMP File read fail 1.\n"
       "kelvaro-cli: frame 0, "s + native("clips/frame0000.bmp") +
           ", does not exist, but frame 1 does: the series seems to start at 1 (ffmpeg numbers frames from 1): add "
           "--first-bitmap "s + native("clips/frame0001.bmp") + "\n",
       "Creating Video...\n"},
      {"output is the WAV",
       {"create", "--wav", "clips/tone.wav", "--last-bitmap", "clips/frame0003.bmp", "--output", "clips/../clips/tone.wav",
        "--force"},
       1, "kelvaro-cli: Unable to open output file.\nkelvaro-cli: clips/../clips/tone.wav is an input of this run\n",
       "Creating Video...\n"},
      {"output is a frame",
       {"create", "--wav", "clips/tone.wav", "--last-bitmap", "clips/frame0003.bmp", "--first-bitmap",
        "clips/frame0001.bmp", "--output", "./clips/frame0002.bmp", "--force"},
       1, "kelvaro-cli: Unable to open output file.\nkelvaro-cli: ./clips/frame0002.bmp is an input of this run\n",
       "Creating Video...\n"},
      // A folder is no file that --force could replace: both say what to give instead.
      {"output is a folder",
       {"create", "--wav", "clips/tone.wav", "--last-bitmap", "clips/frame0003.bmp", "--output", "clips"},
       1,
       "kelvaro-cli: Unable to open output file.\n"
       "kelvaro-cli: clips is a folder: give the .p2v file to write, e.g. "s + native("clips/video.p2v") + "\n",
       "Creating Video...\n"},
      {"output is a folder, with --force",
       {"create", "--wav", "clips/tone.wav", "--last-bitmap", "clips/frame0003.bmp", "--output", "clips", "--force"},
       1,
       "kelvaro-cli: Unable to open output file.\n"
       "kelvaro-cli: clips is a folder: give the .p2v file to write, e.g. "s + native("clips/video.p2v") + "\n",
       "Creating Video...\n"},
      // An input in the current folder has no folder to name.
      {"output is the WAV, in the current folder",
       {"create", "--wav", "tone.wav", "--last-bitmap", "clips/frame0003.bmp", "--output", "tone.wav", "--force"}, 1,
       "kelvaro-cli: Unable to open output file.\nkelvaro-cli: tone.wav is an input of this run\n", "Creating Video...\n"},
      {"a title the header cuts",
       {"create", "--wav", "clips/tone.wav", "--last-bitmap", "clips/frame0003.bmp", "--first-bitmap",
        "clips/frame0001.bmp", "--title", std::string(100, 't'), "--description", std::string(99, 'd'), "--output",
        "t.p2v"},
       0,
       "kelvaro-cli: title: 100 bytes in the 8-bit code page; only the first 99 are stored\n"
       "kelvaro-cli: Video creation complete.\n",
       "Creating Video...\n"},
      // "--" ends the options: a file name may start with '-'.
      {"inspect, a file after --", {"inspect", "--", "-none.p2v"}, 1, "kelvaro-cli: error: -none.p2v was not found.\n", ""},
      {"extract, a file after --", {"extract", "--frame", "0", "--output", "f.bmp", "--", "-none.p2v"}, 1,
       "kelvaro-cli: error: -none.p2v was not found.\n", ""},
      {"output's folder missing",
       {"create", "--wav", "clips/tone.wav", "--last-bitmap", "clips/frame0003.bmp", "--output",
        native("nowhere/o.p2v")},
       1,
       "kelvaro-cli: Unable to open output file.\n"
       "kelvaro-cli: the folder nowhere"s +
           " does not exist: make it first, or write the .p2v file into a folder that exists\n",
       "Creating Video...\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one folder and run in table order, so an output left by one is there for the
    // next. A new case should use a name of its own or pass --force.
    const auto r = cli(c.args, in.cwd());
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.err, c.err);
    // An empty outStart matches whatever was printed, so the two cases with a file after "--" make
    // no claim about the start of stdout.
    EXPECT_TRUE(r.out.starts_with(c.outStart)) << r.out;
    // Plain '\n' endings are the rule without --raw-log, also for runs that fail.
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
  }
  // Several cases aimed --force at an input. One spelled the WAV as clips/../clips/tone.wav,
  // another hit frame0002.bmp, which is in the series but not named by --first-bitmap or
  // --last-bitmap; both files must still hold their bytes.
  in.expectUnchanged();
}

#ifndef _WIN32  // links, FIFOs and locks of POSIX
// "Unable to open output file." is followed by the cause the open gave,
// one for each, not one guess for all (create, import and extract share it).
TEST(Cli, AnOutputThatCannotBeOpenedSaysWhy) {
  Inputs in;
  // The target is never created, so the link itself exists while the file behind it does not.
  fs::create_symlink(in.dir / "nothing", in.dir / "dangling.p2v");
  // A blocking open for writing would wait here until a reader came, so the case also shows that
  // the command ends instead of hanging.
  ASSERT_EQ(::mkfifo((in.dir / "fifo.p2v").c_str(), 0600), 0);
  writeFile(in.dir / "held.p2v", Bytes(10, 1));
  writeFile(in.dir / "plain", Bytes(10, 1));
  // Another run holds held.p2v: it reads it exclusively, as a run holds its WAV.
  const int holder = ::open((in.dir / "held.p2v").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  // The lock belongs to this open file, and O_CLOEXEC keeps the child from inheriting the
  // descriptor. The child's own open of held.p2v therefore meets a lock held by someone else, and
  // holder has to stay open until the loop is done.
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  // 102400 characters are far past what Linux file systems take as a name, yet below its 128 KiB
  // limit for one argument, so the program still starts and can report the error itself.
  const std::string longName(100 * 1024, 'n');
  struct Case {
    const char* name;
    std::string output;
    std::string why;
  } cases[] = {
      {"a dangling link", "dangling.p2v", "dangling.p2v is a link to a file that does not exist"},
      {"a FIFO nobody reads", "fifo.p2v", "fifo.p2v is a pipe that nothing reads"},
      {"a name of 100 KB", longName, longName + " cannot be made: the name is too long"},
      {"a file another run holds", "held.p2v", "held.p2v is held open by another run"},
      {"a file used as a folder", "plain/o.p2v", "plain/o.p2v cannot be made: a part of its path is a file, not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // --force takes the "exists" refusal out of the way, so the outputs that are already there get
    // as far as the open whose cause is tested.
    const auto r = cli({"create", "--wav", "clips/tone.wav", "--last-bitmap", "clips/frame0003.bmp", "--output",
                        c.output, "--force"},
                       in.cwd());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "kelvaro-cli: Unable to open output file.\nkelvaro-cli: " + c.why + "\n");
  }
  ::close(holder);
  // --force must not empty the file before the lock is known to be free; ten unchanged bytes show
  // that the refused run wrote nothing.
  EXPECT_EQ(readFile(in.dir / "held.p2v"), Bytes(10, 1));
  in.expectUnchanged();
}
#endif

// The file names in the table, such as a.wav, mostly do not exist. Since stderr is compared as a
// whole, the cases also show that the arguments are judged before any of those files is looked
// for.
TEST(Cli, UsageErrorsExitTwoWithAHint) {
  Inputs in;
  // The hint names the help of the command given, where its options are.
  const auto hint = [](const std::vector<std::string>& args) {
    // These are the commands whose own help the hint names. A case that begins with a word not
    // listed here expects the general hint, so a new command's usage cases need its name added.
    static const std::vector<std::string> kCommands = {"info", "create", "check", "inspect", "extract", "card", "copy"};
    // Just the first word counts, and the empty check must come first because args[0] does not
    // exist for the "no command" case. {"info", ...} gives 'kelvaro-cli info --help', while
    // {"bogus", "inspect", ...} gives 'kelvaro-cli --help'.
    const bool named = !args.empty() && std::find(kCommands.begin(), kCommands.end(), args[0]) != kCommands.end();
    return "Try 'kelvaro-cli " + (named ? args[0] + " " : std::string()) + "--help' for more information.\n";
  };
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // The message alone; the hint is added in the loop from the same arguments, so the table
    // cannot disagree with it.
    std::string firstLine;
  } cases[] = {
      {"no command", {}, "kelvaro-cli: missing command\n"},
      {"unknown command", {"make"}, "kelvaro-cli: unknown command 'make'\n"},
      {"completion of another shell", {"--completion", "fish"}, "kelvaro-cli: --completion takes bash or zsh, not 'fish'\n"},
      {"missing wav", {"info", "--last-bitmap", "b.bmp"}, "kelvaro-cli: missing --wav FILE\n"},
      {"missing output", {"create", "--wav", "a.wav", "--last-bitmap", "b.bmp"}, "kelvaro-cli: missing --output FILE\n"},
      {"both first options",
       {"info", "--wav", "a.wav", "--last-bitmap", "b.bmp", "--first-bitmap", "c.bmp", "--first-is-zero"},
       "kelvaro-cli: --first-bitmap and --first-is-zero exclude each other\n"},
      {"fraction frame rate", {"create", "--wav", "a", "--last-bitmap", "b", "--frame-rate", "2.5", "--output", "o"},
       "kelvaro-cli: --frame-rate takes a whole number within 32 bits, not '2.5'\n"},
      {"frame rate past 32 bits",
       {"create", "--wav", "a", "--last-bitmap", "b", "--frame-rate", "2147483648", "--output", "o"},
       "kelvaro-cli: --frame-rate takes a whole number within 32 bits, not '2147483648'\n"},
      {"frame rate for info", {"info", "--wav", "a", "--last-bitmap", "b", "--frame-rate", "30"},
       "kelvaro-cli: unknown option '--frame-rate'\n"},
      {"value missing", {"info", "--last-bitmap", "b", "--wav"}, "kelvaro-cli: option --wav needs a value\n"},
      {"empty wav", {"info", "--wav", "", "--last-bitmap", "b"}, "kelvaro-cli: --wav needs a file name, not an empty text\n"},
      {"empty last bitmap", {"info", "--wav", "a", "--last-bitmap="},
       "kelvaro-cli: --last-bitmap needs a file name, not an empty text\n"},
      {"empty output", {"create", "--wav", "a", "--last-bitmap", "b", "--output", ""},
       "kelvaro-cli: --output needs a file name, not an empty text\n"},
      {"inspect without a file", {"inspect"}, "kelvaro-cli: missing FILE.p2v\n"},
      // One command a run: the name of another is a word too many.
      {"a second command", {"info", "--wav", "a", "--last-bitmap", "b", "create"}, "kelvaro-cli: unknown option 'create'\n"},
      {"a command's name after --", {"inspect", "c.p2v", "--", "card"},
       "kelvaro-cli: inspect takes one file, not also 'card'\n"},
      // Words before the command's name are the top level's: one it does not
      // know is refused, not dropped (the command would run without it).
      {"a word before the command", {"bogus", "inspect", "c.p2v"}, "kelvaro-cli: unknown command 'bogus'\n"},
      {"an option before the command", {"--bogus", "info", "--wav", "a", "--last-bitmap", "b"},
       "kelvaro-cli: unknown option '--bogus'\n"},
      // info, create and check take no files: a word after "--" is one too many.
      {"info, a word after --", {"info", "--wav", "a", "--last-bitmap", "b", "--", "c"}, "kelvaro-cli: unknown option 'c'\n"},
      {"create, an option's name after --", {"create", "--wav", "a", "--last-bitmap", "b", "--output", "o", "--", "--force"},
       "kelvaro-cli: unknown option '--force'\n"},
      // Words after "--" are files: one too many is named, not dropped.
      {"inspect, a second file after --", {"inspect", "c.p2v", "--", "-d.p2v"},
       "kelvaro-cli: inspect takes one file, not also '-d.p2v'\n"},
      {"extract, a second file after --", {"extract", "c.p2v", "--frame", "1", "--output", "x", "--", "d.p2v"},
       "kelvaro-cli: extract takes one file, not also 'd.p2v'\n"},
      {"extract frame not a number", {"extract", "c.p2v", "--frame", "1.5", "--output", "x"},
       "kelvaro-cli: --frame takes a whole number from 0 (a frame, counted from 0), not '1.5'\n"},
      {"extract with two choices", {"extract", "c.p2v", "--frame", "1", "--all", "--output", "x"},
       "kelvaro-cli: --frame and --all exclude each other\n"},
#ifndef _WIN32  // Windows passes arguments as UTF-16: no invalid bytes arrive
      // A title is text; file names are taken as the system gives them.
      {"invalid UTF-8", {"create", "--wav", "a", "--last-bitmap", "b", "--title", "caf\xe9", "--output", "o"},
       "kelvaro-cli: the value of --title is not valid UTF-8\n"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = cli(c.args, in.cwd());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, c.firstLine + hint(c.args));
    // A refused command line must not start the log: stdout stays empty, unlike the failed runs
    // that have already printed "Creating Video...".
    EXPECT_EQ(r.out, "");
  }
}

// After each fixed text one more line names the file and the fix; a file
// that is not what its option takes is said so before the report's fields.
TEST(Cli, MessagesNameTheFileAndTheFix) {
  Inputs in;
  fs::create_directories(in.dir / "more");
  const fs::path more = in.dir / "more";
  // s1 and s3 have 1200 bytes and s2, written next, has 1000. The last bitmap sets the size, so
  // frame 2 is the one that falls short.
  for (const char* name : {"s1.bmp", "s3.bmp"}) writeFile(more / name, makeBmp(8, 6, 24, 1200, 1));
  writeFile(more / "s2.bmp", makeBmp(8, 6, 24, 1000, 1));
  Bytes png = makeBmp(8, 6, 24, 600, 2);
  // Only the first four bytes change and the rest stays a bitmap of the right length. The file is
  // thus recognized as PNG by its start, yet the series can still be read to its end, which is why
  // create warns and then completes.
  png[0] = 0x89, png[1] = 'P', png[2] = 'N', png[3] = 'G';
  for (const char* name : {"p1.bmp", "p2.bmp", "p3.bmp"}) writeFile(more / name, png);
  // The name has 16 letters and underscores plus 4 digits, 20 characters, over the 15 allowed for
  // a series from zero. No frame 0 lies beside it here, so the advice can only say FILE; in zero/
  // it exists, and the advice must name it.
  writeFile(more / "a_very_long_name0003.bmp", makeBmp(8, 6, 24, 600, 3));
  fs::create_directories(in.dir / "zero");
  writeFile(in.dir / "zero" / "a_very_long_name0000.bmp", makeBmp(8, 6, 24, 600, 3));
  writeFile(in.dir / "zero" / "a_very_long_name0001.bmp", makeBmp(8, 6, 24, 600, 3));
  writeFile(more / "second.wav", makeWav(WavSpec{.audioBytes = 176400}));  // 1 s at 44100 x 2 x 16 bits
  // 4000 bytes of filler behind an ID3 start, so there is no RIFF header and no data tag to find:
  // the warning comes first, then "Read Failed."
  Bytes mp3(4000, 0x55);
  const std::uint8_t id3[] = {'I', 'D', '3', 4, 0, 0};
  std::copy(std::begin(id3), std::end(id3), mp3.begin());
  writeFile(more / "song.wav", mp3);

  const std::string readFailed = "kelvaro-cli: Read Failed.\n";
  // The same warning from info, check and create.
  const std::string pngWarning =
      "kelvaro-cli: warning: "s + native("more/p3.bmp") +
      " is not a BMP file (it starts with \"\\x89PNG\"), so the report's width, height and bpp are not a "
      "bitmap's: convert the frames to BMP, e.g. convert IN -type TrueColor BMP3:OUT.bmp\n";
  // For "the sound runs out", a frame at 2 frames/s takes 88200 bytes. The WAV's 176400 bytes
  // cover two frames, so the third is the one named, and three would need 264600 bytes, or 1.500
  // s.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {"a frame in the middle is missing",
       {"create", "--wav", "clips/tone.wav", "--first-bitmap", "clips/frame0001.bmp", "--last-bitmap",
        "clips/frame0120.bmp", "--output", "m.p2v"},
       "kelvaro-cli: BMP File read fail 1.\n"
       "kelvaro-cli: frame 4, "s + native("clips/frame0004.bmp") +
           ", does not exist: every index from 1 to 120 needs a bitmap file, named with 4 digits (kelvaro-cli "
           "check lists the missing ones)\n"},
      {"a frame is shorter than the last",
       {"create", "--wav", "clips/tone.wav", "--first-bitmap", "more/s1.bmp", "--last-bitmap", "more/s3.bmp",
        "--output", "s.p2v"},
       "kelvaro-cli: BMP File read fail 2.\n"
       "kelvaro-cli: frame 2, "s + native("more/s2.bmp") +
           ", holds 1000 bytes, fewer than the last bitmap's 1200: make every bitmap of the series the same size "
           "and bit depth\n"},
      {"the sound runs out",
       {"create", "--wav", "more/second.wav", "--first-bitmap", "clips/frame0001.bmp", "--last-bitmap",
        "clips/frame0003.bmp", "--frame-rate", "2", "--output", "w.p2v"},
       "kelvaro-cli: Wav file read fail 1.\n"
       "kelvaro-cli: more/second.wav holds 1.000 s of sound (176400 bytes behind its \"data\" tag); the 3 frames "
       "at 2 frames/s need 1.500 s (264600 bytes), so the sound ends at frame 3: use a longer WAV file, fewer "
       "frames or a higher frame rate\n"},
      {"a long name from zero, no first file",
       {"info", "--wav", "clips/tone.wav", "--last-bitmap", "more/a_very_long_name0003.bmp"},
       "kelvaro-cli: error: Invalid argument.\n"
       "kelvaro-cli: the last bitmap's name, a_very_long_name0003, has 20 characters before its extension; a "
       "series that starts at 0 is read from names of up to 15: name its first bitmap with --first-bitmap FILE\n"},
      {"a long name from zero, its first file there",
       {"info", "--wav", "clips/tone.wav", "--last-bitmap", "zero/a_very_long_name0001.bmp"},
       "kelvaro-cli: error: Invalid argument.\n"
       "kelvaro-cli: the last bitmap's name, a_very_long_name0001, has 20 characters before its extension; a "
       "series that starts at 0 is read from names of up to 15: name its first bitmap, --first-bitmap " +
           native("zero/a_very_long_name0000.bmp") + "\n"},
      {"a first name too short",
       {"info", "--wav", "clips/tone.wav", "--first-bitmap", "more/s1.bmp", "--last-bitmap", "clips/frame0003.bmp"},
       "kelvaro-cli: error: Invalid argument.\n"
       "kelvaro-cli: the first bitmap's name, s1 (2 characters), is two or more characters shorter than the last "
       "bitmap's, frame0003 (9), so its index digits cannot be read at the same places: give the first and the "
       "last bitmap of one series\n"},
      {"the WAV file as the last bitmap",
       {"info", "--wav", "clips/tone.wav", "--last-bitmap", "clips/tone.wav"},
       "kelvaro-cli: error: Encountered a sharing violation while accessing "s + native("clips/tone.wav") + ".\n"
       "kelvaro-cli: "s + native("clips/tone.wav") +
           " is given as the WAV file and as the last bitmap; no other program holds it: give the sound as --wav "
           "and the series' last bitmap as --last-bitmap\n"},
      {"an MP3 file named .wav",
       {"info", "--wav", "more/song.wav", "--last-bitmap", "clips/frame0003.bmp"},
       "kelvaro-cli: warning: more/song.wav is not a RIFF/WAVE file (it starts with \"ID3\\x04\"), so the "
       "report's Wav fields are not a WAV header's: convert the sound to a PCM WAV file, e.g. ffmpeg -i IN -ar "
       "44100 -ac 2 -c:a pcm_s16le OUT.wav\n" + readFailed},
      {"a PNG file named .bmp",
       {"create", "--wav", "clips/tone.wav", "--first-bitmap", "more/p1.bmp", "--last-bitmap", "more/p3.bmp",
        "--output", "p.p2v"},
       pngWarning + "kelvaro-cli: Video creation complete.\n"},
      {"a PNG file named .bmp, info",
       {"info", "--wav", "clips/tone.wav", "--first-bitmap", "more/p1.bmp", "--last-bitmap", "more/p3.bmp"},
       pngWarning},
      {"a PNG file named .bmp, check",
       {"check", "--wav", "clips/tone.wav", "--first-bitmap", "more/p1.bmp", "--last-bitmap", "more/p3.bmp"},
       pngWarning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = cli(c.args, in.cwd());
    // stderr must match to the last character, so an extra or repeated line fails too. The status
    // is not part of these cases.
    EXPECT_EQ(r.err, c.err);
  }
  // check gives the same advice for the stop it finds.
  const auto check = cli({"check", "--wav", "more/second.wav", "--first-bitmap", "clips/frame0001.bmp",
                          "--last-bitmap", "clips/frame0003.bmp", "--frame-rate", "2"},
                         in.cwd());
  // check has to end with 1 for a series that create would stop on. Its message is searched for
  // rather than compared whole, so other lines may stand around it.
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_NE(check.err.find("kelvaro-cli: more/second.wav holds 1.000 s of sound"), std::string::npos) << check.err;
  // The failing and the warning runs alike must leave the clips/ files as they were.
  in.expectUnchanged();
}

TEST(Cli, HelpAndVersion) {
  // No working folder is given here, as neither the version nor the help needs an input file.
  const auto version = cli({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "kelvaro-cli 1.0.0.1\n");
  // The help comes from the options themselves: the commands with their
  // summaries, then each command's options with their value names.
  struct HelpCase {
    // parts are pieces of text that must appear somewhere in the help, in whatever order. The
    // wording around them can change without touching the table, but renaming an option or its
    // value name, such as "--frame K", has to be followed here.
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> parts;
  };
  const HelpCase cases[] = {
      // The top help names both ways in: a BMP series with a WAV file, and a video.
      {"top",
       {"--help"},
       {"Usage: kelvaro-cli", "BMP files and one WAV file, or a video file", "info", "create", "check", "inspect",
        "extract", "import", "Exit status:"}},
      {"help word", {"help"}, {"Usage: kelvaro-cli", "extract"}},
      {"create", {"create", "--help"}, {"--wav FILE", "--last-bitmap FILE", "--frame-rate N", "--output FILE", "--force"}},
      {"info", {"info", "-h"}, {"--wav FILE", "--raw-log"}},
      {"inspect", {"inspect", "--help"}, {"FILE.p2v", "--json"}},
      {"extract", {"extract", "--help"}, {"--frame K", "--all", "--audio", "--output DIR-or-FILE"}},
  };
  for (const HelpCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto help = cli(c.args);
    EXPECT_EQ(help.exitCode, 0);
    // Help that was asked for goes to stdout with status 0; the hint after a usage error goes to
    // stderr with status 2.
    EXPECT_EQ(help.err, "");
    for (const std::string& part : c.parts) EXPECT_NE(help.out.find(part), std::string::npos) << part << "\n" << help.out;
  }
  // info takes no frame rate, so its help names none.
  EXPECT_EQ(cli({"info", "--help"}).out.find("--frame-rate"), std::string::npos);
}

// A build without FFmpeg's libraries (Windows) says so; one with them has the command.
TEST(Cli, ImportIsThereOrSaysThisBuildHasNone) {
  // No clip.mp4 may lie in the folder the tests run from, since the build with import is expected
  // to report it as not found.
  const auto r = cli({"import", "clip.mp4", "--output", "clip.p2v"});
  // Both kinds of build end with 1, so the message is what tells them apart. The condition is an
  // ordinary if, not a preprocessor one, so both branches are compiled in each build and must stay
  // valid code.
  if (KELVARO_CLI_HAS_IMPORT) {
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("clip.mp4 was not found."), std::string::npos) << r.err;
    EXPECT_NE(cli({"import", "--help"}).out.find("--output FILE.p2v"), std::string::npos);
  } else {
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("kelvaro-cli: error: this build has no video import"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace kelvaro
