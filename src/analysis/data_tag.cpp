// The "data" tag search: a four-state match that never backs up. In the first
// state memchr skips to the next 'd'; the other states test one byte each.
// A long file is searched in ranges at once (data_tag_internal.h).
#include "analysis/data_tag.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

#include "analysis/data_tag_internal.h"
#include "platform/file.h"

namespace kelvaro {

namespace {

constexpr std::size_t kReadBufferSize = std::size_t{1} << 20;
constexpr std::size_t kPageSize = 4096;
// The search in ranges: for a rest of at least 32 MiB, up to 4 ranges of at
// least 16 MiB each, read 1 MiB at a time.
constexpr std::uint64_t kRangeSearchMinBytes = std::uint64_t{32} << 20;
constexpr std::uint64_t kRangeMinBytes = std::uint64_t{16} << 20;
constexpr std::uint64_t kMaxRanges = 4;
constexpr std::size_t kRangeChunkBytes = std::size_t{1} << 20;

// A read goes to the same place within a page as the file bytes it
// receives: the kernel's copy to a buffer that lies 1 to 31 bytes behind
// the file offset, modulo the page, is several times slower (measured), and
// a heap block starts 16 bytes into a page. The storage of a read holds
// its size plus this slack.
constexpr std::size_t kPlacementSlack = 2 * kPageSize;

std::uint8_t* placeForOffset(std::vector<std::uint8_t>& storage, std::uint64_t offset) {
  const auto address = reinterpret_cast<std::uintptr_t>(storage.data());
  const std::size_t toPage = (kPageSize - address % kPageSize) % kPageSize;
  return storage.data() + toPage + static_cast<std::size_t>(offset % kPageSize);
}

// How one range of the file's search ended.
struct RangeOutcome {
  std::optional<std::uint64_t> behind;  // the offset just behind the tag found
  bool fileEnded = false;               // the file ended inside the range
  std::exception_ptr failure;           // a read failed
  bool endsSearch() const { return behind || fileEnded || failure; }
};

// Searches [begin, end) (to the end of the file without end), entering in
// state; gives up early once a range before it has ended the search.
RangeOutcome searchRange(const internal::ReadAt& readAt, std::uint64_t begin, TagState state,
                         std::optional<std::uint64_t> end, std::size_t chunkBytes,
                         const std::atomic<std::size_t>& decided, std::size_t index) {
  std::vector<std::uint8_t> buffer(chunkBytes + kPlacementSlack);
  std::uint64_t pos = begin;
  while (!end || pos < *end) {
    if (decided.load(std::memory_order_relaxed) < index) return {};
    const std::size_t want = end ? static_cast<std::size_t>(std::min<std::uint64_t>(chunkBytes, *end - pos)) : chunkBytes;
    std::uint8_t* to = placeForOffset(buffer, pos);
    const std::size_t got = readAt(pos, to, want);
    RangeOutcome outcome;
    if (const std::optional<std::size_t> behind = scanForDataTag({to, got}, state)) {
      outcome.behind = pos + *behind;
      return outcome;
    }
    pos += got;
    if (got < want) {
      outcome.fileEnded = true;
      return outcome;
    }
  }
  return {};
}

void lowerTo(std::atomic<std::size_t>& decided, std::size_t index) {
  std::size_t current = decided.load();
  while (index < current && !decided.compare_exchange_weak(current, index)) {
  }
}

}  // namespace

namespace internal {

std::optional<std::uint64_t> firstResetPoint(const ReadAt& readAt, std::uint64_t at) {
  std::array<std::uint8_t, 4096> window{};
  std::uint64_t pos = at - 3;
  unsigned run = 0;  // bytes other than 'd' in a row, read from at - 3 on
  for (;;) {
    const std::size_t got = readAt(pos, window.data(), window.size());
    for (std::size_t i = 0; i < got; ++i) {
      run = window[i] == 'd' ? 0 : run + 1;
      if (run >= 3 && pos + i + 1 >= at) return pos + i + 1;
    }
    if (got < window.size()) return std::nullopt;
    pos += got;
  }
}

std::optional<std::uint64_t> findDataTagInRanges(const ReadAt& readAt, std::uint64_t from, TagState state,
                                                 std::uint64_t plannedEnd, std::size_t rangeCount,
                                                 std::size_t chunkBytes) {
  // Range t covers [starts[t], starts[t + 1]); the last one runs to the end of the file.
  std::vector<std::uint64_t> starts{from};
  for (std::size_t t = 1; t < rangeCount && plannedEnd > from; ++t) {
    const std::uint64_t cut = from + (plannedEnd - from) / rangeCount * t;
    std::optional<std::uint64_t> start;
    try {
      start = firstResetPoint(readAt, std::max({cut, starts.back(), std::uint64_t{3}}));
    } catch (...) {
      break;  // the range before runs on and meets the failure where one pass would
    }
    if (!start) break;  // the file ends first: the range before runs to its end
    starts.push_back(*start);
  }

  const std::size_t n = starts.size();
  std::vector<RangeOutcome> outcomes(n);
  std::atomic<std::size_t> decided{n};  // the first range known to end the search
  auto run = [&](std::size_t t) {
    const std::optional<std::uint64_t> end = t + 1 < n ? std::optional(starts[t + 1]) : std::nullopt;
    try {
      outcomes[t] = searchRange(readAt, starts[t], t == 0 ? state : TagState::kExpectD, end, chunkBytes, decided, t);
    } catch (...) {
      outcomes[t].failure = std::current_exception();
    }
    if (outcomes[t].endsSearch()) lowerTo(decided, t);
  };
  {
    std::vector<std::jthread> threads;
    std::size_t next = 1;
    try {
      for (; next < n; ++next) threads.emplace_back(run, next);
    } catch (const std::system_error&) {
      // No more threads: this one searches the ranges left after its own.
    }
    run(0);
    for (std::size_t t = next; t < n; ++t) run(t);
  }  // the threads are joined here

  for (const RangeOutcome& o : outcomes) {
    if (o.failure) std::rethrow_exception(o.failure);
    if (o.behind) return o.behind;
    if (o.fileEnded) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace internal

std::optional<std::size_t> scanForDataTag(std::span<const std::uint8_t> bytes, TagState& state) {
  const std::uint8_t* const begin = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    switch (state) {
      case TagState::kExpectD: {
        // Only a 'd' read in this state can start a match.
        const void* d = std::memchr(begin + i, 'd', n - i);
        if (d == nullptr) return std::nullopt;
        i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(d) - begin) + 1;
        state = TagState::kExpectA1;
        break;
      }
      // A byte that breaks the match sends it back to the first state, which
      // reads the next byte: the breaking byte is not itself tested as a 'd'.
      case TagState::kExpectA1:
        state = begin[i++] == 'a' ? TagState::kExpectT : TagState::kExpectD;
        break;
      case TagState::kExpectT:
        state = begin[i++] == 't' ? TagState::kExpectA2 : TagState::kExpectD;
        break;
      case TagState::kExpectA2:
        state = TagState::kExpectD;
        if (begin[i++] == 'a') return i;
        break;
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> findDataTag(std::span<const std::uint8_t> bytes) {
  TagState state = TagState::kExpectD;
  return scanForDataTag(bytes, state);
}

WavTagReader::WavTagReader(File& file, std::span<const std::uint8_t> header, std::size_t headerBytesRead)
    : m_file(file) {
  m_chunk = m_headerTail.data();
  if (headerBytesRead > kTagSearchStart) {
    const std::size_t tail = std::min(headerBytesRead - kTagSearchStart, m_headerTail.size());
    std::copy_n(header.begin() + kTagSearchStart, tail, m_headerTail.begin());
    m_end = tail;
    m_offset = kTagSearchStart;
  } else {
    m_offset = headerBytesRead;  // a file this short has nothing left to search
  }
}

bool WavTagReader::refill(std::uint64_t length) {
  // The buffer is used up, so the file stands at m_offset. The read takes
  // what is left of the file, up to 1 MiB: a short WAV costs no large
  // buffer. (A file that grows meanwhile is read on by the next refill;
  // only a read of nothing ends the search.)
  const std::uint64_t left = length > m_offset ? length - m_offset : 1;
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kReadBufferSize));
  if (m_buffer.size() < want + kPlacementSlack) m_buffer.resize(want + kPlacementSlack);
  m_chunk = placeForOffset(m_buffer, m_offset);
  m_pos = 0;
  m_end = m_file.read(m_chunk, want);
  ++m_refills;
  return m_end > 0;
}

bool WavTagReader::findDataTag() {
  TagState state = TagState::kExpectD;
  for (;;) {
    if (m_pos == m_end) {
      // Most tags stand in the first read; a long rest is searched in ranges at once.
      const std::uint64_t length = m_file.length();
      if (m_refills > 0 && length > m_offset && length - m_offset >= kRangeSearchMinBytes) {
        return findDataTagInRanges(state, length);
      }
      if (!refill(length)) return false;
    }
    const std::span<const std::uint8_t> chunk(m_chunk + m_pos, m_end - m_pos);
    const std::optional<std::size_t> behind = scanForDataTag(chunk, state);
    const std::size_t used = behind.value_or(chunk.size());
    m_pos += used;
    m_offset += used;
    if (behind) return true;
  }
}

bool WavTagReader::findDataTagInRanges(TagState state, std::uint64_t length) {
  const std::uint64_t rest = length - m_offset;
  const std::size_t ranges = static_cast<std::size_t>(
      std::clamp<std::uint64_t>(std::min<std::uint64_t>(std::thread::hardware_concurrency(), kMaxRanges), 1,
                                std::max<std::uint64_t>(rest / kRangeMinBytes, 1)));
  const internal::ReadAt readAt = [this](std::uint64_t offset, std::uint8_t* data, std::size_t n) {
    return m_file.readAt(offset, data, n);
  };
  const std::optional<std::uint64_t> behind =
      internal::findDataTagInRanges(readAt, m_offset, state, length, ranges, kRangeChunkBytes);
  if (!behind) return false;
  // The reader goes on from the byte after the tag.
  m_file.seek(*behind);
  m_offset = *behind;
  m_pos = m_end = 0;
  return true;
}

std::uint32_t WavTagReader::readLe32Partial() {
  std::uint32_t value = 0;
  for (unsigned shift = 0; shift < 32; shift += 8) {
    if (m_pos == m_end && !refill(m_file.length())) break;
    value |= static_cast<std::uint32_t>(m_chunk[m_pos++]) << shift;
    ++m_offset;
  }
  return value;
}

}  // namespace kelvaro
