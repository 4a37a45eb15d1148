// Micro-benchmarks of the pieces Kelvaro runs per byte or per frame: the
// "data" tag search (in one pass and in ranges), the header build and the
// frame path build.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/bitmap_series.h"
#include "analysis/data_tag.h"
#include "analysis/data_tag_internal.h"
#include "p2v/p2v_format.h"
#include "p2v/p2v_header.h"
#include "p2v/p2v_layout.h"

namespace {

// Audio-like bytes with no "data" in them (the LCG's bytes are kept out of
// 'a'), then the tag as the last four bytes: the search reads them all.
std::vector<std::uint8_t> bytesWithTagAtEnd(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t x = 12345;
  for (auto& b : bytes) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(x >> 24);
    if (b == 'a') b = 'b';
  }
  if (size >= 4) {
    const std::array<std::uint8_t, 4> tag = {'d', 'a', 't', 'a'};
    std::copy(tag.begin(), tag.end(), bytes.end() - 4);
  }
  return bytes;
}

void BM_FindDataTag(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = bytesWithTagAtEnd(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvaro::findDataTag(bytes));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_FindDataTag)->Range(8, 8 << 20);

// The worst case for the first state: every other byte is a 'd' that
// starts a match the next byte breaks.
void BM_FindDataTagDenseD(benchmark::State& state) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(state.range(0)));
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = i % 2 == 0 ? 'd' : 'x';
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvaro::findDataTag(bytes));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_FindDataTagDenseD)->Range(8, 8 << 20);

// The reader's way: one state carried across 1 MiB chunks.
void BM_ScanForDataTagChunked(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = bytesWithTagAtEnd(static_cast<std::size_t>(state.range(0)));
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  for (auto _ : state) {
    kelvaro::TagState tag = kelvaro::TagState::kExpectD;
    std::optional<std::size_t> found;
    for (std::size_t at = 0; at < bytes.size() && !found; at += kChunk) {
      found = kelvaro::scanForDataTag(std::span(bytes).subspan(at, std::min(kChunk, bytes.size() - at)), tag);
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ScanForDataTagChunked)->Range(1 << 20, 64 << 20);

// The long-file search: 256 MiB in memory (read at offsets by memcpy), tag
// at the end, cut into range(0) ranges searched by as many threads.
void BM_FindDataTagInRanges(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = bytesWithTagAtEnd(std::size_t{256} << 20);
  const kelvaro::internal::ReadAt readAt = [&bytes](std::uint64_t offset, std::uint8_t* data, std::size_t n) {
    const std::size_t from = static_cast<std::size_t>(std::min<std::uint64_t>(offset, bytes.size()));
    const std::size_t count = std::min(n, bytes.size() - from);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), count, data);
    return count;
  };
  const auto ranges = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvaro::internal::findDataTagInRanges(readAt, 0, kelvaro::TagState::kExpectD,
                                                                    bytes.size(), ranges, std::size_t{1} << 20));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_FindDataTagInRanges)->Arg(1)->Arg(2)->Arg(4)->UseRealTime();

// Title and description of range(0) characters each (cut to 99 bytes).
void BM_BuildP2vHeader(benchmark::State& state) {
  kelvaro::P2vLayout layout;
  layout.frameCount = 3000;
  layout.samplesPerFrame = 1470;
  layout.audioBytesPerFrame = 5880;
  layout.audioSectorsPerFrame = 12;
  layout.videoSectorsPerFrame = 451;
  kelvaro::FrameSourceFacts facts;
  facts.audio = kelvaro::AudioFormat{2, 44100, 16};
  facts.bitmap = kelvaro::BitmapSize{320, 240, 24, 230454};
  const std::u16string title(static_cast<std::size_t>(state.range(0)), u'\u00e9');
  const std::u16string description(static_cast<std::size_t>(state.range(0)), u'x');
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvaro::buildP2vHeader(facts, 30, layout, title, description));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kelvaro::p2v::kHeaderSize));
}
BENCHMARK(BM_BuildP2vHeader)->Range(8, 8 << 10);

// A series in a folder of range(0) characters; one path per frame.
void BM_FrameBitmapPath(benchmark::State& state) {
  kelvaro::BitmapSeries series;
  series.folder = std::u16string(static_cast<std::size_t>(state.range(0)), u'f') + u'/';
  series.prefix = u"frame";
  series.digitCount = 5;
  series.firstIndex = 0;
  series.lastIndex = 99999;
  std::int32_t index = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvaro::frameBitmapPath(series, index));
    index = index == series.lastIndex ? 0 : index + 1;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_FrameBitmapPath)->Range(8, 4 << 10);

}  // namespace
