// Input fixtures built in code: WAV and BMP bytes, files in a temporary folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::testing {

using Bytes = std::vector<std::uint8_t>;

struct WavSpec {
  std::uint16_t audioFormat = 1;
  std::uint16_t channels = 2;
  std::uint32_t sampleRate = 44100;
  std::uint16_t bitsPerSample = 16;
  std::uint32_t audioBytes = 5880 * 3;
  bool listChunk = false;    // a 26-byte LIST chunk between "fmt " and "data"
  bool canonicalTag = true;  // "data" at byte 36 (44-byte layout) unless listChunk
};

// A WAV file: 44-byte header (or with a LIST chunk), then audio bytes that
// count 1, 2, 3 ... (mod 251, so the audio never holds "data" by chance).
Bytes makeWav(const WavSpec& fields);
// The audio bytes makeWav writes, from its first audio byte on.
std::uint8_t audioByte(std::size_t i);

// A BMP file of exactly sizeBytes: file header + info header (width, height,
// bpp), then pixel bytes marked with tag so frames differ.
Bytes makeBmp(std::int32_t width, std::int32_t height, std::uint16_t bpp, std::size_t sizeBytes, std::uint8_t tag);

// A fresh folder under the test's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return m_path; }
  std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

 private:
  std::filesystem::path m_path;
};

void writeFile(const std::filesystem::path& path, const Bytes& bytes);
Bytes readFile(const std::filesystem::path& path);
std::u16string u16(const std::filesystem::path& path);
std::u16string u16(const std::string& utf8);
// The path with the system's folder separator in place of each '/': as
// written on POSIX, with backslashes on Windows.
std::u16string nativePath(std::u16string_view path);

// A series of frame files name + 4 digits + ext, indices first..last, each a
// bitmapSize-byte BMP of width x height x 24 tagged with its index.
void writeSeries(const std::filesystem::path& folder, const std::string& name, const std::string& ext, int first,
                 int last, std::size_t bitmapSize, std::int32_t width = 320, std::int32_t height = 240);

}  // namespace kelvaro::testing
