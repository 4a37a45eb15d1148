// The "Import Video..." window: the menu entry opens it, it saves next to
// the source and ends with the complete box, Cancel and failures leave
// nothing behind, all through the kelvaro-cli-import it starts, and this
// process maps none of FFmpeg's libraries; and its picture
// (KELVARO_SCREENSHOT_DIR, for docs/).
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

#include "commands/progress_stream.h"
#include "import/make_clip.h"
#include "p2v/p2v_reader.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "ui/import_video_entry.h"
#include "ui/import_video_window.h"
#include "ui/kelvaro_dlg.h"
#include "ui/ui_test_support.h"

namespace kelvaro::ui {
namespace {

namespace fs = std::filesystem;
using testing_support::ScriptedPrompts;

const QString kProgram = QStringLiteral(KELVARO_CLI_IMPORT);

// Drives the import window on clips made with FFmpeg and on a file that is no video. An import
// test fills in the boxes, clicks the import button and runs the event loop in waitForTheEnd,
// because the import goes on after the click returns. It then reads the recorded prompts and looks
// at the directory, whose listing is sorted since directory iteration has no set order. Source and
// output share the test's own directory, so a leftover partial file would show up in that list.
std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

fs::path copyClip(const fs::path& clip, const testing::TempDir& dir, const std::string& name) {
  fs::copy_file(clip, dir / name);
  return dir / name;
}

// One second at 25 frames a second, 64 by 48, with a sine tone: little to import, and a known
// length for the frame count check.
fs::path shortClip() {
  return import_test::makeClip("window-short.mkv", {"-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=1", "-f", "lavfi",
                                                    "-i", "sine=d=1", "-c:v", "ffv1", "-c:a", "pcm_s16le"});
}

// An hour of an 8 x 8 picture: an import that runs long enough to cancel, and
// past the FAT32 limit at a large size.
fs::path hourClip() {
  return import_test::makeClip("window-hour.mkv", {"-f", "lavfi", "-i", "color=c=red:s=8x8:r=30:d=1,loop=loop=-1:size=30",
                                                   "-t", "3600", "-c:v", "ffv1"});
}

// Runs the event loop until the window's import has ended and reported.
void waitForTheEnd(ImportVideoWindow& window) {
  // The import counts as over only when it has stopped and the window has enabled its button
  // again. If the click started nothing, both already hold and the loop is skipped.
  while (window.running() || !window.importButton()->isEnabled()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

class ImportWindowTest : public ::testing::Test {
 protected:
  // Declared first, so it is built before and destroyed after the rest. The windows are locals of
  // the test bodies and are gone before these members.
  testing_support::ApplicationGuard m_app;
  ScriptedPrompts m_prompts;
  testing::TempDir m_dir;
};

TEST_F(ImportWindowTest, TheMenuEntryOpensIt) {
  ASSERT_TRUE(importVideoMenuText().has_value());
  CKelvaroDlg dlg;
  dlg.Create();
  QString title;
  {
    // Has to be in place before the command, which does not return until its modal window closes.
    // The title is read while that window still exists.
    testing_support::ModalCloser closer([&](QWidget* modal) { title = modal->windowTitle(); });
    dlg.sendSystemCommand(kIdmImportVideo);
  }
  EXPECT_EQ(title, QStringLiteral("Import Video"));
  dlg.EndDialog(kIdCancel);
}

TEST_F(ImportWindowTest, SavesNextToTheSourceAndEndsWithTheCompleteBox) {
  const fs::path source = copyClip(shortClip(), m_dir, "holiday clip.mkv");
  ImportVideoWindow window(nullptr, kProgram);
  window.show();
  m_prompts.m_openAnswers.push_back(testing::u16(source));
  window.findChild<QPushButton*>()->click();  // the first button: Browse... for the video
  EXPECT_EQ(window.outputBox()->text().toStdU16String(), testing::u16(m_dir / "holiday clip.p2v"));
  window.findChild<QSpinBox*>("width")->setValue(32);
  window.findChild<QSpinBox*>("height")->setValue(24);
  window.findChild<QComboBox*>("fit")->setCurrentIndex(2);
  window.findChild<QSpinBox*>("frameRate")->setValue(10);
  // the words a user would type, and the stream the window reads
  EXPECT_EQ(window.arguments(u"/v/a.mkv", u"/v/a.p2v", true),
            (QStringList{"import", "--progress-stream", "--output", "/v/a.p2v", "--force", "--size", "32x24", "--fit",
                         "stretch", "--frame-rate", "10", "--", "/v/a.mkv"}));
  // No replacing agreed to: a file that appears at the name meanwhile stays.
  EXPECT_EQ(window.arguments(u"/v/a.mkv", u"/v/a.p2v", false),
            (QStringList{"import", "--progress-stream", "--output", "/v/a.p2v", "--size", "32x24", "--fit", "stretch",
                         "--frame-rate", "10", "--", "/v/a.mkv"}));

  window.importButton()->click();
  waitForTheEnd(window);
  ASSERT_EQ(m_prompts.messageTexts(), std::vector<std::u16string>{u"Video creation complete."});
  EXPECT_EQ(m_prompts.m_calls.back().icon, MessageIcon::kNone);
  EXPECT_EQ(filesIn(m_dir.path()), (std::vector<std::string>{"holiday clip.mkv", "holiday clip.p2v"}));
  P2vReader reader(testing::u16(m_dir / "holiday clip.p2v"));
  EXPECT_TRUE(reader.info().complete());
  EXPECT_EQ(reader.info().header->frameRate, 10);
  EXPECT_EQ(reader.info().header->frameCount, 10);
  EXPECT_EQ(reader.info().bmp.width, 32);
  EXPECT_EQ(window.progressBar()->value(), window.progressBar()->maximum());
}

TEST_F(ImportWindowTest, CancelLeavesNothingBehind) {
  const fs::path source = copyClip(hourClip(), m_dir, "hour.mkv");
  ImportVideoWindow window(nullptr, kProgram);
  window.show();
  window.sourceBox()->setText(QString::fromStdString(source.string()));
  window.outputBox()->setText(QString::fromStdString((m_dir / "hour.p2v").string()));
  window.findChild<QSpinBox*>("width")->setValue(16);
  window.findChild<QSpinBox*>("height")->setValue(16);
  window.importButton()->click();
  // once frames are being written, Cancel
  while (window.progressBar()->value() < 30) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  window.cancelButton()->click();
  // Progress lines still on their way do not take the word back.
  const QLabel* status = window.findChild<QLabel*>("status");
  ASSERT_NE(status, nullptr);
  while (window.running()) {
    EXPECT_EQ(status->text(), QStringLiteral("Cancelling..."));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  waitForTheEnd(window);
  EXPECT_TRUE(m_prompts.messageTexts().empty());
  EXPECT_EQ(filesIn(m_dir.path()), std::vector<std::string>{"hour.mkv"});
  EXPECT_EQ(window.cancelButton()->text(), QStringLiteral("Close"));
}

TEST_F(ImportWindowTest, AFailureSaysWhyAndLeavesNothing) {
  testing::writeFile(m_dir / "broken.mp4", testing::Bytes(5000, 0x42));
  ImportVideoWindow window(nullptr, kProgram);
  window.sourceBox()->setText(QString::fromStdString((m_dir / "broken.mp4").string()));
  window.importButton()->click();
  waitForTheEnd(window);
  ASSERT_EQ(m_prompts.m_calls.size(), 1u);
  EXPECT_EQ(m_prompts.m_calls[0].icon, MessageIcon::kStop);
  EXPECT_NE(m_prompts.m_calls[0].text.find(u"is not a video file FFmpeg can read"), std::u16string::npos);
  EXPECT_EQ(filesIn(m_dir.path()), std::vector<std::string>{"broken.mp4"});
}

// Past the FAT32 file limit the window says, in its own words, how long a
// video fits at these settings and what to change; kelvaro-cli's line, with
// its figures and --allow-large, is the box's detail.
TEST_F(ImportWindowTest, ATooLargeVideoIsToldHowLongAVideoFits) {
  const fs::path source = copyClip(hourClip(), m_dir, "hour.mkv");
  ImportVideoWindow window(nullptr, kProgram);
  window.sourceBox()->setText(QString::fromStdString(source.string()));
  window.findChild<QSpinBox*>("width")->setValue(320);
  window.findChild<QSpinBox*>("height")->setValue(240);
  window.findChild<QSpinBox*>("frameRate")->setValue(30);
  window.importButton()->click();
  waitForTheEnd(window);
  ASSERT_EQ(m_prompts.m_calls.size(), 1u);
  const testing_support::PromptCall& box = m_prompts.m_calls[0];
  EXPECT_EQ(box.icon, MessageIcon::kStop);
  // 320 x 240 x 24 bits without sound: 230,400-byte frames, 18,117 of them fit.
  EXPECT_EQ(box.text, progress_stream::tooLargeText(18117, 30)) << toUtf8(box.text);
  EXPECT_NE(box.text.find(u"up to 10 minutes 3 seconds (18117 frames at 30 fps)"), std::u16string::npos);
  EXPECT_NE(box.detail.find(u"--allow-large"), std::u16string::npos) << toUtf8(box.detail);
  EXPECT_EQ(window.progressBar()->value(), 0);
  EXPECT_EQ(filesIn(m_dir.path()), std::vector<std::string>{"hour.mkv"});
}

// A new video clears what the last run showed: its full bar and "Done.".
TEST_F(ImportWindowTest, ANewVideoStartsFromAnEmptyBar) {
  const fs::path source = copyClip(shortClip(), m_dir, "a.mkv");
  ImportVideoWindow window(nullptr, kProgram);
  window.show();
  window.sourceBox()->setText(QString::fromStdString(source.string()));
  window.findChild<QSpinBox*>("width")->setValue(16);
  window.findChild<QSpinBox*>("height")->setValue(16);
  window.importButton()->click();
  waitForTheEnd(window);
  ASSERT_EQ(window.progressBar()->value(), window.progressBar()->maximum());
  const fs::path next = copyClip(shortClip(), m_dir, "b.mkv");
  m_prompts.m_openAnswers.push_back(testing::u16(next));
  window.findChild<QPushButton*>()->click();  // Browse... for the video
  EXPECT_EQ(window.progressBar()->value(), 0);
  EXPECT_NE(window.progressBar()->value(), window.progressBar()->maximum());
  const auto* status = window.findChild<QLabel*>("status");
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->text().isEmpty()) << status->text().toStdString();
}

TEST_F(ImportWindowTest, AnOutputThatExistsIsReplacedOnlyWhenTheSaveDialogSaysSo) {
  const fs::path source = copyClip(shortClip(), m_dir, "clip.mkv");
  testing::writeFile(m_dir / "clip.p2v", testing::Bytes{7, 7, 7});
  ImportVideoWindow window(nullptr, kProgram);
  window.sourceBox()->setText(QString::fromStdString(source.string()));
  window.outputBox()->setText(QString::fromStdString((m_dir / "clip.p2v").string()));
  window.importButton()->click();  // the save dialog is cancelled: nothing happens
  waitForTheEnd(window);
  ASSERT_EQ(m_prompts.m_calls.size(), 1u);
  EXPECT_EQ(m_prompts.m_calls[0].kind, testing_support::PromptCall::Kind::kSave);
  EXPECT_TRUE(m_prompts.m_calls[0].request.confirmOverwrite);
  EXPECT_EQ(testing::readFile(m_dir / "clip.p2v"), (testing::Bytes{7, 7, 7}));
  m_prompts.m_saveAnswers.push_back(testing::u16(m_dir / "clip.p2v"));  // "replace it"
  window.importButton()->click();
  waitForTheEnd(window);
  EXPECT_EQ(m_prompts.messageTexts(), std::vector<std::u16string>{u"Video creation complete."});
  EXPECT_GT(fs::file_size(m_dir / "clip.p2v"), 512u);
}

// A video whose name starts with '-' is a file name all the same; the
// window's own process maps no FFmpeg library before or after an import.
TEST_F(ImportWindowTest, ADashNameImportsAndThisProcessMapsNoFfmpegLibrary) {
  const auto ffmpegMapped = [] {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    for (const char* library : {"libavcodec", "libavformat", "libavutil", "libswscale", "libswresample", "libavfilter"}) {
      if (text.str().find(library) != std::string::npos) return std::string(library);
    }
    EXPECT_NE(text.str().find("libc.so"), std::string::npos) << "the maps name libraries";
    return std::string();
  };
  EXPECT_EQ(ffmpegMapped(), "");
  const fs::path source = copyClip(shortClip(), m_dir, "-dash.mkv");
  ImportVideoWindow window(nullptr, kProgram);
  window.sourceBox()->setText(QString::fromStdString(source.filename().string()));
  window.outputBox()->setText(QString::fromStdString((m_dir / "dash.p2v").string()));
  const fs::path here = fs::current_path();
  fs::current_path(m_dir.path());  // the child starts in this folder: "-dash.mkv" is relative
  window.importButton()->click();
  waitForTheEnd(window);
  fs::current_path(here);
  EXPECT_EQ(m_prompts.messageTexts(), std::vector<std::u16string>{u"Video creation complete."});
  EXPECT_EQ(filesIn(m_dir.path()), (std::vector<std::string>{"-dash.mkv", "dash.p2v"}));
  EXPECT_EQ(ffmpegMapped(), "");
}

// Without its import program the window says where it looked, or why the
// program did not start, and writes nothing.
TEST_F(ImportWindowTest, WithoutItsImportProgramItSaysSo) {
  // the test program's folder holds no kelvaro-cli-import, nor do the places beside it
  const ImportVideoWindow::ProgramSearch search = ImportVideoWindow::importProgram();
  EXPECT_TRUE(search.program.isEmpty());
  EXPECT_NE(search.missing.find(u"Video import needs kelvaro-cli-import, which is at none of "), std::u16string::npos)
      << toUtf8(search.missing);
  EXPECT_TRUE(search.missing.ends_with(u". Install the package kelvaro-import (sudo apt install kelvaro-import)."))
      << toUtf8(search.missing);

  const fs::path source = copyClip(shortClip(), m_dir, "clip.mkv");
  struct Case {
    const char* name;
    QString program;
    std::u16string says;
  };
  const std::vector<Case> cases = {
      {"the installed place is empty", QString(), search.missing},
      {"no program there", QString::fromStdString((m_dir / "no-such-program").string()),
       testing::u16(m_dir / "no-such-program") + u" cannot be started: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_prompts.m_calls.clear();
    ImportVideoWindow window(nullptr, c.program);
    window.sourceBox()->setText(QString::fromStdString(source.string()));
    window.importButton()->click();
    waitForTheEnd(window);
    ASSERT_EQ(m_prompts.m_calls.size(), 1u);
    EXPECT_EQ(m_prompts.m_calls[0].icon, MessageIcon::kStop);
    EXPECT_EQ(m_prompts.m_calls[0].text.rfind(c.says, 0), 0u) << toUtf8(m_prompts.m_calls[0].text);
    EXPECT_TRUE(window.importButton()->isEnabled());
    EXPECT_EQ(filesIn(m_dir.path()), std::vector<std::string>{"clip.mkv"});
  }
}

// The window as it stands after an import, for the README.
TEST_F(ImportWindowTest, Screenshot) {
  const fs::path source = copyClip(shortClip(), m_dir, "clip.mkv");
  ImportVideoWindow window(nullptr, kProgram);
  window.show();
  window.sourceBox()->setText(QStringLiteral("/home/me/Videos/clip.mp4"));
  window.outputBox()->setText(QStringLiteral("/home/me/Videos/clip.p2v"));
  window.progressBar()->setRange(0, 360);
  window.progressBar()->setValue(240);
  const QImage picture = window.grab().toImage();
  EXPECT_FALSE(picture.isNull());
  const QString temp = QDir(QString::fromStdString(::testing::TempDir())).filePath(QStringLiteral("import.png"));
  EXPECT_TRUE(picture.save(temp));
  if (const char* dir = std::getenv("KELVARO_SCREENSHOT_DIR"); dir != nullptr && *dir != '\0') {
    EXPECT_TRUE(picture.save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("import.png"))));
  }
}

}  // namespace
}  // namespace kelvaro::ui
