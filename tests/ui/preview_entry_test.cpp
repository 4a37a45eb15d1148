// "Preview Video..." in the dialog's window menu: the file picker first,
// then the player in a window of its own that takes input while the dialog
// is open, and that goes with the dialog.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <QApplication>
#include <QPointer>
#include <gtest/gtest.h>

#include "preview/preview_fixtures.h"
#include "preview/preview_window.h"
#include "support/fixtures.h"
#include "ui/kelvaro_dlg.h"
#include "ui/preview_video_entry.h"
#include "ui/ui_test_support.h"

namespace kelvaro::ui {
namespace {

using testing_support::ScriptedPrompts;

// HOME and XDG_RUNTIME_DIR point at the test's own folders while it runs:
// the player's sound library writes there.
class SoundLibraryFolders {
 public:
  explicit SoundLibraryFolders(const std::filesystem::path& base) {
    std::filesystem::create_directories(base / "home");
    std::filesystem::create_directories(base / "runtime");
    std::filesystem::permissions(base / "runtime", std::filesystem::perms::owner_all);
    keep("HOME", base / "home");
    keep("XDG_RUNTIME_DIR", base / "runtime");
  }
  ~SoundLibraryFolders() {
    for (const auto& [name, value] : m_saved) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  SoundLibraryFolders(const SoundLibraryFolders&) = delete;
  SoundLibraryFolders& operator=(const SoundLibraryFolders&) = delete;

 private:
  void keep(const std::string& name, const std::filesystem::path& value) {
    const char* old = std::getenv(name.c_str());
    m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

class PreviewEntryTest : public ::testing::Test {
 protected:
  void SetUp() override { m_dlg.Create(); }
  void TearDown() override {
    if (m_dlg.isVisible()) m_dlg.EndDialog(kIdCancel);
  }
  // The players over the dialog (found by name: the window has no meta-object of its own).
  std::vector<preview::PreviewWindow*> players() {
    std::vector<preview::PreviewWindow*> found;
    for (QWidget* w : m_dlg.findChildren<QWidget*>(QStringLiteral("previewWindow"))) {
      if (auto* player = dynamic_cast<preview::PreviewWindow*>(w)) found.push_back(player);
    }
    return found;
  }

  kelvaro::testing::TempDir m_dir;
  SoundLibraryFolders m_folders{m_dir.path()};
  testing_support::ApplicationGuard m_application;  // before any widget
  ScriptedPrompts m_prompts;
  CKelvaroDlg m_dlg;
};

TEST_F(PreviewEntryTest, TheWindowMenuOffersIt) {
  const CMenu* menu = m_dlg.GetSystemMenu(false);
  ASSERT_NE(menu, nullptr);
  bool found = false;
  for (const MenuEntry& entry : menu->entries()) {
    if (entry.id == kIdmPreviewVideo) {
      EXPECT_EQ(entry.text, kPreviewVideoMenuText);
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(PreviewEntryTest, PicksAFileThenPlaysItInAWindowOfItsOwn) {
  const auto path = m_dir / "clip.p2v";
  kelvaro::testing::writeFile(path, preview::testing::makeP2v({.frames = 3}));
  m_prompts.m_openAnswers.push_back(kelvaro::testing::u16(path));
  m_dlg.sendSystemCommand(kIdmPreviewVideo);

  ASSERT_EQ(m_prompts.m_calls.size(), 1u);
  EXPECT_EQ(m_prompts.m_calls[0].kind, testing_support::PromptCall::Kind::kOpen);
  EXPECT_EQ(m_prompts.m_calls[0].filter, preview::kP2vFilter);
  const auto windows = players();
  ASSERT_EQ(windows.size(), 1u);
  preview::PreviewWindow* player = windows[0];
  EXPECT_TRUE(player->isWindow());
  EXPECT_TRUE(player->isVisible());
  EXPECT_EQ(player->shownFrame(), 0u);
  EXPECT_EQ(player->windowTitle(), "clip.p2v - Kelvaro Preview");
  EXPECT_FALSE(player->windowIcon().isNull());
  EXPECT_TRUE(m_dlg.isVisible());

  // Closing the player deletes it; the dialog stays.
  QPointer<preview::PreviewWindow> watched(player);
  player->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watched.isNull());
  EXPECT_TRUE(m_dlg.isVisible());
}

TEST_F(PreviewEntryTest, ACancelledPickerOpensNothing) {
  m_dlg.sendSystemCommand(kIdmPreviewVideo);
  EXPECT_EQ(m_prompts.m_calls.size(), 1u);
  EXPECT_TRUE(players().empty());
}

// The player shows its own message for a file that is no .p2v video.
TEST_F(PreviewEntryTest, AFileThatIsNoP2vIsSaidInThePlayer) {
  const auto path = m_dir / "tone.wav";
  kelvaro::testing::writeFile(path, kelvaro::testing::makeWav({}));
  m_prompts.m_openAnswers.push_back(kelvaro::testing::u16(path));
  m_dlg.sendSystemCommand(kIdmPreviewVideo);
  const auto windows = players();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_TRUE(windows[0]->statusText().endsWith("is not a .p2v video: it does not start with \"P2VF\"."))
      << windows[0]->statusText().toStdString();
  EXPECT_TRUE(m_prompts.messageTexts().empty());
}

}  // namespace
}  // namespace kelvaro::ui
