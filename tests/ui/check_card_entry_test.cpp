// "Check Card..." in the dialog's window menu: a folder picker, then the
// card report of that folder in a window of its own, with kelvaro-cli
// card's verdicts.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <gtest/gtest.h>

#include "card/card_fixtures.h"
#include "support/fixtures.h"
#include "ui/check_card_entry.h"
#include "ui/kelvaro_dlg.h"
#include "ui/ui_test_support.h"

namespace kelvaro::ui {
namespace {

using testing_support::PromptCall;
using testing_support::ScriptedPrompts;

// Drives the menu command on a real dialog whose prompts are answered from a script, then inspects
// the windows and prompt calls that result. A test queues a folder answer, sends the system
// command and looks for the report among the dialog's children. With an answer the report opens,
// or a message says that the folder is gone; without one nothing opens. The answer must be queued
// before the command is sent, since the picker asks for it while the command runs.
class CheckCardTest : public ::testing::Test {
 protected:
  void SetUp() override { m_dlg.Create(); }
  void TearDown() override {
    // A test may have closed the dialog already, so only a visible one is ended.
    if (m_dlg.isVisible()) m_dlg.EndDialog(kIdCancel);
  }
  // Null while no report is open; the tests use that to show that nothing was opened.
  QDialog* reportWindow() { return m_dlg.findChild<QDialog*>(QStringLiteral("cardReport")); }

  kelvaro::testing::TempDir m_dir;
  // Members are destroyed in reverse order, so the dialog goes first, then the prompts, and the
  // application last. Keep this order.
  testing_support::ApplicationGuard m_application;  // before any widget
  ScriptedPrompts m_prompts;
  CKelvaroDlg m_dlg;
};

TEST_F(CheckCardTest, TheWindowMenuOffersItNextToPreviewVideo) {
  const CMenu* menu = m_dlg.GetSystemMenu(false);
  ASSERT_NE(menu, nullptr);
  std::vector<unsigned> ids;
  for (const MenuEntry& entry : menu->entries()) {
    if (!entry.separator) ids.push_back(entry.id);
    if (entry.id == kIdmCheckCard) {
      EXPECT_EQ(entry.text, kCheckCardMenuText);
    }
  }
  ASSERT_GE(ids.size(), 2u);
  // The command has to be the last entry that is not a separator; an entry added behind it fails
  // here.
  EXPECT_EQ(ids.back(), kIdmCheckCard);
}

TEST_F(CheckCardTest, PicksAFolderThenShowsTheReportInAWindow) {
  std::filesystem::create_directories(m_dir / "card" / "clips");
  kelvaro::testing::writeFile(m_dir / "card" / "clips" / "a.p2v", card_test::makeP2v(1));
  // A 100-byte companion file beside the real clip, to give the report a stray file to list.
  kelvaro::testing::writeFile(m_dir / "card" / "clips" / "._a.p2v", kelvaro::testing::Bytes(100, 1));
  m_prompts.m_folderAnswers.push_back(kelvaro::testing::u16(m_dir / "card"));
  m_dlg.sendSystemCommand(kIdmCheckCard);

  ASSERT_EQ(m_prompts.m_calls.size(), 1u);
  EXPECT_EQ(m_prompts.m_calls[0].kind, PromptCall::Kind::kFolder);
  QDialog* window = reportWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isWindow());
  EXPECT_TRUE(window->isVisible());
  const auto* text = window->findChild<QPlainTextEdit*>(QStringLiteral("cardReportText"));
  ASSERT_NE(text, nullptr);
  const QString shown = text->toPlainText();
  EXPECT_TRUE(shown.contains(QStringLiteral("a.p2v: "))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("stray: "))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("file system: "))) << shown.toStdString();
  const auto* summary = window->findChild<QLabel*>(QStringLiteral("cardSummary"));
  ASSERT_NE(summary, nullptr);
  EXPECT_TRUE(summary->text().contains(QStringLiteral(".p2v file"))) << summary->text().toStdString();
  EXPECT_TRUE(m_dlg.isVisible());

  QPointer<QDialog> watched(window);
  window->close();
  // The closed window is deleted through a posted event, and no event loop runs here to deliver
  // it. Delivering it by hand destroys the window, and the QPointer turns null.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watched.isNull());
}

// A folder removed after it was picked (or a card pulled): a box says so,
// where an empty report used to show as if the folder held no file.
TEST_F(CheckCardTest, AFolderGoneSinceThePickerIsNotFound) {
  // Nothing creates this folder, which leaves the same state as one removed after it was picked.
  const std::u16string gone = kelvaro::testing::u16(m_dir / "gone");
  m_prompts.m_folderAnswers.push_back(gone);
  m_dlg.sendSystemCommand(kIdmCheckCard);
  EXPECT_EQ(reportWindow(), nullptr);
  // The picker is the first call and the message the second.
  ASSERT_EQ(m_prompts.m_calls.size(), 2u);
  EXPECT_EQ(m_prompts.m_calls[1].kind, PromptCall::Kind::kMessage);
  EXPECT_EQ(m_prompts.m_calls[1].text, gone + u" was not found.");
  EXPECT_EQ(m_prompts.m_calls[1].icon, MessageIcon::kStop);
}

TEST_F(CheckCardTest, ACancelledPickerOpensNothing) {
  // No answer is queued, which the scripted picker treats as a cancel.
  m_dlg.sendSystemCommand(kIdmCheckCard);
  EXPECT_EQ(m_prompts.m_calls.size(), 1u);
  EXPECT_EQ(reportWindow(), nullptr);
}

}  // namespace
}  // namespace kelvaro::ui
