// P2vWriter: records gathered in place into one of two buffers; a full
// buffer goes to the sink in one write, from the writer thread when there is
// one.
#include "p2v/p2v_writer.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <new>

#include "p2v/p2v_format.h"

namespace kelvaro {

namespace {

// An area's bytes. Both areas together must be addressable (a 32-bit build
// cannot hold a record of 4 GiB): otherwise the buffer cannot be obtained.
std::size_t sectorBytes(std::int32_t sectors) {
  assert(sectors >= 0);
  return static_cast<std::size_t>(static_cast<std::uint64_t>(sectors) * p2v::kSectorSize);
}

void requireAddressable(const P2vLayout& layout) {
  const std::uint64_t record = layout.frameRecordSize();
  if (record > std::numeric_limits<std::size_t>::max() / 2) throw std::bad_alloc();
}

// Never larger than the records, never smaller than one record.
std::size_t capacityFor(const P2vLayout& layout, std::size_t wanted) {
  requireAddressable(layout);
  std::uint64_t capacity = std::min<std::uint64_t>(wanted, layout.fileSize() - p2v::kHeaderSize);
  capacity = std::max<std::uint64_t>(capacity, layout.frameRecordSize());
  return static_cast<std::size_t>(capacity);
}

}  // namespace

P2vWriter::P2vWriter(ByteSink& sink, const P2vLayout& layout, P2vWriterOptions options)
    : m_sink(sink),
      m_capacity(capacityFor(layout, options.bufferBytes)),
      m_videoArea(sectorBytes(layout.videoSectorsPerFrame)),
      m_audioArea(sectorBytes(layout.audioSectorsPerFrame)),
      m_useThread(options.writerThread) {}

P2vWriter::~P2vWriter() { stopWriterThread(); }

void P2vWriter::writeHeader(const P2vHeader& header) {
  assert(m_taken == 0);
  // Straight to the sink: an output that takes nothing fails here, before
  // the first frame is read.
  m_sink.write(header.data(), header.size());
  m_taken += header.size();
}

FrameSlot P2vWriter::beginFrame() {
  assert(!m_ended && m_taken >= p2v::kHeaderSize);
  std::uint8_t* at = reserve(m_videoArea + m_audioArea);
  return FrameSlot{std::span<std::uint8_t>(at, m_videoArea), std::span<std::uint8_t>(at + m_videoArea, m_audioArea)};
}

void P2vWriter::commitFrame(const FrameSlot& slot) {
  Buffer& buffer = m_buffers[m_current];
  assert(slot.video.data() == buffer.bytes.get() + buffer.used);
  assert(slot.videoBytes <= m_videoArea && slot.audioBytes <= m_audioArea);
  // The padding: the buffer is reused and was never zero-filled.
  std::memset(slot.video.data() + slot.videoBytes, 0, m_videoArea - slot.videoBytes);
  std::memset(slot.audio.data() + slot.audioBytes, 0, m_audioArea - slot.audioBytes);
  buffer.used += m_videoArea + m_audioArea;
  m_taken += m_videoArea + m_audioArea;
}

void P2vWriter::commitVideoAreaOnly(const FrameSlot& slot) {
  Buffer& buffer = m_buffers[m_current];
  assert(slot.video.data() == buffer.bytes.get() + buffer.used && slot.videoBytes <= m_videoArea);
  std::memset(slot.video.data() + slot.videoBytes, 0, m_videoArea - slot.videoBytes);
  buffer.used += m_videoArea;
  m_taken += m_videoArea;
  m_ended = true;
}

void P2vWriter::flush() {
  if (m_buffers[m_current].used > 0) handOver(true);
  if (m_thread.joinable()) {
    std::unique_lock<std::mutex> lock(m_mutex);
    waitIdle(lock);
  }
  rethrowError();
}

void P2vWriter::finish() {
  flush();
  stopWriterThread();
  m_ended = true;
}

std::uint8_t* P2vWriter::reserve(std::size_t n) {
  assert(n <= m_capacity);
  Buffer* buffer = &m_buffers[m_current];
  if (m_capacity - buffer->used < n) {
    handOver(false);
    buffer = &m_buffers[m_current];
  }
  if (!buffer->bytes) buffer->bytes = allocatePageBuffer(m_capacity);
  return buffer->bytes.get() + buffer->used;
}

void P2vWriter::handOver(bool flushing) {
  Buffer& full = m_buffers[m_current];
  // Without a thread, or when nothing more is gathered meanwhile (a file
  // that fits one buffer), the caller's thread writes: nothing to overlap.
  if (!m_useThread || (flushing && !m_thread.joinable())) {
    writeOut(full);
    return;
  }
  if (!m_thread.joinable()) {
    m_stop = false;
    m_thread = std::thread(&P2vWriter::runWriterThread, this);
  }
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    waitIdle(lock);  // the other buffer is free once the thread is idle
    if (m_error) std::rethrow_exception(m_error);
    m_pending = &full;
  }
  m_changed.notify_all();
  m_current ^= 1;
  m_buffers[m_current].used = 0;
}

void P2vWriter::writeOut(Buffer& buffer) {
  m_sink.write(buffer.bytes.get(), buffer.used);
  buffer.used = 0;
}

void P2vWriter::waitIdle(std::unique_lock<std::mutex>& lock) {
  m_changed.wait(lock, [this] { return m_pending == nullptr; });
}

void P2vWriter::rethrowError() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_error) std::rethrow_exception(m_error);
}

void P2vWriter::runWriterThread() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [this] { return m_pending != nullptr || m_stop; });
    if (m_pending == nullptr) return;  // stopped, nothing left to write
    Buffer* buffer = m_pending;
    std::exception_ptr error;
    lock.unlock();
    try {
      writeOut(*buffer);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    if (error && !m_error) m_error = error;
    m_pending = nullptr;
    m_changed.notify_all();
  }
}

void P2vWriter::stopWriterThread() {
  if (!m_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_changed.notify_all();
  m_thread.join();
}

}  // namespace kelvaro
