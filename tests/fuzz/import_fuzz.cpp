// Fuzz target: video import from arbitrary media bytes. The bytes are a file
// in memory (MemoryFileSystem), which FFmpeg reads through a custom I/O
// context; VideoSource plans the frames and writeImportedVideo writes the
// whole .p2v file to a byte vector. Either the import is refused with its
// message (ImportError, or out of memory past the cap set on FFmpeg's
// allocations below) or the file is exactly what the plan says: its
// length, every header field, complete and consistent to the .p2v reader,
// every record's bitmap headers those of the plan. A refusal mid-way leaves
// no whole file. Odd streams (no video, zero-size frames, timestamps that
// jump back, sample-rate changes) come from the seeds and their mutations.
//
// Input: media bytes | trailer (8 bytes), where the trailer is
//   offset  size  field
//   0       1     the file's name: value % 6 picks "", ".mkv", ".mp4", ".avi", ".wav", ".ts"
//   1       1     width: 1 + value % 32
//   2       1     height: 1 + value % 32
//   3       1     frame rate: 1 + value % 30
//   4       1     bits 0-1 channels (0 the source's, 1 mono, else stereo), bit 2 8-bit sound,
//                 bits 3-4 bitmap bits (24, 16, 8, 24), bits 5-6 fit (letterbox, crop,
//                 stretch, letterbox)
//   5       1     sample rate: 0 the default for the frame rate, 255 one that does not divide
//                 by it, else frame rate x value
//   6       1     start: value x 20 ms
//   7       1     duration: (1 + value % 10) x 100 ms
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <span>
#include <string>

#include "commands/import_video.h"
#include "import/import_settings.h"
#include "import/video_source.h"
#include "p2v/p2v_reader.h"
#include "platform/byte_vector_sink.h"
#include "platform/failure.h"
#include "platform/little_endian.h"
#include "platform/memory_file_system.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace {

namespace import = kelvaro::import;
using kelvaro::little_endian::loadLe32;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "import_fuzz: check failed: %s\n", what);
  std::abort();
}

std::uint64_t roundUp(std::uint64_t n) { return (n + 511) / 512 * 512; }

