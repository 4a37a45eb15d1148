// kelvaro-cli import end to end: the real program on clips made by ffmpeg,
// its files read back by kelvaro-cli inspect, and every way it can end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/progress_stream.h"
#include "import/clips.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "support/process.h"

namespace kelvaro::import_test {
namespace {

namespace fs = std::filesystem;

// Takes args by value because the program's path is put in front of them, so a caller's list, such
// as a case's args in the tables below, stays as it was.
testing::ProcessResult cli(std::vector<std::string> args) {
  args.insert(args.begin(), KELVARO_CLI_EXE);
  return testing::runProcess(args);
}

// The tests rest on these figures: 2 s at 25 fps make 50 frames, and the sound is at 48000 Hz, not
// the 44100 Hz an import writes by default. The name counts too: cli-tiny becomes the title and,
// with --output-dir, the output's name.
fs::path tinyClip() {
  return makeClip("cli-tiny.mkv", {"-f", "lavfi", "-i", "testsrc=s=32x24:r=25:d=2", "-f", "lavfi", "-i",
                                   "sine=r=48000:d=2", "-c:v", "ffv1", "-c:a", "pcm_s16le"});
}

// A directory iterator gives names in no set order, so they are sorted and can be compared with a
// written list. Comparing the whole list also catches a stray temporary file. A folder that does
// not exist makes the iterator throw.
std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(CliImport, OneCommandWritesAFileInspectCallsComplete) {
  testing::TempDir dir;
  const fs::path out = dir / "clip.p2v";
  const testing::ProcessResult r = cli({"import", tinyClip().string(), "--output", out.string(), "--size", "16x12"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The clip's 25 fps is kept while its sound is resampled: 44100 / 25 = 1764 samples for each
  // frame.
  EXPECT_TRUE(contains(r.out, "50 frames at 25 fps, 16x12 24-bit bitmaps, 44100 Hz 16-bit mono (1764 samples per frame)"))
      << r.out;
  EXPECT_TRUE(contains(r.out, "wrote " + out.string())) << r.out;
  EXPECT_EQ(r.err, "");  // FFmpeg is quiet, and no progress bar off a terminal
  const testing::ProcessResult inspect = cli({"inspect", out.string()});
  EXPECT_EQ(inspect.exitCode, 0) << inspect.out << inspect.err;
  EXPECT_TRUE(contains(inspect.out, "title: cli-tiny")) << inspect.out;
  EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"clip.p2v"});
}

// Four inputs share three jobs, with the unreadable one second in the list, so good videos stand
// both before and after it.
TEST(CliImport, SeveralIntoAFolderWithJobsOneFailingDoesNotStopTheOthers) {
  testing::TempDir dir;
  const fs::path in = dir / "in";
  fs::create_directories(in);
  fs::copy_file(tinyClip(), in / "a.mkv");
  fs::copy_file(tinyClip(), in / "b.mkv");
  fs::copy_file(tinyClip(), in / "c.mkv");
  testing::writeFile(in / "broken.mp4", testing::Bytes(3000, 0x55));
  const fs::path out = dir / "out";  // made by the run
  const testing::ProcessResult r =
      cli({"import", (in / "a.mkv").string(), (in / "broken.mp4").string(), (in / "b.mkv").string(),
           (in / "c.mkv").string(), "--output-dir", out.string(), "--jobs", "3", "--size", "8x8"});
  // One failure is enough for status 1, though three of the four files were written.
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(contains(r.err, "broken.mp4 is not a video file FFmpeg can read")) << r.err;
  EXPECT_TRUE(contains(r.err, "kelvaro-cli: imported 3 of 4 videos; failed: " + (in / "broken.mp4").string())) << r.err;
  // The broken input leaves neither an output nor a temporary file in the folder.
  EXPECT_EQ(filesIn(out), (std::vector<std::string>{"a.p2v", "b.p2v", "c.p2v"}));
  for (const char* name : {"a.p2v", "b.p2v", "c.p2v"}) {
    const testing::ProcessResult inspect = cli({"inspect", (out / name).string()});
    EXPECT_EQ(inspect.exitCode, 0) << name << inspect.out;
  }
  // the same bytes as one at a time
  const testing::ProcessResult single =
      cli({"import", (in / "a.mkv").string(), "--output", (dir / "single.p2v").string(), "--size", "8x8"});
  ASSERT_EQ(single.exitCode, 0) << single.err;
  // Both runs read the same a.mkv but write to different names, so equal bytes show that neither
  // the parallel jobs nor the output's name has a part in what is written.
  EXPECT_EQ(testing::readFile(dir / "single.p2v"), testing::readFile(out / "a.p2v"));
}

// Runs a table of refused or failing imports against one folder and checks after each that the
// folder is unchanged. Status 1 goes with trouble in the files or the size of the result, status 2
// with options that are refused by themselves or in combination.
TEST(CliImport, EndingsAndMessages) {
  testing::TempDir dir;
  const std::string clip = tinyClip().string();
  // These three bytes serve as an output that already exists, as an input that is no media file,
  // and at the end as the file that --force replaces.
  testing::writeFile(dir / "kept.p2v", testing::Bytes{1, 2, 3});
  const fs::path cut = dir / "cut.mkv";
  {
    testing::Bytes bytes = testing::readFile(makeClip("cli-long.mkv", {"-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=8",
                                                                       "-c:v", "ffv1"}));
    // Half of an 8 s clip still opens as a video, so the run fails at the missing frames and not
    // at the file's start.
    bytes.resize(bytes.size() / 2);
    testing::writeFile(cut, bytes);
  }
  // Nothing may ever be made at this path: some cases name it as the output file, others as the
  // output folder, and the check of the folder's list covers both.
  const std::string out = (dir / "out.p2v").string();
  // The FAT32 case in numbers: a 4096x4096 24-bit bitmap takes 4096 x 4096 x 3 = 50331648 bytes,
  // and 4 GiB holds 85 of them. At 50 fps that is 85 / 50 = 1.700 s, while the 2 s clip needs 100
  // frames.
  struct Case {
    const char* name;
    // The sample rate has to be a multiple of the frame rate. 44110 / 25 is 1764.4, so the
    // neighbours offered are 1764 x 25 = 44100 and 1765 x 25 = 44125; for 22050 at 24 fps they are
    // 918 x 24 = 22032 and 919 x 24 = 22056.
    std::vector<std::string> args;
    int status;
    std::string message;  // on stderr
  } cases[] = {
      {"missing input", {"import", (dir / "none.mp4").string(), "--output", out}, 1, "none.mp4 was not found."},
      {"output exists", {"import", clip, "--output", (dir / "kept.p2v").string()}, 1,
       "kelvaro-cli: error: " + (dir / "kept.p2v").string() + " exists (use --force to replace it)"},
      {"output is a folder", {"import", clip, "--output", dir.path().string()}, 1,
       " is a folder: give the .p2v file to write, e.g. "},
      {"output is a folder, with --force", {"import", clip, "--output", dir.path().string(), "--force"}, 1,
       " is a folder: give the .p2v file to write, e.g. "},
      {"output's folder missing", {"import", clip, "--output", (dir / "none" / "out.p2v").string()}, 1,
       " does not exist: make it first, or write the .p2v file into a folder that exists"},
      {"cut short", {"import", cut.string(), "--output", out}, 1, "cut.mkv is cut short: its picture ends at frame "},
      {"no video stream", {"import", makeClip("cli-sound.wav", {"-f", "lavfi", "-i", "sine=d=1"}).string(), "--output", out},
       1, "cli-sound.wav has no video stream"},
      {"not a media file", {"import", (dir / "kept.p2v").string(), "--output", out}, 1,
       "kept.p2v is not a video file FFmpeg can read"},
      // less than a minute fits: the frames and seconds, not "0 minutes"
      {"past FAT32", {"import", clip, "--output", out, "--size", "4096x4096", "--frame-rate", "50"}, 1,
       "; 85 frames (1.700 s at 50 fps) fit at these settings (--allow-large writes it anyway)"},
      {"rate that does not divide the video's", {"import", clip, "--output", out, "--sample-rate", "44110"}, 2,
       "the nearest that do are 44100 and 44125"},
      {"rates that do not divide", {"import", clip, "--output", out, "--sample-rate", "22050", "--frame-rate", "24"}, 2,
       "the nearest rates that do are 22032 and 22056"},
      {"no output", {"import", clip}, 2, "missing --output FILE.p2v"},
      {"two outputs", {"import", clip, "--output", out, "--output-dir", dir.path().string()}, 2, "excludes"},
      {"two inputs, one file", {"import", clip, clip, "--output", out}, 2, "--output takes one VIDEO"},
      {"same name twice", {"import", clip, clip, "--output-dir", dir.path().string()}, 2,
       "kelvaro-cli: " + clip + " and " + clip + " would both be written to " + (dir / "cli-tiny.p2v").string()},
      {"one name in two folders", {"import", clip, (dir / "x" / "cli-tiny.mp4").string(), "--output-dir", out}, 2,
       "kelvaro-cli: " + clip + " and " + (dir / "x" / "cli-tiny.mp4").string() + " would both be written to " + out +
           "/cli-tiny.p2v"},
      // the video would mix with the report or the messages
      {"output is stdout", {"import", clip, "--output", "/dev/stdout"}, 1,
       "kelvaro-cli: error: /dev/stdout is this run's own stdout or stderr; give a file to write"},
      {"output is stderr", {"import", clip, "--output", "/dev/stderr", "--force"}, 1,
       "kelvaro-cli: error: /dev/stderr is this run's own stdout or stderr; give a file to write"},
      {"frame rate not whole", {"import", clip, "--output", out, "--frame-rate", "29.97"}, 2,
       "kelvaro-cli: --frame-rate takes a whole number from 1 to 1000, not '29.97'"},
      {"frame rate out of range", {"import", clip, "--output", out, "--frame-rate", "0"}, 2,
       "kelvaro-cli: --frame-rate takes a whole number from 1 to 1000, not '0'"},
      {"jobs not a number", {"import", clip, "--output-dir", out, "--jobs", "abc"}, 2,
       "kelvaro-cli: --jobs takes a whole number from 1 to 16, not 'abc'"},
      {"jobs too many", {"import", clip, "--output-dir", out, "--jobs", "17"}, 2,
       "kelvaro-cli: --jobs takes a whole number from 1 to 16, not '17'"},
      {"sample rate not whole", {"import", clip, "--output", out, "--sample-rate", "44100.5"}, 2,
       "kelvaro-cli: --sample-rate takes a whole number from 1000 to 384000, not '44100.5'"},
      {"channels", {"import", clip, "--output", out, "--channels", "3"}, 2, "kelvaro-cli: --channels takes 1 or 2, not '3'"},
      {"bits", {"import", clip, "--output", out, "--bits", "x"}, 2, "kelvaro-cli: --bits takes 8 or 16, not 'x'"},
      {"bitmap bits", {"import", clip, "--output", out, "--bmp-bits", "32"}, 2,
       "kelvaro-cli: --bmp-bits takes 24, 16 or 8, not '32'"},
      {"bad fit", {"import", clip, "--output", out, "--fit", "zoom"}, 2, "--fit"},
      {"bad size", {"import", clip, "--output", out, "--size", "0x10"}, 2, "--size takes WIDTHxHEIGHT"},
      {"bad time", {"import", clip, "--output", out, "--start", "1:75"}, 2, "--start takes seconds or [HH:]MM:SS"},
      {"jobs without a folder", {"import", clip, "--output", out, "--jobs", "2"}, 2, "--jobs requires --output-dir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::ProcessResult r = cli(c.args);
    EXPECT_EQ(r.exitCode, c.status) << r.err;
    // The message is looked for as a part of stderr, so a case may give just the words that tell
    // its ending from the others.
    EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    // nothing left behind, and the file that was there keeps its bytes
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"cut.mkv", "kept.p2v"}));
    // Checked inside the loop so that the trace names the case that did the damage, also where
    // kept.p2v was only the input.
    EXPECT_EQ(testing::readFile(dir / "kept.p2v"), (testing::Bytes{1, 2, 3}));
  }
  // --force replaces it
  const testing::ProcessResult forced = cli({"import", clip, "--output", (dir / "kept.p2v").string(), "--force"});
  // This run has to follow the loop, since it overwrites the file whose bytes every case compares.
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  // More than the 512 bytes of the header, so records were written too.
  EXPECT_GT(fs::file_size(dir / "kept.p2v"), 512u);
}

