// The window tests' environment.
#include "preview/preview_test_env.h"

#include <cstdlib>
#include <string>

#include <QApplication>
#include <gtest/gtest.h>

#include "ui/ui_test_support.h"

namespace kelvaro::preview::testing {

void ensurePreviewApplication() {
  if (QApplication::instance() == nullptr) {
    const auto base = std::filesystem::path(::testing::TempDir()) / ("kelvaro-preview-env-" + std::to_string(::getpid()));
    std::filesystem::create_directories(base / "home");
    std::filesystem::create_directories(base / "runtime");
    std::filesystem::permissions(base / "runtime", std::filesystem::perms::owner_all);
    ::setenv("HOME", (base / "home").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (base / "runtime").c_str(), 1);
  }
  ui::testing_support::ensureApplication();
}

QString qPath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

}  // namespace kelvaro::preview::testing
