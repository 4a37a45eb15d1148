// FramePaths and openFrameFile.
#include "frame_paths.h"

namespace kelvaro {

FramePaths::FramePaths(const BitmapSeries& series)
    : m_series(series), m_stem(toNativePath(series.folder + series.prefix)) {}

const NativePath& FramePaths::native(std::int32_t index) {
  m_native.assign(m_stem);
  for (const char16_t c : frameDigits(index, m_series.digitCount)) {
    m_native.push_back(static_cast<NativePath::value_type>(c));  // '0'..'9' and '-'
  }
  for (const char c : {'.', 'B', 'M', 'P'}) m_native.push_back(static_cast<NativePath::value_type>(c));
  return m_native;
}

NativePath FramePaths::fileName(std::int32_t index) {
  const NativePath& path = native(index);
  return path.substr(toNativePath(m_series.folder).size());
}

std::optional<File> openFrameFile(FramePaths& paths, FrameLookup& lookup, std::int32_t index) {
  const NativePath& path = paths.native(index);
  std::optional<File> frame;
  // Once the folder is listed, a frame known under another spelling is opened
  // under it directly; the exact path is still tried when that open fails.
  if (const std::optional<NativePath> known = lookup.knownOtherSpelling(path)) {
    frame = File::tryOpenRead(*known, paths.display(index), Sharing::kShared);
    if (frame) return frame;
  }
  frame = File::tryOpenRead(path, paths.display(index), Sharing::kShared);
  if (!frame) {
    if (const std::optional<NativePath> other = lookup.caseInsensitiveMatch(path)) {
      frame = File::tryOpenRead(*other, paths.display(index), Sharing::kShared);
    }
  }
  return frame;
}

}  // namespace kelvaro
