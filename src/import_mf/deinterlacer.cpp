// deinterlacePlane (deinterlacer.h). In whole numbers, as the Linux import's
// bwdif computes on 8-bit samples, so that the two agree to the sample where
// their pictures do.
#include "import_mf/deinterlacer.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>

namespace kelvaro::import_mf {

namespace {

// The filters, in 1/8192: w3fdif's low band over the first field's rows 1
// and 3 rows away, its high band over the other field's rows 0, 2 and 4
// rows away (the sum of both moments), and the spatial filter alone, over
// the first field's rows. The low band and the spatial filter sum to 8192,
// the high band to 0.
constexpr int kLowBand[] = {4309, 213};
constexpr int kHighBand[] = {5570, 3801, 1016};
constexpr int kSpatial[] = {5077, 981};
constexpr int kFilterShift = 13;

class Plane {
 public:
  Plane(std::span<const float> samples, int width) : m_samples(samples), m_width(static_cast<std::size_t>(width)) {}
  int at(int row, std::size_t x) const {
    return static_cast<int>(std::lround(m_samples[static_cast<std::size_t>(row) * m_width + x]));
  }

 private:
  std::span<const float> m_samples;
  std::size_t m_width;
};

// The row of the first field offset rows from y (an odd number); past the
// top edge the row below y stands in for it, past the bottom the row above.
// Requires: height >= 2.
int fieldRow(int y, int offset, int height) {
  int row = y + offset;
  if (row < 0) row = y + 1;
  if (row >= height) row = y - 1;
  if (row < 0) row = y + 1;
  return row;
}

// The first picture: the first field's rows alone.
int spatialOnly(const Plane& cur, int y, std::size_t x, int height) {
  const int c = cur.at(fieldRow(y, -1, height), x);
  const int e = cur.at(fieldRow(y, 1, height), x);
  const int far = cur.at(fieldRow(y, -3, height), x) + cur.at(fieldRow(y, 3, height), x);
  return std::clamp((kSpatial[0] * (c + e) - kSpatial[1] * far) >> kFilterShift, 0, 255);
}

// A sample of the other field at y, from its rows in the picture before
// (prev, half a field earlier) and in this one (cur, half a field later),
// and from the first field's rows in the pictures before, this one and
// after (next).
int between(const Plane& prev, const Plane& cur, const Plane& next, int y, std::size_t x, int height) {
  const Plane& prev2 = prev;  // the other field's two moments
  const Plane& next2 = cur;
  const int c = cur.at(fieldRow(y, -1, height), x);
  const int e = cur.at(fieldRow(y, 1, height), x);
  const int p0 = prev2.at(y, x);
  const int n0 = next2.at(y, x);
  const int d = (p0 + n0) >> 1;  // the two moments' mean
  // how much the scene moves here: the other field between its moments,
  // and the first field's rows around it against the pictures before and after
  const int motion0 = std::abs(p0 - n0);
  const int motion1 = (std::abs(prev.at(fieldRow(y, -1, height), x) - c) +
                       std::abs(prev.at(fieldRow(y, 1, height), x) - e)) >> 1;
  const int motion2 = (std::abs(next.at(fieldRow(y, -1, height), x) - c) +
                       std::abs(next.at(fieldRow(y, 1, height), x) - e)) >> 1;
  int diff = std::max({motion0 >> 1, motion1, motion2});
  if (diff == 0) return d;

  const bool inside = y >= 4 && y + 4 < height;  // the long filters' reach
  const bool checked = y >= 2 && y + 2 < height;
  if (checked) {
    // yadif's check: the bound widens to take in the vertical change around
    // y, so that an edge the motion left in place is not flattened
    const int b = ((prev2.at(y - 2, x) + next2.at(y - 2, x)) >> 1) - c;
    const int f = ((prev2.at(y + 2, x) + next2.at(y + 2, x)) >> 1) - e;
    const int dc = d - c;
    const int de = d - e;
    const int highest = std::max({de, dc, std::min(b, f)});
    const int lowest = std::min({de, dc, std::max(b, f)});
    diff = std::max({diff, lowest, -highest});
  }
  int value = 0;
  if (!inside) {
    value = (c + e) >> 1;
  } else if (std::abs(c - e) > motion0) {
    const int high = kHighBand[0] * (p0 + n0) -
                     kHighBand[1] * (prev2.at(y - 2, x) + next2.at(y - 2, x) + prev2.at(y + 2, x) + next2.at(y + 2, x)) +
                     kHighBand[2] * (prev2.at(y - 4, x) + next2.at(y - 4, x) + prev2.at(y + 4, x) + next2.at(y + 4, x));
    value = ((high >> 2) + kLowBand[0] * (c + e) - kLowBand[1] * (cur.at(y - 3, x) + cur.at(y + 3, x))) >> kFilterShift;
  } else {
    value = (kSpatial[0] * (c + e) - kSpatial[1] * (cur.at(y - 3, x) + cur.at(y + 3, x))) >> kFilterShift;
  }
  return std::clamp(std::clamp(value, d - diff, d + diff), 0, 255);
}

}  // namespace

void deinterlacePlane(std::span<const float> before, std::span<const float> current, std::span<const float> after,
                      int width, int height, bool topFieldFirst, std::span<float> out) {
  assert(current.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  assert(out.size() == current.size());
  assert(before.empty() || before.size() == current.size());
  assert(after.empty() || after.size() == current.size());
  std::copy(current.begin(), current.end(), out.begin());
  if (height < 2) return;  // one row: no second field to make
  const Plane cur(current, width);
  const Plane prev(before.empty() ? current : before, width);
  const Plane next(after.empty() ? current : after, width);
  const auto w = static_cast<std::size_t>(width);
  for (int y = topFieldFirst ? 1 : 0; y < height; y += 2) {
    float* row = out.data() + static_cast<std::size_t>(y) * w;
    for (std::size_t x = 0; x < w; ++x) {
      const int value = before.empty() ? spatialOnly(cur, y, x, height) : between(prev, cur, next, y, x, height);
      row[x] = static_cast<float>(value);
    }
  }
}

}  // namespace kelvaro::import_mf
