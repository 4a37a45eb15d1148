// Dialog units from the dialog font's metrics.
#include "ui/dialog_units.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>

namespace kelvaro::ui {

DialogBaseUnits dialogBaseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int lettersWidth =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return DialogBaseUnits{(lettersWidth / 26 + 1) / 2, metrics.height()};
}

QRect mapDialogRect(int x, int y, int width, int height, DialogBaseUnits base) {
  const int left = dialogUnitsToPixelsX(x, base);
  const int top = dialogUnitsToPixelsY(y, base);
  // Map both corners, so adjacent controls stay adjacent after rounding.
  const int right = dialogUnitsToPixelsX(x + width, base);
  const int bottom = dialogUnitsToPixelsY(y + height, base);
  return QRect(left, top, right - left, bottom - top);
}

}  // namespace kelvaro::ui
