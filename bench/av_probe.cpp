// kelvaro-av-probe: how far a player's picture is from its sound. It reads
// the sound a sink plays (raw signed 16-bit mono from stdin, as parec records
// a null sink's monitor) and watches one pixel of a window on the X display;
// a click in the sound and a flash of that pixel mark the same video frame
// (kelvaro-samples --flash-every makes such a clip). Both are timed on one
// steady clock. Used by bench/av-offset.
//
// USAGE
//   parec ... --format=s16le --channels=1 --rate=R --raw |
//     kelvaro-av-probe --window ID --seconds S [--rate R=44100]
// Prints one line per flash ("flash T ms, click T ms, picture after sound
// +D ms") and a summary line; exits 0 when at least one pair was seen, 1
// when none, 2 for a bad command line.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point origin, Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(t - origin).count();
}

// A click: a sample at least this loud after this long a quiet spell.
constexpr int kClickLevel = 4000;  // the clip's clicks reach a quarter of full scale, 8192
constexpr double kRefractoryMillis = 200.0;
// A flash: the pixel's brightest channel above this.
constexpr int kFlashLevel = 200;

struct Options {
  unsigned long window = 0;
  double seconds = 10.0;
  double sampleRate = 44100.0;
};

std::optional<Options> parseOptions(int argc, char** argv) {
  Options o;
  bool haveWindow = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--window") {
      o.window = std::strtoul(value, nullptr, 0);
      haveWindow = o.window != 0;
    } else if (name == "--seconds") {
      o.seconds = std::strtod(value, nullptr);
    } else if (name == "--rate") {
      o.sampleRate = std::strtod(value, nullptr);
    } else {
      return std::nullopt;
    }
  }
  if (!haveWindow || o.seconds <= 0 || o.sampleRate <= 0 || argc % 2 == 0) return std::nullopt;
  return o;
}

// The times at which the sound on stdin clicks. A null sink's clock is the
// system's, so sample n plays at origin + n / rate; origin is taken as the
// earliest that every read allows (a read returns after its last sample
// arrived, never before), which leaves only the reads' smallest delay.
std::vector<double> recordClicks(const Options& o, Clock::time_point origin, const std::atomic<bool>& stop) {
  std::vector<std::int16_t> buffer(256);
  std::vector<std::uint64_t> clickSamples;
  std::uint64_t samples = 0;
  double originMillis = 1e300;
  std::uint64_t lastClick = 0;
  bool clicked = false;
  const auto refractory = static_cast<std::uint64_t>(kRefractoryMillis * o.sampleRate / 1000.0);
  while (!stop.load()) {
    const ssize_t got = ::read(0, buffer.data(), buffer.size() * sizeof(std::int16_t));
    if (got <= 0) break;
    const auto now = Clock::now();
    const auto n = static_cast<std::size_t>(got) / sizeof(std::int16_t);
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint64_t index = samples + k;
      if (std::abs(buffer[k]) >= kClickLevel && (!clicked || index - lastClick > refractory)) {
        clickSamples.push_back(index);
        lastClick = index;
        clicked = true;
      }
    }
    samples += n;
    originMillis = std::min(originMillis, millisSince(origin, now) - static_cast<double>(samples) * 1000.0 / o.sampleRate);
  }
  std::vector<double> clicks;
  for (const std::uint64_t s : clickSamples) clicks.push_back(originMillis + static_cast<double>(s) * 1000.0 / o.sampleRate);
  return clicks;
}

// The times at which the window's centre pixel turns bright.
std::vector<double> watchFlashes(const Options& o, Clock::time_point origin, const std::atomic<bool>& stop) {
  std::vector<double> flashes;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "kelvaro-av-probe: cannot open the X display\n");
    return flashes;
  }
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, o.window, &attributes) == 0) {
    std::fprintf(stderr, "kelvaro-av-probe: no window 0x%lx\n", o.window);
    XCloseDisplay(display);
    return flashes;
  }
  const int x = attributes.width / 2;
  const int y = attributes.height / 2;
  bool bright = false;
  while (!stop.load()) {
    XImage* image = XGetImage(display, o.window, x, y, 1, 1, AllPlanes, ZPixmap);
    const auto now = Clock::now();
    if (image != nullptr) {
      const unsigned long pixel = XGetPixel(image, 0, 0);
      XDestroyImage(image);
      const int level = static_cast<int>(std::max({(pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF}));
      const bool nowBright = level > kFlashLevel;
      if (nowBright && !bright) flashes.push_back(millisSince(origin, now));
      bright = nowBright;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  XCloseDisplay(display);
  return flashes;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr, "usage: kelvaro-av-probe --window ID --seconds S [--rate R]  (sound on stdin)\n");
    return 2;
  }
  const auto origin = Clock::now();
  std::atomic<bool> stop{false};
  std::vector<double> clicks;
  std::thread recorder([&] { clicks = recordClicks(*options, origin, stop); });
  std::vector<double> flashes;
  std::thread watcher([&] { flashes = watchFlashes(*options, origin, stop); });
  std::this_thread::sleep_for(std::chrono::duration<double>(options->seconds));
  stop = true;
  watcher.join();
  recorder.join();  // the recorder ends at its next read, or when the recording ends

  // Each flash pairs with the nearest click.
  std::vector<double> offsets;
  for (const double flash : flashes) {
    if (clicks.empty()) break;
    const double click = *std::min_element(clicks.begin(), clicks.end(), [flash](double a, double b) {
      return std::abs(a - flash) < std::abs(b - flash);
    });
    offsets.push_back(flash - click);
    std::printf("flash %.1f ms, click %.1f ms, picture after sound %+.1f ms\n", flash, click, flash - click);
  }
  std::printf("flashes %zu, clicks %zu\n", flashes.size(), clicks.size());
  if (offsets.empty()) return 1;
  std::vector<double> sorted = offsets;
  std::sort(sorted.begin(), sorted.end());
  std::printf("picture after sound: median %+.1f ms, from %+.1f to %+.1f ms over %zu flashes\n",
              sorted[sorted.size() / 2], sorted.front(), sorted.back(), sorted.size());
  return 0;
}
