// Start-up: the application's name, start() running the dialog as the
// main window until it closes, and whole processes under other names and
// with command lines, which change nothing but the caption.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/kelvaro_app.h"
#include "dialog/control_ids.h"
#include "preview/preview_fixtures.h"
#include "support/fixtures.h"
#include "support/process.h"
#include "ui/kelvaro_dlg.h"
#include "ui/ui_test_support.h"

namespace kelvaro::app {
namespace {

namespace fs = std::filesystem;
using kelvaro::testing::TempDir;

struct NameCase {
  std::string_view name;
  std::u16string_view path;
  std::u16string_view appName;
};

// Only a dot behind the last slash counts, and only the last one is cut: "kelvaro.1.0.bin" keeps
// "kelvaro.1.0", while the dot in "/my.apps/" leaves the name whole. A trailing dot goes as an
// empty extension.
TEST(AppName, ExecutableFileNameWithoutItsLastExtension) {
  const std::array cases = {
      NameCase{"plain", u"/usr/bin/Kelvaro", u"Kelvaro"},
      NameCase{"windows extension", u"/opt/kelvaro/Kelvaro.exe", u"Kelvaro"},
      NameCase{"renamed", u"/home/me/bin/P2Maker", u"P2Maker"},
      NameCase{"two dots keep the first", u"/tmp/kelvaro.1.0.bin", u"kelvaro.1.0"},
      NameCase{"dot in folder only", u"/my.apps/Kelvaro", u"Kelvaro"},
      NameCase{"trailing dot", u"/tmp/Kelvaro.", u"Kelvaro"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(applicationNameOf(c.path), c.appName);
  }
}

// ---- start

struct CloseCase {
  std::string_view name;
  // Called from a timer inside the dialog's modal loop, with the dialog that is to close.
  void (*close)(QWidget& dialog);
};

class AppStartUp : public ::testing::TestWithParam<CloseCase> {};

TEST_P(AppStartUp, RunsTheDialogAsMainWindowAndReturnsFalseWhenItCloses) {
  ui::testing_support::ensureApplication();
  ui::testing_support::ScriptedPrompts prompts;
  KelvaroApplication app;
  bool wasMainWindow = false;
  QString caption;
  QTimer timer;
  timer.setInterval(5);
  // start() blocks until the dialog closes, so the checks and the closing have to run from within
  // its event loop. The timer keeps polling until a visible modal window exists.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    // Stopped before the dialog is closed, so that events handled during the closing cannot run
    // this a second time.
    timer.stop();
    // Recorded here because the main window pointer is null again once start() has returned, as
    // checked below.
    wasMainWindow = Application::current() == &app && app.m_mainWindow == modal;
    caption = modal->windowTitle();
    GetParam().close(*modal);
  });
  timer.start();
  EXPECT_FALSE(app.start());
  EXPECT_TRUE(wasMainWindow);
  EXPECT_EQ(caption, QStringLiteral("Kelvaro"));
  EXPECT_EQ(app.m_mainWindow, nullptr);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Closings, AppStartUp,
    ::testing::ValuesIn(std::array{
        CloseCase{"quit", [](QWidget& d) { QTest::mouseClick(d.findChild<QPushButton*>("quit"), Qt::LeftButton); }},
        CloseCase{"escape", [](QWidget& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        CloseCase{"close_box", [](QWidget& d) { d.close(); }},
        CloseCase{"escape_with_bad_frame_rate",
                  [](QWidget& d) {
                    // Text that is no number must not hold up Escape: cancelling has to close the
                    // dialog just as it does with a valid form.
                    d.findChild<QLineEdit*>("frameRate")->setText(QStringLiteral("?"));
                    QTest::keyClick(&d, Qt::Key_Escape);
                  }},
    }),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// ---- whole processes

// The probe copied under a new name, run with the arguments.
kelvaro::testing::ProcessResult runProbeAs(const TempDir& dir, const std::string& fileName,
                                           std::vector<std::string> args) {
  // The caption comes from the executable's file name, so the probe needs a real copy under the
  // new name. Overwriting is allowed because one test runs the same name repeatedly in one folder.
  const fs::path copy = dir / fileName;
  fs::copy_file(KELVARO_CAPTION_PROBE, copy, fs::copy_options::overwrite_existing);
  // The program's path goes first, ahead of the caller's arguments.
  args.insert(args.begin(), copy.string());
  return kelvaro::testing::runProcess(args);
}

struct RenameCase {
  std::string_view name;
  const char* fileName;
  const char* caption;
};

TEST(AppProcess, RenamedExecutableChangesEveryCaption) {
  TempDir dir;
  const std::array cases = {RenameCase{"original name", "Kelvaro", "Kelvaro"},
                            RenameCase{"renamed", "VideoMaker", "VideoMaker"},
                            RenameCase{"with extension", "Renamed.tool", "Renamed"}};
  for (const RenameCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = runProbeAs(dir, c.fileName, {});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string caption = c.caption;
    // One argument is the program name alone. The three lines behind it come from a plain message,
    // a reported error and the form's complaint about the frame rate "x", so each route to a
    // message box is checked for the caption.
    EXPECT_EQ(result.out, "arguments: 1\n" + caption + ": Video creation complete.\n" + caption + ": Read Failed.\n" +
                              caption + ": Enter an integer.\n");
  }
}

TEST(AppProcess, CommandLineChangesNothing) {
  TempDir dir;
  // The run without arguments is the baseline. Its output includes the argument count, so
  // comparing whole outputs below also shows that the toolkit was not handed the extra words.
  const auto plain = runProbeAs(dir, "Kelvaro", {});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  // Arguments the toolkit would otherwise act on: a platform that does not
  // exist would end the process at once.
  const std::array<std::vector<std::string>, 3> commandLines = {
      std::vector<std::string>{"-platform", "no-such-platform"},
      std::vector<std::string>{"--help", "-style", "fusion", "-reverse"},
      std::vector<std::string>{"clip.p2v", "/RestartByRestartManager:1234"}};
  for (const auto& args : commandLines) {
    SCOPED_TRACE(args.front());
    const auto result = runProbeAs(dir, "Kelvaro", args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, plain.out);
  }
}

// An offscreen environment whose home, settings, data, cache and runtime
// folders are empty folders below dir.
QProcessEnvironment ownFolders(const TempDir& dir) {
  // Folders that exist already are accepted, so a test may call this repeatedly for one dir. They
  // must exist before the program runs, as the emptiness check throws on a missing path.
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "config");
  fs::create_directories(dir / "data");
  fs::create_directories(dir / "cache");
  fs::create_directories(dir / "runtime");
  // The XDG rules want the runtime folder open to its owner only.
  fs::permissions(dir / "runtime", fs::perms::owner_all);
  // Starts from the inherited environment and replaces single entries, so that settings such as
  // library paths stay in force.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("HOME"), QString::fromStdString((dir / "home").string()));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((dir / "config").string()));
  env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((dir / "data").string()));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), QString::fromStdString((dir / "cache").string()));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString((dir / "runtime").string()));
  return env;
}

