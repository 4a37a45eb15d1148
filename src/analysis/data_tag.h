// findDataTag: the search for the bytes "data" behind which a WAV file's
// audio begins. A four-state match that never backs up, run over the WAV
// bytes from byte 36 on (where a canonical 44-byte WAV has its tag).
#pragma once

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
// behind the tag when the match completes, else bytes.size() with state
// holding where the match stands at the end of the bytes.
std::size_t scanForDataTag(std::span<const std::uint8_t> bytes, TagState& state);

// A forward reader over the bytes from offset 36 of the WAV: first the tail of
// the header already read (bytes 36 .. headerBytesRead-1), then the file.
class WavTagReader {
 public:
  // Requires: the file stands at offset headerBytesRead (at most 44).
  WavTagReader(File& file, std::span<const std::uint8_t> header, std::size_t headerBytesRead);

  // Runs the search. True when "data" was found; the reader then stands on
  // the byte after the tag. False at the end of the file.
  bool findDataTag();
  // Reads up to 4 bytes as a little-endian number; missing high bytes are zero.
  std::uint32_t readLe32Partial();
  // The logical file offset the reader stands at.
  std::uint64_t offset() const { return m_offset; }

 private:
  bool refill();
  std::optional<std::uint8_t> next();

  File& m_file;
  std::span<const std::uint8_t> m_headerTail;
  std::size_t m_headerPos = 0;
  std::uint64_t m_offset;
  std::uint64_t m_fileOffset;  // where the next file read starts
  std::vector<std::uint8_t> m_buffer;
  std::size_t m_pos = 0;
  std::size_t m_end = 0;
};

// The same search over bytes in memory: the offset just behind the first
// "data" the four-state match accepts, or nothing.
std::optional<std::size_t> findDataTag(std::span<const std::uint8_t> bytes);

}  // namespace kelvaro
