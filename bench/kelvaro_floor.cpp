// kelvaro-floor: the durable floor for create. It writes the same bytes a
// create run writes for the same inputs (header sector, then per frame the
// bitmap and its slice of the WAV audio, each padded with zeros to whole
// sectors), as fast as this machine lets a program make them durable: one
// open and one read per frame, 1 MiB writes from a writer thread while the
// next chunk is gathered, writeback started every 8 MiB, one fsync at the end.
// It checks nothing a run checks; it is a yardstick, not a converter.
//
// USAGE
//   kelvaro-floor --header FILE --wav FILE --audio-offset N
//                 --frames PREFIX --digits D --suffix SUFFIX --first N --last N
//                 --output FILE
// FILE given to --header holds the 512-byte header sector (bench/run takes it
// from a create run of the same inputs); the frame sizes come from its
// fields and from the length of the last frame file. Frame i is read from
// PREFIX, i in D zero-padded digits, SUFFIX. The audio starts at byte N of
// the WAV file. Exit status 0 when the output is written and synced, 1 on a
// failure (one "error:" line on stderr), 2 on a bad command line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/little_endian.h"

namespace {

using kelvaro::little_endian::loadLe16;
using kelvaro::little_endian::loadLe32;

constexpr std::size_t kSectorSize = 512;
// 1 MiB chunks: measured on the 3000 x 230 KB frames at a load average of
// 30 to 60, 8 MiB chunks took 1.5 x as long (1.8 s against 1.2 s, medians
// of 9 rounds), 256 KiB and 512 KiB as long as 1 MiB: two chunks of 1 MiB
// stay in the processors' caches, two of 8 MiB go out to memory and back.
constexpr std::size_t kChunkSize = std::size_t{1} << 20;
// Writeback is started once this much has been written since it last was.
constexpr std::uint64_t kWritebackBytes = std::uint64_t{8} << 20;
constexpr std::size_t kWavStageSize = std::size_t{1} << 20;
constexpr std::size_t kPageSize = 4096;

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

Error systemError(std::string_view what, const std::string& path) {
  return Error(std::string(what) + " " + path + ": " + std::strerror(errno));
}

std::uint64_t roundUpToSector(std::uint64_t bytes) { return (bytes + kSectorSize - 1) / kSectorSize * kSectorSize; }

// Buffers start on a page. The kernel copies a read or a write several times
// slower when the user address lies 1 to 31 bytes behind the file offset
// modulo 4096 (measured on this machine), and a heap block of a few MiB
// starts 16 bytes into a page, so that frames read to such a block at
// whole-sector positions, right from their file's start, would often hit it.
struct PageDelete {
  void operator()(std::uint8_t* p) const { ::operator delete[](p, std::align_val_t{kPageSize}); }
};
using PageBuffer = std::unique_ptr<std::uint8_t[], PageDelete>;
PageBuffer allocatePages(std::size_t n) {
  return PageBuffer(static_cast<std::uint8_t*>(::operator new[](n, std::align_val_t{kPageSize})));
}

// An open descriptor, closed when it goes.
class Fd {
 public:
  explicit Fd(int fd) : m_fd(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  int get() const { return m_fd; }

 private:
  int m_fd;
};

// Opens for reading without touching the access time when the owner may say so.
int openInput(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw systemError("cannot open", path);
  return fd;
}

// Reads exactly n bytes, or fewer at the end of the file; the count read.
std::size_t readFully(int fd, std::uint8_t* data, std::size_t n, const std::string& path) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::read(fd, data + done, n - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw systemError("cannot read", path);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

// The output, gathered into one of two chunk buffers while a writer thread
// writes the other and starts its writeback.
class ChunkedOutput {
 public:
  ChunkedOutput(const std::string& path, std::uint64_t totalBytes) : m_path(path) {
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd < 0) throw systemError("cannot create", path);
    // No buffer larger than the output, and none filled before it is used.
    m_capacity = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, std::max<std::uint64_t>(totalBytes, 1)));
    for (auto& b : m_buffers) b = allocatePages(m_capacity);
    m_writer = std::thread([this] { writerLoop(); });
  }
  ChunkedOutput(const ChunkedOutput&) = delete;
  ChunkedOutput& operator=(const ChunkedOutput&) = delete;
  ~ChunkedOutput() {
    stopWriter();
    if (m_fd >= 0) ::close(m_fd);
  }

  // Free space in the current chunk, at least one byte.
  std::uint8_t* space(std::size_t& n) {
    if (m_used == m_capacity) handOver();
    n = m_capacity - m_used;
    return m_buffers[m_current].get() + m_used;
  }
  void advance(std::size_t n) { m_used += n; }

