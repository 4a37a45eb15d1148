// The "data" tag search: a four-state match that never backs up. In the first
// state memchr skips to the next 'd'; the other states test one byte each.
#include "data_tag.h"

#include <algorithm>
#include <cstring>

#include "file.h"

namespace kelvaro {

namespace {

constexpr std::size_t kReadBufferSize = std::size_t{1} << 20;

}  // namespace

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
  if (headerBytesRead > kTagSearchStart) {
    m_buffer.assign(header.begin() + kTagSearchStart, header.begin() + static_cast<std::ptrdiff_t>(headerBytesRead));
    m_offset = kTagSearchStart;
  } else {
    m_offset = headerBytesRead;  // a file this short has nothing left to search
  }
  m_end = m_buffer.size();
}

bool WavTagReader::refill() {
  // The buffer holds what is left of the file, up to 1 MiB: a short WAV
  // costs no large buffer. (A file that grows meanwhile is read on by the
  // next refill; only a read of nothing ends the search.)
  const std::uint64_t length = m_file.length();
  const std::uint64_t left = length > m_offset ? length - m_offset : 1;
  m_buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left, kReadBufferSize)));
  m_pos = 0;
  m_end = m_file.read(m_buffer.data(), m_buffer.size());
  return m_end > 0;
}

bool WavTagReader::findDataTag() {
  TagState state = TagState::kExpectD;
  for (;;) {
    if (m_pos == m_end && !refill()) return false;
    const std::span<const std::uint8_t> chunk(m_buffer.data() + m_pos, m_end - m_pos);
    const std::optional<std::size_t> behind = scanForDataTag(chunk, state);
    const std::size_t used = behind.value_or(chunk.size());
    m_pos += used;
    m_offset += used;
    if (behind) return true;
  }
}

std::uint32_t WavTagReader::readLe32Partial() {
  std::uint32_t value = 0;
  for (unsigned shift = 0; shift < 32; shift += 8) {
    if (m_pos == m_end && !refill()) break;
    value |= static_cast<std::uint32_t>(m_buffer[m_pos++]) << shift;
    ++m_offset;
  }
  return value;
}

}  // namespace kelvaro
