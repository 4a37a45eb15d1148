// The frames of an import on one timeline (frame_timeline.h).
#include "import/frame_timeline.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <utility>

namespace kelvaro::import {

namespace {

// An unsigned 128-bit number, for products of 64-bit ones (no 128-bit type
// on every compiler we build with).
struct Wide {
  std::uint64_t hi = 0;
  std::uint64_t lo = 0;
};

Wide multiply(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t aLo = a & 0xFFFFFFFFu, aHi = a >> 32, bLo = b & 0xFFFFFFFFu, bHi = b >> 32;
  const std::uint64_t lolo = aLo * bLo, lohi = aLo * bHi, hilo = aHi * bLo, hihi = aHi * bHi;
  const std::uint64_t middle = (lolo >> 32) + (lohi & 0xFFFFFFFFu) + (hilo & 0xFFFFFFFFu);
  return Wide{hihi + (lohi >> 32) + (hilo >> 32) + (middle >> 32), (middle << 32) | (lolo & 0xFFFFFFFFu)};
}

// w / c and w % c; nothing when the quotient does not fit 64 bits.
// Requires: 1 <= c < 2^63.
std::optional<std::pair<std::uint64_t, std::uint64_t>> divide(Wide w, std::uint64_t c) {
  if (w.hi >= c) return std::nullopt;
  std::uint64_t rest = w.hi;
  std::uint64_t quotient = 0;
  for (int bit = 63; bit >= 0; --bit) {
    rest = (rest << 1) | ((w.lo >> bit) & 1u);  // rest < c < 2^63: the shift keeps every bit
    quotient <<= 1;
    if (rest >= c) {
      rest -= c;
      quotient |= 1;
    }
  }
  return std::pair{quotient, rest};
}

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// A number as whole + rest / divisor, 0 <= rest < divisor.
struct Floored {
  std::int64_t whole = 0;
  std::uint64_t rest = 0;
};

// magnitude x times / per (less than 0 where negative) as a Floored over
// per; nothing past the int64 range. Requires: 1 <= per < 2^63.
std::optional<Floored> floored(bool negative, std::uint64_t magnitude, std::uint64_t times, std::uint64_t per) {
  const std::optional<std::pair<std::uint64_t, std::uint64_t>> q = divide(multiply(magnitude, times), per);
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;  // the magnitude of the most negative
  if (!q || q->first >= kLimit) {
    if (q && negative && q->first == kLimit && q->second == 0) return Floored{kMin, 0};
    return std::nullopt;
  }
  if (!negative) return Floored{static_cast<std::int64_t>(q->first), q->second};
  // -(q + rest / per) = -(q + 1) + (per - rest) / per where something rests
  if (q->second == 0) return Floored{-static_cast<std::int64_t>(q->first), 0};
  return Floored{-static_cast<std::int64_t>(q->first) - 1, per - q->second};
}

}  // namespace

std::int64_t slotAt(std::int64_t ticks, std::int64_t tickNum, std::int64_t tickDen, bool rounded, std::int32_t fps,
                    std::int64_t laterMicros) {
  // past 2^62 ticks (or microseconds) every frame a .p2v file holds (fewer than 2^31) lies before the time
  constexpr std::int64_t kFar = std::int64_t{1} << 62;
  if (ticks > kFar) return kMax;
  if (ticks < -kFar) return kMin;
  if (laterMicros > kFar) return kMin;
  if (laterMicros < -kFar) return kMax;
  // The slot is ceil(x - y): x = a x tickNum x fps / (2 x tickDen), with
  // a = 2 x ticks - (1 for rounded times), and y = laterMicros x fps / 10^6,
  // each taken as a whole number and a rest: the rests' difference, a
  // fraction between -1 and 1, tells whether the ceiling is one up.
  const std::uint64_t r = rounded ? 1 : 0;
  const bool positive = ticks > 0;
  const std::uint64_t magnitude = positive ? 2 * static_cast<std::uint64_t>(ticks) - r
                                           : 2 * static_cast<std::uint64_t>(-ticks) + r;
  const auto perTick = static_cast<std::uint64_t>(tickNum) * static_cast<std::uint64_t>(fps);
  const auto perTickDivisor = 2 * static_cast<std::uint64_t>(tickDen);
  const std::optional<Floored> x = floored(!positive, magnitude, perTick, perTickDivisor);
  if (!x) return positive ? kMax : kMin;
  constexpr std::uint64_t kMicrosPerSecond = 1'000'000;
  const std::uint64_t micros = laterMicros < 0 ? 0 - static_cast<std::uint64_t>(laterMicros)
                                               : static_cast<std::uint64_t>(laterMicros);
  const std::optional<Floored> y = floored(laterMicros < 0, micros, static_cast<std::uint64_t>(fps), kMicrosPerSecond);
  if (!y) return laterMicros > 0 ? kMin : kMax;
  // the rests are below 2^32 and 10^6: their cross products fit easily
  const bool up = x->rest * kMicrosPerSecond > y->rest * perTickDivisor;
  if (y->whole > 0 && x->whole < kMin + y->whole) return kMin;
  if (y->whole < 0 && x->whole > kMax + y->whole) return kMax;
  const std::int64_t slot = x->whole - y->whole;
  return up && slot < kMax ? slot + 1 : slot;
}

// ---------------------------------------------------------------------------
// SoundTimeline

SoundTimeline::SoundTimeline(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits,
                             std::uint64_t totalSamples)
    : m_rate(rate),
      m_bytesPerSample(static_cast<std::uint32_t>(channels) * bits / 8u),
      m_silence(bits == 8 ? 0x80 : 0x00),  // 8-bit PCM is unsigned: 0x80 is its zero
      m_totalSamples(totalSamples) {}

void SoundTimeline::startAt(std::int64_t offset) {
  m_started = true;
  if (offset > 0) appendSilence(static_cast<std::uint64_t>(offset));
  if (offset < 0) m_skip = offset == std::numeric_limits<std::int64_t>::min()
                               ? static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1
                               : static_cast<std::uint64_t>(-offset);
}

// A gap shorter than this is the jitter of rounded timestamps, not missing sound.
constexpr long double kGapSeconds = 0.002L;

std::int64_t SoundTimeline::gapBefore(std::optional<long double> seconds, std::int64_t inSamples, int inRate) {
  std::int64_t silence = 0;
  if (seconds && m_expected && *seconds - *m_expected > kGapSeconds && inRate > 0) {
    // The part of the gap before the timeline's start would be dropped:
    // it is dropped here, not resampled (sound that starts hours early).
    const long double gapOut = (*seconds - *m_expected) * m_rate;
    const auto dropped =
        static_cast<std::uint64_t>(std::clamp<long double>(std::floor(gapOut), 0, static_cast<long double>(m_skip)));
    m_skip -= dropped;
    // no more than the timeline still holds (a damaged timestamp can jump hours)
    const std::uint64_t room = m_totalSamples > m_appended ? m_totalSamples - m_appended : 0;
    const long double wanted =
        std::min<long double>((*seconds - *m_expected) * inRate - static_cast<long double>(dropped) * inRate / m_rate,
                              (static_cast<long double>(room) + static_cast<long double>(m_skip)) * inRate / m_rate + 1);
    silence = static_cast<std::int64_t>(std::min<long double>(std::round(wanted), std::numeric_limits<int>::max()));
  }
  if ((seconds || m_expected) && inRate > 0) {
    m_expected = (seconds ? *seconds : *m_expected) + static_cast<long double>(inSamples) / inRate;
  }
  return std::max<std::int64_t>(silence, 0);
}

void SoundTimeline::append(std::span<const std::uint8_t> bytes) {
  assert(bytes.size() % m_bytesPerSample == 0);
  const std::uint64_t samples = bytes.size() / m_bytesPerSample;
  const std::uint64_t dropped = std::min(samples, m_skip);
  m_skip -= dropped;
  m_fifo.insert(m_fifo.end(), bytes.begin() + static_cast<std::ptrdiff_t>(dropped * m_bytesPerSample), bytes.end());
  m_appended += samples - dropped;
}

void SoundTimeline::appendSilence(std::uint64_t samples) {
  // sound that starts after the picture has ended adds no more than the timeline holds
  const std::uint64_t added = std::min(samples, m_totalSamples);
  m_fifo.insert(m_fifo.end(), static_cast<std::size_t>(added * m_bytesPerSample), m_silence);
  m_appended += added;
}

void SoundTimeline::take(std::span<std::uint8_t> out, SoundFeed* feed) {
  assert(out.size() % m_bytesPerSample == 0);
  if (!feed) m_ended = true;
  while (m_fifo.size() - m_fifoStart < out.size() && !m_ended) {
    if (!feed->pull(*this)) {
      feed->finish(*this);
      m_ended = true;
    }
  }
  const std::size_t have = std::min(out.size(), m_fifo.size() - m_fifoStart);
  std::copy_n(m_fifo.begin() + static_cast<std::ptrdiff_t>(m_fifoStart), have, out.begin());
  m_fifoStart += have;
  if (have < out.size()) {
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(have), out.end(), m_silence);
    m_padded += (out.size() - have) / m_bytesPerSample;
  }
  // keep the buffer small: drop what has been taken once it is most of it
  if (m_fifoStart > (1u << 16) && m_fifoStart * 2 > m_fifo.size()) {
    m_fifo.erase(m_fifo.begin(), m_fifo.begin() + static_cast<std::ptrdiff_t>(m_fifoStart));
    m_fifoStart = 0;
  }
}

