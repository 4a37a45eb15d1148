// BitmapSeriesSource: each frame file opened once and read straight into the
// writer's record; the WAV file read in large pieces.
#include "commands/bitmap_series_source.h"

#include <algorithm>
#include <cstring>

#include "platform/failure.h"


namespace kelvaro {

namespace {

// Large enough that the WAV costs a read per few hundred frames.
constexpr std::size_t kAudioBufferBytes = std::size_t{1} << 20;

}  // namespace

BitmapSeriesSource::BitmapSeriesSource(InputAnalysis& analysis, FrameFiles& frames, const FrameSourceFacts& facts,
                                       const P2vLayout& layout)
    : m_facts(facts),
      m_walk(frames, analysis.series.firstIndex, analysis.series.lastIndex),
      m_wav(analysis.wav),
      m_bitmapBytes(static_cast<std::size_t>(analysis.bitmapFileLength)),
      m_audioBytes(static_cast<std::size_t>(layout.audioBytesPerFrame)),
      m_wavOffset(analysis.audioOffset) {
  const std::uint64_t frameCount = layout.frameCount > 0 ? static_cast<std::uint64_t>(layout.frameCount) : 0;
  m_audioUnread = frameCount * m_audioBytes;
  m_audioCapacity = static_cast<std::size_t>(std::min<std::uint64_t>(kAudioBufferBytes, m_audioUnread));
}

FrameStep BitmapSeriesSource::next(FrameSlot& slot) {
  m_slot = &slot;
  m_visited = false;
  m_step = FrameStep{};
  m_walk.step(*this);  // the frame file is closed again when it returns
  if (!m_visited) return FrameStep{FrameStatus::kEnd, {}, false};
  if (m_step.status != FrameStatus::kFrame) return m_step;
  if (readAudio(slot.audio.data(), m_audioBytes) < m_audioBytes) {
    return FrameStep{FrameStatus::kStopped, kAudioRanOut, true};
  }
  slot.audioBytes = m_audioBytes;
  return m_step;
}

bool BitmapSeriesSource::frame(std::int32_t, File* file) {
  m_visited = true;
  if (file == nullptr) {
    m_step = FrameStep{FrameStatus::kStopped, kFrameNotOpened, false};
    return false;
  }
  // One read of the bitmap's size, straight into the record's video area.
  // The frame was opened on the listing's word that it is a regular file;
  // only a read that fails or comes up short asks whether it still is (a
  // folder put in its place cannot be opened as a frame).
  std::size_t got = 0;
  try {
    got = file->read(m_slot->video.data(), m_bitmapBytes);
  } catch (const Failure&) {
    if (file->isRegularFile()) throw;
    m_step = FrameStep{FrameStatus::kStopped, kFrameNotOpened, false};
    return false;
  }
  if (got < m_bitmapBytes) {
    m_step = FrameStep{FrameStatus::kStopped, file->isRegularFile() ? kFrameTooShort : kFrameNotOpened, false};
    return false;
  }
  m_slot->videoBytes = m_bitmapBytes;
  return true;
}

bool BitmapSeriesSource::missing(std::int32_t, std::int32_t) {
  m_visited = true;
  m_step = FrameStep{FrameStatus::kStopped, kFrameNotOpened, false};
  return false;
}

std::size_t BitmapSeriesSource::readAudio(std::uint8_t* data, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    if (m_audioAt == m_audioEnd) {
      if (m_audioUnread == 0) break;
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(m_audioCapacity, m_audioUnread));
      if (n - done >= want) {
        // A frame's audio as large as the buffer: straight into the record.
        const std::size_t got = m_wav.read(data + done, n - done);
        m_audioUnread -= std::min<std::uint64_t>(m_audioUnread, got);
        m_wavOffset += got;
        done += got;
        if (done < n) m_audioUnread = 0;  // the end of the file
        break;
      }
      if (!m_audio) m_audio = allocatePageBuffer(m_audioCapacity + kPageBytes);
      // The bytes land at their file offset's place in a page (the fast copy).
      m_audioAt = static_cast<std::size_t>(m_wavOffset % kPageBytes);
      m_audioEnd = m_audioAt + m_wav.read(m_audio.get() + m_audioAt, want);
      const std::size_t got = m_audioEnd - m_audioAt;
      m_wavOffset += got;
      m_audioUnread = got < want ? 0 : m_audioUnread - want;
      if (got == 0) break;
    }
    const std::size_t take = std::min(m_audioEnd - m_audioAt, n - done);
    std::memcpy(data + done, m_audio.get() + m_audioAt, take);
    m_audioAt += take;
    done += take;
  }
  return done;
}

}  // namespace kelvaro
