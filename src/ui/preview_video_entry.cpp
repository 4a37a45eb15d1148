// "Preview Video...": the prompts' file picker, then a PreviewWindow.
#include "ui/preview_video_entry.h"

#include <QString>

#include "preview/preview_window.h"
#include "ui/app_icon.h"
#include "ui/prompts.h"

namespace kelvaro::ui {

namespace {

bool g_playerOpened = false;

std::optional<QString> chooseP2v(QWidget* owner) {
  if (auto path = activePrompts().openFilePath(owner, preview::kP2vFilter)) return QString::fromStdU16String(*path);
  return std::nullopt;
}

}  // namespace

void previewVideo(QWidget* owner) {
  const std::optional<QString> path = chooseP2v(owner);
  if (!path) return;
  // A window of its own, but a child of the dialog: a modal dialog does not
  // block its own children, and the player goes (its sound stopped) with it.
  auto* window = new preview::PreviewWindow(nullptr, {}, &chooseP2v, owner);
  g_playerOpened = true;
  window->setWindowFlag(Qt::Window);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowIcon(applicationIcon());
  // opened first, so that the window manager places it at its final size
  window->openFile(*path);
  window->show();
}

bool playerOpened() { return g_playerOpened; }

}  // namespace kelvaro::ui
