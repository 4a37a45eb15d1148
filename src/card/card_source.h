// What the card reader reads from: the bytes of a card, a card image or one
// volume of it, at any offset. A File is one source (an image, a device the
// user may read); bytes in memory are another (tests and fuzzing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/file.h"

namespace kelvaro::card {

class CardSource {
 public:
  virtual ~CardSource() = default;
  // The source's length in bytes.
  virtual std::uint64_t length() const = 0;
  // Reads up to n bytes at offset; fewer only at the end of the source (0
  // at or beyond it). Throws Failure on a read error.
  virtual std::size_t readAt(std::uint64_t offset, std::uint8_t* data, std::size_t n) = 0;
};

class FileCardSource final : public CardSource {
 public:
  // Requires: file outlives this source.
  explicit FileCardSource(File& file) : m_file(file), m_length(file.length()) {}
  // A device's length is not its file length: the caller gives it.
  FileCardSource(File& file, std::uint64_t length) : m_file(file), m_length(length) {}
  std::uint64_t length() const override { return m_length; }
  std::size_t readAt(std::uint64_t offset, std::uint8_t* data, std::size_t n) override {
    if (offset >= m_length) return 0;
    if (n > m_length - offset) n = static_cast<std::size_t>(m_length - offset);
    return m_file.readAt(offset, data, n);
  }

 private:
  File& m_file;
  std::uint64_t m_length;
};

class MemoryCardSource final : public CardSource {
 public:
  // Requires: bytes outlive this source.
  explicit MemoryCardSource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
  std::uint64_t length() const override { return m_bytes.size(); }
  std::size_t readAt(std::uint64_t offset, std::uint8_t* data, std::size_t n) override {
    if (offset >= m_bytes.size()) return 0;
    const std::size_t at = static_cast<std::size_t>(offset);
    if (n > m_bytes.size() - at) n = m_bytes.size() - at;
    for (std::size_t i = 0; i < n; ++i) data[i] = m_bytes[at + i];
    return n;
  }

 private:
  std::span<const std::uint8_t> m_bytes;
};

}  // namespace kelvaro::card
