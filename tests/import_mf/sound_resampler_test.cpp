// SoundResampler and storeSamples on sounds built in code: every rate pair
// and channel mix keeps a tone, lands an impulse where its time says, and
// lets out every sample at the end.
#include "import_mf/sound_resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kelvaro::import_mf {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct RateCase {
  std::uint32_t in, out;
  int inChannels, outChannels;
};

std::string nameOf(const RateCase& c) {
  return std::to_string(c.in) + "to" + std::to_string(c.out) + "_" + std::to_string(c.inChannels) + "to" +
         std::to_string(c.outChannels);
}

class ResamplerTest : public ::testing::TestWithParam<RateCase> {};

// 1 s of a 440 Hz tone in odd-sized pieces: as many samples out as the
// output rate's second holds, the tone kept (60 dB), every channel alike.
TEST_P(ResamplerTest, KeepsAToneAndEverySample) {
  const RateCase c = GetParam();
  SoundResampler r(c.in, c.inChannels, c.out, c.outChannels);
  std::vector<float> in;
  for (std::uint32_t i = 0; i < c.in; ++i) {
    const auto v = static_cast<float>(0.5 * std::sin(2 * kPi * 440 * i / c.in));
    for (int ch = 0; ch < c.inChannels; ++ch) in.push_back(v);
  }
  std::vector<float> out;
  const auto frame = static_cast<std::size_t>(c.inChannels);
  for (std::size_t at = 0; at < in.size();) {
    const std::size_t n = std::min<std::size_t>(997 * frame, in.size() - at);
    r.push(std::span<const float>(in).subspan(at, n), out);
    at += n;
  }
  r.finish(out);
  ASSERT_EQ(out.size(), std::size_t{c.out} * static_cast<std::size_t>(c.outChannels));
  double signal = 0;
  double noise = 0;
  const auto oc = static_cast<std::size_t>(c.outChannels);
  for (std::size_t n = c.out / 20; n < c.out - c.out / 20; ++n) {
    const double want = 0.5 * std::sin(2 * kPi * 440 * static_cast<double>(n) / c.out);
    for (std::size_t ch = 0; ch < oc; ++ch) {
      const double d = out[n * oc + ch] - want;
      signal += want * want;
      noise += d * d;
    }
  }
  EXPECT_GT(10 * std::log10(signal / noise), 60.0);
}

// One impulse an eighth of a second in: the output's peak stands at its time.
TEST_P(ResamplerTest, NeitherLagsNorLeads) {
  const RateCase c = GetParam();
  SoundResampler r(c.in, c.inChannels, c.out, c.outChannels);
  std::vector<float> in(static_cast<std::size_t>(c.in / 4) * static_cast<std::size_t>(c.inChannels), 0.0f);
  const std::size_t at = c.in / 8;
  for (int ch = 0; ch < c.inChannels; ++ch)
    in[at * static_cast<std::size_t>(c.inChannels) + static_cast<std::size_t>(ch)] = 1.0f;
  std::vector<float> out;
  r.push(in, out);
  r.finish(out);
  std::size_t peak = 0;
  const auto oc = static_cast<std::size_t>(c.outChannels);
  for (std::size_t n = 0; n < out.size() / oc; ++n) {
    if (out[n * oc] > out[peak * oc]) peak = n;
  }
  EXPECT_NEAR(static_cast<double>(peak), static_cast<double>(at) * c.out / c.in, 1.0);
}

const RateCase kRates[] = {
    {48000, 44100, 1, 1}, {48000, 44100, 2, 2}, {44100, 44100, 2, 2}, {22050, 44100, 1, 2},
    {44100, 48000, 2, 1}, {8000, 44112, 1, 1},  {96000, 44100, 6, 2}, {32000, 44100, 2, 2},
};
INSTANTIATE_TEST_SUITE_P(Rates, ResamplerTest, ::testing::ValuesIn(kRates),
                         [](const ::testing::TestParamInfo<RateCase>& p) { return nameOf(p.param); });

// Stereo to mono is the mean; mono to stereo gives both sides the same.
TEST(SoundResampler, ChannelMixes) {
  struct Case {
    const char* name;
    int in, out;
    std::vector<float> frame;
    std::vector<float> want;
  };
  const Case cases[] = {
      {"stereo to mono", 2, 1, {0.5f, -0.25f}, {0.125f}},
      {"mono to stereo", 1, 2, {0.5f}, {0.5f, 0.5f}},
      {"stereo kept", 2, 2, {0.5f, -0.25f}, {0.5f, -0.25f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoundResampler r(44100, c.in, 44100, c.out);
    std::vector<float> out;
    r.push(c.frame, out);
    r.finish(out);
    ASSERT_EQ(out.size(), c.want.size());
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_FLOAT_EQ(out[i], c.want[i]);
  }
}

// 8-bit PCM is unsigned around 128, 16-bit signed little-endian; both clip.
TEST(StoreSamples, EightAndSixteenBits) {
  struct Case {
    const char* name;
    std::uint16_t bits;
    float sample;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"8-bit silence", 8, 0.0f, {0x80}},         {"8-bit top", 8, 2.0f, {0xFF}},
      {"8-bit bottom", 8, -2.0f, {0x00}},         {"16-bit silence", 16, 0.0f, {0x00, 0x00}},
      {"16-bit half", 16, 0.5f, {0x00, 0x40}},    {"16-bit clipped top", 16, 1.5f, {0xFF, 0x7F}},
      {"16-bit bottom", 16, -1.0f, {0x00, 0x80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> out;
    const float samples[] = {c.sample};
    storeSamples(samples, c.bits, out);
    EXPECT_EQ(out, c.bytes);
  }
}

}  // namespace
}  // namespace kelvaro::import_mf
