// Fuzz target: the .p2v reader on arbitrary file bytes: examineP2v on the
// bytes and their length, and P2vReader on the same bytes as a file in
// memory (MemoryFileSystem), reading the areas of the records it reports
// present.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "p2v/p2v_reader.h"
#include "platform/failure.h"
#include "platform/memory_file_system.h"
#include "platform/text.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "p2v_reader_fuzz: check failed: %s\n", what);
  std::abort();
}

constexpr char kPath[] = "/cards/in.p2v";


// Invariants of what the reader reports about a file of fileLength bytes.
void checkInfo(const kelvaro::P2vInfo& info, std::uint64_t fileLength) {
  check(info.fileLength == fileLength, "fileLength");
  check(info.header.has_value() == (fileLength >= kelvaro::p2v::kHeaderSize), "a header exactly when 512 bytes are there");
  if (!info.header) return;
  check(info.recordsPresent <= info.plannedFrames, "no more records than planned");
  const std::uint64_t areas = info.videoAreaSize() + info.audioAreaSize();
  if (info.frameRecordSize) check(*info.frameRecordSize == areas, "a record is its two areas");
  if (info.recordsPresent > 0) {
    const std::uint64_t last = info.recordOffset(info.recordsPresent - 1);
    check(last >= kelvaro::p2v::kHeaderSize, "records start behind the header");
    check(last + areas <= fileLength, "every present record lies inside the file");
  }
  if (info.complete()) {
    check(info.expectedFileLength.has_value() && *info.expectedFileLength <= fileLength, "complete means all bytes are there");
  }
  if (info.consistent()) check(info.trailingBytes == 0, "a consistent file has no trailing bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const kelvaro::P2vInfo info = kelvaro::examineP2v(bytes.first(std::min<std::size_t>(size, 512)), size);
  checkInfo(info, size);
  // The same header seen in a file claimed to be far longer (the reader is
  // always given the first min(length, 512) bytes, so only a whole header).
  if (size >= kelvaro::p2v::kHeaderSize) {
    checkInfo(kelvaro::examineP2v(bytes.first(kelvaro::p2v::kHeaderSize), size + (std::uint64_t{1} << 40)),
              size + (std::uint64_t{1} << 40));
  }

  static kelvaro::MemoryFileSystem files;
  files.install();
  files.clear();
  files.addFile(kPath, bytes);
  try {
    kelvaro::P2vReader reader(kelvaro::fromUtf8(kPath).value());
    const kelvaro::P2vInfo& read = reader.info();
    checkInfo(read, size);
    check(read.recordsPresent == info.recordsPresent, "the file and the bytes agree");
    std::vector<std::uint8_t> area;
    for (std::uint64_t k = 0; k < read.recordsPresent && k < 8; ++k) {
      area.assign(read.videoAreaSize(), 0);
      reader.readVideo(k, area);
      const std::uint64_t at = read.recordOffset(k);
      for (std::size_t i = 0; i < area.size(); ++i) check(area[i] == data[at + i], "video area bytes");
      area.assign(read.audioAreaSize(), 0);
      reader.readAudio(k, area);
      for (std::size_t i = 0; i < area.size(); ++i) check(area[i] == data[at + read.videoAreaSize() + i], "audio area bytes");
    }
  } catch (const kelvaro::Failure& failure) {
    std::fprintf(stderr, "p2v_reader_fuzz: unexpected failure: %s\n", failure.what());
    std::abort();
  }
  check(files.openCount() == 0, "the reader closes its file");
  return 0;
}
