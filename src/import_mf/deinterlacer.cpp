// deinterlacePlane (deinterlacer.h). In whole numbers, as the Linux import's
// bwdif computes on 8-bit samples, so that the two agree to the sample where
// their pictures do.
#include "import_mf/deinterlacer.h"

#include <algorithm>
#include <cassert>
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

// The rows that make row y of the other field: offsets in samples from the
// start of a plane (the first field's rows 1 and 3 above and below, the
// other field's row itself and its rows 2 and 4 away, where the picture
// has them).
struct RowsAround {
  std::size_t up1, down1, up3, down3;  // the first field's
  std::size_t own, up2, down2, up4, down4;  // the other field's
  bool checked;  // rows 2 away on both sides: yadif's check
  bool inside;   // rows 4 away too: the long filters
};

RowsAround rowsAround(int y, int width, int height) {
  const auto at = [width](int row) { return static_cast<std::size_t>(row) * static_cast<std::size_t>(width); };
  RowsAround r{};
  r.up1 = at(fieldRow(y, -1, height));
  r.down1 = at(fieldRow(y, 1, height));
  r.up3 = at(fieldRow(y, -3, height));
  r.down3 = at(fieldRow(y, 3, height));
  r.own = at(y);
  r.checked = y >= 2 && y + 2 < height;
  r.inside = y >= 4 && y + 4 < height;
  r.up2 = r.checked ? at(y - 2) : r.own;
  r.down2 = r.checked ? at(y + 2) : r.own;
  r.up4 = r.inside ? at(y - 4) : r.own;
  r.down4 = r.inside ? at(y + 4) : r.own;
  return r;
}

int sample(const float* plane, std::size_t at) { return static_cast<int>(plane[at]); }

// The first picture: the first field's rows alone.
int spatialOnly(const float* cur, const RowsAround& r, std::size_t x) {
  const int c = sample(cur, r.up1 + x);
  const int e = sample(cur, r.down1 + x);
  const int far = sample(cur, r.up3 + x) + sample(cur, r.down3 + x);
  return std::clamp((kSpatial[0] * (c + e) - kSpatial[1] * far) >> kFilterShift, 0, 255);
}

// A sample of the other field, from its rows in the picture before (prev,
// half a field earlier) and in this one (cur, half a field later), and from
// the first field's rows in the pictures before, this one and after (next).
int between(const float* prev, const float* cur, const float* next, const RowsAround& r, std::size_t x) {
  const float* prev2 = prev;  // the other field's two moments
  const float* next2 = cur;
  const int c = sample(cur, r.up1 + x);
  const int e = sample(cur, r.down1 + x);
  const int p0 = sample(prev2, r.own + x);
  const int n0 = sample(next2, r.own + x);
  const int d = (p0 + n0) >> 1;  // the two moments' mean
  // how much the scene moves here: the other field between its moments,
  // and the first field's rows around it against the pictures before and after
  const int motion0 = std::abs(p0 - n0);
  const int motion1 = (std::abs(sample(prev, r.up1 + x) - c) + std::abs(sample(prev, r.down1 + x) - e)) >> 1;
  const int motion2 = (std::abs(sample(next, r.up1 + x) - c) + std::abs(sample(next, r.down1 + x) - e)) >> 1;
  int diff = std::max({motion0 >> 1, motion1, motion2});
  if (diff == 0) return d;

  const int up2 = sample(prev2, r.up2 + x) + sample(next2, r.up2 + x);
  const int down2 = sample(prev2, r.down2 + x) + sample(next2, r.down2 + x);
  if (r.checked) {
    // yadif's check: the bound widens to take in the vertical change around
    // the row, so that an edge the motion left in place is not flattened
    const int b = (up2 >> 1) - c;
    const int f = (down2 >> 1) - e;
    const int dc = d - c;
    const int de = d - e;
    const int highest = std::max({de, dc, std::min(b, f)});
    const int lowest = std::min({de, dc, std::max(b, f)});
    diff = std::max({diff, lowest, -highest});
  }
  int value = 0;
  if (!r.inside) {
    value = (c + e) >> 1;
  } else {
    const int far = sample(cur, r.up3 + x) + sample(cur, r.down3 + x);
    if (std::abs(c - e) > motion0) {
      const int up4 = sample(prev2, r.up4 + x) + sample(next2, r.up4 + x);
      const int down4 = sample(prev2, r.down4 + x) + sample(next2, r.down4 + x);
      const int high = kHighBand[0] * (p0 + n0) - kHighBand[1] * (up2 + down2) + kHighBand[2] * (up4 + down4);
      value = ((high >> 2) + kLowBand[0] * (c + e) - kLowBand[1] * far) >> kFilterShift;
    } else {
      value = (kSpatial[0] * (c + e) - kSpatial[1] * far) >> kFilterShift;
    }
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
  const float* cur = current.data();
  const float* prev = before.empty() ? cur : before.data();
  const float* next = after.empty() ? cur : after.data();
  const auto w = static_cast<std::size_t>(width);
  for (int y = topFieldFirst ? 1 : 0; y < height; y += 2) {
    const RowsAround rows = rowsAround(y, width, height);
    float* row = out.data() + rows.own;
    for (std::size_t x = 0; x < w; ++x) {
      const int value = before.empty() ? spatialOnly(cur, rows, x) : between(prev, cur, next, rows, x);
      row[x] = static_cast<float>(value);
    }
  }
}

}  // namespace kelvaro::import_mf