// ---------------------------------------------------------------------------
// FrameTimeline

FrameTimeline::FrameTimeline(std::u16string path, const ImportFacts& facts, NoteSink notes,
                             const std::atomic<bool>* cancel)
    : m_path(std::move(path)),
      m_frameCount(facts.frameCount),
      m_audioBytesPerFrame(facts.audioBytesPerFrame),
      m_notes(std::move(notes)),
      m_cancel(cancel),
      m_sound(facts.sampleRate, facts.channels, facts.bitsPerSample,
              std::uint64_t{facts.samplesPerFrame} * static_cast<std::uint64_t>(std::max(facts.frameCount, 0))),
      m_bitmap(blankBitmap(facts.bitmap)) {}

void FrameTimeline::checkCancel() const {
  if (m_cancel && m_cancel->load()) throw ImportCancelled();
}

bool FrameTimeline::advanceTo(std::int64_t slot, DecodedPictures& pictures) {
  while (!m_pictureEnded && (!m_haveAhead || m_aheadSlot <= slot)) {
    checkCancel();
    if (m_haveAhead) {
      pictures.promote();
      m_haveCurrent = true;
      m_haveAhead = false;
      m_converted = false;
    }
    const std::optional<PictureSlots> read = pictures.readAhead();
    if (!read) {
      m_pictureEnded = true;
      break;
    }
    m_haveAhead = true;
    m_aheadSlot = read->first;
    m_coveredEnd = std::max(m_coveredEnd, read->end);
  }
  checkCancel();
  if (!m_haveCurrent) {
    if (!m_haveAhead) throw ImportError(m_path + u" holds no picture that can be decoded" + pictures.readErrorSuffix());
    // the picture starts after the timeline does: its first frame stands in
    pictures.promote();
    m_haveCurrent = true;
    m_haveAhead = false;
    m_converted = false;
    return advanceTo(slot, pictures);
  }
  return !pictureCutShort(m_pictureEnded, slot, m_coveredEnd, m_frameCount);
}

FrameStep FrameTimeline::next(FrameSlot& slot, DecodedPictures& pictures, SoundFeed* sound) {
  if (m_done >= m_frameCount) return FrameStep{FrameStatus::kEnd, {}, false};
  if (!advanceTo(m_done, pictures)) {
    return FrameStep{FrameStatus::kStopped, cutShortText(m_path, m_coveredEnd, m_frameCount) + pictures.readErrorSuffix(),
                     false};
  }
  if (!m_converted) {
    pictures.convertCurrent(m_bitmap, m_haveAhead);
    m_converted = true;
  }
  std::copy(m_bitmap.begin(), m_bitmap.end(), slot.video.begin());
  slot.videoBytes = m_bitmap.size();
  m_sound.take(slot.audio.first(m_audioBytesPerFrame), sound);
  slot.audioBytes = m_audioBytesPerFrame;
  ++m_done;
  if (m_done == m_frameCount && sound && m_sound.paddedSamples() > 0 && m_notes) {
    const std::u16string note = paddedSoundNote(m_sound.started(), m_sound.paddedSamples(), m_sound.rate());
    if (!note.empty()) m_notes(note);
  }
  return FrameStep{};
}

}  // namespace kelvaro::import
