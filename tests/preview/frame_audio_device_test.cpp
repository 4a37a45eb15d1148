// FrameAudioDevice: the bytes a sound output pulls are the audio areas'
// sound bytes, frame after frame, without their padding.
#include <gtest/gtest.h>

#include <string_view>

#include "preview/frame_audio_device.h"
#include "preview/preview_fixtures.h"
#include "preview/preview_test_env.h"
#include "preview/preview_video.h"
#include "support/fixtures.h"

namespace kelvaro::preview {
namespace {

using kelvaro::testing::Bytes;
using kelvaro::testing::TempDir;

std::unique_ptr<PreviewVideo> openVideo(const std::filesystem::path& path) {
  auto opened = PreviewVideo::open(kelvaro::testing::u16(path));
  return std::move(std::get<std::unique_ptr<PreviewVideo>>(opened));
}

// Everything the device gives, read in pieces of chunk bytes.
Bytes drain(FrameAudioDevice& device, qint64 chunk) {
  Bytes out;
  std::vector<char> buffer(static_cast<std::size_t>(chunk));
  for (;;) {
    const qint64 got = device.read(buffer.data(), chunk);
    if (got <= 0) break;
    out.insert(out.end(), buffer.begin(), buffer.begin() + got);
  }
  return out;
}

// The frames' audio bytes; 24-bit samples as a sound output takes them,
// widened to 32 bits (a zero low byte before the three stored ones).
Bytes audioOf(const testing::P2vSpec& form, std::uint64_t from, std::uint64_t to) {
  Bytes out;
  for (std::uint64_t k = from; k < to; ++k) {
    const Bytes a = testing::frameAudio(form, k);
    if (form.wav.bitsPerSample != 24) {
      out.insert(out.end(), a.begin(), a.end());
      continue;
    }
    for (std::size_t i = 0; i < a.size(); i += 3) {
      out.insert(out.end(), {std::uint8_t{0}, a[i], a[i + 1], a[i + 2]});
    }
  }
  return out;
}

TEST(FrameAudioDevice, GivesTheAudioAreasInOrder) {
  struct Case {
    std::string_view name;
    kelvaro::testing::WavSpec wav;
    std::uint64_t from;
    qint64 chunk;
  };
  const Case cases[] = {
      // 266 x 2 = 532 bytes a frame: each area has 492 bytes of padding.
      {"FromTheStartInOddPieces", {.channels = 1, .sampleRate = 8000, .bitsPerSample = 16}, 0, 97},
      {"FromTheStartAllAtOnce", {.channels = 1, .sampleRate = 8000, .bitsPerSample = 16}, 0, 1 << 20},
      {"FromFrame3", {.channels = 1, .sampleRate = 8000, .bitsPerSample = 16}, 3, 4096},
      {"EightBitStereoOneByteAtATime", {.channels = 2, .sampleRate = 8000, .bitsPerSample = 8}, 1, 1},
      {"TwentyFourBitStereoWidened", {.channels = 2, .sampleRate = 8000, .bitsPerSample = 24}, 0, 1001},
      {"FromTheEnd", {.channels = 1, .sampleRate = 8000, .bitsPerSample = 16}, 5, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ensurePreviewApplication();
    const TempDir dir;
    const testing::P2vSpec form{.frames = 5, .wav = c.wav};
    kelvaro::testing::writeFile(dir / "v.p2v", testing::makeP2v(form));
    auto video = openVideo(dir / "v.p2v");
    FrameAudioDevice device(*video);
    device.startAt(c.from);
    const Bytes expected = audioOf(form, c.from, 5);
    EXPECT_EQ(device.bytesAvailable(), static_cast<qint64>(expected.size()));
    EXPECT_EQ(drain(device, c.chunk), expected);
    EXPECT_EQ(device.bytesAvailable(), 0);
  }
}

// A restart at another frame gives that frame's audio, not what was left.
TEST(FrameAudioDevice, StartAtAgainBeginsAtTheNewFrame) {
  testing::ensurePreviewApplication();
  const TempDir dir;
  const testing::P2vSpec form{.frames = 4};
  kelvaro::testing::writeFile(dir / "v.p2v", testing::makeP2v(form));
  auto video = openVideo(dir / "v.p2v");
  FrameAudioDevice device(*video);
  device.startAt(2);
  std::vector<char> some(100);
  ASSERT_EQ(device.read(some.data(), 100), 100);
  device.startAt(1);
  EXPECT_EQ(drain(device, 333), audioOf(form, 1, 4));
}

// In a truncated file the sound ends with the last whole frame.
TEST(FrameAudioDevice, TruncatedFileEndsWithTheLastWholeFrame) {
  testing::ensurePreviewApplication();
  const TempDir dir;
  const testing::P2vSpec form{.frames = 5};
  Bytes bytes = testing::makeP2v(form);
  bytes.resize(static_cast<std::size_t>(testing::recordOffset(form, 3) + 600));
  kelvaro::testing::writeFile(dir / "v.p2v", bytes);
  auto video = openVideo(dir / "v.p2v");
  FrameAudioDevice device(*video);
  device.startAt(0);
  EXPECT_EQ(drain(device, 1000), audioOf(form, 0, 3));
}

}  // namespace
}  // namespace kelvaro::preview
