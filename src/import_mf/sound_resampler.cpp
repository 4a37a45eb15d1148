// SoundResampler (sound_resampler.h): a Kaiser-windowed sinc (beta 9, 16
// zero crossings each side, cut off at 0.97 of the lower Nyquist frequency),
// the parameters swresample uses by default.
#include "import_mf/sound_resampler.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kelvaro::import_mf {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kZeroCrossings = 16;
constexpr double kCutoff = 0.97;
constexpr double kBeta = 9.0;
constexpr std::uint64_t kMaxTablePhases = 2048;

// The modified Bessel function of order 0, by its series.
double besselI0(double x) {
  double sum = 1;
  double term = 1;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

}  // namespace

SoundResampler::SoundResampler(std::uint32_t inRate, int inChannels, std::uint32_t outRate, int outChannels)
    : m_inChannels(inChannels), m_outChannels(outChannels) {
  const std::uint64_t g = std::gcd(std::uint64_t{inRate}, std::uint64_t{outRate});
  m_step = inRate / g;
  m_phases = outRate / g;
  if (inRate != outRate) {
    m_cutoff = kCutoff * std::min(1.0, static_cast<double>(outRate) / inRate);
    m_half = static_cast<int>(std::ceil(kZeroCrossings / m_cutoff));
    if (m_phases <= kMaxTablePhases) {
      std::vector<float> table;
      for (std::uint64_t p = 0; p < m_phases; ++p) {
        kernelFor(p);
        table.insert(table.end(), m_scratch.begin(), m_scratch.end());
      }
      m_table = std::move(table);
    }
  }
  // The channel matrix. Mono to stereo: both sides. Stereo to mono: the
  // mean. More channels (WAVE order: FL FR FC LFE BL BR SL SR): the centre
  // and the surrounds at -3 dB into their sides, scaled back to unity.
  const auto in = static_cast<std::size_t>(inChannels);
  const auto out = static_cast<std::size_t>(outChannels);
  m_matrix.assign(out * in, 0.0f);
  std::vector<float> left(in, 0.0f);
  std::vector<float> right(in, 0.0f);
  if (in == 1) {
    left[0] = right[0] = 1;
  } else {
    constexpr float kSide = 0.70710678f;
    left[0] = 1;
    right[1] = 1;
    if (in > 2) left[2] = right[2] = kSide;
    // channel 3, the low frequencies, is left out, as in a stereo downmix
    for (std::size_t c = 4; c < in; ++c) (c % 2 == 0 ? left : right)[c] = kSide;
    const float sum = std::accumulate(left.begin(), left.end(), 0.0f);
    for (std::size_t c = 0; c < in; ++c) {
      left[c] /= sum;
      right[c] /= sum;
    }
  }
  for (std::size_t c = 0; c < in; ++c) {
    if (out == 1) {
      m_matrix[c] = in == 1 ? 1.0f : (left[c] + right[c]) / 2;
    } else {
      m_matrix[c] = left[c];
      m_matrix[in + c] = right[c];
    }
  }
}

// The taps for an output sample whose time is phase / m_phases of an input
// sample after input sample i: they weigh inputs i - half + 1 ... i + half.
const float* SoundResampler::kernelFor(std::uint64_t phase) {
  const auto taps = static_cast<std::size_t>(2 * m_half);
  if (!m_table.empty()) {
    return m_table.data() + static_cast<std::size_t>(phase) * taps;
  }
  m_scratch.resize(taps);
  const double fraction = static_cast<double>(phase) / static_cast<double>(m_phases);
  const double i0Beta = besselI0(kBeta);
  double sum = 0;
  for (std::size_t k = 0; k < taps; ++k) {
    const double x = static_cast<double>(static_cast<int>(k) - m_half + 1) - fraction;  // input minus output time
    const double arg = kPi * m_cutoff * x;
    const double sinc = x == 0 ? 1.0 : std::sin(arg) / arg;
    const double r = x / (m_half);
    const double window = std::fabs(r) >= 1 ? 0.0 : besselI0(kBeta * std::sqrt(1 - r * r)) / i0Beta;
    const double w = sinc * window;
    m_scratch[k] = static_cast<float>(w);
    sum += w;
  }
  for (float& w : m_scratch) w = static_cast<float>(w / sum);  // unity gain at 0 Hz
  return m_scratch.data();
}

