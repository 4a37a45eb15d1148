// The deinterlacer of the Media Foundation import: makes a whole picture of
// an interlaced one at the time of its first field, by the Bob Weaver method
// (FFmpeg's bwdif, which the Linux import runs, in its one-frame-per-frame
// mode). Portable; written for the planes PicturePlacer keeps.
#pragma once

#include <span>

namespace kelvaro::import_mf {

// One plane of a picture of two fields, whose rows alternate between them:
// the first field's rows (the even ones when topFieldFirst) are kept, and the
// other field's are made anew into out at the first field's time:
//
// - the mean of that field's rows in the picture before and in this one
//   (half a field earlier and later), where nothing around them moves;
// - elsewhere a blend of the first field's rows above and below and, where
//   they differ more than the two moments do, of the other field's detail
//   (the w3fdif filters), kept within what the motion allows (yadif's check
//   of the first field's rows against the pictures before and after);
// - near the top and bottom rows, where the long filters would reach out of
//   the picture, the mean of the rows above and below within that bound.
//
// Without a picture before (the first picture), the rows are made from the
// first field's alone; without one after (the last), this picture stands in
// for it. Planes hold samples of 0 to 255 (whole numbers, as floats), width x
// height, row by row; out may not be one of them.
// Requires: current and out hold width x height samples, before and after
// that or none.
void deinterlacePlane(std::span<const float> before, std::span<const float> current, std::span<const float> after,
                      int width, int height, bool topFieldFirst, std::span<float> out);

}  // namespace kelvaro::import_mf
