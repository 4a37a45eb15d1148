// Sound from a decoder (interleaved float samples at the source's rate and
// channels) to the planned rate and channels, by a windowed-sinc filter
// that is zero-phase: output sample n stands at input time n / outRate, so
// the sound neither lags nor leads. finish() lets out the samples the filter
// still holds. Portable; the FFmpeg import does the same with swresample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kelvaro::import_mf {

class SoundResampler {
 public:
  // Requires: both rates and both channel counts at least 1.
  SoundResampler(std::uint32_t inRate, int inChannels, std::uint32_t outRate, int outChannels);

  // Takes in (whole sample frames of inChannels) and appends to out the
  // output sample frames (outChannels each) that are complete.
  void push(std::span<const float> in, std::vector<float>& out);
  // No more input: appends the rest, up to the output time of the input's end.
  void finish(std::vector<float>& out);

 private:
  void mixInto(std::span<const float> in);
  void produce(std::vector<float>& out, bool final);
  const float* kernelFor(std::uint64_t phase);

  int m_inChannels;
  int m_outChannels;
  std::uint64_t m_step;             // input rate / gcd: what an output sample advances, in 1 / m_phases
  std::uint64_t m_phases;           // output rate / gcd
  int m_half = 0;                   // taps on each side of the output time
  double m_cutoff = 1;              // of the input's Nyquist frequency
  std::vector<float> m_matrix;      // outChannels x inChannels
  std::vector<float> m_table;       // the kernel for each phase, where there are few
  std::vector<float> m_scratch;     // one kernel computed on the spot
  std::vector<float> m_input;       // mixed input frames from m_inputStart on
  std::uint64_t m_inputStart = 0;   // the frame number of m_input's first frame
  std::uint64_t m_inputFrames = 0;  // frames taken in all
  std::uint64_t m_next = 0;         // the next output sample frame
};

// Samples as the frames carry them: 16-bit signed or 8-bit unsigned PCM,
// rounded and clipped.
void storeSamples(std::span<const float> samples, std::uint16_t bits, std::vector<std::uint8_t>& out);

}  // namespace kelvaro::import_mf