void SoundResampler::mixInto(std::span<const float> in) {
  const auto ic = static_cast<std::size_t>(m_inChannels);
  const auto oc = static_cast<std::size_t>(m_outChannels);
  const std::size_t frames = in.size() / ic;
  const std::size_t at = m_input.size();
  m_input.resize(at + frames * oc);
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::size_t o = 0; o < oc; ++o) {
      float v = 0;
      for (std::size_t c = 0; c < ic; ++c) v += m_matrix[o * ic + c] * in[f * ic + c];
      m_input[at + f * oc + o] = v;
    }
  }
  m_inputFrames += frames;
}

void SoundResampler::push(std::span<const float> in, std::vector<float>& out) {
  mixInto(in);
  produce(out, false);
}

void SoundResampler::finish(std::vector<float>& out) { produce(out, true); }

void SoundResampler::produce(std::vector<float>& out, bool final) {
  const auto oc = static_cast<std::size_t>(m_outChannels);
  // the output frames whose time lies before the input's end
  const std::uint64_t total = (m_inputFrames * m_phases + m_step - 1) / m_step;
  while (m_next < total) {
    const std::uint64_t position = m_next * m_step;  // in 1 / m_phases input samples
    const std::uint64_t i = position / m_phases;
    const std::uint64_t phase = position % m_phases;
    const std::uint64_t lastNeeded = i + static_cast<std::uint64_t>(m_half);
    if (!final && lastNeeded >= m_inputFrames) break;
    const std::size_t at = out.size();
    out.resize(at + oc, 0.0f);
    if (m_half == 0) {
      std::copy_n(m_input.begin() + static_cast<std::ptrdiff_t>((i - m_inputStart) * oc), oc,
                  out.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
      const float* kernel = kernelFor(phase);
      const std::int64_t from = static_cast<std::int64_t>(i) - m_half + 1;
      for (int k = 0; k < 2 * m_half; ++k) {
        const std::int64_t frame = from + k;
        // silence before the first sample and after the last
        if (frame < static_cast<std::int64_t>(m_inputStart) || frame >= static_cast<std::int64_t>(m_inputFrames)) {
          continue;
        }
        const float* sample = m_input.data() + (static_cast<std::uint64_t>(frame) - m_inputStart) * oc;
        for (std::size_t o = 0; o < oc; ++o) out[at + o] += kernel[k] * sample[o];
      }
    }
    ++m_next;
  }
  // drop the input no later output reaches
  const std::uint64_t nextPosition = m_next * m_step / m_phases;
  const std::uint64_t keepFrom =
      nextPosition > static_cast<std::uint64_t>(m_half) ? nextPosition - static_cast<std::uint64_t>(m_half) : 0;
  if (keepFrom > m_inputStart + 4096) {
    const std::uint64_t drop = std::min(keepFrom, m_inputFrames) - m_inputStart;
    m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(drop * oc));
    m_inputStart += drop;
  }
}

void storeSamples(std::span<const float> samples, std::uint16_t bits, std::vector<std::uint8_t>& out) {
  const std::size_t at = out.size();
  if (bits == 8) {
    out.resize(at + samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
      // 8-bit PCM is unsigned: 128 is its zero
      const long v = std::lround(samples[i] * 128.0f) + 128;
      out[at + i] = static_cast<std::uint8_t>(std::clamp<long>(v, 0, 255));
    }
    return;
  }
  out.resize(at + 2 * samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const long v = std::clamp<long>(std::lround(samples[i] * 32768.0f), -32768, 32767);
    const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
    out[at + 2 * i] = static_cast<std::uint8_t>(u & 0xFF);
    out[at + 2 * i + 1] = static_cast<std::uint8_t>(u >> 8);
  }
}

}  // namespace kelvaro::import_mf
