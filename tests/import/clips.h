// Clips made for the import tests by the ffmpeg program from lavfi sources,
// lossless (ffv1 or raw video, PCM sound) so the expected bytes are known,
// and what an import of one gives, read back with the .p2v reader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "import/import_settings.h"
#include "import/make_clip.h"
#include "import/video_source.h"
#include "p2v/p2v_reader.h"

namespace kelvaro::import_test {

// A colour that encodes a frame number n: red 16 x (n mod 16) + 8, green
// 16 x (n / 16 mod 16) + 8, blue 128 (geq expressions over N).
std::string numberedColourFilter();
// The frame number a colour encodes; -1 when it encodes none.
int numberOfColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
};

// An imported file, in memory.
struct Imported {
  std::vector<std::uint8_t> bytes;
  P2vInfo info;
  import::ImportFacts facts;
  std::vector<std::u16string> notes;
  bool deinterlaced = false;

  std::span<const std::uint8_t> bitmap(std::uint64_t k) const;
  std::span<const std::uint8_t> audio(std::uint64_t k) const;
  // Pixel (x, y) of frame k, y = 0 the top row (the 8- and 16-bit forms
  // widened to 8 bits per colour by the palette or the bit fields).
  Rgb pixel(std::uint64_t k, int x, int y) const;
  // The number frame k's centre colour encodes.
  int shownNumber(std::uint64_t k) const;
};

// Imports clip with settings into memory. Failures pass (ImportError etc).
Imported importClip(const std::filesystem::path& clip, const import::ImportSettings& settings = {});

}  // namespace kelvaro::import_test