import::ImportSettings settingsOf(const std::uint8_t* t) {
  import::ImportSettings s;
  s.width = 1 + t[1] % 32;
  s.height = 1 + t[2] % 32;
  s.frameRate = 1 + t[3] % 30;
  const int channels = t[4] & 3;
  if (channels != 0) s.channels = static_cast<std::uint16_t>(channels == 1 ? 1 : 2);
  s.bitsPerSample = (t[4] & 4) != 0 ? 8 : 16;
  static constexpr std::uint16_t kBitmapBits[] = {24, 16, 8, 24};
  s.bitmapBits = kBitmapBits[(t[4] >> 3) & 3];
  static constexpr import::Fit kFits[] = {import::Fit::kLetterbox, import::Fit::kCrop, import::Fit::kStretch,
                                          import::Fit::kLetterbox};
  s.fit = kFits[(t[4] >> 5) & 3];
  if (t[5] == 255) {
    s.sampleRate = static_cast<std::uint32_t>(*s.frameRate) * 100 + 1;
  } else if (t[5] != 0) {
    s.sampleRate = static_cast<std::uint32_t>(*s.frameRate) * t[5];
  }
  s.startMicros = std::int64_t{t[6]} * 20000;
  s.durationMicros = std::int64_t{1 + t[7] % 10} * 100000;
  s.title = u"clip";
  s.decodeThreads = 1;  // the same bytes whatever the machine
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  import::routeFfmpegLog(false);
  // A few mutated bytes can make a demuxer ask for gigabytes (a sample
  // table's claimed length). FFmpeg's own allocations are capped, so such a
  // request fails inside FFmpeg, as it would on a small machine, and the
  // import's answer to that is what is checked here.
  av_max_alloc(std::size_t{256} << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  const std::uint8_t* trailer = data + size - 8;
  const std::span<const std::uint8_t> media(data, size - 8);
  static constexpr const char* kNames[] = {"", ".mkv", ".mp4", ".avi", ".wav", ".ts"};
  const std::string path = std::string("/clips/input") + kNames[trailer[0] % 6];
  const import::ImportSettings settings = settingsOf(trailer);

  static kelvaro::MemoryFileSystem files;
  files.install();
  files.clear();
  files.addFile(path, media);
  const std::u16string displayPath(path.begin(), path.end());

  std::optional<import::VideoSource> source;
  try {
    source.emplace(displayPath, settings);
  } catch (const import::ImportError& error) {
    check(!error.text().empty(), "a refusal says why");
    check(files.openCount() == 0, "a refused import closes the file");
    return 0;
  } catch (const std::bad_alloc&) {
    // FFmpeg refused an allocation above the cap: the import's out-of-memory report.
    check(files.openCount() == 0, "an import out of memory closes the file");
    return 0;
  }

  // The plan.
  const import::ImportFacts facts = source->importFacts();
  check(facts.frameRate == *settings.frameRate && facts.frameCount >= 1, "the frame rate asked for, a frame or more");
  check(facts.bitmap.width == static_cast<std::uint32_t>(settings.width) &&
            facts.bitmap.height == static_cast<std::uint32_t>(settings.height) &&
            facts.bitmap.bitsPerPixel == settings.bitmapBits,
        "the bitmap asked for");
  check(facts.channels == 1 || facts.channels == 2, "mono or stereo");
  check(!settings.channels || facts.channels == *settings.channels, "the channels asked for");
  check(facts.bitsPerSample == settings.bitsPerSample, "the bits asked for");
  check(!settings.sampleRate || facts.sampleRate == *settings.sampleRate, "the sample rate asked for");
  check(facts.sampleRate % static_cast<std::uint32_t>(facts.frameRate) == 0 &&
            facts.samplesPerFrame == facts.sampleRate / static_cast<std::uint32_t>(facts.frameRate),
        "a whole number of samples per frame");
  check(facts.audioBytesPerFrame == facts.samplesPerFrame * facts.channels * (facts.bitsPerSample / 8u),
        "the audio bytes of a frame");
  const std::uint64_t record = roundUp(facts.bitmap.fileSize) + roundUp(facts.audioBytesPerFrame);
  check(facts.fileSize == 512 + static_cast<std::uint64_t>(facts.frameCount) * record, "the file size of the plan");
  const std::int64_t wanted = (*settings.durationMicros * facts.frameRate + 500000) / 1000000;
  check(facts.frameCount <= std::max<std::int64_t>(1, wanted) + 1, "no more frames than the duration asks for");
  check(facts.bmpHeader[0] == 'B' && facts.bmpHeader[1] == 'M' && loadLe32(facts.bmpHeader.data() + 2) == facts.bitmap.fileSize,
        "the bitmap header of the plan");

  kelvaro::ByteVectorSink sink;
  try {
    import::writeImportedVideo(*source, sink);
  } catch (const import::ImportError& error) {
    check(!error.text().empty(), "a refusal says why");
    check(sink.bytes().size() < facts.fileSize, "a refusal mid-way leaves no whole file");
    check(source->framesDone() < facts.frameCount, "a refusal mid-way stops before the last frame");
    return 0;
  } catch (const std::bad_alloc&) {
    check(source->framesDone() < facts.frameCount, "out of memory mid-way stops before the last frame");
    return 0;
  }

  // The whole file.
  const std::vector<std::uint8_t>& out = sink.bytes();
  check(out.size() == facts.fileSize, "the file is as long as planned");
  check(source->framesDone() == facts.frameCount, "every frame given");
  const kelvaro::P2vInfo info = kelvaro::examineP2v(std::span(out).first(512), out.size());
  check(info.complete() && info.consistent(), "complete and consistent to the reader");
  const kelvaro::P2vHeaderFields& h = *info.header;
  check(h.frameRate == facts.frameRate && h.frameCount == facts.frameCount, "frame rate and count");
  check(h.width == settings.width && h.height == settings.height && h.bitsPerPixel == settings.bitmapBits,
        "the picture's fields");
  check(h.audioChannels == facts.channels && h.audioSampleRate == facts.sampleRate &&
            h.samplesPerFrame == facts.samplesPerFrame,
        "the sound's fields");
  check(std::equal(facts.wavHeader.begin(), facts.wavHeader.end(), h.wavHeaderCopy.begin()) &&
            std::equal(facts.bmpHeader.begin(), facts.bmpHeader.end(), h.bmpHeaderCopy.begin()),
        "the header's copies");
  check(h.title == "clip", "the title");
  for (std::uint64_t k = 0; k < info.recordsPresent; ++k) {
    const std::uint8_t* video = out.data() + info.recordOffset(k);
    check(std::equal(facts.bmpHeader.begin(), facts.bmpHeader.end(), video), "every frame's bitmap headers");
    const std::uint8_t* audioEnd = video + info.videoAreaSize() + info.audioAreaSize();
    check(std::all_of(video + facts.bitmap.fileSize, video + info.videoAreaSize(), [](std::uint8_t b) { return b == 0; }) &&
              std::all_of(video + info.videoAreaSize() + facts.audioBytesPerFrame, audioEnd,
                          [](std::uint8_t b) { return b == 0; }),
          "zero padding behind the bitmap and the sound");
  }
  source.reset();
  check(files.openCount() == 0, "the import closes the file");
  return 0;
}