// A name that starts with '-' after "--", and a title the header cuts: one
// note line says so, and the run goes on.
// --progress-stream, for the dialog's Import Video window: stdout holds the
// stream's lines alone, the progress climbs to the frames planned, and the
// run ends with its outcome; the help does not show the option.
TEST(CliImport, TheProgressStreamGivesFramesThenTheOutcome) {
  testing::TempDir dir;
  // Bytes that form no video, so this run fails before it has any progress to tell.
  testing::writeFile(dir / "broken.mp4", testing::Bytes(3000, 0x55));
  struct Case {
    const char* name;
    std::string input;
    int status;
    progress_stream::Kind last;
  };
  const std::vector<Case> cases = {
      {"written", tinyClip().string(), 0, progress_stream::Kind::kDone},
      {"not a video", (dir / "broken.mp4").string(), 1, progress_stream::Kind::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has an output of its own, so the check that a failed run leaves no file cannot
    // meet the file of the run that worked.
    const fs::path out = dir / (std::string(c.name) + ".p2v");
    const testing::ProcessResult r =
        cli({"import", "--progress-stream", c.input, "--output", out.string(), "--size", "8x8"});
    EXPECT_EQ(r.exitCode, c.status) << r.err;
    std::vector<progress_stream::Line> lines;
    std::size_t start = 0;
    // Cuts stdout at its line breaks, with start left behind the last one found. For "a\nb" it
    // ends at 2 while the size is 3, so the check after the loop catches a last line that was not
    // finished.
    for (std::size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::optional<progress_stream::Line> line = progress_stream::parseLine(r.out.substr(start, end - start));
      // A report line or other text mixed into the stream does not parse and fails here.
      ASSERT_TRUE(line.has_value()) << r.out.substr(start, end - start);
      lines.push_back(*line);
    }
    EXPECT_EQ(start, r.out.size()) << "the last line has its line break";
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().kind, c.last) << r.out;
    if (c.status == 0) {
      // The least a finished run gives is progress at 0, progress at 50 and the outcome; the
      // checks below index the list from both ends and need these three.
      ASSERT_GE(lines.size(), 3u);
      EXPECT_EQ(lines.front(), (progress_stream::Line{progress_stream::Kind::kProgress, 0, 50, {}}));
      EXPECT_EQ(lines[lines.size() - 2], (progress_stream::Line{progress_stream::Kind::kProgress, 50, 50, {}}));
      // Stops before the last line, which is the outcome and has no progress to compare. The count
      // must rise strictly, so a line that repeats a count fails as well.
      for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        EXPECT_EQ(lines[i].kind, progress_stream::Kind::kProgress);
        EXPECT_GT(lines[i].done, lines[i - 1].done);
      }
      // The byte count in the message is compared with the size on disk, so it must be that of the
      // finished file.
      EXPECT_EQ(lines.back().text, u"wrote " + fromUtf8KeepingBytes(out.string()) + u" (" +
                                       fromUtf8KeepingBytes(std::to_string(fs::file_size(out))) + u" bytes)");
      EXPECT_EQ(r.err, "");
    } else {
      // The outcome stands alone: an input that cannot be opened gives no progress line, not even
      // one at 0.
      EXPECT_EQ(lines.size(), 1u);
      EXPECT_TRUE(contains(toUtf8(lines.back().text), "is not a video file FFmpeg can read")) << r.out;
      // stderr keeps its error line for a person reading it
      EXPECT_EQ(r.err, "kelvaro-cli: error: " + toUtf8(lines.back().text) + "\n");
      EXPECT_FALSE(fs::exists(out));
    }
  }
  const testing::ProcessResult help = cli({"import", "--help"});
  EXPECT_FALSE(contains(help.out, "progress-stream")) << help.out;
}

