// The makers of card_fixtures.h.
#include "card/card_fixtures.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <regex>

#include "analysis/wav_header.h"
#include "p2v/p2v_header.h"
#include "p2v/p2v_layout.h"
#include "platform/little_endian.h"

namespace kelvaro::card_test {

// Builds what the card tests run on: .p2v bytes put together in memory by the project's own header
// and layout code, and card images handled by command-line tools run through the shell. Paths go
// through shQuoted before they enter a command line, and a tool that fails shows as false, an
// empty list or an unmounted object. For exFAT, fillExfat holds a MountedExfat while it writes,
// and that object's destructor gives back the mount and the loop device.
Bytes makeP2v(std::int32_t frames) {
  std::array<std::uint8_t, p2v::kWavHeaderCopySize> wav{};
  std::array<std::uint8_t, p2v::kBmpHeaderCopySize> bmp{};
  const Bytes wavBytes = testing::makeWav({});
  std::copy_n(wavBytes.begin(), wav.size(), wav.begin());
  const std::size_t bitmapSize = 54 + 320 * 240 * 3;
  const Bytes bmpBytes = testing::makeBmp(320, 240, 24, bitmapSize, 7);
  std::copy_n(bmpBytes.begin(), bmp.size(), bmp.begin());
  const FrameSourceFacts facts = factsOfHeaders(parseWavHeader(wav), bmp, bitmapSize);
  const LayoutResult r = computeP2vLayout(facts.audio, facts.bitmap, 30, 0, frames - 1);
  // std::get throws if the layout came back as another alternative, so a bad frame count ends
  // here.
  const P2vLayout layout = std::get<P2vLayout>(r);
  const P2vHeader header = buildP2vHeader(facts, 30, layout, u"card", u"test");
  Bytes file(header.begin(), header.end());
  for (std::int32_t k = 0; k < frames; ++k) {
    for (std::uint64_t i = 0; i < layout.frameRecordSize(); ++i) {
      // Each record starts 31 further on, so swapped or shifted records differ: frame 1 begins 31,
      // 38, 45. The cast keeps the low eight bits.
      file.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(k) * 31 + i * 7));
    }
  }
  return file;
}

// The braces make the redirection cover the whole line; without them only the last command of an
// && chain would be silenced.
bool shell(const std::string& line) { return std::system(("{ " + line + "; } >/dev/null 2>&1").c_str()) == 0; }

bool haveTools(std::initializer_list<const char*> programs) {
  for (const char* p : programs) {
    if (!shell(std::string("command -v ") + p + " || test -x /usr/sbin/" + p + " || test -x /sbin/" + p)) return false;
  }
  return true;
}

std::string shQuoted(const std::string& text) {
  std::string out = "'";
  // A quote cannot be escaped inside single quotes, so it closes, adds \' and reopens: it's
  // becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::vector<card::ClusterRun> mshowfatRuns(const std::string& image, const std::string& path) {
  std::vector<card::ClusterRun> runs;
  FILE* out = ::popen(("mshowfat -i " + shQuoted(image) + " " + shQuoted(path) + " 2>/dev/null").c_str(), "r");
  if (out == nullptr) return runs;
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
  ::pclose(out);
  // "::/a.p2v <3-80> <92> ...": inclusive ranges or single clusters.
  const std::regex range("<([0-9]+)(?:-([0-9]+))?>");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), range); it != std::sregex_iterator(); ++it) {
    const std::uint32_t first = static_cast<std::uint32_t>(std::stoul((*it)[1]));
    const std::uint64_t last = (*it)[2].matched ? std::stoull((*it)[2]) : first;
    // A run is a first cluster and a count, both ends included: <3-80> gives {3, 78}, <92> gives
    // {92, 1}.
    runs.push_back({first, last - first + 1});
  }
  return runs;
}

std::optional<std::string> exfatUnavailable() {
  if (::geteuid() != 0) return "exFAT images are filled through a loop device, which needs root";
  if (!haveTools({"mkfs.exfat", "losetup", "mount.exfat-fuse"})) return "mkfs.exfat, losetup or mount.exfat-fuse is missing";
  if (!shell("test -e /dev/fuse")) return "no /dev/fuse here";
  return std::nullopt;
}

MountedExfat::MountedExfat(const std::filesystem::path& image, const std::filesystem::path& mountPoint)
    : m_mountPoint(mountPoint) {
  std::filesystem::create_directories(mountPoint);
  FILE* out = ::popen(("losetup -f --show " + shQuoted(image.string()) + " 2>/dev/null").c_str(), "r");
  if (out == nullptr) return;
  char device[256] = {};
  const bool got = std::fgets(device, sizeof device, out) != nullptr;
  ::pclose(out);
  if (!got) return;
  // Kept before the mount is tried, so the destructor detaches the device even when mounting
  // fails.
  m_device = device;
  while (!m_device.empty() && (m_device.back() == '\n' || m_device.back() == ' ')) m_device.pop_back();
  m_mounted = shell("mount.exfat-fuse " + shQuoted(m_device) + " " + shQuoted(mountPoint.string()));
}

MountedExfat::~MountedExfat() {
  // Unmounting comes before the detach because a mounted file system still holds the device.
  if (m_mounted) shell("sync; umount " + shQuoted(m_mountPoint.string()));
  if (!m_device.empty()) shell("losetup -d " + shQuoted(m_device));
}

bool fillExfat(const std::filesystem::path& image, const std::filesystem::path& scratch,
               const std::map<std::string, Bytes>& files) {
  const MountedExfat mount(image, scratch / "mnt");
  if (!mount.mounted()) return false;
  for (const auto& [name, bytes] : files) {
    // Names start with '/'; left in place, it would make the right side absolute and drop the
    // scratch folder.
    const std::filesystem::path target = scratch / "mnt" / name.substr(1);
    std::filesystem::create_directories(target.parent_path());
    testing::writeFile(target, bytes);
  }
  return true;
}

}  // namespace kelvaro::card_test
