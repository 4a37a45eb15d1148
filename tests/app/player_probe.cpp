// A program started the way Kelvaro starts (runApplication, its own application
// object) whose dialog opens "Preview Video..." on the file named by its one
// argument (without one, it opens no player), lets the player run a moment,
// then closes the dialog with the player over it. It prints how many
// players were open, unflushed: the line reaches a pipe only if the program
// ends its output properly, however it leaves.
#include <cstdio>
#include <string>

#include <QTimer>
#include <QWidget>

#include "app/application.h"
#include "ui/kelvaro_dlg.h"
#include "ui/preview_video_entry.h"
#include "ui/prompts.h"

namespace {

std::u16string g_p2vPath;  // empty: no player

class AnswerP2v final : public kelvaro::ui::Prompts {
 public:
  std::optional<std::u16string> openFilePath(QWidget*, std::u16string_view) override { return g_p2vPath; }
  std::optional<std::u16string> saveFilePath(QWidget*, const kelvaro::SaveRequest&) override { return std::nullopt; }
  std::optional<std::u16string> folderPath(QWidget*, std::u16string_view) override { return std::nullopt; }
  void messageBox(QWidget*, std::u16string_view, std::u16string_view, kelvaro::MessageIcon, bool,
                  std::u16string_view) override {}
};

class PlayerApp final : public kelvaro::app::Application {
 public:
  bool start() override {
    AnswerP2v answers;
    kelvaro::ui::ScopedPrompts scope(answers);
    kelvaro::ui::CKelvaroDlg dlg;
    m_mainWindow = &dlg;
    QTimer::singleShot(0, &dlg, [&dlg] {
      if (!g_p2vPath.empty()) dlg.sendSystemCommand(kelvaro::ui::kIdmPreviewVideo);
      QTimer::singleShot(300, &dlg, [&dlg] {
        std::printf("players open: %d\n", static_cast<int>(dlg.findChildren<QWidget*>("previewWindow").size()));
        dlg.EndDialog(kelvaro::kIdOk);
      });
    });
    dlg.DoModal();
    m_mainWindow = nullptr;
    return false;
  }
};

PlayerApp theProbe;

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) g_p2vPath = QString::fromLocal8Bit(argv[1]).toStdU16String();
  return kelvaro::app::runApplication(argc, argv);
}
