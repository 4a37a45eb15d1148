// P2vWriter: writes one .p2v file to a ByteSink, front to back: the header
// sector, then one frame record per frame (the video area, then the audio
// area, each padded with zero bytes to whole sectors). A File is one sink,
// ByteVectorSink another, so tests and fuzzers take the path create takes.
//
// Usage:
//   P2vWriter writer(sink, layout);
//   writer.writeHeader(buildP2vHeader(...));
//   for each frame: FrameSlot slot = writer.beginFrame(); fill it; writer.commitFrame(slot);
//   writer.finish();   // every byte has reached the sink
//
// Records are gathered into a buffer of 1 MiB (never larger than the whole
// file, never smaller than a record) and handed to the sink in large writes:
// small enough to stay in the processor's caches between the frame reads
// that fill it and the write that empties it (8 MiB buffers measured slower
// on large frames); File starts the device's writeback every 8 MiB anyway. Once the file needs
// more than one buffer, a second buffer and a writer thread let the sink
// write one buffer while the next is gathered, so memory stays flat at two
// buffers whatever the frame count. A file that fits one buffer is written
// by the caller's thread at flush() or finish(), and no thread is started. The sink is only called from one thread
// at a time, and its failures are thrown by the next call to the writer that
// hands a buffer over (beginFrame, flush, finish).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "p2v/frame_source.h"
#include "p2v/p2v_header.h"
#include "p2v/p2v_layout.h"
#include "p2v/page_buffer.h"
#include "platform/file.h"

namespace kelvaro {

// The size a gathering buffer aims at by default.
inline constexpr std::size_t kP2vWriterBufferBytes = std::size_t{1} << 20;

struct P2vWriterOptions {
  // The size a gathering buffer aims at; it holds at least one frame record
  // and is never larger than the file's records.
  std::size_t bufferBytes = kP2vWriterBufferBytes;
  // A writer thread overlaps the sink's writes with the gathering. Without
  // it every full buffer is written by the caller's thread.
  bool writerThread = true;
};

class P2vWriter {
 public:
  // Requires: sink outlives the writer; the layout's sector counts are >= 0.
  // Throws std::bad_alloc when one record cannot be held in memory.
  P2vWriter(ByteSink& sink, const P2vLayout& layout, P2vWriterOptions options = {});
  P2vWriter(const P2vWriter&) = delete;
  P2vWriter& operator=(const P2vWriter&) = delete;
  // Waits for a write in progress and drops what was not handed to the sink:
  // a run that ends early calls flush() first if it keeps a partial file.
  ~P2vWriter();

  // The 512 header bytes, written to the sink at once (one write).
  // Requires: nothing written yet.
  void writeHeader(const P2vHeader& header);

  // The next record's two areas, in place in the buffer, for a source to
  // fill without a copy. Nothing is written until commitFrame().
  // Requires: the header written.
  FrameSlot beginFrame();
  // Pads the areas of slot after videoBytes and audioBytes with zero bytes
  // and takes the record. Requires: slot is the one beginFrame() returned.
  void commitFrame(const FrameSlot& slot);
  // Takes the video area of slot alone (padded), for a run that ends because
  // the record's audio ran out and keeps what it has: nothing may follow.
  void commitVideoAreaOnly(const FrameSlot& slot);

  // Hands everything taken so far to the sink and waits until it is written.
  void flush();
  // flush(), then stops the writer thread. Nothing may be written after it.
  void finish();

  std::size_t videoAreaBytes() const { return m_videoArea; }
  std::size_t audioAreaBytes() const { return m_audioArea; }
  // Bytes taken so far (header and records), written or still buffered.
  std::uint64_t bytesTaken() const { return m_taken; }

 private:
  struct Buffer {
    // Page-aligned: a record starts a whole number of sectors into it, so a
    // frame read straight into it never takes the slow copy.
    PageBuffer bytes;
    std::size_t used = 0;
  };

  // Room for n more bytes in the current buffer, handing it over when full.
  std::uint8_t* reserve(std::size_t n);
  // flushing: the hand-over of flush(), after which nothing more is gathered.
  void handOver(bool flushing);
  void writeOut(Buffer& buffer);
  void waitIdle(std::unique_lock<std::mutex>& lock);
  void rethrowError();
  void runWriterThread();
  void stopWriterThread();

  ByteSink& m_sink;
  std::size_t m_capacity;
  std::size_t m_videoArea;
  std::size_t m_audioArea;
  bool m_useThread;
  Buffer m_buffers[2];
  int m_current = 0;
  std::uint64_t m_taken = 0;
  bool m_ended = false;  // finish() or commitVideoAreaOnly() was called

  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  Buffer* m_pending = nullptr;  // handed to the writer thread, not yet written
  bool m_stop = false;
  std::exception_ptr m_error;  // the sink's failure, thrown at the next hand-over
};

}  // namespace kelvaro