  void copy(const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
      std::size_t room = 0;
      std::uint8_t* to = space(room);
      const std::size_t k = std::min(n, room);
      std::memcpy(to, data, k);
      advance(k);
      data += k;
      n -= k;
    }
  }
  void zeros(std::size_t n) {
    while (n > 0) {
      std::size_t room = 0;
      std::uint8_t* to = space(room);
      const std::size_t k = std::min(n, room);
      std::memset(to, 0, k);
      advance(k);
      n -= k;
    }
  }

  // Writes the last chunk, waits for the writer and syncs the file.
  void finish() {
    if (m_used > 0) handOver();
    stopWriter();
    if (m_failure) throw Error(*m_failure);
    if (::fsync(m_fd) != 0) throw systemError("cannot sync", m_path);
    if (::close(std::exchange(m_fd, -1)) != 0) throw systemError("cannot close", m_path);
  }

 private:
  // Gives the current chunk to the writer and takes the other one, once the
  // writer is done with it.
  void handOver() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_pendingBytes == 0; });
    if (m_failure) throw Error(*m_failure);
    m_pending = m_current;
    m_pendingBytes = m_used;
    m_changed.notify_all();
    m_current ^= 1;
    m_used = 0;
  }

  void writerLoop() {
    std::uint64_t offset = 0;
    for (;;) {
      std::size_t index = 0;
      std::size_t bytes = 0;
      {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_pendingBytes > 0 || m_stop; });
        if (m_pendingBytes == 0) return;
        index = m_pending;
        bytes = m_pendingBytes;
      }
      const std::optional<std::string> failure = writeChunk(m_buffers[index].get(), bytes, offset);
      offset += bytes;
      std::lock_guard lock(m_mutex);
      if (failure && !m_failure) m_failure = failure;
      m_pendingBytes = 0;
      m_changed.notify_all();
      if (m_failure) return;
    }
  }

  std::optional<std::string> writeChunk(const std::uint8_t* data, std::size_t n, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < n) {
      const ssize_t put = ::write(m_fd, data + done, n - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return "cannot write " + m_path + ": " + std::strerror(put < 0 ? errno : ENOSPC);
      done += static_cast<std::size_t>(put);
    }
    // Start the device on what has piled up; the fsync at the end has little left.
    if (offset + n - m_writebackFrom >= kWritebackBytes) {
      ::sync_file_range(m_fd, static_cast<off_t>(m_writebackFrom), static_cast<off_t>(offset + n - m_writebackFrom),
                        SYNC_FILE_RANGE_WRITE);
      m_writebackFrom = offset + n;
    }
    return std::nullopt;
  }

  void stopWriter() {
    if (!m_writer.joinable()) return;
    {
      std::unique_lock lock(m_mutex);
      m_changed.wait(lock, [this] { return m_pendingBytes == 0; });
      m_stop = true;
      m_changed.notify_all();
    }
    m_writer.join();
  }

  std::string m_path;
  int m_fd = -1;
  std::size_t m_capacity = 0;
  std::array<PageBuffer, 2> m_buffers;
  std::size_t m_current = 0;
  std::size_t m_used = 0;

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::size_t m_pending = 0;
  std::size_t m_pendingBytes = 0;  // 0: the writer is idle
  bool m_stop = false;
  std::optional<std::string> m_failure;
  std::uint64_t m_writebackFrom = 0;  // the writer thread's alone
  std::thread m_writer;
};

// The WAV audio from a start offset, read in large pieces.
class AudioStream {
 public:
  AudioStream(const std::string& path, std::uint64_t offset)
      : m_path(path), m_fd(openInput(path)), m_stage(allocatePages(kWavStageSize)) {
    if (::lseek(m_fd.get(), static_cast<off_t>(offset), SEEK_SET) < 0) throw systemError("cannot seek in", path);
  }
  // Copies the next n audio bytes into out.
  void copyTo(ChunkedOutput& out, std::size_t n) {
    while (n > 0) {
      if (m_pos == m_end) {
        m_pos = 0;
        m_end = readFully(m_fd.get(), m_stage.get(), kWavStageSize, m_path);
        if (m_end == 0) throw Error("the audio of " + m_path + " ends too early");
      }
      const std::size_t k = std::min(n, m_end - m_pos);
      out.copy(m_stage.get() + m_pos, k);
      m_pos += k;
      n -= k;
    }
  }

 private:
  std::string m_path;
  Fd m_fd;
  PageBuffer m_stage;
  std::size_t m_pos = 0;
  std::size_t m_end = 0;
};

// Frame i's file name: prefix, i in digits zero-padded places, suffix.
class FrameNames {
 public:
  FrameNames(std::string prefix, unsigned digits, std::string suffix)
      : m_prefix(std::move(prefix)), m_digits(digits), m_suffix(std::move(suffix)) {}
  const std::string& name(std::int64_t i) {
    std::array<char, 24> text{};
    const auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), i);
    const auto length = static_cast<std::size_t>(end - text.data());
    m_name.assign(m_prefix);
    if (length < m_digits) m_name.append(m_digits - length, '0');
    m_name.append(text.data(), length);
    m_name.append(m_suffix);
    return m_name;
  }

 private:
  std::string m_prefix;
  unsigned m_digits;
  std::string m_suffix;
  std::string m_name;
};

