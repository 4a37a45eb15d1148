// kelvaro-import-compare: compares the .p2v file another import made of a
// video (the Windows one, through Media Foundation) with the Linux one
// (through FFmpeg): the header fields, the frame count, each frame's
// picture (the same choice of picture, and close) and the sound (its lag
// and its likeness). One line of figures; exit status 0 when every check
// holds, 1 when one does not (it is named), 2 for a usage error.
//
//   kelvaro-import-compare LINUX.p2v OTHER.p2v [--frames-may-differ N]
//       [--frame-shift N] [--min-psnr DB] [--lag-ms MS] [--lag-tolerance-ms MS]
//       [--min-snr DB] [--skip-lead-ms MS] [--skip-tail-ms MS]
//
// --frame-shift N: the other file's frame k is expected to show the Linux
// file's frame k - N (a picture that starts N frames late there).
// --lag-ms: the other sound's expected lag (a decoder that keeps padding).
// --skip-lead-ms: the Linux sound's first milliseconds are not compared
// (sound the other decoder drops); --skip-tail-ms: nor its last.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "p2v/p2v_reader.h"
#include "platform/little_endian.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Clip {
  Bytes bytes;
  kelvaro::P2vInfo info;
  std::size_t pixelOffset = 0;
  std::size_t bitmapSize = 0;
  std::vector<double> sound;  // all frames' samples, interleaved
};

bool load(const char* path, Clip& clip) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  clip.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const std::size_t head = std::min<std::size_t>(clip.bytes.size(), 512);
  clip.info = kelvaro::examineP2v(std::span(clip.bytes).first(head), clip.bytes.size());
  if (!clip.info.header || !clip.info.complete()) return false;
  const auto& bmp = clip.info.header->bmpHeaderCopy;
  clip.pixelOffset = kelvaro::little_endian::loadLe32(bmp.data() + 10);
  clip.bitmapSize = clip.info.bmp.fileSize;
  const std::size_t audio = static_cast<std::size_t>(*clip.info.audioBytesPerFrame);
  const bool eight = clip.info.wav.bitsPerSample == 8;
  for (std::uint64_t k = 0; k < clip.info.recordsPresent; ++k) {
    const std::uint8_t* a = clip.bytes.data() + clip.info.recordOffset(k) + clip.info.videoAreaSize();
    if (eight) {
      for (std::size_t i = 0; i < audio; ++i) clip.sound.push_back((a[i] - 128) * 256.0);
    } else {
      for (std::size_t i = 0; i + 1 < audio; i += 2)
        clip.sound.push_back(static_cast<std::int16_t>(a[i] | a[i + 1] << 8));
    }
  }
  return true;
}

const std::uint8_t* pixels(const Clip& c, std::uint64_t k) {
  return c.bytes.data() + c.info.recordOffset(k) + c.pixelOffset;
}

double psnr(const Clip& a, std::uint64_t ka, const Clip& b, std::uint64_t kb) {
  const std::size_t n = a.bitmapSize - a.pixelOffset;
  const std::uint8_t* p = pixels(a, ka);
  const std::uint8_t* q = pixels(b, kb);
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double d = static_cast<double>(p[i]) - q[i];
    sum += d * d;
  }
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(n) / sum);
}

bool same(const Clip& c, std::uint64_t i, std::uint64_t j) {
  return std::equal(pixels(c, i), pixels(c, i) + (c.bitmapSize - c.pixelOffset), pixels(c, j));
}

