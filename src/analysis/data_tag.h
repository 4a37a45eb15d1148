// findDataTag: the search for the bytes "data" behind which a WAV file's
// audio begins. A four-state match that never backs up, run over the WAV
// bytes from byte 36 on (where a canonical 44-byte WAV has its tag).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kelvaro {

class File;

// The match states; each reads one byte and expects one letter.
enum class TagState : std::uint8_t { kExpectD, kExpectA1, kExpectT, kExpectA2 };

// Runs the match over bytes, continuing from state. Returns the index just
// behind the tag when the match completes inside bytes; nothing otherwise,
// with state holding how far the match stands at the end of the bytes.
std::optional<std::size_t> scanForDataTag(std::span<const std::uint8_t> bytes, TagState& state);

// The same search over bytes in memory, from their start: the index just
// behind the first "data" the match accepts, or nothing.
std::optional<std::size_t> findDataTag(std::span<const std::uint8_t> bytes);

// The offset in the WAV file where the search begins.
inline constexpr std::size_t kTagSearchStart = 36;

// A buffered forward reader over the WAV bytes from offset 36: first the
// header bytes already read (36 .. headerBytesRead-1), then the file. Past
// its first read, a long file is searched by several threads at once, each
// reading its own range at its offsets; the answer is that of one pass.
class WavTagReader {
 public:
  // Requires: file stands at offset headerBytesRead; header holds those bytes.
  WavTagReader(File& file, std::span<const std::uint8_t> header, std::size_t headerBytesRead);

  // Runs the search. True when "data" was found; the reader then stands on
  // the byte after the tag. False at the end of the file. Throws Failure
  // when a read fails before the tag.
  bool findDataTag();
  // Reads up to 4 bytes as a little-endian number; missing high bytes are zero.
  std::uint32_t readLe32Partial();
  // The file offset of the next byte the reader would give.
  std::uint64_t offset() const { return m_offset; }

 private:
  bool refill(std::uint64_t length);
  bool findDataTagInRanges(TagState state, std::uint64_t length);

  File& m_file;
  std::array<std::uint8_t, 8> m_headerTail{};  // header bytes 36 to 43, searched first
  std::vector<std::uint8_t> m_buffer;  // one read, placed within it by the file offset
  std::uint8_t* m_chunk = nullptr;     // the bytes read last: [m_pos, m_end) are left
  std::size_t m_pos = 0;
  std::size_t m_end = 0;
  std::uint64_t m_offset = 0;
  unsigned m_refills = 0;
};

}  // namespace kelvaro
