// AtomicFile's portable half: the registry of temporary files that the
// interrupt handler removes, and the moves. atomic_file_posix.cpp and
// atomic_file_win32.cpp create, commit and remove.
#include "platform/atomic_file.h"

#include <utility>

namespace kelvaro {

namespace internal {

TemporarySlot* temporarySlots() {
  static TemporarySlot slots[kTemporarySlots];
  return slots;
}

int registerTemporary(const NativePath& path) {
  if (path.size() >= kTemporaryPathUnits) return -1;
  TemporarySlot* slots = temporarySlots();
  for (int i = 0; i < kTemporarySlots; ++i) {
    int expected = 0;
    if (!slots[i].state.compare_exchange_strong(expected, 1)) continue;
    path.copy(slots[i].path, path.size());
    slots[i].path[path.size()] = 0;
    slots[i].state.store(2);
    return i;
  }
  return -1;
}

void unregisterTemporary(int slot) {
  if (slot >= 0 && slot < kTemporarySlots) temporarySlots()[slot].state.store(0);
}

std::atomic<int>& committedCount() {
  static std::atomic<int> count{0};
  return count;
}

}  // namespace internal

AtomicFile::AtomicFile(File file, NativePath temporary, NativePath target, int slot)
    : m_file(std::move(file)), m_temporary(std::move(temporary)), m_target(std::move(target)), m_slot(slot) {}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : m_file(std::move(other.m_file)),
      m_temporary(std::exchange(other.m_temporary, NativePath())),
      m_target(std::move(other.m_target)),
      m_slot(std::exchange(other.m_slot, -1)) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    discard();
    m_file = std::move(other.m_file);
    m_temporary = std::exchange(other.m_temporary, NativePath());
    m_target = std::move(other.m_target);
    m_slot = std::exchange(other.m_slot, -1);
  }
  return *this;
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::write(const std::uint8_t* data, std::size_t n) { m_file.write(data, n); }

}  // namespace kelvaro