TEST(AppProcess, KelvaroRunsWithAnyCommandLineAndWritesNoFile) {
  ui::testing_support::ensureApplication();
  TempDir dir;
  QProcess kelvaro;
  kelvaro.setProcessEnvironment(ownFolders(dir));
  kelvaro.setWorkingDirectory(QString::fromStdString(dir.path().string()));
  kelvaro.start(QStringLiteral(KELVARO_GUI), {QStringLiteral("-platform"), QStringLiteral("no-such-platform")});
  ASSERT_TRUE(kelvaro.waitForStarted(10000));
  // Still running: the dialog is open, whatever the command line said.
  EXPECT_FALSE(kelvaro.waitForFinished(1500)) << kelvaro.readAllStandardError().toStdString();
  kelvaro.kill();
  // Waits for the killed process to be gone, so that nothing can still write while the folders are
  // inspected.
  kelvaro.waitForFinished(10000);
  // The cache and runtime folders are not part of the promise and are left unchecked.
  for (const char* sub : {"home", "config", "data"}) {
    EXPECT_TRUE(fs::is_empty(dir / sub)) << sub;
  }
}

// Kelvaro starts without FFmpeg's libraries: its Import Video window runs
// kelvaro-cli-import. The dynamic loader's own account (LD_DEBUG=libs, which
// also sees what other libraries pull in), up to the open dialog.
TEST(AppProcess, KelvaroLoadsNoFfmpegLibrary) {
  ui::testing_support::ensureApplication();
  TempDir dir;
  QProcess kelvaro;
  QProcessEnvironment env = ownFolders(dir);
  // The loader writes this account to standard error, which is read once the process has ended.
  env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("libs"));
  kelvaro.setProcessEnvironment(env);
  kelvaro.setWorkingDirectory(QString::fromStdString(dir.path().string()));
  kelvaro.start(QStringLiteral(KELVARO_GUI), {});
  ASSERT_TRUE(kelvaro.waitForStarted(10000));
  // Still running: the dialog is open, and what its start loads is loaded.
  EXPECT_FALSE(kelvaro.waitForFinished(1500));
  kelvaro.kill();
  kelvaro.waitForFinished(10000);
  const std::string told = kelvaro.readAllStandardError().toStdString();
  // The loader did tell, up to the program's own code and Qt's platform plugin.
  ASSERT_NE(told.find("transferring control"), std::string::npos) << told.substr(0, 2000);
  // These two must be present, or the absence checked below could merely mean that the account
  // stopped too early. The platform plugin is loaded at run time, so its name shows that the
  // loader's output goes on past the linked libraries.
  EXPECT_NE(told.find("libQt6Widgets"), std::string::npos);
  EXPECT_NE(told.find("libqoffscreen"), std::string::npos);
  for (const char* ffmpeg : {"libavcodec", "libavformat", "libavutil", "libswscale", "libswresample", "libavfilter"}) {
    // Searching for the bare name matches any version suffix and any path in front of it.
    EXPECT_EQ(told.find(ffmpeg), std::string::npos) << ffmpeg;
  }
}

