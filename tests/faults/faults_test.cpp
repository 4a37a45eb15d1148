// Fault injection through the real kelvaro-cli: each case prepares a series
// made by kelvaro-samples, breaks something (the disk, a limit, an input, a
// permission, a system call, a signal), runs create and checks the ending:
// exit status, the message, exactly what the output holds (the complete
// file, or nothing: a file that was there keeps its bytes, and no temporary
// file is left), and every input byte for byte as it was before the run.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "faults/child_process.h"
#include "faults/syscall_faults.h"
#include "p2v/p2v_writer.h"

namespace kelvaro::faults {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

#ifdef KELVARO_UNDER_ASAN
constexpr bool kUnderAsan = true;
#else
constexpr bool kUnderAsan = false;
#endif

constexpr std::size_t kSector = 512;
// The address space a run may use in the memory-bound cases: twice the
// largest buffer those inputs ask for, far below an unbounded allocation.
constexpr rlim_t kAddressSpaceLimit = rlim_t{1} << 30;

bool isRoot() { return ::geteuid() == 0; }

Bytes readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void putLe16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

void putLe32(Bytes& b, std::size_t at, std::uint32_t v) {
  putLe16(b, at, v & 0xFFFF);
  putLe16(b, at + 2, v >> 16);
}

std::uint32_t loadLe32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}

// A 44-byte canonical WAV header ("data" at byte 36) and audioBytes of audio.
Bytes wavFile(std::uint32_t channels, std::uint32_t bits, std::uint32_t sampleRate, std::size_t audioBytes) {
  Bytes b(44 + audioBytes, 0);
  const char* tags = "RIFF....WAVEfmt ";
  for (std::size_t i = 0; i < 16; ++i) b[i] = static_cast<std::uint8_t>(tags[i]);
  putLe32(b, 4, static_cast<std::uint32_t>(36 + audioBytes));
  putLe32(b, 16, 16);
  putLe16(b, 20, 1);
  putLe16(b, 22, channels);
  putLe32(b, 24, sampleRate);
  putLe32(b, 28, sampleRate * channels * bits / 8);
  putLe16(b, 32, channels * bits / 8);
  putLe16(b, 34, bits);
  b[36] = 'd', b[37] = 'a', b[38] = 't', b[39] = 'a';
  putLe32(b, 40, static_cast<std::uint32_t>(audioBytes));
  for (std::size_t i = 0; i < audioBytes; ++i) b[44 + i] = static_cast<std::uint8_t>(i % 251 + 1);
  return b;
}

// Every file and folder under root: regular files by content, the rest by kind.
std::map<std::string, Bytes> snapshot(const fs::path& root) {
  std::map<std::string, Bytes> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::file_status st = it->symlink_status(ec);
    const std::string name = it->path().string();
    if (fs::is_symlink(st)) {
      const std::string target = fs::read_symlink(it->path(), ec).string();
      files[name] = Bytes(target.begin(), target.end());
    } else if (fs::is_regular_file(st)) {
      files[name] = readBytes(it->path());
    } else {
      const std::string kind = fs::is_directory(st) ? "<folder>" : "<other>";
      files[name] = Bytes(kind.begin(), kind.end());
    }
  }
  return files;
}

// Restores owner permissions so that everything can be removed.
void makeRemovable(const fs::path& root) {
  std::error_code ec;
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A series written by kelvaro-samples, and the figures of its layout.
struct Series {
  fs::path dir;
  std::string prefix = "frame";
  int frames = 0;
  fs::path wav;
  fs::path last;
  int fps = 30;

  fs::path frame(int index) const {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", index);
    return dir / (prefix + std::string(digits) + ".bmp");
  }
  // The path the run names a frame by: the frame path rule's ".BMP".
  std::string framePathShown(int index) const {
    const std::string name = frame(index).string();
    return name.substr(0, name.size() - 4) + ".BMP";
  }
};

Series makeSeries(const fs::path& dir, int frames, int width, int height) {
  fs::create_directories(dir);
  ChildSpec options;
  options.argv = {KELVARO_SAMPLES_PATH, "--out", dir.string(), "--frames", std::to_string(frames), "--width",
               std::to_string(width), "--height", std::to_string(height)};
  const ChildResult made = runChild(options);
  EXPECT_EQ(made.exitCode, 0) << made.err;
  Series s;
  s.dir = dir;
  s.frames = frames;
  s.wav = dir / "tone.wav";
  s.last = s.frame(frames - 1);
  return s;
}

// The figures of the layout, from the inputs as they stand before the run.
struct Layout {
  std::size_t bitmapBytes = 0;
  std::size_t audioStart = 0;
  std::size_t audioBytes = 0;
  std::size_t videoArea = 0;
  std::size_t audioArea = 0;
  std::size_t record() const { return videoArea + audioArea; }
};

std::size_t roundUp(std::size_t n) { return (n + kSector - 1) / kSector * kSector; }

Layout layoutOf(const Series& s, int fps) {
  Layout l;
  const Bytes wav = readBytes(s.wav);
  l.bitmapBytes = static_cast<std::size_t>(fs::file_size(s.last));
  // The first "data" at or after byte 36.
  for (std::size_t i = 36; i + 4 <= wav.size(); ++i) {
    if (wav[i] == 'd' && wav[i + 1] == 'a' && wav[i + 2] == 't' && wav[i + 3] == 'a') {
      l.audioStart = i + 8;
      break;
    }
  }
  if (wav.size() >= 44) {
    const std::uint64_t channels = std::uint64_t{wav[22]} | std::uint64_t{wav[23]} << 8;
    const std::uint64_t bits = std::uint64_t{wav[34]} | std::uint64_t{wav[35]} << 8;
    const std::uint64_t samples = loadLe32(wav, 24) / static_cast<std::uint32_t>(fps);
    l.audioBytes = static_cast<std::size_t>(channels * bits * samples / 8);
  }
  l.videoArea = roundUp(l.bitmapBytes);
  l.audioArea = roundUp(l.audioBytes);
  return l;
}

// The bytes the first `records` frame records must hold (plus the video area
// of the next one), built from the input files as they stood before the run.
struct Expected {
  std::map<int, Bytes> frames;  // index -> the frame file's bytes
  Bytes wav;
  Layout layout;
};

Expected expectedFrom(const Series& s, int fps) {
  Expected e;
  e.layout = layoutOf(s, fps);
  e.wav = readBytes(s.wav);
  for (int i = 0; i < s.frames; ++i) {
    std::error_code ec;
    if (fs::is_regular_file(s.frame(i), ec)) e.frames[i] = readBytes(s.frame(i));
  }
  return e;
}

// Checks output against header + `records` records (+ the next video area).
void expectRecords(const Bytes& out, const Expected& e, int records, bool videoOfNext, int frames) {
  const Layout& l = e.layout;
  const std::size_t length = kSector + static_cast<std::size_t>(records) * l.record() + (videoOfNext ? l.videoArea : 0);
  ASSERT_EQ(out.size(), length);
  ASSERT_GE(out.size(), kSector);
  EXPECT_EQ(loadLe32(out, 0), 0x46563250u) << "magic P2VF";
  EXPECT_EQ(static_cast<std::int32_t>(loadLe32(out, 12)), frames) << "the planned frame count";
  const int areas = records * 2 + (videoOfNext ? 1 : 0);
  for (int a = 0; a < areas; ++a) {
    const int k = a / 2;
    const bool video = a % 2 == 0;
    const std::size_t at = kSector + static_cast<std::size_t>(k) * l.record() + (video ? 0 : l.videoArea);
    Bytes want(video ? l.videoArea : l.audioArea, 0);
    if (video) {
      const Bytes& frame = e.frames.at(k);
      std::copy(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(l.bitmapBytes), want.begin());
    } else {
      const std::size_t from = l.audioStart + static_cast<std::size_t>(k) * l.audioBytes;
      std::copy(e.wav.begin() + static_cast<std::ptrdiff_t>(from),
                e.wav.begin() + static_cast<std::ptrdiff_t>(from + l.audioBytes), want.begin());
    }
    ASSERT_TRUE(std::equal(want.begin(), want.end(), out.begin() + static_cast<std::ptrdiff_t>(at)))
        << (video ? "video" : "audio") << " area of frame " << k;
  }
}

// The temporary files a run leaves in folder (none, once it has ended).
std::vector<fs::path> temporaryFiles(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); it != fs::directory_iterator(); it.increment(ec)) {
    if (it->path().filename().string().ends_with(".tmp")) found.push_back(it->path());
  }
  return found;
}

void expectNoSanitizerReport(const ChildResult& r) {
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("runtime error:"), std::string::npos) << r.err;
}

