// PageBuffer: bytes that start on a page boundary and are not zero-filled.
// A read from the page cache into a buffer whose address lies 1 to 31 bytes
// behind the file offset (modulo 4096) takes the kernel's slow copy, 4 to 5
// times slower (docs/performance.md, "Buffer placement"); heap blocks of
// 128 KiB and more start 16 bytes into a page, so large read buffers come
// from here and each read is placed at its file offset's place in a page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace kelvaro {

inline constexpr std::size_t kPageBytes = 4096;

struct PageBufferFree {
  void operator()(std::uint8_t* bytes) const { ::operator delete[](bytes, std::align_val_t{kPageBytes}); }
};
using PageBuffer = std::unique_ptr<std::uint8_t[], PageBufferFree>;

// n bytes (at least one) on a page boundary; throws std::bad_alloc.
inline PageBuffer allocatePageBuffer(std::size_t n) {
  return PageBuffer(static_cast<std::uint8_t*>(::operator new[](n == 0 ? 1 : n, std::align_val_t{kPageBytes})));
}

}  // namespace kelvaro
