// FramePaths and openFrameFile: how a run finds the bitmap file of frame i.
// Shared by createVideo's frame loop and the preflight walk, so both open
// exactly the same files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bitmap_series.h"
#include "file.h"
#include "frame_lookup.h"
#include "path.h"

namespace kelvaro {

// Builds frame paths into reused strings: the folder and prefix are encoded
// once, each frame only appends its digits and ".BMP" (frameBitmapPath's rule).
class FramePaths {
 public:
  // Requires: series outlives this object.
  explicit FramePaths(const BitmapSeries& series);

  // The path of frame i, as the user reads it (for failures).
  std::u16string display(std::int32_t index) const { return frameBitmapPath(m_series, index); }
  // The path of frame i, native; valid until the next call.
  const NativePath& native(std::int32_t index);
  // The file name of frame i (without folder), native.
  NativePath fileName(std::int32_t index);

 private:
  const BitmapSeries& m_series;
  NativePath m_stem;
  NativePath m_native;
};

// Opens frame i for shared reading (other runs may read the same frames at
// the same time): its exact path first, else the one name in its
// folder that equals it without regard to ASCII case. Nothing when neither
// opens (the frame loop's "BMP File read fail 1.").
std::optional<File> openFrameFile(FramePaths& paths, FrameLookup& lookup, std::int32_t index);

}  // namespace kelvaro