// --help and --version answer before the toolkit starts: with a platform
// that does not exist they still print and end with status 0.
TEST(AppProcess, HelpAndVersionAnswerWithoutADisplay) {
  ui::testing_support::ensureApplication();
  TempDir dir;
  struct Case {
    std::string_view name;
    QString word;
    // Only the beginning of the output is compared, so the help text may grow behind its first
    // line.
    const char* start;
  };
  const std::array cases = {Case{"--help", QStringLiteral("--help"), "Usage: Kelvaro [--help | --version]\n"},
                            Case{"-h", QStringLiteral("-h"), "Usage: Kelvaro"},
                            Case{"--version", QStringLiteral("--version"), "Kelvaro 1.0.0.1\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QProcess kelvaro;
    QProcessEnvironment env = ownFolders(dir);
    // Replaces the offscreen platform set by ownFolders; creating the toolkit's application object
    // with this name would end the process.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    kelvaro.setProcessEnvironment(env);
    kelvaro.start(QStringLiteral(KELVARO_GUI), {c.word});
    // Here the process must end by itself, in contrast to the tests that expect the dialog to stay
    // open.
    ASSERT_TRUE(kelvaro.waitForFinished(10000));
    EXPECT_EQ(kelvaro.exitCode(), 0);
    EXPECT_TRUE(kelvaro.readAllStandardOutput().toStdString().starts_with(c.start));
  }
}

// After a player has run over the dialog the program leaves another way
// (past the sound library's teardown); it still ends with status 0 and its
// output whole, as it does without a player.
TEST(AppProcess, EndsWithStatusZeroAndItsOutputAfterAPlayerRan) {
  ui::testing_support::ensureApplication();
  TempDir dir;
  const fs::path clip = dir / "clip.p2v";
  // The probe needs a playable clip: it opens the player on it, counts the open players after 300
  // ms and closes the dialog with the player still there.
  kelvaro::testing::writeFile(clip, preview::testing::makeP2v({.frames = 30}));
  struct Case {
    std::string_view name;
    QStringList arguments;
    const char* out;
  };
  const std::array cases = {Case{"player", {QString::fromStdString(clip.string())}, "players open: 1\n"},
                            Case{"no player", {}, "players open: 0\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QProcess probe;
    probe.setProcessEnvironment(ownFolders(dir));
    probe.start(QStringLiteral(KELVARO_PLAYER_PROBE), c.arguments);
    ASSERT_TRUE(probe.waitForFinished(60000));
    // Checked apart from the exit code, because QProcess gives that code a meaning only after a
    // normal exit.
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << probe.readAllStandardError().toStdString();
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    EXPECT_EQ(probe.readAllStandardOutput().toStdString(), c.out);
  }
}

}  // namespace
}  // namespace kelvaro::app

namespace kelvaro::app {
namespace {

struct HelpCase {
  std::string_view name;
  Qt::KeyboardModifiers modifiers;
  bool asksForHelp;
};

// The help request shows up as one recorded message, since launching help fails here. With Shift,
// Ctrl or Alt held, the record must stay empty.
TEST(AppHelp, F1AloneReachesTheApplicationsHelp) {
  ui::testing_support::ensureApplication();
  const std::array cases = {HelpCase{"f1", Qt::NoModifier, true}, HelpCase{"shift_f1", Qt::ShiftModifier, false},
                            HelpCase{"ctrl_f1", Qt::ControlModifier, false},
                            HelpCase{"alt_f1", Qt::AltModifier, false}};
  for (const HelpCase& c : cases) {
    SCOPED_TRACE(c.name);
    ui::testing_support::ScriptedPrompts prompts;
    KelvaroApplication app;
    ui::CKelvaroDlg dlg;
    // start() is not run in this test, so the link it would set from application to dialog is made
    // by hand.
    app.m_mainWindow = &dlg;
    dlg.Create();
    // The key goes to an edit field, not to the dialog, so F1 has to find its way up from a child
    // control.
    QTest::keyClick(dlg.findChild<QLineEdit*>(QStringLiteral("title")), Qt::Key_F1, c.modifiers);
    EXPECT_EQ(prompts.messageTexts(),
              c.asksForHelp ? std::vector<std::u16string>{u"Failed to launch help."} : std::vector<std::u16string>{});
    // A failed help launch must leave the dialog open.
    EXPECT_TRUE(dlg.isVisible());
    dlg.EndDialog(kIdCancel);
  }
}

// No KelvaroApplication is created here, and the ones in the tests above are locals that are gone
// by now. F1 then has nobody to ask for help and must be ignored without a crash or a prompt.
TEST(AppHelp, WithoutAnApplicationObjectF1DoesNothing) {
  ui::testing_support::ensureApplication();
  ui::testing_support::ScriptedPrompts prompts;
  ui::CKelvaroDlg dlg;
  dlg.Create();
  QTest::keyClick(&dlg, Qt::Key_F1);
  // Looks at the whole record of calls and not only at message texts, so another kind of prompt
  // would fail the test as well.
  EXPECT_TRUE(prompts.m_calls.empty());
  dlg.EndDialog(kIdCancel);
}

}  // namespace
}  // namespace kelvaro::app