// One folder per case under the test's temporary folder: in/ holds the
// series, out/ the output.
class CaseFolder {
 public:
  CaseFolder() {
    std::string pattern = (fs::path(testing::TempDir()) / "kelvaro-faults-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_root = pattern;
    // Reachable by the unprivileged user of the permission cases.
    fs::permissions(m_root, fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
    fs::create_directories(out());
    fs::permissions(out(), fs::perms::all);
  }
  ~CaseFolder() {
    makeRemovable(m_root);
    std::error_code ec;
    fs::remove_all(m_root, ec);
  }
  CaseFolder(const CaseFolder&) = delete;
  CaseFolder& operator=(const CaseFolder&) = delete;

  fs::path in() const { return m_root / "in"; }
  fs::path out() const { return m_root / "out"; }
  const fs::path& root() const { return m_root; }

 private:
  fs::path m_root;
};

// A copy of kelvaro-cli that the unprivileged user can reach: the build tree
// may sit in a folder only its owner can enter (a clone under /root, say).
class ReachableCli {
 public:
  ReachableCli() {
    std::string pattern = (fs::path(testing::TempDir()) / "kelvaro-faults-cli-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_folder = pattern;
    fs::permissions(m_folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    fs::copy_file(KELVARO_CLI_PATH, path());
    fs::permissions(path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  }
  ~ReachableCli() {
    std::error_code ec;
    fs::remove_all(m_folder, ec);
  }
  ReachableCli(const ReachableCli&) = delete;
  ReachableCli& operator=(const ReachableCli&) = delete;
  fs::path path() const { return m_folder / "kelvaro-cli"; }

 private:
  fs::path m_folder;
};

// ---------------------------------------------------------------------------
// The fault table: one run each, on a 5-frame series (0..4) of 16 x 16 x 24
// bitmaps (822 bytes, 2 sectors) and a 16-bit stereo tone at 44100 Hz
// (5880 audio bytes, 12 sectors, a frame at 30 frames per second).

enum class Output {
  kComplete,      // the header and every record
  kNone,          // not written: absent, or as it was
  kNotInspected,  // a device or a file gone with the child's private tmpfs
};

struct CaseRun {
  Series series;
  fs::path wav;
  fs::path last;
  std::optional<fs::path> first;
  std::string output;
  bool force = true;
  std::vector<std::string> extra;  // more options (--frame-rate N)
  int fps = 30;
  ChildSpec options;
  bool needsUnprivileged = false;
  std::vector<int> held;  // descriptors the test holds during the run
  fs::path outFolder;
};

struct Case {
  std::string_view name;
  std::function<void(CaseRun&)> prepare;
  int exitCode;
  std::string_view message;  // a line of stderr; {out} {wav} {last} {in} {frame2} are filled in
  Output output;
};

void resize(const fs::path& p, std::uintmax_t n) { fs::resize_file(p, n); }

void replaceBy(const fs::path& p, const std::function<void(const fs::path&)>& make) {
  fs::remove(p);
  make(p);
}

void setFps(CaseRun& r, int fps) {
  r.fps = fps;
  r.extra = {"--frame-rate", std::to_string(fps)};
}

// Every frame of the series becomes n bytes: its first n, or more of a pattern.
void resizeAllFrames(CaseRun& r, std::size_t n) {
  for (int i = 0; i < r.series.frames; ++i) {
    Bytes b = readBytes(r.series.frame(i));
    const std::size_t old = b.size();
    b.resize(n);
    for (std::size_t k = old; k < n; ++k) b[k] = static_cast<std::uint8_t>(k * 13 + static_cast<std::size_t>(i));
    writeBytes(r.series.frame(i), b);
  }
}

const Case kCases[] = {
    // Full disks and limits.
    {"output_on_dev_full", [](CaseRun& r) { r.output = "/dev/full"; }, 1,
     "kelvaro-cli: error: Disk full while accessing /dev/full.", Output::kNotInspected},
    {"output_on_a_full_tmpfs",
     [](CaseRun& r) {
       const fs::path small = r.outFolder / "small";
       fs::create_directories(small);
       r.options.tmpfsAt = small.string();
       r.options.tmpfsBytes = 16 * 1024;  // the complete file needs 36352 bytes
       r.output = (small / "out.p2v").string();
     },
     1, "kelvaro-cli: error: Disk full while accessing {out}.", Output::kNotInspected},
    {"file_size_limit_below_the_output",
     [](CaseRun& r) { r.options.fileSizeLimit = 512 + 14 * 512 + 100; }, 1,
     "kelvaro-cli: error: Disk full while accessing {out}.", Output::kNone},
    // Frames that vanish or change before their turn in the loop.
    {"frame_removed", [](CaseRun& r) { fs::remove(r.series.frame(2)); }, 1, "kelvaro-cli: BMP File read fail 1.",
     Output::kNone},
    {"frame_truncated", [](CaseRun& r) { resize(r.series.frame(2), 821); }, 1, "kelvaro-cli: BMP File read fail 2.",
     Output::kNone},
    {"frame_emptied", [](CaseRun& r) { resize(r.series.frame(2), 0); }, 1, "kelvaro-cli: BMP File read fail 2.",
     Output::kNone},
    {"frame_replaced_by_a_folder",
     [](CaseRun& r) { replaceBy(r.series.frame(2), [](const fs::path& p) { fs::create_directory(p); }); }, 1,
     "kelvaro-cli: BMP File read fail 1.", Output::kNone},
    {"frame_replaced_by_a_fifo",
     [](CaseRun& r) { replaceBy(r.series.frame(2), [](const fs::path& p) { ::mkfifo(p.c_str(), 0644); }); }, 1,
     "kelvaro-cli: BMP File read fail 1.", Output::kNone},
    {"frame_replaced_by_a_link_to_dev_zero",
     [](CaseRun& r) { replaceBy(r.series.frame(2), [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }); }, 1,
     "kelvaro-cli: BMP File read fail 1.", Output::kNone},
    {"frame_longer_than_the_last",
     [](CaseRun& r) {
       Bytes b = readBytes(r.series.frame(2));
       b.resize(b.size() + 1000, 0xEE);
       writeBytes(r.series.frame(2), b);
     },
     0, "kelvaro-cli: Video creation complete.", Output::kComplete},
    {"wav_truncated_inside_frame_2",
     [](CaseRun& r) { resize(r.wav, 44 + 2 * 5880 + 2940); }, 1, "kelvaro-cli: Wav file read fail 1.", Output::kNone},
    // Permissions (as an unprivileged user when the suite runs as root).
    {"wav_unreadable",
     [](CaseRun& r) {
       r.needsUnprivileged = true;
       fs::permissions(r.wav, fs::perms::none);
     },
     1, "kelvaro-cli: error: Access to {wav} was denied.", Output::kNone},
    {"last_bitmap_unreadable",
     [](CaseRun& r) {
       r.needsUnprivileged = true;
       fs::permissions(r.last, fs::perms::none);
     },
     1, "kelvaro-cli: error: Access to {last} was denied.", Output::kNone},
    {"frame_unreadable",
     [](CaseRun& r) {
       r.needsUnprivileged = true;
       fs::permissions(r.series.frame(2), fs::perms::none);
     },
     1, "kelvaro-cli: BMP File read fail 1.", Output::kNone},
    {"output_folder_without_write_permission",
     [](CaseRun& r) {
       r.needsUnprivileged = true;
       fs::permissions(r.outFolder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
     },
     1, "kelvaro-cli: Unable to open output file.", Output::kNone},
    {"output_file_read_only",
     [](CaseRun& r) {
       r.needsUnprivileged = true;
       writeBytes(r.output, Bytes{'o', 'l', 'd'});
       fs::permissions(r.output, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
     },
     1, "kelvaro-cli: Unable to open output file.", Output::kNone},
    // The output is one of the inputs: refused, the input untouched.
    {"output_is_the_wav", [](CaseRun& r) { r.output = r.wav.string(); }, 1, "kelvaro-cli: Unable to open output file.",
     Output::kNone},
    {"output_is_a_frame_spelled_otherwise",
     [](CaseRun& r) { r.output = (r.series.dir / "." / "frame0002.bmp").string(); }, 1,
     "kelvaro-cli: Unable to open output file.", Output::kNone},
    {"output_is_the_last_bitmap_through_a_link",
     [](CaseRun& r) {
       fs::create_symlink(r.last, r.outFolder / "link.p2v");
       r.output = (r.outFolder / "link.p2v").string();
     },
     1, "kelvaro-cli: Unable to open output file.", Output::kNone},
    {"output_is_a_hard_link_to_a_frame",
     [](CaseRun& r) {
       fs::create_hard_link(r.series.frame(2), r.outFolder / "video.p2v");
       r.output = (r.outFolder / "video.p2v").string();
     },
     1, "kelvaro-cli: Unable to open output file.", Output::kNone},
    {"output_is_a_hard_link_to_the_wav",
     [](CaseRun& r) {
       fs::create_hard_link(r.wav, r.outFolder / "video.p2v");
       r.output = (r.outFolder / "video.p2v").string();
     },
     1, "kelvaro-cli: Unable to open output file.", Output::kNone},
    {"output_is_a_folder", [](CaseRun& r) { fs::create_directory(r.output); }, 1,
     "kelvaro-cli: Unable to open output file.", Output::kNone},
    {"output_is_a_fifo_without_a_reader", [](CaseRun& r) { ::mkfifo(r.output.c_str(), 0644); }, 1,
     "kelvaro-cli: Unable to open output file.", Output::kNone},
    {"output_exists_without_force",
     [](CaseRun& r) {
       writeBytes(r.output, Bytes{'o', 'l', 'd'});
       r.force = false;
     },
     1, "kelvaro-cli: error: {out} exists (use --force to replace it)", Output::kNone},
    // Inputs that are not there, not files, or held.
    {"wav_missing", [](CaseRun& r) { fs::remove(r.wav); }, 1, "kelvaro-cli: error: {wav} was not found.", Output::kNone},
    {"wav_is_a_folder", [](CaseRun& r) { replaceBy(r.wav, [](const fs::path& p) { fs::create_directory(p); }); }, 1,
     "kelvaro-cli: error: {wav} is not a regular file.", Output::kNone},
    {"wav_is_a_fifo", [](CaseRun& r) { replaceBy(r.wav, [](const fs::path& p) { ::mkfifo(p.c_str(), 0644); }); }, 1,
     "kelvaro-cli: error: {wav} is not a regular file.", Output::kNone},
    {"wav_is_a_link_to_dev_zero",
     [](CaseRun& r) { replaceBy(r.wav, [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }); }, 1,
     "kelvaro-cli: error: {wav} is not a regular file.", Output::kNone},
    {"last_bitmap_is_a_folder",
     [](CaseRun& r) { replaceBy(r.last, [](const fs::path& p) { fs::create_directory(p); }); }, 1,
     "kelvaro-cli: error: {last} is not a regular file.", Output::kNone},
    {"wav_held_by_another_run",
     [](CaseRun& r) {
       const int fd = ::open(r.wav.c_str(), O_RDONLY | O_CLOEXEC);
       ::flock(fd, LOCK_EX);
       r.held.push_back(fd);
     },
     1, "kelvaro-cli: error: Encountered a sharing violation while accessing {wav}.", Output::kNone},
    // Started with stdout and stderr closed: the message has nowhere to go,
    // and above all not into the output file.
    {"stdout_and_stderr_closed",
     [](CaseRun& r) {
       r.options.closeStdoutAndStderr = true;
       fs::remove(r.series.frame(2));
     },
     1, "", Output::kNone},
    // Malformed inputs.
    {"wav_of_0_bytes", [](CaseRun& r) { writeBytes(r.wav, {}); }, 1, "kelvaro-cli: Read Failed.", Output::kNone},
    {"wav_of_44_bytes_without_audio", [](CaseRun& r) { writeBytes(r.wav, wavFile(2, 16, 44100, 0)); }, 1,
     "kelvaro-cli: Wav file read fail 1.", Output::kNone},
    {"wav_0xffff_channels_x_0xffff_bits", [](CaseRun& r) { writeBytes(r.wav, wavFile(0xFFFF, 0xFFFF, 44100, 64)); }, 1,
     "kelvaro-cli: error: The audio of one frame is too large: 65535 channels x 65535 bits x 1470 samples per frame "
     "leaves the 32-bit range.",
     Output::kNone},
    {"wav_sample_rate_0xffffffff_at_1_frame_per_second",
     [](CaseRun& r) {
       writeBytes(r.wav, wavFile(1, 8, 0xFFFFFFFF, 64));
       setFps(r, 1);
     },
     1,
     "kelvaro-cli: error: The audio of one frame is too large: 1 channels x 8 bits x 4294967295 samples per frame "
     "leaves the 32-bit range.",
     Output::kNone},
    {"wav_65535_channels_of_16_bits_asks_192_mb", [](CaseRun& r) { writeBytes(r.wav, wavFile(0xFFFF, 16, 44100, 64)); }, 1,
     "kelvaro-cli: Wav file read fail 1.", Output::kNone},
    {"wav_0_channels_of_0_bits", [](CaseRun& r) { writeBytes(r.wav, wavFile(0, 0, 44100, 64)); }, 0,
     "kelvaro-cli: Video creation complete.", Output::kComplete},
    {"frame_rate_2147483647", [](CaseRun& r) { setFps(r, 2147483647); }, 0, "kelvaro-cli: Video creation complete.",
     Output::kComplete},
    {"frame_rate_minus_2147483648",
     [](CaseRun& r) { r.extra = {"--frame-rate", "-2147483648"}; }, 1, "kelvaro-cli: Invalid Frame Rate.",
     Output::kNone},
    {"frame_rate_0", [](CaseRun& r) { r.extra = {"--frame-rate", "0"}; }, 1, "kelvaro-cli: Invalid Frame Rate.",
     Output::kNone},
    {"bitmaps_of_0_bytes", [](CaseRun& r) { resizeAllFrames(r, 0); }, 0, "kelvaro-cli: Video creation complete.",
     Output::kComplete},
    {"bitmaps_of_53_bytes", [](CaseRun& r) { resizeAllFrames(r, 53); }, 0, "kelvaro-cli: Video creation complete.",
     Output::kComplete},
    {"bitmaps_of_54_bytes", [](CaseRun& r) { resizeAllFrames(r, 54); }, 0, "kelvaro-cli: Video creation complete.",
     Output::kComplete},
    {"bitmaps_of_511_bytes", [](CaseRun& r) { resizeAllFrames(r, 511); }, 0, "kelvaro-cli: Video creation complete.",
     Output::kComplete},
    {"bitmaps_of_512_bytes", [](CaseRun& r) { resizeAllFrames(r, 512); }, 0, "kelvaro-cli: Video creation complete.",
     Output::kComplete},
    {"bitmaps_of_513_bytes", [](CaseRun& r) { resizeAllFrames(r, 513); }, 0, "kelvaro-cli: Video creation complete.",
     Output::kComplete},
    {"last_bitmap_of_0_bytes", [](CaseRun& r) { resize(r.last, 0); }, 0, "kelvaro-cli: Video creation complete.",
     Output::kComplete},
    {"names_with_spaces_quotes_newlines_and_non_ascii",
     [](CaseRun& r) {
       const std::string prefix = "my \"clip\" 'x'\n\xC3\xA9t\xC3\xA9 ";
       for (int i = 0; i < r.series.frames; ++i) {
         const fs::path from = r.series.frame(i);
         fs::rename(from, r.series.dir / (prefix + from.filename().string().substr(5)));
       }
       r.series.prefix = prefix;
       r.series.last = r.series.frame(r.series.frames - 1);
       r.last = r.series.last;
       // A title this long has more than 15 characters: the all-zeros mode
       // refuses it, so the first bitmap is named.
       r.first = r.series.frame(0);
       r.output = (r.outFolder / (prefix + "out.p2v")).string();
     },
     0, "kelvaro-cli: Video creation complete.", Output::kComplete},
    // Latin-1 bytes in the folder, the frames, the WAV and the output: legal
    // names on Linux, used as the system gives them.
    {"names_that_are_not_utf8",
     [](CaseRun& r) {
       const fs::path latin = r.series.dir.parent_path() / "caf\xE9";
       fs::create_directory(latin);
       const std::string prefix = "d\xE9j\xE0 ";
       for (int i = 0; i < r.series.frames; ++i) {
         fs::rename(r.series.frame(i), latin / (prefix + r.series.frame(i).filename().string().substr(5)));
       }
       fs::rename(r.wav, latin / "\xE9t\xE9.wav");
       r.series.dir = latin;
       r.series.prefix = prefix;
       r.series.wav = latin / "\xE9t\xE9.wav";
       r.wav = r.series.wav;
       r.series.last = r.series.frame(r.series.frames - 1);
       r.last = r.series.last;
       r.first = r.series.frame(0);
       r.output = (r.outFolder / "vid\xE9o.p2v").string();
     },
     0, "kelvaro-cli: Video creation complete.", Output::kComplete},
    {"wav_path_of_4096_bytes",
     [](CaseRun& r) { r.wav = r.series.dir / std::string(4096 - r.series.dir.string().size() - 1, 'w'); }, 1,
     "contains an incorrect path.", Output::kNone},
    {"output_path_of_4096_bytes",
     [](CaseRun& r) { r.output = (r.outFolder / std::string(4096 - r.outFolder.string().size() - 1, 'o')).string(); }, 1,
     "kelvaro-cli: Unable to open output file.", Output::kNone},
    {"titles_that_wrap_the_frame_count",
     [](CaseRun& r) {
       fs::copy_file(r.last, r.series.dir / "x2147483647.bmp");
       fs::copy_file(r.last, r.series.dir / "x2147483648.bmp");
       r.first = r.series.dir / "x2147483647.bmp";
       r.last = r.series.dir / "x2147483648.bmp";
     },
     1,
     "kelvaro-cli: error: The series from index 2147483647 to -2147483648 gives -4294967294 frames, below "
     "-2147483648.",
     Output::kNone},
    // The refusal of an output that is a frame looks at the few names the
    // output has in the folder, never at every index of the series.
    {"output_beside_a_series_of_2147483647_frames",
     [](CaseRun& r) {
       r.last = r.series.dir / "frame2147483646.bmp";
       fs::copy_file(r.series.last, r.last);
       r.output = (r.series.dir / "out.p2v").string();
       writeBytes(r.output, Bytes{'o', 'l', 'd'});
     },
     1, "kelvaro-cli: BMP File read fail 1.", Output::kNone},
    {"output_is_a_frame_with_a_minus_sign",
     [](CaseRun& r) {
       for (const char* name : {"f-000000002.bmp", "f-000000001.bmp", "f0000000000.bmp", "f0000000001.bmp",
                                "f0000000002.bmp"}) {
         fs::copy_file(r.series.last, r.series.dir / name);
       }
       r.last = r.series.dir / "f0000000002.bmp";
       r.first = r.series.dir / "f4294967294.bmp";  // index -2
       r.output = (r.series.dir / "." / "f-000000001.bmp").string();
     },
     1, "kelvaro-cli: Unable to open output file.", Output::kNone},
    {"output_is_a_frame_of_index_minus_2147483647",
     [](CaseRun& r) {
       // Indices -2147483648 .. -2147483646: their ten digits carry no sign.
       for (const char* name : {"x2147483648.bmp", "x2147483647.bmp", "x2147483646.bmp", "x2147483650.bmp"}) {
         fs::copy_file(r.series.last, r.series.dir / name);
       }
       r.last = r.series.dir / "x2147483650.bmp";
       r.first = r.series.dir / "x2147483648.bmp";
       r.output = (r.series.dir / "X2147483647.BMP").string();
       fs::create_symlink("x2147483647.bmp", r.output);
     },
     1, "kelvaro-cli: Unable to open output file.", Output::kNone},
    {"first_index_above_the_last",
     [](CaseRun& r) {
       r.first = r.series.frame(4);
       r.last = r.series.frame(2);
     },
     1, "kelvaro-cli: No frame to write: the first index, 4, is above the last index, 2.", Output::kNone},
    {"output_is_the_first_bitmap_outside_the_series_folder",
     [](CaseRun& r) {
       fs::create_directories(r.outFolder / "elsewhere");
       r.first = r.outFolder / "elsewhere" / "frame0000.bmp";
       fs::copy_file(r.series.frame(0), *r.first);
       r.output = r.first->string();
     },
     1, "kelvaro-cli: Unable to open output file.", Output::kNone},
    {"first_title_two_characters_short",
     [](CaseRun& r) { r.first = r.series.dir / "frame01.bmp"; }, 1, "kelvaro-cli: error: Invalid argument.",
     Output::kNone},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FaultTable : public testing::TestWithParam<Case> {};

// Runs the case's command (as nobody, from a copy that nobody can reach,
// when the case asks for it) and lets go of the files it held open.
ChildResult runCase(CaseRun& r) {
  std::optional<ReachableCli> reachable;
  if (r.options.unprivileged && isRoot()) {
    reachable.emplace();
    r.options.argv[0] = reachable->path().string();
  }
  const ChildResult result = runChild(r.options);
  for (const int fd : r.held) ::close(fd);
  return result;
}

TEST_P(FaultTable, EndsAsDescribedAndLeavesEveryInputAsItWas) {
  const Case& c = GetParam();
  CaseFolder folder;
  CaseRun r;
  r.series = makeSeries(folder.in(), 5, 16, 16);
  r.wav = r.series.wav;
  r.last = r.series.last;
  r.outFolder = folder.out();
  r.output = (folder.out() / "out.p2v").string();
  // What the complete file holds, from the inputs before anything breaks.
  const Expected before = expectedFrom(r.series, 30);
  c.prepare(r);
  if (!kUnderAsan) r.options.addressSpaceLimit = kAddressSpaceLimit;
  if (r.needsUnprivileged) r.options.unprivileged = true;
  const Expected expected = c.output == Output::kComplete ? expectedFrom(r.series, r.fps) : before;
  // A good file from an earlier run stands at the output's path: a run that
  // does not complete leaves it byte for byte, one that completes replaces it.
  const bool oldOutput = r.output == (folder.out() / "out.p2v").string() && !fs::exists(folder.out() / "out.p2v");
  if (oldOutput) {
    writeBytes(r.output, Bytes(3000, 0x5A));
    fs::permissions(r.output, fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec & ~fs::perms::others_exec);
  }
  const std::map<std::string, Bytes> inputs = snapshot(folder.root());

  r.options.argv = {KELVARO_CLI_PATH, "create", "--wav", r.wav.string(), "--last-bitmap", r.last.string(), "--output",
                 r.output};
  if (r.first) r.options.argv.insert(r.options.argv.end(), {"--first-bitmap", r.first->string()});
  if (r.force) r.options.argv.push_back("--force");
  r.options.argv.insert(r.options.argv.end(), r.extra.begin(), r.extra.end());
  const ChildResult result = runCase(r);

  if (result.setupFailed) {
    GTEST_SKIP() << "cannot set this case up here: " << result.err;
  }
  ASSERT_FALSE(result.timedOut) << "the run hung";
  ASSERT_EQ(result.signal, 0) << "the run was ended by signal " << result.signal << "\n" << result.err;
  expectNoSanitizerReport(result);
  EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
  std::string message = std::string(c.message);
  message = replaceAll(message, "{out}", r.output);
  message = replaceAll(message, "{wav}", r.wav.string());
  message = replaceAll(message, "{last}", r.last.string());
  EXPECT_NE(result.err.find(message), std::string::npos) << "stderr: " << result.err << "\nwanted: " << message;
  if (c.exitCode != 0) {
    EXPECT_EQ(result.err.find("Video creation complete."), std::string::npos);
  }

  // Every input (and anything else in the case's folder, the old output
  // included) as it was, and no temporary file beside them; the output is
  // compared on its own when the run writes one.
  std::map<std::string, Bytes> after = snapshot(folder.root());
  std::map<std::string, Bytes> want = inputs;
  if (c.output != Output::kNone) {
    after.erase(r.output);
    want.erase(r.output);
  }
  EXPECT_TRUE(after == want) << "an input, the old output or a file beside it changed";
  EXPECT_EQ(temporaryFiles(folder.out()), std::vector<fs::path>{}) << "a temporary file was left";

  if (c.output == Output::kComplete) {
    expectRecords(readBytes(r.output), expected, r.series.frames, false, r.series.frames);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// Inside a running create: the run is stopped once its output exists, an
// input is changed ahead of the loop, and the run goes on. The series is
// long (3000 frames of 64 x 64 x 24, 54 MiB of records) so the stop comes
// long before its end.

constexpr int kLongFrames = 3000;

// Waits until the run's temporary file in folder holds the header, then
// stops the run; the bytes it holds then, or nothing when the run ended first.
std::optional<std::size_t> startAndStop(Child& child, const fs::path& folder) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::error_code ec;
  while (std::chrono::steady_clock::now() < until) {
    const std::vector<fs::path> temporary = temporaryFiles(folder);
    const std::uintmax_t size = temporary.size() == 1 ? fs::file_size(temporary[0], ec) : 0;
    if (!ec && size >= kSector) {
      if (!child.stop()) return std::nullopt;
      return static_cast<std::size_t>(fs::file_size(temporary[0]));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return std::nullopt;
}

enum class Change { kRemoveFrame, kTruncateFrame, kFrameToFolder, kTruncateWav };

struct MidRunCase {
  std::string_view name;
  Change change;
  std::string_view message;
};

const MidRunCase kMidRunCases[] = {
    {"frame_removed_mid_run", Change::kRemoveFrame, "kelvaro-cli: BMP File read fail 1."},
    {"frame_truncated_mid_run", Change::kTruncateFrame, "kelvaro-cli: BMP File read fail 2."},
    {"frame_replaced_by_a_folder_mid_run", Change::kFrameToFolder, "kelvaro-cli: BMP File read fail 1."},
    {"wav_truncated_mid_run", Change::kTruncateWav, "kelvaro-cli: Wav file read fail 1."},
};

void PrintTo(const MidRunCase& c, std::ostream* os) { *os << c.name; }

class MidRun : public testing::TestWithParam<MidRunCase> {};

TEST_P(MidRun, EndsAtTheChangedFrameLeavingTheOldOutput) {
  const MidRunCase& c = GetParam();
  CaseFolder folder;
  const Series s = makeSeries(folder.in(), kLongFrames, 64, 64);
  const Expected expected = expectedFrom(s, 30);
  const fs::path output = folder.out() / "out.p2v";
  const Bytes old(3000, 0x5A);
  writeBytes(output, old);
  std::map<std::string, Bytes> inputs = snapshot(folder.in());

  ChildSpec options;
  options.argv = {KELVARO_CLI_PATH, "create", "--wav", s.wav.string(), "--last-bitmap", s.last.string(), "--output",
               output.string(), "--force"};
  Child child(options);
  const std::optional<std::size_t> size = startAndStop(child, folder.out());
  if (!size) {
    GTEST_SKIP() << "the run ended before it could be stopped: " << child.finish().err;
  }
  // Records wholly written. The run gathers records in buffers and reads
  // at most two buffers ahead of what its file holds (one being written,
  // one being filled), and has not yet opened the frame after the one it is
  // on: a frame two beyond that is safe to change.
  const Layout& l = expected.layout;
  const int done = static_cast<int>((*size - kSector) / l.record());
  const int ahead = 2 * static_cast<int>((kP2vWriterBufferBytes + l.record() - 1) / l.record());
  const int at = done + ahead + 2;
  if (at >= kLongFrames - 1) {
    GTEST_SKIP() << "the run got to frame " << done << " of " << kLongFrames << " before it could be stopped";
  }
  const fs::path frame = s.frame(at);
  switch (c.change) {
    case Change::kRemoveFrame:
      fs::remove(frame);
      inputs.erase(frame.string());
      break;
    case Change::kTruncateFrame:
      fs::resize_file(frame, l.bitmapBytes - 1);
      inputs[frame.string()].resize(l.bitmapBytes - 1);
      break;
    case Change::kFrameToFolder: {
      fs::remove(frame);
      fs::create_directory(frame);
      const std::string kind = "<folder>";
      inputs[frame.string()] = Bytes(kind.begin(), kind.end());
      break;
    }
    case Change::kTruncateWav: {
      const std::size_t length = l.audioStart + static_cast<std::size_t>(at) * l.audioBytes + l.audioBytes / 2;
      fs::resize_file(s.wav, length);
      inputs[s.wav.string()].resize(length);
      break;
    }
  }
  child.resume();
  const ChildResult result = child.finish();
  ASSERT_FALSE(result.timedOut);
  ASSERT_EQ(result.signal, 0) << result.err;
  expectNoSanitizerReport(result);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find(std::string(c.message)), std::string::npos) << result.err;
  EXPECT_TRUE(snapshot(folder.in()) == inputs) << "an input changed";
  EXPECT_EQ(readBytes(output), old) << "the old output changed";
  EXPECT_EQ(temporaryFiles(folder.out()), std::vector<fs::path>{});
}

INSTANTIATE_TEST_SUITE_P(Faults, MidRun, testing::ValuesIn(kMidRunCases),
                         [](const testing::TestParamInfo<MidRunCase>& p) { return std::string(p.param.name); });

// Another run's file appears at the output's name while a run without
// --force writes: it is not replaced, the run says so and fails, and its
// temporary file goes. With --force it is replaced, as asked.
TEST(OutputRace, AFileThatAppearsMidRunIsReplacedOnlyWithForce) {
  for (const bool force : {false, true}) {
    SCOPED_TRACE(force ? "--force" : "without --force");
    CaseFolder folder;
    const Series s = makeSeries(folder.in(), kLongFrames, 64, 64);
    const fs::path output = folder.out() / "out.p2v";
    ChildSpec options;
    options.argv = {KELVARO_CLI_PATH, "create", "--wav", s.wav.string(), "--last-bitmap", s.last.string(), "--output",
                    output.string()};
    if (force) options.argv.push_back("--force");
    Child child(options);
    if (!startAndStop(child, folder.out())) {
      GTEST_SKIP() << "the run ended before it could be stopped: " << child.finish().err;
    }
    const Bytes other(5000, 0x3C);  // the other run's video
    writeBytes(output, other);
    child.resume();
    const ChildResult result = child.finish();
    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(result.signal, 0) << result.err;
    expectNoSanitizerReport(result);
    EXPECT_EQ(temporaryFiles(folder.out()), std::vector<fs::path>{}) << "the temporary file was left";
    if (force) {
      EXPECT_EQ(result.exitCode, 0) << result.err;
      EXPECT_EQ(readBytes(output).size(), kSector + kLongFrames * expectedFrom(s, 30).layout.record());
      continue;
    }
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("kelvaro-cli: " + output.string() + " exists (use --force to replace it)\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("Video creation complete."), std::string::npos) << result.err;
    EXPECT_EQ(readBytes(output), other) << "the file that appeared was replaced";
  }
}

// A run killed outright leaves its temporary file; the next run that writes
// in that folder removes it, says so in one line, and check reports one
// before that.
TEST(DeadRuns, TheNextRunRemovesTheTemporaryFileOfAKilledOne) {
  CaseFolder folder;
  const Series s = makeSeries(folder.in(), kLongFrames, 64, 64);
  // Beside the frames: a folder that check looks in.
  const fs::path output = folder.in() / "out.p2v";
  ChildSpec options;
  options.argv = {KELVARO_CLI_PATH, "create", "--wav", s.wav.string(), "--last-bitmap", s.last.string(), "--output",
                  output.string()};
  Child child(options);
  if (!startAndStop(child, folder.in())) {
    GTEST_SKIP() << "the run ended before it could be stopped: " << child.finish().err;
  }
  child.signal(SIGKILL);
  child.resume();
  (void)child.finish();
  ASSERT_EQ(temporaryFiles(folder.in()).size(), 1u) << "a killed run leaves its temporary file";

  ChildSpec check;
  check.argv = {KELVARO_CLI_PATH, "check", "--wav", s.wav.string(), "--last-bitmap", s.last.string()};
  const ChildResult checked = runChild(check);
  EXPECT_NE(checked.out.find(" holds 1 temporary file (.kelvaro-*.tmp) of runs that were stopped outright; the next "
                             "run that writes there removes it\n"),
            std::string::npos)
      << checked.out;
  ASSERT_EQ(temporaryFiles(folder.in()).size(), 1u) << "check removed it";

  ChildSpec next;
  next.argv = {KELVARO_CLI_PATH, "create", "--wav", s.wav.string(), "--last-bitmap", s.frame(2).string(), "--output",
               (folder.in() / "next.p2v").string()};
  const ChildResult result = runChild(next);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.err.find("kelvaro-cli: removed 1 temporary file (.kelvaro-*.tmp) of stopped runs from " +
                            folder.in().string() + "\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(temporaryFiles(folder.in()), std::vector<fs::path>{});
  EXPECT_FALSE(fs::exists(output));
}

// ---------------------------------------------------------------------------
// SIGINT, SIGTERM, SIGHUP and SIGQUIT during a long create: the run removes its temporary
// file, says so, and exits with 128 + the signal (still running 30 s later
// counts as a hang); every input and the old output stay as they were.

struct SignalCase {
  std::string_view name;
  int signal;
  bool oldOutput;  // a file from an earlier run stands at the output's path
};

const SignalCase kSignalCases[] = {{"sigint", SIGINT, false},
                                   {"sigterm", SIGTERM, false},
                                   {"sigint_over_an_old_output", SIGINT, true},
                                   // a closed terminal, and Ctrl-backslash
                                   {"sighup", SIGHUP, false},
                                   {"sigquit_over_an_old_output", SIGQUIT, true}};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class Interrupted : public testing::TestWithParam<SignalCase> {};

TEST_P(Interrupted, EndsPromptlyLeavingNothingWritten) {
  const SignalCase& c = GetParam();
  CaseFolder folder;
  const Series s = makeSeries(folder.in(), kLongFrames, 64, 64);
  const fs::path output = folder.out() / "out.p2v";
  const Bytes old(3000, 0x5A);
  if (c.oldOutput) writeBytes(output, old);
  const std::map<std::string, Bytes> inputs = snapshot(folder.in());

  ChildSpec options;
  options.argv = {KELVARO_CLI_PATH, "create", "--wav", s.wav.string(), "--last-bitmap", s.last.string(), "--output",
               output.string(), "--force"};
  Child child(options);
  const std::optional<std::size_t> size = startAndStop(child, folder.out());
  if (!size) {
    GTEST_SKIP() << "the run ended before it could be stopped";
  }
  child.signal(c.signal);
  child.resume();
  const ChildResult result = child.finish(std::chrono::seconds(30));
  ASSERT_FALSE(result.timedOut) << "still running 30 s after the signal";
  EXPECT_EQ(result.signal, 0) << result.err;
  EXPECT_EQ(result.exitCode, 128 + c.signal) << result.err;
  EXPECT_NE(result.err.find("kelvaro-cli: interrupted; nothing was written\n"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("Video creation complete."), std::string::npos);
  EXPECT_TRUE(snapshot(folder.in()) == inputs) << "an input changed";
  if (c.oldOutput) {
    EXPECT_EQ(readBytes(output), old) << "the old output changed";
  } else {
    EXPECT_FALSE(fs::exists(output));
  }
  EXPECT_EQ(temporaryFiles(folder.out()), std::vector<fs::path>{}) << "the temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(Faults, Interrupted, testing::ValuesIn(kSignalCases),
                         [](const testing::TestParamInfo<SignalCase>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// System calls that fail (injected under ptrace) on a 5-frame series, and
// the durable completion: fsync and close of the output succeed before
// "Video creation complete." is written.

struct SyscallCase {
  std::string_view name;
  SyscallFault fault;
  std::string_view message;  // {out} {wav} {frame1} are filled in; kComplete: the run completes
  int frames = 5;            // of 16 x 16 x 24
  bool renamed = false;      // the failure comes after the rename: the output stands there
};

// The run writes its output to a temporary file beside it, named so.
constexpr const char* kTemporary = ".tmp";

// Short reads and writes and interrupted calls are no failures: the run
// goes on and the file comes out complete.
constexpr std::string_view kComplete = "kelvaro-cli: Video creation complete.";

const SyscallCase kSyscallCases[] = {
    {"fsync_of_the_output_fails", {Call::kFsync, kTemporary, 0, EIO, 0, ""},
     "kelvaro-cli: error: A hardware I/O error was reported while accessing {out}."},
    {"close_of_the_output_fails", {Call::kClose, kTemporary, 0, EIO, 0, ""},
     "kelvaro-cli: error: A hardware I/O error was reported while accessing {out}."},
    {"close_of_the_output_reports_a_full_disk", {Call::kClose, kTemporary, 0, ENOSPC, 0, ""},
     "kelvaro-cli: error: Disk full while accessing {out}."},
    // The header goes out in a write of its own; the records that follow are
    // gathered and go out in few large writes (here one: 5 frames fit one
    // buffer).
    {"header_write_fails", {Call::kWrite, kTemporary, 0, EIO, 0, ""},
     "kelvaro-cli: error: A hardware I/O error was reported while accessing {out}."},
    {"records_write_fails", {Call::kWrite, kTemporary, 1, EIO, 0, ""},
     "kelvaro-cli: error: A hardware I/O error was reported while accessing {out}."},
    {"records_write_finds_the_disk_full", {Call::kWrite, kTemporary, 1, ENOSPC, 0, ""},
     "kelvaro-cli: error: Disk full while accessing {out}."},
    // Records beyond one buffer: the writer thread writes a full buffer while
    // the next is gathered, and its failure ends the run all the same.
    {"records_write_of_the_writer_thread_fails", {Call::kWrite, kTemporary, 1, EIO, 0, ""},
     "kelvaro-cli: error: A hardware I/O error was reported while accessing {out}.", 1500},
    {"records_write_of_the_writer_thread_finds_the_disk_full", {Call::kWrite, kTemporary, 2, ENOSPC, 0, ""},
     "kelvaro-cli: error: Disk full while accessing {out}.", 1500},
    {"wav_header_read_fails", {Call::kRead, "tone.wav", 0, EIO, 0, ""},
     "kelvaro-cli: error: A hardware I/O error was reported while accessing {wav}."},
    // The frames' audio is read through a large buffer: one read here.
    {"wav_read_of_the_frames_audio_fails", {Call::kRead, "tone.wav", 0, EIO, 0, kTemporary},
     "kelvaro-cli: error: A hardware I/O error was reported while accessing {wav}."},
    {"frame_1_read_fails", {Call::kRead, "frame0001.bmp", 0, EIO, 0, kTemporary},
     "kelvaro-cli: error: A hardware I/O error was reported while accessing {frame1}."},
    {"header_write_comes_up_short", {Call::kWrite, kTemporary, 0, 0, 100, ""}, kComplete},
    {"records_write_comes_up_short", {Call::kWrite, kTemporary, 1, 0, 1, ""}, kComplete},
    {"records_write_is_interrupted", {Call::kWrite, kTemporary, 1, EINTR, 0, ""}, kComplete},
    {"records_write_of_the_writer_thread_comes_up_short", {Call::kWrite, kTemporary, 1, 0, 4096, ""}, kComplete, 1500},
    {"frame_1_read_comes_up_short", {Call::kRead, "frame0001.bmp", 0, 0, 10, kTemporary}, kComplete},
    {"frame_1_read_is_interrupted", {Call::kRead, "frame0001.bmp", 0, EINTR, 0, kTemporary}, kComplete},
    {"wav_read_of_the_frames_audio_comes_up_short", {Call::kRead, "tone.wav", 0, 0, 7, kTemporary}, kComplete},
    {"wav_header_read_is_interrupted", {Call::kRead, "tone.wav", 0, EINTR, 0, ""}, kComplete},
    {"close_of_the_output_is_interrupted", {Call::kClose, kTemporary, 0, EINTR, 0, ""}, kComplete},
    // The sync of the folder, after the rename: the run is not complete
    // before its name is on the device.
    {"fsync_of_the_folder_fails", {Call::kFsync, "/out", 0, EIO, 0, ""},
     "kelvaro-cli: error: A hardware I/O error was reported while accessing {out}.", 5, true},
};

void PrintTo(const SyscallCase& c, std::ostream* os) { *os << c.name; }

class SyscallFaults : public testing::TestWithParam<SyscallCase> {};

TEST_P(SyscallFaults, FailedCallsAreReportedShortAndInterruptedOnesFinished) {
  if (!syscallFaultsSupported()) {
    GTEST_SKIP() << "system-call injection is built for x86-64 Linux only";
  }
  const SyscallCase& c = GetParam();
  CaseFolder folder;
  const Series s = makeSeries(folder.in(), c.frames, 16, 16);
  const Expected expected = expectedFrom(s, 30);
  const fs::path output = folder.out() / "out.p2v";
  const std::map<std::string, Bytes> inputs = snapshot(folder.in());

  ChildSpec options;
  options.argv = {KELVARO_CLI_PATH, "create", "--wav", s.wav.string(), "--last-bitmap", s.last.string(), "--output",
               output.string()};
  const TraceResult trace = runTraced(options, c.fault);
  if (trace.child.setupFailed) {
    GTEST_SKIP() << "cannot trace here: " << trace.child.err;
  }
  ASSERT_TRUE(trace.injected) << "the chosen call never came";
  ASSERT_FALSE(trace.child.timedOut);
  ASSERT_EQ(trace.child.signal, 0) << trace.child.err;
  expectNoSanitizerReport(trace.child);
  const bool completes = c.message == kComplete;
  EXPECT_EQ(trace.child.exitCode, completes ? 0 : 1);
  std::string message = replaceAll(std::string(c.message), "{out}", output.string());
  message = replaceAll(message, "{wav}", s.wav.string());
  message = replaceAll(message, "{frame1}", s.framePathShown(1));
  EXPECT_NE(trace.child.err.find(message), std::string::npos) << trace.child.err << "\nwanted: " << message;
  if (!completes) {
    EXPECT_EQ(trace.child.err.find("Video creation complete."), std::string::npos);
  }
  EXPECT_TRUE(snapshot(folder.in()) == inputs) << "an input changed";
  if (completes || c.renamed) {
    expectRecords(readBytes(output), expected, c.frames, false, c.frames);
  } else {
    EXPECT_FALSE(fs::exists(output)) << "a run that fails leaves no output";
  }
  EXPECT_EQ(temporaryFiles(folder.out()), std::vector<fs::path>{}) << "a temporary file was left";
}

// The last write of the records, whichever it is: counted on a run without
// a fault, then refused. The writer thread's failure must reach the end of
// the run (exit 1, no output, no "complete"), not be lost at the last
// hand-over. Each case also writes its report after the commit only: an
// fsync of the temporary file that fails gives no "wrote" line.
TEST(SyscallFaults, TheLastWriteOfTheRecordsFailing) {
  if (!syscallFaultsSupported()) {
    GTEST_SKIP() << "system-call injection is built for x86-64 Linux only";
  }
  for (const int frames : {5, 1500}) {
    SCOPED_TRACE(std::to_string(frames) + " frames");
    CaseFolder folder;
    const Series s = makeSeries(folder.in(), frames, 16, 16);
    const fs::path output = folder.out() / "out.p2v";
    ChildSpec options;
    options.argv = {KELVARO_CLI_PATH, "create", "--wav", s.wav.string(), "--last-bitmap", s.last.string(), "--output",
                    output.string(), "--force"};
    const TraceResult clean = runTraced(options, std::nullopt);
    if (clean.child.setupFailed) {
      GTEST_SKIP() << "cannot trace here: " << clean.child.err;
    }
    int writes = 0;
    for (const TracedCall& call : clean.calls) {
      if (call.call == Call::kWrite && call.path.size() >= 4 && call.path.ends_with(kTemporary)) ++writes;
    }
    ASSERT_GE(writes, 2) << "the header and the records";
    fs::remove(output);
    const TraceResult trace = runTraced(options, SyscallFault{Call::kWrite, kTemporary, writes - 1, EIO, 0, ""});
    ASSERT_TRUE(trace.injected);
    ASSERT_EQ(trace.child.signal, 0) << trace.child.err;
    EXPECT_EQ(trace.child.exitCode, 1) << trace.child.err;
    EXPECT_NE(trace.child.err.find("kelvaro-cli: error: A hardware I/O error was reported while accessing " +
                                   output.string() + "."),
              std::string::npos)
        << trace.child.err;
    EXPECT_EQ(trace.child.err.find("Video creation complete."), std::string::npos) << trace.child.err;
    EXPECT_FALSE(fs::exists(output)) << "a run whose last write failed left an output";
    EXPECT_EQ(temporaryFiles(folder.out()), std::vector<fs::path>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, SyscallFaults, testing::ValuesIn(kSyscallCases),
                         [](const testing::TestParamInfo<SyscallCase>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// info runs the same analysis and writes nothing: the same broken inputs end
// it with the same messages, and nothing in the folder changes.

struct InfoCase {
  std::string_view name;
  std::function<void(CaseRun&)> prepare;
  int exitCode;
  std::string_view message;  // {wav} {last} are filled in
};

void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }

const InfoCase kInfoCases[] = {
    {"inputs_as_made", [](CaseRun&) {}, 0, "Bmp Filename Prefix = (frame)"},
    {"wav_missing", [](CaseRun& r) { fs::remove(r.wav); }, 1, "kelvaro-cli: error: {wav} was not found."},
    {"wav_is_a_fifo", [](CaseRun& r) { replaceBy(r.wav, [](const fs::path& p) { ::mkfifo(p.c_str(), 0644); }); }, 1,
     "kelvaro-cli: error: {wav} is not a regular file."},
    {"wav_of_0_bytes", [](CaseRun& r) { writeBytes(r.wav, {}); }, 1, "kelvaro-cli: Read Failed."},
    {"wav_unreadable",
     [](CaseRun& r) {
       r.needsUnprivileged = true;
       fs::permissions(r.wav, fs::perms::none);
     },
     1, "kelvaro-cli: error: Access to {wav} was denied."},
    {"last_bitmap_is_a_folder",
     [](CaseRun& r) { replaceBy(r.last, [](const fs::path& p) { fs::create_directory(p); }); }, 1,
     "kelvaro-cli: error: {last} is not a regular file."},
    {"wav_held_by_another_run",
     [](CaseRun& r) {
       const int fd = ::open(r.wav.c_str(), O_RDONLY | O_CLOEXEC);
       ::flock(fd, LOCK_EX);
       r.held.push_back(fd);
     },
     1, "kelvaro-cli: error: Encountered a sharing violation while accessing {wav}."},
};

class InfoFaults : public testing::TestWithParam<InfoCase> {};

TEST_P(InfoFaults, EndsAsDescribedAndChangesNothing) {
  const InfoCase& c = GetParam();
  CaseFolder folder;
  CaseRun r;
  r.series = makeSeries(folder.in(), 5, 16, 16);
  r.wav = r.series.wav;
  r.last = r.series.last;
  r.outFolder = folder.out();
  c.prepare(r);
  if (!kUnderAsan) r.options.addressSpaceLimit = kAddressSpaceLimit;
  if (r.needsUnprivileged) r.options.unprivileged = true;
  const std::map<std::string, Bytes> before = snapshot(folder.root());
  r.options.argv = {KELVARO_CLI_PATH, "info", "--wav", r.wav.string(), "--last-bitmap", r.last.string()};
  const ChildResult result = runCase(r);
  if (result.setupFailed) {
    GTEST_SKIP() << "cannot set this case up here: " << result.err;
  }
  ASSERT_FALSE(result.timedOut) << "the run hung";
  ASSERT_EQ(result.signal, 0) << result.err;
  expectNoSanitizerReport(result);
  EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
  std::string message = replaceAll(std::string(c.message), "{wav}", r.wav.string());
  message = replaceAll(message, "{last}", r.last.string());
  EXPECT_NE((result.out + result.err).find(message), std::string::npos) << result.out << result.err;
  EXPECT_TRUE(snapshot(folder.root()) == before) << "info changed a file";
}

INSTANTIATE_TEST_SUITE_P(Faults, InfoFaults, testing::ValuesIn(kInfoCases),
                         [](const testing::TestParamInfo<InfoCase>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// The report streams: a report that cannot be written (stdout on /dev/full)
// fails the run with a message, and an output that is the run's own stdout
// or stderr is refused, so the report never mixes into a video.

struct StreamCase {
  std::string_view name;
  std::function<std::vector<std::string>(const Series&, const fs::path& p2v, const fs::path& out)> args;
  bool stdoutIsTheOutput;  // stdout goes to out, an existing file, instead of a pipe
  bool stdoutOnDevFull;
  std::string_view message;  // a line of stderr
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> createTo(const Series& s, const std::string& output) {
  return {"create", "--wav", s.wav.string(), "--last-bitmap", s.last.string(), "--output", output, "--force"};
}

// create on s with the output p2v, as a plain run: its exit status.
int createP2v(const Series& s, const fs::path& p2v) {
  ChildSpec make;
  make.argv = {KELVARO_CLI_PATH};
  for (const std::string& a : createTo(s, p2v.string())) make.argv.push_back(a);
  return runChild(make).exitCode;
}

constexpr std::string_view kReportLost = "kelvaro-cli: error: the report could not be written to stdout";

const StreamCase kStreamCases[] = {
    {"info_on_a_full_disk",
     [](const Series& s, const fs::path&, const fs::path&) {
       return std::vector<std::string>{"info", "--wav", s.wav.string(), "--last-bitmap", s.last.string()};
     },
     false, true, kReportLost},
    {"check_on_a_full_disk",
     [](const Series& s, const fs::path&, const fs::path&) {
       return std::vector<std::string>{"check", "--wav", s.wav.string(), "--last-bitmap", s.last.string()};
     },
     false, true, kReportLost},
    {"inspect_on_a_full_disk",
     [](const Series&, const fs::path& p2v, const fs::path&) { return std::vector<std::string>{"inspect", p2v.string()}; },
     false, true, kReportLost},
    {"inspect_json_on_a_full_disk",
     [](const Series&, const fs::path& p2v, const fs::path&) {
       return std::vector<std::string>{"inspect", p2v.string(), "--json"};
     },
     false, true, kReportLost},
    {"extract_on_a_full_disk",
     [](const Series&, const fs::path& p2v, const fs::path& out) {
       return std::vector<std::string>{"extract", p2v.string(), "--frame", "0", "--output", (out.parent_path() / "f.bmp").string()};
     },
     false, true, kReportLost},
    {"create_to_dev_stdout", [](const Series& s, const fs::path&, const fs::path&) { return createTo(s, "/dev/stdout"); },
     false, false, "kelvaro-cli: error: /dev/stdout is this run's own stdout or stderr; give a file to write"},
    {"create_to_dev_stderr", [](const Series& s, const fs::path&, const fs::path&) { return createTo(s, "/dev/stderr"); },
     false, false, "kelvaro-cli: error: /dev/stderr is this run's own stdout or stderr; give a file to write"},
    {"create_to_proc_self_fd_1",
     [](const Series& s, const fs::path&, const fs::path&) { return createTo(s, "/proc/self/fd/1"); }, false, false,
     "is this run's own stdout or stderr"},
    {"create_to_the_file_stdout_is_redirected_to",
     [](const Series& s, const fs::path&, const fs::path& out) { return createTo(s, out.string()); }, true, false,
     "is this run's own stdout or stderr"},
    {"extract_to_dev_stdout",
     [](const Series&, const fs::path& p2v, const fs::path&) {
       return std::vector<std::string>{"extract", p2v.string(), "--frame", "0", "--output", "/dev/stdout"};
     },
     false, false, "kelvaro-cli: error: /dev/stdout is this run's own stdout or stderr"},
};

class ReportStreams : public testing::TestWithParam<StreamCase> {};

TEST_P(ReportStreams, LostReportsFailAndNoOutputIsAReportStream) {
  const StreamCase& c = GetParam();
  CaseFolder folder;
  const Series s = makeSeries(folder.in(), 3, 16, 16);
  const fs::path p2v = folder.in() / "made.p2v";
  ASSERT_EQ(createP2v(s, p2v), 0);
  const fs::path out = folder.out() / "out.p2v";
  writeBytes(out, Bytes(3000, 0x5A));
  const std::map<std::string, Bytes> before = snapshot(folder.root());

  ChildSpec options;
  options.argv = {KELVARO_CLI_PATH};
  for (const std::string& a : c.args(s, p2v, out)) options.argv.push_back(a);
  if (c.stdoutOnDevFull) options.stdoutTo = "/dev/full";
  if (c.stdoutIsTheOutput) options.stdoutTo = out.string();
  const ChildResult result = runChild(options);
  ASSERT_FALSE(result.setupFailed) << result.err;
  ASSERT_EQ(result.signal, 0) << result.err;
  expectNoSanitizerReport(result);
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_NE(result.err.find(std::string(c.message)), std::string::npos) << result.err;
  EXPECT_EQ(result.out.find("P2VF"), std::string::npos) << "video bytes in the report";
  EXPECT_EQ(result.err.find("P2VF"), std::string::npos) << "video bytes among the messages";
  std::map<std::string, Bytes> after = snapshot(folder.root());
  std::map<std::string, Bytes> want = before;
  after.erase((folder.out() / "f.bmp").string());  // extract's frame, written before its report
  if (c.stdoutIsTheOutput) {
    // The report itself went there, at the start: no video byte did.
    const Bytes got = readBytes(out);
    ASSERT_GE(got.size(), 8u);
    EXPECT_EQ(std::string(got.begin(), got.begin() + 8), "Creating");
    after.erase(out.string());
    want.erase(out.string());
  }
  EXPECT_TRUE(after == want) << "a file changed";
  EXPECT_EQ(temporaryFiles(folder.out()), std::vector<fs::path>{});
}

INSTANTIATE_TEST_SUITE_P(Faults, ReportStreams, testing::ValuesIn(kStreamCases),
                         [](const testing::TestParamInfo<StreamCase>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// extract over a full disk: each file it writes appears whole or not at all,
// never as a 0-byte or partial .bmp or .wav, and no temporary file is left.

struct ExtractFaultCase {
  std::string_view name;
  std::vector<std::string> what;
  rlim_t fileSizeLimit;
  std::vector<std::string> whole;  // the files of out/ afterwards, each complete
};

void PrintTo(const ExtractFaultCase& c, std::ostream* os) { *os << c.name; }

// 3 frames of 16 x 16 x 24 (822 bytes each) and 5880 audio bytes per frame.
const ExtractFaultCase kExtractFaultCases[] = {
    {"one_frame_over_the_limit", {"--frame", "1"}, 500, {}},
    {"every_frame_over_the_limit", {"--all"}, 500, {}},
    {"the_audio_over_the_limit", {"--all", "--audio"}, 5000, {"made0.bmp", "made1.bmp", "made2.bmp"}},
};

class ExtractFaults : public testing::TestWithParam<ExtractFaultCase> {};

TEST_P(ExtractFaults, LeaveNoPartialFile) {
  const ExtractFaultCase& c = GetParam();
  CaseFolder folder;
  const Series s = makeSeries(folder.in(), 3, 16, 16);
  const fs::path p2v = folder.in() / "made.p2v";
  ASSERT_EQ(createP2v(s, p2v), 0);
  const fs::path out = c.what[0] == "--frame" ? folder.out() / "f1.bmp" : folder.out() / "frames";

  ChildSpec options;
  options.argv = {KELVARO_CLI_PATH, "extract", p2v.string()};
  options.argv.insert(options.argv.end(), c.what.begin(), c.what.end());
  options.argv.insert(options.argv.end(), {"--output", out.string()});
  options.fileSizeLimit = c.fileSizeLimit;
  const ChildResult result = runChild(options);
  ASSERT_FALSE(result.setupFailed) << result.err;
  ASSERT_EQ(result.signal, 0) << result.err;
  expectNoSanitizerReport(result);
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_NE(result.err.find("kelvaro-cli: error: Disk full while accessing"), std::string::npos) << result.err;
  std::vector<std::string> left;
  const fs::path frames = folder.out() / "frames";
  for (const fs::path& dir : {folder.out(), frames}) {
    if (!fs::is_directory(dir)) continue;
    for (const auto& e : fs::directory_iterator(dir)) {
      if (!e.is_directory()) left.push_back(e.path().filename().string());
    }
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, c.whole) << "a partial or temporary file was left";
  for (const std::string& name : c.whole) EXPECT_EQ(fs::file_size(frames / name), 822u) << name;
}

INSTANTIATE_TEST_SUITE_P(Faults, ExtractFaults, testing::ValuesIn(kExtractFaultCases),
                         [](const testing::TestParamInfo<ExtractFaultCase>& p) { return std::string(p.param.name); });

// "wrote ..." is said once the file has its name: a failed sync of the
// temporary file (before the rename) gives exit 1 and no "wrote" line, for
// one frame and for the audio.
TEST(ExtractFaults, SaysWroteOnlyOnceTheFileIsCommitted) {
  if (!syscallFaultsSupported()) {
    GTEST_SKIP() << "system-call injection is built for x86-64 Linux only";
  }
  CaseFolder folder;
  const Series s = makeSeries(folder.in(), 3, 16, 16);
  const fs::path p2v = folder.in() / "made.p2v";
  ASSERT_EQ(createP2v(s, p2v), 0);
  for (const std::vector<std::string>& what : {std::vector<std::string>{"--frame", "1"},
                                               std::vector<std::string>{"--audio"}}) {
    SCOPED_TRACE(what[0]);
    const fs::path out = folder.out() / (what[0] == "--frame" ? "f1.bmp" : "sound.wav");
    ChildSpec options;
    options.argv = {KELVARO_CLI_PATH, "extract", p2v.string()};
    options.argv.insert(options.argv.end(), what.begin(), what.end());
    options.argv.insert(options.argv.end(), {"--output", out.string()});
    const TraceResult trace = runTraced(options, SyscallFault{Call::kFsync, kTemporary, 0, EIO, 0, ""});
    if (trace.child.setupFailed) {
      GTEST_SKIP() << "cannot trace here: " << trace.child.err;
    }
    ASSERT_TRUE(trace.injected);
    EXPECT_EQ(trace.child.exitCode, 1) << trace.child.err;
    EXPECT_EQ(trace.child.out.find("wrote"), std::string::npos) << trace.child.out;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(temporaryFiles(folder.out()), std::vector<fs::path>{});
  }
}

// An interrupt after some files of a batch are whole: those stay, and the
// line says so; none said before a first file is whole.
TEST(ExtractFaults, AnInterruptAfterSomeFilesSaysTheyStay) {
  CaseFolder folder;
  const Series s = makeSeries(folder.in(), kLongFrames, 64, 64);
  const fs::path p2v = folder.in() / "made.p2v";
  ASSERT_EQ(createP2v(s, p2v), 0);
  const fs::path frames = folder.out() / "frames";
  ChildSpec options;
  options.argv = {KELVARO_CLI_PATH, "extract", p2v.string(), "--all", "--output", frames.string()};
  Child child(options);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool stopped = false;
  while (!stopped && std::chrono::steady_clock::now() < until) {
    std::error_code ec;
    if (fs::exists(frames / "made0001.bmp", ec)) stopped = child.stop();
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  if (!stopped) {
    GTEST_SKIP() << "the run ended before it could be stopped: " << child.finish().err;
  }
  child.signal(SIGINT);
  child.resume();
  const ChildResult result = child.finish(std::chrono::seconds(30));
  ASSERT_FALSE(result.timedOut);
  if (result.exitCode == 0) {
    GTEST_SKIP() << "the run ended before the signal came";
  }
  EXPECT_EQ(result.exitCode, 130) << result.err;
  EXPECT_NE(result.err.find("kelvaro-cli: interrupted; the file being written was removed, the files before it stay\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(temporaryFiles(frames), std::vector<fs::path>{});
  for (const auto& e : fs::directory_iterator(frames)) {
    EXPECT_EQ(fs::file_size(e.path()), fs::file_size(s.last)) << e.path() << " is not whole";
  }
}

TEST(DurableCompletion, OutputIsSyncedRenamedAndItsFolderSyncedBeforeTheRunIsCalledComplete) {
  if (!syscallFaultsSupported()) {
    GTEST_SKIP() << "system-call tracing is built for x86-64 Linux only";
  }
  CaseFolder folder;
  const Series s = makeSeries(folder.in(), 5, 16, 16);
  const fs::path output = folder.out() / "out.p2v";
  ChildSpec options;
  options.argv = {KELVARO_CLI_PATH, "create", "--wav", s.wav.string(), "--last-bitmap", s.last.string(), "--output",
               output.string()};
  const TraceResult trace = runTraced(options, std::nullopt);
  if (trace.child.setupFailed) {
    GTEST_SKIP() << "cannot trace here: " << trace.child.err;
  }
  ASSERT_EQ(trace.child.exitCode, 0) << trace.child.err;
  ASSERT_NE(trace.child.err.find("kelvaro-cli: Video creation complete."), std::string::npos);
  EXPECT_EQ(temporaryFiles(folder.out()), std::vector<fs::path>{});

  auto indexOf = [&](const std::function<bool(const TracedCall&)>& match) -> std::ptrdiff_t {
    for (std::size_t i = 0; i < trace.calls.size(); ++i) {
      if (match(trace.calls[i])) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
  };
  // The bytes go to a temporary file in the output's folder.
  auto isTemporary = [&](const TracedCall& t) {
    return fs::path(t.path).parent_path() == folder.out() && t.path.ends_with(kTemporary);
  };
  const std::ptrdiff_t lastWrite = [&] {
    std::ptrdiff_t at = -1;
    for (std::size_t i = 0; i < trace.calls.size(); ++i) {
      if (trace.calls[i].call == Call::kWrite && isTemporary(trace.calls[i])) at = static_cast<std::ptrdiff_t>(i);
    }
    return at;
  }();
  const std::ptrdiff_t sync = indexOf([&](const TracedCall& t) { return t.call == Call::kFsync && isTemporary(t); });
  const std::ptrdiff_t close = indexOf([&](const TracedCall& t) { return t.call == Call::kClose && isTemporary(t); });
  const std::ptrdiff_t folderSync = indexOf([&](const TracedCall& t) {
    return t.call == Call::kFsync && fs::path(t.path) == folder.out();
  });
  const std::ptrdiff_t wavClose =
      indexOf([&](const TracedCall& t) { return t.call == Call::kClose && t.path == s.wav.string(); });
  const std::ptrdiff_t message = indexOf([&](const TracedCall& t) { return t.call == Call::kWrite && t.fd == 2; });
  ASSERT_GE(lastWrite, 0) << "nothing was written to a temporary file beside the output";
  ASSERT_GE(sync, 0) << "the output is never synced";
  ASSERT_GE(close, 0);
  ASSERT_GE(folderSync, 0) << "the output's folder is never synced";
  ASSERT_GE(message, 0);
  EXPECT_LT(lastWrite, sync) << "bytes written after the sync";
  EXPECT_LT(sync, close);
  EXPECT_LT(close, folderSync) << "the folder is synced before the rename";
  EXPECT_LT(folderSync, wavClose);
  EXPECT_LT(wavClose, message) << "complete is called before both files are closed";
  EXPECT_EQ(trace.calls[static_cast<std::size_t>(sync)].result, 0);
  EXPECT_EQ(trace.calls[static_cast<std::size_t>(close)].result, 0);
  EXPECT_EQ(trace.calls[static_cast<std::size_t>(folderSync)].result, 0);
}

// The permission cases need an unprivileged user when the suite runs as root:
// say so once, plainly, when that user cannot run the CLI here.
TEST(Permissions, UnprivilegedRunsAreReallyUnprivileged) {
  if (!isRoot()) {
    GTEST_SKIP() << "not root: the permission cases run as " << ::geteuid() << " directly";
  }
  ChildSpec options;
  options.argv = {"/usr/bin/id", "-u"};
  options.unprivileged = true;
  const ChildResult r = runChild(options);
  if (r.setupFailed) {
    GTEST_SKIP() << "cannot switch to nobody here: " << r.err;
  }
  EXPECT_EQ(r.out, "65534\n");
}

// ---------------------------------------------------------------------------
// Damaged videos for import, where the CLI has video import: the inputs that
// import_fuzz found, kept as its seeds (without the target's 8-byte trailer
// of settings). Each ends as its row says (a message that blames the file,
// exit 1 and no output; or a complete import), with no temporary file, no
// sanitizer report and the input unchanged.

#ifdef KELVARO_FUZZ_CORPUS
struct ImportCase {
  std::string_view name;
  std::string_view seed;
  std::string_view message;
  int exitCode = 1;  // 0: the import completes, and the output is there
};

void PrintTo(const ImportCase& c, std::ostream* os) { *os << c.name; }

const ImportCase kImportCases[] = {
    {"mp4_whose_chunk_table_claims_2_30_entries", "finding-mp4-chunk-table-out-of-memory",
     "clip.mp4 is not a video file FFmpeg can read (Cannot allocate memory)"},
    {"mp4_whose_samples_claim_512_mib", "finding-mp4-sample-size-out-of-memory",
     "clip.mp4 holds no picture that can be decoded (Cannot allocate memory)"},
    // An MPEG-4 stream whose colour description names no colour space
    // FFmpeg knows (44): it passes the value on, and reading it as its enum
    // was undefined (the sanitized CLI stopped there).
    {"mpeg4_whose_colour_space_is_out_of_range", "finding-mpeg4-colour-space-out-of-range", "wrote ", 0},
};

class ImportFaults : public testing::TestWithParam<ImportCase> {};

TEST_P(ImportFaults, DamagedVideosAreTheFilesFault) {
  const ImportCase& c = GetParam();
  CaseFolder folder;
  fs::create_directories(folder.in());
  Bytes video = readBytes(fs::path(KELVARO_FUZZ_CORPUS) / "import_fuzz" / c.seed);
  ASSERT_GT(video.size(), 8u);
  video.resize(video.size() - 8);
  const fs::path clip = folder.in() / "clip.mp4";  // the name does not decide: FFmpeg probes the bytes
  writeBytes(clip, video);
  const fs::path output = folder.out() / "clip.p2v";
  ChildSpec options;
  options.argv = {KELVARO_CLI_PATH, "import", clip.string(), "--output", output.string(), "--size", "16x12"};
  const ChildResult result = runChild(options);
  ASSERT_FALSE(result.timedOut) << "the import hung";
  ASSERT_EQ(result.signal, 0) << result.err;
  expectNoSanitizerReport(result);
  EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
  EXPECT_NE((result.out + result.err).find(std::string(c.message)), std::string::npos) << result.out << result.err;
  EXPECT_EQ(result.err.find("Out of memory"), std::string::npos) << result.err;
  EXPECT_EQ(fs::exists(output), c.exitCode == 0);
  EXPECT_EQ(temporaryFiles(folder.out()), std::vector<fs::path>{});
  EXPECT_EQ(readBytes(clip), video) << "the input changed";
}

INSTANTIATE_TEST_SUITE_P(Faults, ImportFaults, testing::ValuesIn(kImportCases),
                         [](const testing::TestParamInfo<ImportCase>& p) { return std::string(p.param.name); });
#endif

}  // namespace
}  // namespace kelvaro::faults