// The run's working folder is the temporary one, so the input can be given as the bare name
// -clip.mkv. Without the "--" before it, that name would be read as options.
TEST(CliImport, ANameAfterDashDashAndALongTitle) {
  testing::TempDir dir;
  fs::copy_file(tinyClip(), dir / "-clip.mkv");
  const std::string title(120, 'x');
  const testing::ProcessResult r = testing::runProcess(
      {KELVARO_CLI_EXE, "import", "--output", "clip.p2v", "--size", "8x8", "--title", title, "--", "-clip.mkv"},
      dir.path().string());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Compared as a whole, so a second note or any other message on stderr fails the test.
  EXPECT_EQ(r.err, "kelvaro-cli: -clip.mkv: title: 120 bytes in the 8-bit code page; only the first 99 are stored\n");
  const testing::Bytes file = testing::readFile(dir / "clip.p2v");
  // Guards the read at offset 300 below, which would lie outside a file that is too short.
  ASSERT_GT(file.size(), 512u);
  // The title starts at byte 300. The string is built up to the first zero byte, so it equals 99
  // letters only if byte 399 is zero: the cut title still has its end mark.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + 300)), std::string(99, 'x'));
}

// The file stdout is redirected to, named as the output: refused, and it
// holds no video byte.
TEST(CliImport, TheFileStdoutGoesToIsNoOutput) {
  testing::TempDir dir;
  const std::string log = (dir / "log.txt").string();
  // With sh -c, the arguments after the script become $0, $1 and $2: the program, the clip and the
  // log. The shell opens the log for stdout before exec starts the program, so the file already
  // exists; --force rules out that it is refused merely for existing.
  const testing::ProcessResult r = testing::runProcess(
      {"/bin/sh", "-c", "exec \"$0\" import \"$1\" --output \"$2\" --force > \"$2\"", KELVARO_CLI_EXE,
       tinyClip().string(), log});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.err, "kelvaro-cli: error: " + log + " is this run's own stdout or stderr; give a file to write\n");
  // The redirection emptied the log, so no bytes here means that neither the report nor the video
  // was written to it.
  EXPECT_EQ(testing::readFile(log), testing::Bytes{});
  EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"log.txt"});
}

