// The two command buttons on real inputs: Create Video clicked in the
// dialog writes the same bytes as kelvaro-cli for the same values; the log
// box shows the two early lines after an ending in the middle and the whole
// log after completion.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <QProgressBar>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "dialog/control_ids.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "support/process.h"
#include "ui/kelvaro_dlg.h"
#include "ui/ui_test_support.h"

namespace kelvaro::ui {
namespace {

namespace fs = std::filesystem;
using kelvaro::testing::Bytes;
using kelvaro::testing::makeBmp;
using kelvaro::testing::makeWav;
using kelvaro::testing::readFile;
using kelvaro::testing::TempDir;
using kelvaro::testing::u16;
using kelvaro::testing::WavSpec;
using kelvaro::testing::writeFile;
using testing_support::ScriptedPrompts;

// Clicks the dialog's buttons with scripted prompts and compares the outcome with the files on
// disk, the log box, the progress bar and a run of kelvaro-cli. Inputs writes numbered bitmaps and
// a WAV file into a temporary folder, and DialogCommand holds the dialog and the helpers that pick
// files and click. Each test queues the prompt answers first, clears the recorded calls once the
// inputs are picked, and then clicks the command, so that only the command's own prompts are
// counted. The parameterised classes build on that fixture for complete runs, for runs that end
// early and for the box a stopped run shows.
constexpr std::size_t kBitmapBytes = 1078;  // two sectors and a bit: padding in every video area

// Frames first..last named frame + 4 digits, and a WAV of a few frames.
struct Inputs {
  // Declared first, so the folder exists before the constructor body writes into it; it goes away
  // together with the Inputs object.
  TempDir dir;
  Inputs(int first, int last) {
    writeFile(dir / "tone.wav", makeWav(WavSpec{.audioBytes = 1470 * 4 * 6}));
    for (int i = first; i <= last; ++i) {
      std::string digits = std::to_string(i);
      // Pads to four digits: 7 becomes 0007. The subtraction is unsigned, so frame numbers must
      // stay within 0 to 9999.
      digits.insert(0, 4 - digits.size(), '0');
      writeFile(dir / ("frame" + digits + ".bmp"), makeBmp(16, 16, 24, kBitmapBytes, static_cast<std::uint8_t>(i)));
    }
  }
  // Has to spell the name exactly as the constructor does. It does not look at the disk, so it
  // also serves to remove a frame or to name one that is gone.
  fs::path frame(int i) const {
    std::string digits = std::to_string(i);
    digits.insert(0, 4 - digits.size(), '0');
    return dir / ("frame" + digits + ".bmp");
  }
};

class DialogCommand : public ::testing::Test {
 protected:
  void SetUp() override { m_dlg.Create(); }
  void TearDown() override {
    if (m_dlg.isVisible()) m_dlg.EndDialog(kIdCancel);
  }
  void pick(const char* button, const fs::path& path) {
    // The click opens the picker at once, so its answer has to be waiting before the button is
    // pressed.
    m_prompts.m_openAnswers.push_back(u16(path));
    // The button is found by its Qt object name, so renaming a control in the dialog means
    // changing the names used here.
    QTest::mouseClick(m_dlg.findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
  }
  // The last bitmap of frames 0 .. 2 and the WAV file, by their pickers.
  void pickSeries(const Inputs& in) {
    pick("findLastBitmap", in.frame(2));
    pick("findWav", in.dir / "tone.wav");
  }
  void click(const char* button) {
    QTest::mouseClick(m_dlg.findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
  }
  // Reads what the box displays, which during a run can be less than the log the form values hold.
  QString logBox() const { return m_dlg.findChild<QPlainTextEdit*>(QStringLiteral("log"))->toPlainText(); }
  QLineEdit* edit(const char* name) { return m_dlg.findChild<QLineEdit*>(QString::fromLatin1(name)); }

  // The application must exist before the dialog and outlive it, and the reverse order of
  // destruction sees to that.
  testing_support::ApplicationGuard m_application;
  ScriptedPrompts m_prompts;
  CKelvaroDlg m_dlg;
};

struct SameBytesCase {
  std::string_view name;
  int first;
  int last;
  bool firstIsZero;
  const char* frameRate;
  const char* title;
  const char* description;
};

class DialogCreateVideo : public DialogCommand, public ::testing::WithParamInterface<SameBytesCase> {};

TEST_P(DialogCreateVideo, WritesTheSameBytesAsTheCli) {
  const SameBytesCase& c = GetParam();
  const Inputs in(c.first, c.last);
  // The click toggles the box, so this relies on the dialog starting with it ticked. The case that
  // begins at zero leaves it alone.
  if (!c.firstIsZero) {
    QTest::mouseClick(m_dlg.findChild<QCheckBox*>(QStringLiteral("firstIsZero")), Qt::LeftButton);
    pick("findFirstBitmap", in.frame(c.first));
  }
  pick("findLastBitmap", in.frame(c.last));
  pick("findWav", in.dir / "tone.wav");
  edit("frameRate")->setText(QString::fromLatin1(c.frameRate));
  edit("title")->setText(QString::fromUtf8(c.title));
  edit("description")->setText(QString::fromUtf8(c.description));
  const fs::path fromDialog = in.dir / "dialog.p2v";
  m_prompts.m_saveAnswers.push_back(u16(fromDialog));
  // Drops the records of the pickers used so far; queued answers are kept in lists of their own.
  m_prompts.m_calls.clear();

  click("createVideo");

  EXPECT_EQ(m_prompts.messageTexts(), std::vector<std::u16string>{u"Video creation complete."});
  // The whole log is in the box once the command completes.
  const std::u16string& log = m_dlg.behaviour().formValues().m_log;
  // rfind from position 0 can match only at the start, so this is a test for a prefix.
  EXPECT_EQ(log.rfind(u"Creating Video...\r\n", 0), 0u);
  // The log uses CR LF while the text box gives back bare line feeds, so the log is converted
  // before the comparison.
  EXPECT_EQ(logBox(), testing_support::toQ(log).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  // The bar runs from 0 to the last frame's number, not to the count of frames: for frames 7 to 9
  // the maximum is 9. The extra parentheses keep the commas from splitting the macro's arguments.
  EXPECT_EQ((std::pair{m_dlg.progress()->minimum(), m_dlg.progress()->maximum()}), (std::pair{0, c.last}));
  EXPECT_EQ(m_dlg.progress()->value(), c.last);

  const fs::path fromCli = in.dir / "cli.p2v";
  std::vector<std::string> args = {KELVARO_CLI, "create", "--wav", (in.dir / "tone.wav").string(), "--last-bitmap",
                                   in.frame(c.last).string(), "--frame-rate", c.frameRate, "--title", c.title,
                                   "--description", c.description, "--output", fromCli.string()};
  // The command line names the start explicitly in both cases, to match what was set in the
  // dialog.
  if (c.firstIsZero) {
    args.push_back("--first-is-zero");
  } else {
    args.insert(args.end(), {"--first-bitmap", in.frame(c.first).string()});
  }
  const auto result = kelvaro::testing::runProcess(args);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const Bytes dialogBytes = readFile(fromDialog);
  // Without this, two empty results would pass as equal.
  EXPECT_FALSE(dialogBytes.empty());
  EXPECT_EQ(dialogBytes, readFile(fromCli));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, DialogCreateVideo,
    ::testing::ValuesIn(std::array{
        SameBytesCase{"defaults_from_zero", 0, 2, true, "30", "My P2 Video", "Video file for Propeller II"},
        SameBytesCase{"first_picked_other_values", 7, 9, false, "25", "Caf\xc3\xa9 clip", "Three frames, 25 fps"},
    }),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// ---- endings in the middle: the box keeps the two lines it showed

struct EarlyEndCase {
  std::string_view name;
  const char* frameRate;
  // False leaves the save prompt without an answer, which counts as a cancel.
  bool saveAnswered;
  int missingFrame;  // -1: none
  std::u16string_view message;  // empty: none
};

class DialogCreateVideoEnding : public DialogCommand, public ::testing::WithParamInterface<EarlyEndCase> {};

TEST_P(DialogCreateVideoEnding, LogBoxShowsOnlyTheEarlyLines) {
  const EarlyEndCase& c = GetParam();
  Inputs in(0, 2);
  // Removed before the files are picked; the last bitmap, which the picker names, is still there.
  if (c.missingFrame >= 0) fs::remove(in.frame(c.missingFrame));
  pickSeries(in);
  edit("frameRate")->setText(QString::fromLatin1(c.frameRate));
  if (c.saveAnswered) m_prompts.m_saveAnswers.push_back(u16(in.dir / "out.p2v"));
  m_prompts.m_calls.clear();

  QString boxDuringMessage;
  // Runs while the message is up and keeps the box's text at that moment. It refers to locals of
  // this test, so it may be called only while they exist.
  m_prompts.m_onMessage = [&] { boxDuringMessage = logBox(); };
  click("createVideo");

  // The size comes from the file on disk, so the expected line follows if Inputs changes the
  // length of the sound.
  const std::u16string fileSize =
      u"Wav filesize = " + formatDecimal(static_cast<std::int32_t>(fs::file_size(in.dir / "tone.wav"))) + u"\r\n";
  // chopped(2) takes off the CR LF, and a plain line feed, as the text box gives it, takes its
  // place.
  const QString twoLines = QStringLiteral("Creating Video...\n") + testing_support::toQ(fileSize).chopped(2) +
                           QStringLiteral("\n");
  EXPECT_EQ(logBox(), twoLines);
  if (c.message.empty()) {
    EXPECT_TRUE(m_prompts.messageTexts().empty());
  } else {
    EXPECT_EQ(m_prompts.messageTexts(), std::vector<std::u16string>{std::u16string(c.message)});
    // The box must show the two lines while the message is open as well as after it has closed.
    EXPECT_EQ(boxDuringMessage, twoLines);
  }
  EXPECT_GT(m_dlg.behaviour().formValues().m_log.size(), static_cast<std::size_t>(twoLines.size()));  // more than the box shows
  EXPECT_TRUE(m_dlg.isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Endings, DialogCreateVideoEnding,
    ::testing::ValuesIn(std::array{
        EarlyEndCase{"save_cancelled", "30", false, -1, u""},
        EarlyEndCase{"invalid_frame_rate", "0", true, -1, u"Invalid Frame Rate."},
        EarlyEndCase{"missing_frame", "30", true, 1, u"BMP File read fail 1."},
    }),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(DialogCommand, ShowInfoOnlyWritesNothingAndShowsTheWholeReport) {
  Inputs in(0, 2);
  pickSeries(in);
  m_prompts.m_calls.clear();
  click("showInfoOnly");
  const std::u16string& log = m_dlg.behaviour().formValues().m_log;
  EXPECT_EQ(log.rfind(u"Showing Info...\r\n", 0), 0u);
  EXPECT_EQ(logBox(), testing_support::toQ(log).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  // Neither a message nor a save prompt: this command asks nothing.
  EXPECT_TRUE(m_prompts.m_calls.empty());
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(in.dir.path())) ++files;
  EXPECT_EQ(files, 4u);  // the WAV and three frames, nothing more
}

TEST_F(DialogCommand, MissingWavIsReportedAndTheDialogStaysUsable) {
  Inputs in(0, 2);
  pick("findLastBitmap", in.frame(2));
  // Typed into the field and not picked, since the path names a file that does not exist.
  edit("wavPath")->setText(testing_support::toQ(u16(in.dir / "absent.wav")));
  m_prompts.m_calls.clear();
  click("createVideo");
  ASSERT_EQ(m_prompts.m_calls.size(), 1u);
  EXPECT_EQ(m_prompts.m_calls[0].icon, MessageIcon::kStop);
  EXPECT_NE(m_prompts.m_calls[0].text.find(u"absent.wav"), std::u16string::npos);
  // Usable: the next command runs.
  pick("findWav", in.dir / "tone.wav");
  m_prompts.m_calls.clear();
  click("showInfoOnly");
  EXPECT_TRUE(m_prompts.m_calls.empty());
}

}  // namespace
}  // namespace kelvaro::ui

namespace kelvaro::ui {
namespace {

// ---- a stopped run's box: its fixed text, the CLI's advice as its detail,
// its inputs released while it is open; the bar back at 0.

struct FailureBoxCase {
  std::string_view name;
  // Text as typed into the field; it also goes to kelvaro-cli unchanged.
  const char* frameRate;
  int missingFrame;  // -1: none
  std::u16string_view message;
  std::u16string_view adviceNames;  // a part of the advice: what it is about
};

class DialogFailureBox : public DialogCommand, public ::testing::WithParamInterface<FailureBoxCase> {};

TEST_P(DialogFailureBox, GivesTheCliAdviceAsDetailWithTheInputsReleased) {
  const FailureBoxCase& c = GetParam();
  Inputs in(0, 2);
  if (c.missingFrame >= 0) fs::remove(in.frame(c.missingFrame));
  // A complete run first: the bar is full.
  pickSeries(in);
  m_prompts.m_saveAnswers.push_back(u16(in.dir / "first.p2v"));
  // With a frame missing no run could complete, so the bar is filled by hand in that case. Either
  // way it stands at 2 before the failing run, and a 0 afterwards shows a real reset.
  if (c.missingFrame < 0) {
    click("createVideo");
    ASSERT_EQ(m_prompts.messageTexts(), std::vector<std::u16string>{u"Video creation complete."});
    EXPECT_EQ(m_dlg.progress()->value(), 2);
  } else {
    m_dlg.progress()->setValue(2);  // as a run before the frame went missing left it
  }

  edit("frameRate")->setText(QString::fromLatin1(c.frameRate));
  m_prompts.m_saveAnswers.push_back(u16(in.dir / "out.p2v"));
  m_prompts.m_calls.clear();
  bool wavFree = false;
  // -1 and the false above are values that fail the checks, so the test cannot pass if the message
  // callback was not called.
  int barDuringBox = -1;
  m_prompts.m_onMessage = [&] {
    barDuringBox = m_dlg.progress()->value();
    try {
      // An exclusive open fails while the command still holds the file. It is tried inside the
      // callback because only then is the box open; after the click the file would be free in any
      // case.
      File::openRead(u16(in.dir / "tone.wav"), Sharing::kExclusive).close();
      wavFree = true;
    } catch (const Failure&) {
      wavFree = false;
    }
  };
  click("createVideo");

  ASSERT_EQ(m_prompts.messageTexts().size(), 1u);
  const testing_support::PromptCall& box = m_prompts.m_calls.back();
  EXPECT_EQ(box.text, c.message);
  // This also shows that the detail is not empty. An empty detail would be found in any text, and
  // the comparison with the CLI's output below would prove nothing.
  EXPECT_NE(box.detail.find(c.adviceNames), std::u16string::npos) << toUtf8(box.detail);
  EXPECT_TRUE(wavFree) << "the WAV file is held while the box is open";
  EXPECT_EQ(barDuringBox, 0);
  EXPECT_EQ(m_dlg.progress()->value(), 0);

  // The detail is the line kelvaro-cli prints after the same message.
  const auto cli = kelvaro::testing::runProcess({KELVARO_CLI, "create", "--wav", (in.dir / "tone.wav").string(),
                                                 "--last-bitmap", in.frame(2).string(), "--frame-rate", c.frameRate,
                                                 "--output", (in.dir / "cli.p2v").string()});
  EXPECT_NE(cli.err.find(toUtf8(box.text)), std::string::npos) << cli.err;
  EXPECT_NE(cli.err.find(toUtf8(box.detail)), std::string::npos) << cli.err << "\n" << toUtf8(box.detail);
}

// The missing frame's advice must name the file, frame0001.bmp, and the advice on the frame rate
// must contain the value that was entered, 0.
INSTANTIATE_TEST_SUITE_P(
    Failures, DialogFailureBox,
    ::testing::ValuesIn(std::array{
        FailureBoxCase{"missing_frame", "30", 1, u"BMP File read fail 1.", u"frame0001.bmp"},
        FailureBoxCase{"invalid_frame_rate", "0", -1, u"Invalid Frame Rate.", u"0"},
    }),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A failure that leaves the command (here the WAV file is missing) keeps
// the error report's text, and a cancelled run also leaves the bar at 0.
TEST_F(DialogCommand, ACancelledOrFailedRunLeavesTheBarAtZero) {
  Inputs in(0, 2);
  pickSeries(in);
  m_prompts.m_saveAnswers.push_back(u16(in.dir / "a.p2v"));
  click("createVideo");
  // Fatal, because a reset to 0 can be seen only if the bar was full before. The same check comes
  // again before the failing run.
  ASSERT_EQ(m_dlg.progress()->value(), 2);
  click("createVideo");  // no save answer: cancelled
  EXPECT_EQ(m_dlg.progress()->value(), 0);

  m_prompts.m_saveAnswers.push_back(u16(in.dir / "b.p2v"));
  // Fills the bar a second time, so that the 0 at the end comes from the failed run and not from
  // the cancelled one.
  click("createVideo");
  ASSERT_EQ(m_dlg.progress()->value(), 2);
  edit("wavPath")->setText(testing_support::toQ(u16(in.dir / "absent.wav")));
  // The completed and cancelled runs left records; without clearing them the count of one below
  // would not hold.
  m_prompts.m_calls.clear();
  click("createVideo");
  ASSERT_EQ(m_prompts.m_calls.size(), 1u);
  EXPECT_EQ(m_prompts.m_calls[0].icon, MessageIcon::kStop);
  EXPECT_NE(m_prompts.m_calls[0].text.find(u"absent.wav"), std::u16string::npos);
  EXPECT_EQ(m_dlg.progress()->value(), 0);
}

}  // namespace
}  // namespace kelvaro::ui
