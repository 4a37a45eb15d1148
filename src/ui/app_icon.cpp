// Icon 128 from the resources compiled into kelvaro_ui (see CMakeLists.txt).
#include "ui/app_icon.h"

#include <QString>

namespace kelvaro::ui {

QIcon applicationIcon() {
  QIcon icon;
  for (const int size : {16, 32, 48, 256}) {
    icon.addFile(QStringLiteral(":/kelvaro/icons/kelvaro-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace kelvaro::ui
