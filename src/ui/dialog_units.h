// Dialog units: a template's positions and sizes scale with the dialog
// font, so the layout keeps its proportions at every font size and scale.
// One horizontal unit is a quarter of the font's average character width,
// one vertical unit an eighth of its character height.
#pragma once

#include <QRect>

class QFont;

namespace kelvaro::ui {

struct DialogBaseUnits {
  int x = 0;  // average character width, pixels
  int y = 0;  // character height, pixels
  friend bool operator==(const DialogBaseUnits&, const DialogBaseUnits&) = default;
};

// The average width is that of the 52 letters A-Z a-z, halved with rounding
// up after dividing by 26, the way dialog managers have measured it.
DialogBaseUnits dialogBaseUnitsOf(const QFont& font);

// a * b / c rounded half away from zero. Requires: c != 0.
constexpr int mulDivRounded(int a, int b, int c) {
  const long long product = static_cast<long long>(a) * b;
  const long long half = (c < 0 ? -c : c) / 2;
  const long long rounded = (product < 0) == (c < 0) ? product + half * (c < 0 ? -1 : 1)
                                                    : product - half * (c < 0 ? -1 : 1);
  return static_cast<int>(rounded / c);
}

constexpr int dialogUnitsToPixelsX(int units, DialogBaseUnits base) { return mulDivRounded(units, base.x, 4); }
constexpr int dialogUnitsToPixelsY(int units, DialogBaseUnits base) { return mulDivRounded(units, base.y, 8); }

// A rectangle in dialog units (x, y, width, height) in pixels.
QRect mapDialogRect(int x, int y, int width, int height, DialogBaseUnits base);

}  // namespace kelvaro::ui
