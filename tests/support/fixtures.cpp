/*
 * Builds WAV and BMP files byte by byte and puts them in per-test folders, so tests need no stored
 * samples. makeWav and makeBmp return plain byte vectors, which writeFile stores; writeSeries
 * joins both steps for numbered frames. The contents depend only on the arguments, so a test can
 * work out the expected bytes.
 */
#include "support/fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>

#include "platform/little_endian.h"
#include "platform/path.h"
#include "platform/text.h"

namespace kelvaro::testing {

using little_endian::putLe16;
using little_endian::putLe32;

// Values run from 1 to 251 and repeat: index 250 gives 251 and index 251 gives 1 again, so 0 never
// appears.
std::uint8_t audioByte(std::size_t i) { return static_cast<std::uint8_t>(1 + i % 251); }

Bytes makeWav(const WavSpec& s) {
  Bytes b;
  auto tag = [&](const char* t) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(t[k]));
  };
  auto le32 = [&](std::uint32_t v) {
    b.resize(b.size() + 4);
    putLe32(b.data() + b.size() - 4, v);
  };
  auto le16 = [&](std::uint16_t v) {
    b.resize(b.size() + 2);
    putLe16(b.data() + b.size() - 2, v);
  };
  const std::uint32_t blockAlign = std::uint32_t{s.channels} * s.bitsPerSample / 8u;
  tag("RIFF");
  le32(0);  // patched below
  tag("WAVE");
  tag("fmt ");
  le32(16);
  le16(s.audioFormat);
  le16(s.channels);
  le32(s.sampleRate);
  le32(s.sampleRate * blockAlign);
  le16(static_cast<std::uint16_t>(blockAlign));
  le16(s.bitsPerSample);
  if (s.listChunk) {
    tag("LIST");
    // 4 bytes for INFO, 8 for the ISFT header and 14 for its zero-padded text make 26. The whole
    // chunk moves the data tag from byte 36 to byte 70.
    le32(26);
    const char info[] = "INFOISFT\x0e\x00\x00\x00Kelvaro test\x00\x00";
    for (int k = 0; k < 26; ++k) b.push_back(static_cast<std::uint8_t>(info[k]));
  }
  tag(s.canonicalTag || s.listChunk ? "data" : "junk");
  le32(s.audioBytes);
  for (std::size_t i = 0; i < s.audioBytes; ++i) b.push_back(audioByte(i));
  // The RIFF size leaves out its own 8-byte header: the default 17640 audio bytes make a
  // 17684-byte file and a size of 17676.
  putLe32(b.data() + 4, static_cast<std::uint32_t>(b.size() - 8));
  return b;
}

Bytes makeBmp(std::int32_t width, std::int32_t height, std::uint16_t bpp, std::size_t sizeBytes, std::uint8_t tag) {
  // At least 54 bytes are allocated so the header writes stay in bounds; the resize at the end
  // then cuts the file to a smaller sizeBytes.
  Bytes b(std::max<std::size_t>(sizeBytes, 54), 0);
  b[0] = 'B';
  b[1] = 'M';
  putLe32(b.data() + 2, static_cast<std::uint32_t>(sizeBytes));
  putLe32(b.data() + 10, 54);
  putLe32(b.data() + 14, 40);
  putLe32(b.data() + 18, static_cast<std::uint32_t>(width));
  putLe32(b.data() + 22, static_cast<std::uint32_t>(height));
  putLe16(b.data() + 26, 1);
  putLe16(b.data() + 28, bpp);
  for (std::size_t i = 54; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(tag + i * 7);
  b.resize(sizeBytes);
  return b;
}

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "kelvaro";
  // Parameterized tests have '/' in their names, which would otherwise make nested folders.
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  m_path = std::filesystem::path(::testing::TempDir()) /
           ("kelvaro-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + name);
  // Process ids are reused, so a folder of this name may remain from an earlier run.
  std::filesystem::remove_all(m_path);
  std::filesystem::create_directories(m_path);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Owner rights are added back first, as a removal fails in a folder a test made read-only. The
  // error_code overloads keep the destructor from throwing.
  std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(m_path, ec);
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector, not a test failure.
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::u16string u16(const std::filesystem::path& path) { return u16(path.string()); }
std::u16string u16(const std::string& utf8) { return fromUtf8(utf8).value(); }

std::u16string nativePath(std::u16string_view path) {
  std::u16string native(path);
  std::replace(native.begin(), native.end(), u'/', kFolderSeparator);
  return native;
}

void writeSeries(const std::filesystem::path& folder, const std::string& name, const std::string& ext, int first,
                 int last, std::size_t bitmapSize, std::int32_t width, std::int32_t height) {
  for (int i = first; i <= last; ++i) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d", i);
    writeFile(folder / (name + digits + ext), makeBmp(width, height, 24, bitmapSize, static_cast<std::uint8_t>(i)));
  }
}

}  // namespace kelvaro::testing
