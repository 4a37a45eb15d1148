// ByteVectorSink: a ByteSink that keeps every byte in memory, so tests and
// in-memory fuzzing drive the same writer that create drives over a File.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/file.h"

namespace kelvaro {

class ByteVectorSink final : public ByteSink {
 public:
  // Appends the n bytes to bytes().
  void write(const std::uint8_t* data, std::size_t n) override {
    if (n != 0) m_bytes.insert(m_bytes.end(), data, data + n);
    ++m_writeCalls;
  }

  const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
  // How many write calls arrived (a writer that gathers records makes few).
  std::size_t writeCalls() const { return m_writeCalls; }

 private:
  std::vector<std::uint8_t> m_bytes;
  std::size_t m_writeCalls = 0;
};

}  // namespace kelvaro