TEST(CliImport, VerboseShowsFfmpegsMessagesOthersNot) {
  testing::TempDir dir;
  testing::Bytes bytes = testing::readFile(tinyClip());
  // Cutting off the last tenth gives FFmpeg something to complain about. The endings of the two
  // runs are not checked, as only their messages matter here.
  bytes.resize(bytes.size() * 9 / 10);
  testing::writeFile(dir / "cut.mkv", bytes);
  const testing::ProcessResult quiet = cli({"import", (dir / "cut.mkv").string(), "--output", (dir / "a.p2v").string()});
  EXPECT_FALSE(contains(quiet.err, "ffmpeg")) << quiet.err;
  // FFmpeg's own log lines begin with the reader's name in brackets, so this also catches a
  // message that went to stderr directly, without the program's prefix.
  EXPECT_FALSE(contains(quiet.err, "[matroska")) << quiet.err;
  const testing::ProcessResult verbose =
      cli({"import", (dir / "cut.mkv").string(), "--output", (dir / "b.p2v").string(), "--verbose"});
  EXPECT_TRUE(contains(verbose.err, "kelvaro-cli: ffmpeg: ")) << verbose.err;
}

// Two ways to stop a run: Ctrl-C (SIGINT), and the cancel line that the
// progress stream's reader sends on stdin (a Windows GUI has no Ctrl-C to
// send). Either ends the run as an interrupt, status 130, its temporary
// file removed.
TEST(CliImport, InterruptLeavesNothingBehind) {
  // an hour of tiny frames: far longer than it takes to see the run begin
  const fs::path clip = makeClip("cli-hour.mkv", {"-f", "lavfi", "-i", "color=c=red:s=8x8:r=30:d=1,loop=loop=-1:size=30",
                                                  "-t", "3600", "-c:v", "ffv1"});
  // Each case starts the program by hand with fork, as it must be reached while it runs: by a
  // signal to its process id or by a line on its stdin.
  struct Case {
    const char* name;
    bool progressStream;
    std::string stdinText;  // written once the temporary is there
    bool sigint;            // then SIGINT
  };
  const std::vector<Case> cases = {
      {"Ctrl-C", false, "", true},
      {"the cancel line", true, "cancel\n", false},
      {"the cancel line with CR LF", true, "cancel\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directories(out);
    // The strings are made before the fork, so the child builds none and only sets up its
    // descriptors and calls exec.
    const std::string program = KELVARO_CLI_EXE;
    const std::string input = clip.string();
    const std::string output = (out / "hour.p2v").string();
    int toChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      const int devNull = open("/dev/null", O_RDWR);
      dup2(toChild[0], 0);
      // The child gives up its copy of the write end; while it held one, its stdin could never
      // come to an end.
      close(toChild[1]);
      // Nobody reads the output here, and a pipe left unread could fill up and block the run.
      dup2(devNull, 1);
      dup2(devNull, 2);
      // The argument list is fixed and a null pointer would end it, so where the progress stream
      // is not wanted its place is taken by the size given a second time.
      execl(program.c_str(), program.c_str(), "import", input.c_str(), "--output", output.c_str(), "--size", "64x64",
            c.progressStream ? "--progress-stream" : "--size=64x64", static_cast<char*>(nullptr));
      // Reached only if exec failed. _exit leaves the test program's buffers and exit handlers,
      // copied by the fork, alone, and 127 fails the check for 130.
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    close(toChild[0]);
    // wait for the temporary file to appear (or the run to end, which fails below)
    int status = 0;
    // True once waitpid has collected the child. From then on the process id may belong to another
    // process, so it must be neither waited for nor signalled again. The loop below polls without
    // blocking: WNOHANG gives 0 while the child runs.
    bool ended = false;
    while (!ended && filesIn(out).empty()) ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended && !c.stdinText.empty()) {
      ASSERT_EQ(write(toChild[1], c.stdinText.data(), c.stdinText.size()),
                static_cast<ssize_t>(c.stdinText.size()));
    }
    // For the cancel cases this waits for the run to end by itself, so the SIGINT below is sent
    // only in the Ctrl-C case.
    if (!ended && !c.sigint) ended = waitpid(pid, &status, 0) == pid;
    if (!ended) {
      kill(pid, SIGINT);
      waitpid(pid, &status, 0);
    }
    // Kept open until the run is over, so the end of stdin cannot be what stopped it.
    close(toChild[1]);
    // The program has to catch the interrupt and exit by itself; a process killed by SIGINT has no
    // exit status and fails here.
    ASSERT_TRUE(WIFEXITED(status));
    // 130 is 128 + 2, the number of SIGINT, and the cancel line must give the same.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_TRUE(filesIn(out).empty());
  }
}

