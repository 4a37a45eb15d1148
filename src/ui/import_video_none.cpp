// A build without video import: no "Import Video..." entry.
#include "ui/import_video_entry.h"

namespace kelvaro::ui {

std::optional<std::u16string> importVideoMenuText() { return std::nullopt; }

void openImportVideoWindow(QWidget* owner) { (void)owner; }

}  // namespace kelvaro::ui