struct Options {
  std::string header, wav, output, prefix, suffix;
  std::uint64_t audioOffset = 0;
  unsigned digits = 0;
  std::int64_t first = 0, last = -1;
};

std::uint64_t parseNumber(std::string_view option, std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) {
    throw UsageError(std::string(option) + " takes a number, not \"" + std::string(text) + "\"");
  }
  return value;
}

Options parseOptions(int argc, char** argv) {
  Options o;
  bool haveFirst = false, haveLast = false, haveOffset = false;
  for (int i = 1; i < argc; i += 2) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) throw UsageError(std::string(arg) + " needs a value");
    const std::string_view value = argv[i + 1];
    if (arg == "--header") o.header = value;
    else if (arg == "--wav") o.wav = value;
    else if (arg == "--output") o.output = value;
    else if (arg == "--frames") o.prefix = value;
    else if (arg == "--suffix") o.suffix = value;
    else if (arg == "--digits") o.digits = static_cast<unsigned>(std::min<std::uint64_t>(parseNumber(arg, value), 20));
    else if (arg == "--audio-offset") o.audioOffset = parseNumber(arg, value), haveOffset = true;
    else if (arg == "--first") o.first = static_cast<std::int64_t>(parseNumber(arg, value)), haveFirst = true;
    else if (arg == "--last") o.last = static_cast<std::int64_t>(parseNumber(arg, value)), haveLast = true;
    else throw UsageError("unknown option " + std::string(arg));
  }
  if (o.header.empty() || o.wav.empty() || o.output.empty() || o.prefix.empty() || !haveFirst || !haveLast ||
      !haveOffset) {
    throw UsageError("--header, --wav, --audio-offset, --frames, --first, --last and --output are required");
  }
  return o;
}

void run(const Options& o) {
  std::array<std::uint8_t, kSectorSize> header{};
  {
    Fd fd(openInput(o.header));
    if (readFully(fd.get(), header.data(), header.size(), o.header) != header.size()) {
      throw Error(o.header + " holds less than one sector");
    }
  }
  //   offset  field (of the header sector)
  //   12      frameCount
  //   28      audioChannels
  //   36      samplesPerFrame
  //   40      videoSectorsPerFrame
  //   44      audioSectorsPerFrame
  //   134     the WAV header copy's bits per sample
  const std::int64_t frameCount = static_cast<std::int32_t>(loadLe32(&header[12]));
  const std::uint64_t channels = loadLe32(&header[28]);
  const std::uint64_t samplesPerFrame = loadLe32(&header[36]);
  const std::uint64_t videoArea = std::uint64_t{loadLe32(&header[40])} * kSectorSize;
  const std::uint64_t audioArea = std::uint64_t{loadLe32(&header[44])} * kSectorSize;
  const std::uint64_t bitsPerSample = loadLe16(&header[134]);
  const auto audioBytes = static_cast<std::size_t>(channels * bitsPerSample * samplesPerFrame / 8);
  if (frameCount != o.last - o.first + 1) throw Error("the header's frame count does not match --first .. --last");
  if (roundUpToSector(audioBytes) != audioArea) throw Error("the header's audio area does not match its sound");

  FrameNames names(o.prefix, o.digits, o.suffix);
  struct stat st {};
  if (::stat(names.name(o.last).c_str(), &st) != 0) throw systemError("cannot measure", names.name(o.last));
  const auto bitmapBytes = static_cast<std::size_t>(st.st_size);
  if (roundUpToSector(bitmapBytes) != videoArea) throw Error("the header's video area does not match the last frame");

  AudioStream audio(o.wav, o.audioOffset);
  ChunkedOutput out(o.output, kSectorSize + static_cast<std::uint64_t>(frameCount) * (videoArea + audioArea));
  out.copy(header.data(), header.size());
  for (std::int64_t i = o.first; i <= o.last; ++i) {
    const std::string& path = names.name(i);
    Fd frame(openInput(path));
    std::size_t left = bitmapBytes;
    while (left > 0) {
      std::size_t room = 0;
      std::uint8_t* to = out.space(room);
      const std::size_t k = std::min(left, room);
      if (readFully(frame.get(), to, k, path) != k) throw Error(path + " is shorter than the last frame");
      out.advance(k);
      left -= k;
    }
    out.zeros(videoArea - bitmapBytes);
    audio.copyTo(out, audioBytes);
    out.zeros(audioArea - audioBytes);
  }
  out.finish();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    run(parseOptions(argc, argv));
    return 0;
  } catch (const UsageError& e) {
    std::cerr << "kelvaro-floor: " << e.what() << "\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << "\n";
    return 1;
  }
}
