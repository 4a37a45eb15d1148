// A program started the way Kelvaro starts (runApplication, its own
// application object) that opens the main dialog without its modal loop,
// raises each kind of message box with the prompts recorded, and prints
// their captions and the arguments the toolkit saw. The app tests run it
// under other file names and with command lines.
#include <cstdio>

#include <QCoreApplication>
#include <QLineEdit>

#include "app/application.h"
#include "ui/kelvaro_dlg.h"
#include "ui/prompts.h"

namespace {

class CaptionRecorder final : public kelvaro::ui::Prompts {
 public:
  std::optional<std::u16string> openFilePath(QWidget*, std::u16string_view) override { return std::nullopt; }
  std::optional<std::u16string> saveFilePath(QWidget*, const kelvaro::SaveRequest&) override { return std::nullopt; }
  std::optional<std::u16string> folderPath(QWidget*, std::u16string_view) override { return std::nullopt; }
  void messageBox(QWidget*, std::u16string_view caption, std::u16string_view text, kelvaro::MessageIcon, bool,
                  std::u16string_view) override {
    std::printf("%s: %s\n", QString::fromUtf16(caption.data(), static_cast<qsizetype>(caption.size())).toUtf8().constData(),
                QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toUtf8().constData());
  }
};

class ProbeApp final : public kelvaro::app::Application {
 public:
  bool start() override {
    std::printf("arguments: %d\n", static_cast<int>(QCoreApplication::arguments().size()));
    CaptionRecorder recorder;
    kelvaro::ui::ScopedPrompts scope(recorder);
    kelvaro::ui::CKelvaroDlg dlg;
    m_mainWindow = &dlg;
    dlg.Create();
    dlg.behaviour().messageBox(u"Video creation complete.");
    dlg.behaviour().reportError(u"Read Failed.", kelvaro::ErrorSeverity::kStop);
    dlg.findChild<QLineEdit*>(QStringLiteral("frameRate"))->setText(QStringLiteral("x"));
    dlg.behaviour().loadFormValues();
    dlg.EndDialog(2);
    m_mainWindow = nullptr;
    std::fflush(stdout);
    return false;
  }
};

ProbeApp theProbe;

}  // namespace

int main(int argc, char** argv) { return kelvaro::app::runApplication(argc, argv); }
