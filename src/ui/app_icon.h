// Icon 128, the application icon, from the PNGs that res/ holds.
#pragma once

#include <QIcon>

namespace kelvaro::ui {

// The same icon at 16, 32, 48 and 256 pixels.
QIcon applicationIcon();

// The system's standard icon size (the minimised window's picture).
inline constexpr int kStandardIconSize = 32;

}  // namespace kelvaro::ui