double option(int argc, char** argv, const std::string& name, double fallback) {
  for (int i = 3; i + 1 < argc; ++i) {
    if (argv[i] == name) return std::atof(argv[i + 1]);
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kelvaro-import-compare LINUX.p2v OTHER.p2v [options]\n");
    return 2;
  }
  Clip linux, other;
  if (!load(argv[1], linux) || !load(argv[2], other)) {
    std::printf("FAIL: a file is missing, unreadable or incomplete\n");
    return 1;
  }
  const auto framesMayDiffer = static_cast<long>(option(argc, argv, "--frames-may-differ", 0));
  const auto shift = static_cast<long>(option(argc, argv, "--frame-shift", 0));
  const double minPsnr = option(argc, argv, "--min-psnr", 35);
  const double lagMs = option(argc, argv, "--lag-ms", 0);
  const double lagTolerance = option(argc, argv, "--lag-tolerance-ms", 1);
  const double minSnr = option(argc, argv, "--min-snr", 30);
  const double skipLeadMs = option(argc, argv, "--skip-lead-ms", 0);
  const double skipTailMs = option(argc, argv, "--skip-tail-ms", 0);
  std::vector<std::string> failures;

  const kelvaro::P2vHeaderFields& l = *linux.info.header;
  const kelvaro::P2vHeaderFields& o = *other.info.header;
  const long countDifference = std::labs(static_cast<long>(l.frameCount) - o.frameCount);
  if (countDifference > framesMayDiffer) failures.push_back("frame counts differ");
  if (l.frameRate != o.frameRate || l.width != o.width || l.height != o.height || l.bitsPerPixel != o.bitsPerPixel ||
      l.audioChannels != o.audioChannels || l.audioSampleRate != o.audioSampleRate ||
      l.samplesPerFrame != o.samplesPerFrame || l.videoSectorsPerFrame != o.videoSectorsPerFrame ||
      l.audioSectorsPerFrame != o.audioSectorsPerFrame || l.bmpHeaderCopy != o.bmpHeaderCopy || l.title != o.title ||
      l.description != o.description) {
    failures.push_back("header fields differ");
  }
  // the WAV copy's two sizes (bytes 4-7 and 40-43) follow the frame count; the rest must match
  if (!std::equal(l.wavHeaderCopy.begin() + 8, l.wavHeaderCopy.begin() + 40, o.wavHeaderCopy.begin() + 8) ||
      (countDifference == 0 && l.wavHeaderCopy != o.wavHeaderCopy)) {
    failures.push_back("WAV header copies differ");
  }

  // pictures
  const std::uint64_t frames = std::min(linux.info.recordsPresent, other.info.recordsPresent);
  double worst = 99;
  std::uint64_t wrongChoices = 0;
  std::uint64_t compared = 0;
  for (std::uint64_t k = 0; k < frames; ++k) {
    const long j = static_cast<long>(k) - shift;
    if (j < 0 || j >= static_cast<long>(frames)) continue;
    const auto uj = static_cast<std::uint64_t>(j);
    const double here = psnr(other, k, linux, uj);
    worst = std::min(worst, here);
    ++compared;
    for (const long n : {j - 1, j + 1}) {
      if (n < 0 || n >= static_cast<long>(frames) || same(linux, static_cast<std::uint64_t>(n), uj)) continue;
      if (psnr(other, k, linux, static_cast<std::uint64_t>(n)) >= here) ++wrongChoices;
    }
  }
  if (compared == 0) failures.push_back("no frames to compare");
  if (wrongChoices > 0) failures.push_back(std::to_string(wrongChoices) + " frames closer to a neighbour");
  if (worst < minPsnr) failures.push_back("a frame below the PSNR floor");

  // sound: the lag that best lines the two up, then the likeness there
  const std::size_t channels = std::max<std::uint32_t>(l.audioChannels, 1);
  const double rate = l.audioSampleRate;
  const std::vector<double>& a = linux.sound;
  const std::vector<double>& b = other.sound;
  const auto lead = static_cast<std::size_t>(skipLeadMs * rate / 1000) * channels;
  const auto tail = static_cast<std::size_t>(skipTailMs * rate / 1000) * channels;
  const std::size_t end = a.size() > tail ? a.size() - tail : 0;
  double energy = 0;
  for (std::size_t i = lead; i < end; ++i) energy += a[i] * a[i];
  double lagFound = 0;
  double snr = 99;
  if (energy > 0) {
    const long search = static_cast<long>(rate / 20);  // 50 ms each way
    const long centre = static_cast<long>(std::lround(lagMs * rate / 1000));
    double best = -1e300;
    long bestLag = 0;
    for (long lag = centre - search; lag <= centre + search; ++lag) {
      double dot = 0;
      for (std::size_t i = lead; i < end; i += channels) {
        const long jb = static_cast<long>(i) + lag * static_cast<long>(channels);
        if (jb < 0 || jb >= static_cast<long>(b.size())) continue;
        dot += a[i] * b[static_cast<std::size_t>(jb)];
      }
      if (dot > best) {
        best = dot;
        bestLag = lag;
      }
    }
    lagFound = static_cast<double>(bestLag) * 1000.0 / rate;
    double signal = 0;
    double noise = 0;
    for (std::size_t i = lead; i < end; ++i) {
      const long jb = static_cast<long>(i) + bestLag * static_cast<long>(channels);
      if (jb < 0 || jb >= static_cast<long>(b.size())) continue;
      const double d = a[i] - b[static_cast<std::size_t>(jb)];
      signal += a[i] * a[i];
      noise += d * d;
    }
    snr = noise == 0 ? 99 : 10 * std::log10(signal / noise);
    if (std::fabs(lagFound - lagMs) > lagTolerance) failures.push_back("the sound lags");
    if (snr < minSnr) failures.push_back("the sound differs");
  } else {
    double otherEnergy = 0;
    for (const double v : b) otherEnergy += v * v;
    if (otherEnergy > 0) failures.push_back("sound where the Linux file is silent");
  }

  std::printf(
      "frames %d/%d, spf %u/%u, pictures: worst %.1f dB, %llu closer to a neighbour; sound: lag %.2f ms, "
      "SNR %.1f dB",
      l.frameCount, o.frameCount, l.samplesPerFrame, o.samplesPerFrame, worst,
      static_cast<unsigned long long>(wrongChoices), lagFound, snr);
  for (const std::string& f : failures) std::printf("; FAIL: %s", f.c_str());
  std::printf("\n");
  return failures.empty() ? 0 : 1;
}