// The other half of the check in cli_libraries_test: a running import does
// load FFmpeg's libraries, and the loader's account shows them.
TEST(CliImport, ARunningImportLoadsFfmpeg) {
  testing::TempDir dir;
  // env sets LD_DEBUG for this one run; with the value libs, the loader writes its library
  // searches to stderr, where the test looks for them.
  const testing::ProcessResult r = testing::runProcess(
      {"/usr/bin/env", "LD_DEBUG=libs", KELVARO_CLI_EXE, "import", tinyClip().string(), "--output",
       (dir / "clip.p2v").string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.err, "libavcodec")) << r.err;
}

// Installed into a prefix of its own, kelvaro-cli finds its import half
// (libexec/kelvaro beside bin) and imports.
TEST(CliImport, ImportsOnceInstalled) {
  testing::TempDir prefix;
  const testing::ProcessResult installed =
      testing::runProcess({KELVARO_CMAKE_COMMAND, "--install", KELVARO_BUILD_DIR, "--prefix", prefix.path().string()});
  // Everything below runs the installed program, so a failed install ends the test here with its
  // output.
  ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
  // The installed copy is started directly, since the cli helper would run the one in the build
  // folder.
  const std::string program = (prefix / "bin" / "kelvaro-cli").string();
  const fs::path out = prefix / "clip.p2v";
  const testing::ProcessResult r =
      testing::runProcess({program, "import", tinyClip().string(), "--output", out.string(), "--size", "16x12"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "wrote " + out.string())) << r.out;
  const testing::ProcessResult inspect = testing::runProcess({program, "inspect", out.string()});
  EXPECT_EQ(inspect.exitCode, 0) << inspect.out << inspect.err;
}

}  // namespace
}  // namespace kelvaro::import_test
