// The main dialog driven as a person would, with its prompts answered by
// the test: opening state, the exchange and its partial failure, the
// check-box rule, closing, the pickers, the window menu and the host
// operations.
#include <algorithm>
#include <array>
#include <optional>
#include <new>
#include <string_view>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "dialog/control_ids.h"
#include "platform/failure.h"
#include "ui/check_card_entry.h"
#include "ui/import_video_entry.h"
#include "ui/kelvaro_dlg.h"
#include "ui/ui_test_support.h"

namespace kelvaro::ui {
namespace {

using testing_support::ModalCloser;
using testing_support::PromptCall;
using testing_support::ScriptedPrompts;
using testing_support::toQ;

// Looks a widget up by object name and type among the descendants of the dialog. A miss is
// reported under the name looked for and null comes back, because a function that returns a value
// cannot use ASSERT. Callers dereference the result at once, so an object name changed in the
// dialog has to change in these tests too.
template <typename T>
T* child(const QWidget& dialog, const char* name) {
  T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

// Reads what the box shows, not the member in FormValues, so a test can tell the two sides of the
// data exchange apart.
QString lineText(const QWidget& dialog, const char* name) { return child<QLineEdit>(dialog, name)->text(); }

// Opens the dialog with Create instead of DoModal, so no modal loop blocks the test and it can
// drive the widgets directly. Members are built in the order they are declared and destroyed in
// reverse: the application comes first and goes last, and the prompts are in place for the
// dialog's whole life.
class DialogTest : public testing::Test {
 protected:
  void SetUp() override { m_dlg.Create(); }
  // Tests that end the dialog themselves leave it hidden, and then there is nothing left to end
  // here.
  void TearDown() override {
    if (m_dlg.isVisible()) m_dlg.EndDialog(kIdCancel);
  }
  // Hands out the live members, not a copy. A value written here reaches the boxes with
  // showFormValues, and text typed into a box reaches the members with loadFormValues; until then
  // the two sides may differ, and many tests rest on that.
  FormValues& values() { return m_dlg.behaviour().formValues(); }
  QLineEdit* edit(const char* name) { return child<QLineEdit>(m_dlg, name); }
  QPlainTextEdit* log() { return child<QPlainTextEdit>(m_dlg, "log"); }
  QCheckBox* checkBox() { return child<QCheckBox>(m_dlg, "firstIsZero"); }
  QPushButton* button(const char* name) { return child<QPushButton>(m_dlg, name); }

  testing_support::ApplicationGuard m_application;  // before any widget
  // Declared before the dialog so that it is destroyed after it.
  ScriptedPrompts m_prompts;
  CKelvaroDlg m_dlg;
};

// ---- construction and the window's life

TEST(DialogConstruction, MembersStartEmptyAndTheDefaultsComeWithTheOpening) {
  // The DialogTest fixture is no use here, since its SetUp has opened the dialog before the body
  // runs, and this test needs the state before that. Without the fixture it must see to the
  // application itself before it makes a widget.
  testing_support::ensureApplication();
  ScriptedPrompts prompts;
  CKelvaroDlg dlg;
  // A reference, so the checks after the modal loop read the same members again: m_frameRate is 0
  // here and 30 at the end.
  const FormValues& v = dlg.behaviour().formValues();
  for (const std::u16string* text : {&v.m_firstBitmapPath, &v.m_wavPath, &v.m_log, &v.m_lastBitmapPath,
                                     &v.m_lastBitmapTitle, &v.m_firstBitmapTitle, &v.m_bitmapFolder, &v.m_title,
                                     &v.m_description}) {
    EXPECT_TRUE(text->empty());
  }
  EXPECT_EQ(v.m_frameRate, 0);
  EXPECT_EQ(v.m_firstIsZero, CheckState::kClear);
  EXPECT_FALSE(dlg.icon().isNull());
  // The constructor makes the widgets, as Qt's dialogs do; they stay empty
  // until the dialog opens.
  ASSERT_NE(dlg.progress(), nullptr);
  EXPECT_TRUE(lineText(dlg, "frameRate").isEmpty());

  // Declared outside the block because the callback fills it while the dialog is open and it is
  // checked after the closer is gone.
  QString frameRateWhileOpen;
  {
    // Has to be set up before DoModal, which returns only when the dialog has ended. The callback
    // reads the box while the dialog is still open.
    ModalCloser closer([&](QWidget*) { frameRateWhileOpen = lineText(dlg, "frameRate"); });
    EXPECT_EQ(dlg.DoModal(), kIdCancel);
  }
  EXPECT_EQ(frameRateWhileOpen, QStringLiteral("30"));
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(v.m_frameRate, 30);  // the members outlive the modal loop
}

// ---- opening

TEST_F(DialogTest, OpensWithTheDefaults) {
  EXPECT_EQ(lineText(m_dlg, "frameRate"), QStringLiteral("30"));
  EXPECT_EQ(checkBox()->checkState(), Qt::Checked);
  EXPECT_EQ(lineText(m_dlg, "title"), QStringLiteral("My P2 Video"));
  EXPECT_EQ(lineText(m_dlg, "description"), QStringLiteral("Video file for Propeller II"));
  for (const char* name : {"firstBitmapPath", "wavPath", "lastBitmapPath"}) EXPECT_TRUE(lineText(m_dlg, name).isEmpty()) << name;
  EXPECT_TRUE(log()->toPlainText().isEmpty());
  // The check box starts ticked, and that disables both the button and the path box of the first
  // bitmap. The last-bitmap button does not depend on it.
  EXPECT_FALSE(button("findFirstBitmap")->isEnabled());
  EXPECT_FALSE(edit("firstBitmapPath")->isEnabled());
  EXPECT_TRUE(button("findLastBitmap")->isEnabled());
  EXPECT_EQ(m_dlg.focusWidget(), button("quit"));
  EXPECT_TRUE(button("quit")->isDefault());
  // isHidden asks whether the button itself was hidden, whatever the state of its parents.
  EXPECT_TRUE(button("cancel")->isHidden());
  EXPECT_EQ((std::pair{m_dlg.progress()->minimum(), m_dlg.progress()->maximum()}), (std::pair{0, 100}));
  EXPECT_EQ(m_dlg.progress()->value(), 0);
  EXPECT_TRUE(m_prompts.m_calls.empty());

  // Opening has to fill both sides: the boxes were checked above, and the members must hold the
  // same defaults without a load.
  const FormValues& v = values();
  EXPECT_EQ(v.m_frameRate, 30);
  EXPECT_EQ(v.m_firstIsZero, CheckState::kTicked);
  EXPECT_EQ(v.m_title, u"My P2 Video");
  EXPECT_EQ(v.m_description, u"Video file for Propeller II");
  EXPECT_TRUE(v.m_lastBitmapTitle.empty());
  EXPECT_TRUE(v.m_firstBitmapTitle.empty());
  EXPECT_TRUE(v.m_bitmapFolder.empty());
}

// Walks Qt's focus chain from Quit and compares the stops it finds with the list, one by one.
TEST_F(DialogTest, TabOrderIsTemplateOrder) {
  // Tab stops that are visible and enabled, from Quit on.
  const std::array expected = {"quit", "findWav", "createVideo", "wavPath", "log", "findLastBitmap",
                               "lastBitmapPath", "showInfoOnly", "frameRate", "firstIsZero", "title", "description"};
  QWidget* widget = button("quit");
  for (const char* name : expected) {
    // Fatal, because after one wrong stop the names that follow would be compared out of step.
    ASSERT_EQ(widget->objectName(), QString::fromLatin1(name));
    // Moves on at least once, then passes over what is no tab stop at present: widgets without a
    // focus policy, disabled ones such as the first-bitmap pair while the box is ticked, the
    // hidden Cancel, and inner widgets whose parent is not the dialog, such as those inside the
    // log.
    do {
      widget = widget->nextInFocusChain();
    } while (widget->focusPolicy() == Qt::NoFocus || !widget->isEnabled() || widget->isHidden() ||
             widget->parentWidget() != &m_dlg);
  }
}

TEST_F(DialogTest, WindowMenuEndsWithTheAboutEntry) {
  const CMenu* menu = m_dlg.GetSystemMenu(false);
  ASSERT_NE(menu, nullptr);
  const auto& entries = menu->entries();
  // after a separator the About entry, and behind it only the video entries and Check Card
  const auto about = std::find(entries.begin(), entries.end(), MenuEntry{kIdmAboutBox, u"&About Kelvaro...", false});
  ASSERT_NE(about, entries.end());
  // Guards the step back to about - 1, which would be invalid if the About entry came first.
  ASSERT_NE(about, entries.begin());
  EXPECT_TRUE((about - 1)->separator);
  // The loop tolerates an empty tail; it rejects entries behind About that are neither a video
  // entry nor Check Card.
  for (auto it = about + 1; it != entries.end(); ++it) {
    EXPECT_TRUE(it->text.find(u"Video...") != std::u16string::npos || it->id == kIdmCheckCard)
        << std::string(it->text.begin(), it->text.end());
  }
  // Import Video is optional: the entry must be listed exactly when this function returns a text.
  // The search starts at About, so an entry in front of it would not count.
  const std::optional<std::u16string> importText = importVideoMenuText();
  const bool listed = std::find(about, entries.end(), MenuEntry{kIdmImportVideo, importText.value_or(u""), false}) !=
                      entries.end();
  EXPECT_EQ(listed, importText.has_value());
}

// ---- data exchange

TEST_F(DialogTest, LoadStopsAtABadFrameRateAndKeepsWhatFollows) {
  // The boxes are filled in the order in which the load reads them. Four come before the frame
  // rate and three after it, so the checks below can show where the load stopped.
  edit("firstBitmapPath")->setText(QStringLiteral("/first.bmp"));
  edit("wavPath")->setText(QStringLiteral("/sound.wav"));
  log()->setPlainText(QStringLiteral("typed"));
  edit("lastBitmapPath")->setText(QStringLiteral("/last.bmp"));
  edit("frameRate")->setText(QStringLiteral("fast"));
  checkBox()->setCheckState(Qt::Unchecked);
  edit("title")->setText(QStringLiteral("New title"));
  edit("description")->setText(QStringLiteral("New description"));

  // The load is not all or nothing: members read before the bad box keep their new values even
  // though the result is false.
  EXPECT_FALSE(m_dlg.behaviour().loadFormValues());

  const FormValues& v = values();
  EXPECT_EQ(v.m_firstBitmapPath, u"/first.bmp");
  EXPECT_EQ(v.m_wavPath, u"/sound.wav");
  EXPECT_EQ(v.m_log, u"typed");
  EXPECT_EQ(v.m_lastBitmapPath, u"/last.bmp");
  // From here on the old values stand. The frame rate could not be read, and the check box, title
  // and description come after it and were not reached.
  EXPECT_EQ(v.m_frameRate, 30);
  EXPECT_EQ(v.m_firstIsZero, CheckState::kTicked);
  EXPECT_EQ(v.m_title, u"My P2 Video");
  EXPECT_EQ(v.m_description, u"Video file for Propeller II");

  ASSERT_EQ(m_prompts.m_calls.size(), 1u);
  EXPECT_EQ(m_prompts.m_calls[0].text, u"Enter an integer.");
  EXPECT_EQ(m_prompts.m_calls[0].icon, MessageIcon::kWarning);
  EXPECT_EQ(m_prompts.m_calls[0].caption, applicationCaption());
  // The box at fault gets the focus with its text selected, so that the next key typed replaces
  // it.
  EXPECT_EQ(m_dlg.focusWidget(), edit("frameRate"));
  EXPECT_EQ(edit("frameRate")->selectedText(), QStringLiteral("fast"));

  // The next show writes the last good values back.
  m_dlg.behaviour().showFormValues();
  // Showing goes from members to boxes, so it also throws away what was typed but not loaded: "New
  // title" gives way to the title still held in the member.
  EXPECT_EQ(lineText(m_dlg, "frameRate"), QStringLiteral("30"));
  EXPECT_EQ(checkBox()->checkState(), Qt::Checked);
  EXPECT_EQ(lineText(m_dlg, "title"), QStringLiteral("My P2 Video"));
}

struct FrameRateCase {
  std::string_view name;
  const char* text;
  bool loads;
  // The value the member must have afterwards. For a load that fails, this is the 30 set before
  // it.
  std::int32_t frameRate;
};

// Text behind a leading number is ignored, so "25 fps" loads as 25. A minus sign is accepted and
// no range is enforced at this point, so -3 loads too. A box that does not begin with a number
// fails with one prompt and leaves the member alone.
TEST_F(DialogTest, FrameRateBoxReadsLeadingNumber) {
  const std::array cases = {
      FrameRateCase{"with unit", "25 fps", true, 25},
      FrameRateCase{"negative", "-3", true, -3},
      FrameRateCase{"empty box", "", false, 30},
      FrameRateCase{"no leading number", "fps 25", false, 30},
  };
  for (const FrameRateCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for each case. Otherwise the -3 loaded by the second case would still be there in the
    // two failing cases, which expect 30.
    values().m_frameRate = 30;
    m_prompts.m_calls.clear();
    edit("frameRate")->setText(QString::fromLatin1(c.text));
    EXPECT_EQ(m_dlg.behaviour().loadFormValues(), c.loads);
    EXPECT_EQ(values().m_frameRate, c.frameRate);
    EXPECT_EQ(m_prompts.messageTexts().size(), c.loads ? 0u : 1u);
  }
}

TEST_F(DialogTest, ShowWritesTextsUpToTheirFirstZero) {
  using namespace std::string_literals;
  // The s suffix makes a string that keeps the zero inside it: 14 units here. Built from the bare
  // literal, the string would end at the zero and the test would show nothing.
  values().m_log = u"visible\0hidden"s;
  values().m_title = u"T\0itle"s;
  m_dlg.behaviour().showFormValues();
  EXPECT_EQ(log()->toPlainText(), QStringLiteral("visible"));
  EXPECT_EQ(lineText(m_dlg, "title"), QStringLiteral("T"));
  m_dlg.behaviour().loadFormValues();
  // Show followed by load shortens the member as well: the 14 units of the log come back as the 7
  // of "visible", and the title comes back as "T".
  EXPECT_EQ(values().m_log, u"visible");
  EXPECT_EQ(values().m_title, u"T");
}

TEST_F(DialogTest, LogKeepsCrLfLinesAndTakesWhatIsTyped) {
  values().m_log = u"Creating Video...\r\nWav filesize = 60\r\n";
  m_dlg.behaviour().showFormValues();
  // Two lines and the empty one behind the last line end make three blocks; a CR LF pair counts as
  // one break.
  EXPECT_EQ(log()->document()->blockCount(), 3);
  // The text widget hands its line ends out as plain LF, so the load has to turn them back into CR
  // LF for the member to come back unchanged.
  m_dlg.behaviour().loadFormValues();
  EXPECT_EQ(values().m_log, u"Creating Video...\r\nWav filesize = 60\r\n");

  // Keys go in at the cursor, so it is first moved into the empty third line. The typed text then
  // follows the last CR LF, and the load adds no line end behind it.
  log()->moveCursor(QTextCursor::End);
  QTest::keyClicks(log(), QStringLiteral("note"));
  m_dlg.behaviour().loadFormValues();
  EXPECT_EQ(values().m_log, u"Creating Video...\r\nWav filesize = 60\r\nnote");
}

TEST_F(DialogTest, CheckStateShowsOnlyKnownValues) {
  struct Case {
    std::string_view name;
    std::int32_t member;
    Qt::CheckState shown;
    // The value expected after the show, and again after the load that follows it.
    std::int32_t memberAfter;
  };
  // 0, 1 and 2 are the known states and pass through unchanged. 7 and -1 show as unticked and turn
  // the member into 0.
  const std::array cases = {Case{"clear", 0, Qt::Unchecked, 0}, Case{"ticked", 1, Qt::Checked, 1},
                            Case{"indeterminate", 2, Qt::PartiallyChecked, 2},
                            Case{"unknown", 7, Qt::Unchecked, 0}, Case{"negative", -1, Qt::Unchecked, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    values().m_firstIsZero = static_cast<CheckState>(c.member);  // any number, as the exchange keeps it
    m_dlg.behaviour().showFormValues();
    EXPECT_EQ(checkBox()->checkState(), c.shown);
    // Checked before the load, so it is the show itself that replaces an unknown number in the
    // member.
    EXPECT_EQ(static_cast<std::int32_t>(values().m_firstIsZero), c.memberAfter);
    m_dlg.behaviour().loadFormValues();
    EXPECT_EQ(static_cast<std::int32_t>(values().m_firstIsZero), c.memberAfter);
  }
}

// ---- check-box rule

TEST_F(DialogTest, CheckBoxEnablesAndDisablesTheFirstBitmapPickerKeepingContents) {
  // Path and title are written to the members and then shown, because a click on the check box
  // loads the boxes: a path missing from its box would be lost from the member.
  values().m_firstBitmapPath = u"/frames/clip0001.bmp";
  values().m_firstBitmapTitle = u"clip0001";
  m_dlg.behaviour().showFormValues();

  // The dialog opens ticked, so the first click clears the box and makes the first-bitmap controls
  // usable.
  QTest::mouseClick(checkBox(), Qt::LeftButton);
  EXPECT_EQ(values().m_firstIsZero, CheckState::kClear);
  EXPECT_TRUE(button("findFirstBitmap")->isEnabled());
  EXPECT_TRUE(edit("firstBitmapPath")->isEnabled());
  EXPECT_EQ(lineText(m_dlg, "firstBitmapPath"), QStringLiteral("/frames/clip0001.bmp"));

  QTest::mouseClick(checkBox(), Qt::LeftButton);
  EXPECT_EQ(values().m_firstIsZero, CheckState::kTicked);
  EXPECT_FALSE(button("findFirstBitmap")->isEnabled());
  EXPECT_FALSE(edit("firstBitmapPath")->isEnabled());
  // Disabling the controls does not empty them. Path and title stay in the members, ready for when
  // the box is cleared again.
  EXPECT_EQ(values().m_firstBitmapPath, u"/frames/clip0001.bmp");
  EXPECT_EQ(values().m_firstBitmapTitle, u"clip0001");
}

TEST_F(DialogTest, CheckBoxClickWithBadFrameRateIsUndone) {
  // By the time the dialog handles the click, Qt has already toggled the box. The load then stops
  // at the frame rate, ahead of the check state, so the member stays ticked. Writing the members
  // back restores the tick, and it also replaces the typed "x" with 30.
  edit("frameRate")->setText(QStringLiteral("x"));
  QTest::mouseClick(checkBox(), Qt::LeftButton);  // the load fails before the check state
  EXPECT_EQ(m_prompts.messageTexts(), std::vector<std::u16string>{u"Enter an integer."});
  EXPECT_EQ(checkBox()->checkState(), Qt::Checked);
  EXPECT_FALSE(button("findFirstBitmap")->isEnabled());
  EXPECT_EQ(lineText(m_dlg, "frameRate"), QStringLiteral("30"));
}

// ---- closing

struct CloseCase {
  // Becomes part of the test's name through the lambda at the instantiation, so it must be unique
  // and made of letters, digits and underscores.
  std::string_view name;
  const char* widget;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  int result;
};

class DialogClosing : public DialogTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(DialogClosing, KeyEndsTheDialog) {
  const CloseCase& c = GetParam();
  // Looked up as a plain QWidget because the cases name line edits, the log, a check box and a
  // button.
  QWidget* target = child<QWidget>(m_dlg, c.widget);
  target->setFocus();
  QTest::keyClick(target, c.key, c.modifiers);
  EXPECT_FALSE(m_dlg.isVisible());
  EXPECT_EQ(m_dlg.result(), c.result);
}

// Enter ends the dialog with OK from each of these controls, including the multi-line log, with
// Shift or from the keypad; Escape ends it with Cancel. Ctrl+Enter in the log is the exception and
// has its own test below.
INSTANTIATE_TEST_SUITE_P(
    Keys, DialogClosing,
    testing::ValuesIn(std::array{
        CloseCase{"enter_in_log", "log", Qt::Key_Return, Qt::NoModifier, kIdOk},
        CloseCase{"shift_enter_in_log", "log", Qt::Key_Return, Qt::ShiftModifier, kIdOk},
        CloseCase{"keypad_enter_in_log", "log", Qt::Key_Enter, Qt::KeypadModifier, kIdOk},
        CloseCase{"enter_in_title", "title", Qt::Key_Return, Qt::NoModifier, kIdOk},
        CloseCase{"enter_in_wav_path", "wavPath", Qt::Key_Return, Qt::NoModifier, kIdOk},
        CloseCase{"enter_on_check_box", "firstIsZero", Qt::Key_Return, Qt::NoModifier, kIdOk},
        CloseCase{"enter_on_quit", "quit", Qt::Key_Return, Qt::NoModifier, kIdOk},
        CloseCase{"escape_in_title", "title", Qt::Key_Escape, Qt::NoModifier, kIdCancel},
        CloseCase{"escape_in_log", "log", Qt::Key_Escape, Qt::NoModifier, kIdCancel},
    }),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(DialogTest, EnterLoadsTheBoxesBeforeEnding) {
  edit("title")->setText(QStringLiteral("Typed title"));
  // Enter runs a load before it ends the dialog, so text typed a moment ago reaches the member.
  QTest::keyClick(edit("title"), Qt::Key_Return);
  EXPECT_EQ(m_dlg.result(), kIdOk);
  EXPECT_EQ(values().m_title, u"Typed title");
}

TEST_F(DialogTest, CtrlEnterInLogStartsALine) {
  QTest::keyClicks(log(), QStringLiteral("a"));
  // With Ctrl held, the key belongs to the log: the dialog stays open, and "a" plus the new empty
  // line make two blocks.
  QTest::keyClick(log(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_TRUE(m_dlg.isVisible());
  EXPECT_EQ(log()->document()->blockCount(), 2);
}

TEST_F(DialogTest, QuitWithBadFrameRateStaysOpen) {
  edit("frameRate")->setText(QStringLiteral("n/a"));
  // Quit loads first and ends the dialog only if that succeeds, so a bad frame rate costs one
  // prompt and the dialog stays open.
  QTest::mouseClick(button("quit"), Qt::LeftButton);
  EXPECT_TRUE(m_dlg.isVisible());
  EXPECT_EQ(m_prompts.messageTexts(), std::vector<std::u16string>{u"Enter an integer."});
}

TEST_F(DialogTest, EscapeAndCloseLoadNothingEvenWithBadFrameRate) {
  struct Case {
    std::string_view name;
    std::function<void(CKelvaroDlg&)> close;
  };
  const std::array cases = {
      Case{"escape", [](CKelvaroDlg& d) { QTest::keyClick(d.findChild<QLineEdit*>("frameRate"), Qt::Key_Escape); }},
      Case{"close box", [](CKelvaroDlg& d) { d.close(); }},
      Case{"close on the window menu", [](CKelvaroDlg& d) { d.sendSystemCommand(kScClose); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Opens the dialog again, since the case before has closed it.
    m_dlg.Create();
    m_prompts.m_calls.clear();
    edit("frameRate")->setText(QStringLiteral("not a number"));
    edit("wavPath")->setText(QStringLiteral("/typed.wav"));
    c.close(m_dlg);
    EXPECT_FALSE(m_dlg.isVisible());
    EXPECT_EQ(m_dlg.result(), kIdCancel);
    // A load would have prompted for the frame rate, so silence shows that none was tried.
    EXPECT_TRUE(m_prompts.m_calls.empty());
    // The WAV path is read before the frame rate, so even a load that failed there would have
    // filled this member. It stays empty because the boxes were not read at all.
    EXPECT_TRUE(values().m_wavPath.empty());
  }
}

// ---- pickers

struct PickerCase {
  std::string_view name;
  const char* button;
  std::u16string_view chosen;
  std::u16string_view filter;
  // Pointers to members name the fields of FormValues that the picker fills, so one test body
  // serves the three pickers.
  std::u16string FormValues::*path;
  std::u16string FormValues::*title;  // nullptr: the picker has none
  std::u16string_view expectedTitle;
};

class DialogPicker : public DialogTest, public testing::WithParamInterface<PickerCase> {};

TEST_P(DialogPicker, SetsPathAndTitle) {
  const PickerCase& c = GetParam();
  QTest::mouseClick(checkBox(), Qt::LeftButton);  // enables the first-bitmap picker
  // Typed after the check-box click, which runs a load of its own. The text is therefore still
  // unread when the picker starts.
  edit("title")->setText(QStringLiteral("typed before picking"));
  // Queued before the click, because the picker asks for its answer while the click is being
  // handled.
  m_prompts.m_openAnswers.push_back(std::u16string(c.chosen));
  QTest::mouseClick(button(c.button), Qt::LeftButton);

  ASSERT_EQ(m_prompts.m_calls.size(), 1u);
  EXPECT_EQ(m_prompts.m_calls[0].kind, PromptCall::Kind::kOpen);
  EXPECT_EQ(m_prompts.m_calls[0].filter, c.filter);
  EXPECT_EQ(values().*c.path, c.chosen);
  if (c.title != nullptr) {
    EXPECT_EQ(values().*c.title, c.expectedTitle);
  }
  EXPECT_EQ(values().m_title, u"typed before picking");  // loaded first
  // The box shows the path.
  const char* box = c.path == &FormValues::m_wavPath           ? "wavPath"
                    : c.path == &FormValues::m_lastBitmapPath ? "lastBitmapPath"
                                                              : "firstBitmapPath";
  EXPECT_EQ(lineText(m_dlg, box), toQ(c.chosen));
}

// The file title is the last part of the path without its extension. Only the last dot counts, so
// "clip.0001.bmp" gives "clip.0001". A dot in a folder name does not count, so "/my.frames/f0009"
// gives "f0009".
INSTANTIATE_TEST_SUITE_P(
    Pickers, DialogPicker,
    testing::ValuesIn(std::array{
        PickerCase{"first_bitmap", "findFirstBitmap", u"/frames/clip.0001.bmp", kBitmapFilter,
                   &FormValues::m_firstBitmapPath, &FormValues::m_firstBitmapTitle, u"clip.0001"},
        PickerCase{"last_bitmap_same_filter", "findLastBitmap", u"/frames/clip.0120.bmp",
                   u"First BMP image of series (*.bmp)|*.bmp|All Files (*.*)|*.*||", &FormValues::m_lastBitmapPath,
                   &FormValues::m_lastBitmapTitle, u"clip.0120"},
        PickerCase{"last_bitmap_without_dot", "findLastBitmap", u"/frames/frame0099", kBitmapFilter,
                   &FormValues::m_lastBitmapPath, &FormValues::m_lastBitmapTitle, u"frame0099"},
        PickerCase{"last_bitmap_dot_in_folder", "findLastBitmap", u"/my.frames/f0009", kBitmapFilter,
                   &FormValues::m_lastBitmapPath, &FormValues::m_lastBitmapTitle, u"f0009"},
        PickerCase{"wav_has_no_title", "findWav", u"/sound/tone.wav", u"wav file (*.wav)|*.wav|All Files (*.*)|*.*||",
                   &FormValues::m_wavPath, nullptr, u""},
    }),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(DialogTest, CancelledPickerChangesAndExchangesNothing) {
  edit("title")->setText(QStringLiteral("typed"));
  QTest::mouseClick(button("findLastBitmap"), Qt::LeftButton);  // no answer queued: cancel
  // With no path chosen there is neither a load nor a show: the member keeps the old title while
  // the box keeps the typed one.
  EXPECT_EQ(values().m_title, u"My P2 Video");
  EXPECT_EQ(lineText(m_dlg, "title"), QStringLiteral("typed"));
  EXPECT_TRUE(values().m_lastBitmapPath.empty());
}

// A typed path gives the title its own file title, so that the series comes
// from the file the box names, not from the one picked before.
TEST_F(DialogTest, TypedPathGivesTheTitleItsFileTitle) {
  m_prompts.m_openAnswers.push_back(u"/frames/a0010.bmp");
  QTest::mouseClick(button("findLastBitmap"), Qt::LeftButton);
  // Loading the picked path again leaves its title as the picker set it.
  m_dlg.behaviour().loadFormValues();
  EXPECT_EQ(values().m_lastBitmapTitle, u"a0010");
  edit("lastBitmapPath")->setText(QStringLiteral("/other/b0020.bmp"));
  m_dlg.behaviour().loadFormValues();
  EXPECT_EQ(values().m_lastBitmapPath, u"/other/b0020.bmp");
  // The typed path replaces the title of the file picked earlier: "/other/b0020.bmp" gives
  // "b0020".
  EXPECT_EQ(values().m_lastBitmapTitle, u"b0020");
}

// ---- window menu and About box

struct SystemCommandCase {
  std::string_view name;
  unsigned id;
  bool opensAbout;
};

class DialogSystemCommand : public DialogTest, public testing::WithParamInterface<SystemCommandCase> {};

TEST_P(DialogSystemCommand, IdsSixteenToThirtyOneOpenTheAboutBox) {
  QString title;
  QString version;
  {
    // Set up for commands that open nothing as well. The callback then does not run, and the empty
    // title checked below shows that no modal window came up.
    ModalCloser closer([&](QWidget* modal) {
      title = modal->windowTitle();
      if (auto* label = modal->findChild<QLabel*>(QStringLiteral("version"))) version = label->text();
    });
    m_dlg.sendSystemCommand(GetParam().id);
    // Lets queued events run while the closer is still there to deal with a window they might
    // open.
    QCoreApplication::processEvents();
  }
  if (GetParam().opensAbout) {
    EXPECT_EQ(title, QStringLiteral("About Kelvaro"));
    EXPECT_EQ(version, QStringLiteral("Kelvaro, Version 1.0"));
  } else {
    EXPECT_TRUE(title.isEmpty());
  }
  EXPECT_TRUE(m_dlg.isVisible());
}

std::vector<SystemCommandCase> systemCommandCases() {
  // The ids here lie just below and well above the range 16 to 31. The last one, 0x10010, is 16
  // once its bit 16 is dropped, so it has to open the About box.
  std::vector<SystemCommandCase> cases = {{"id_0", 0, false}, {"id_15", 15, false}, {"id_64", 64, false},
                                          {"id_80", 80, false}, {"size_command", 0xF000, false},
                                          {"bits_above_the_mask_ignored", 0x10010, true}};
  // The cases hold string_views into these strings, and they are read long after this function has
  // returned. Being static keeps the strings alive; local ones would leave the names dangling.
  static const std::array<std::string, 16> names = [] {
    std::array<std::string, 16> n;
    for (unsigned i = 0; i < 16; ++i) n[i] = "id_" + std::to_string(16 + i);
    return n;
  }();
  // Runs from 16 + 0 to 16 + 15, so both ends of the range are covered.
  for (unsigned i = 0; i < 16; ++i) cases.push_back({names[i], 16 + i, true});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Ids, DialogSystemCommand, testing::ValuesIn(systemCommandCases()),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(DialogTest, ContextMenuOffersTheAboutEntry) {
  QString aboutTitle;
  std::vector<QString> menuTexts;
  ModalCloser closer([&](QWidget* modal) { aboutTitle = modal->windowTitle(); });
  // The open menu holds up the sendEvent call below until it closes, so the code that looks at it
  // is scheduled first and runs from the menu's own event loop.
  QTimer::singleShot(20, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // Inside the lambda a failed ASSERT leaves the lambda but not the test, which is why the outer
    // body checks menuTexts again.
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) {
      menuTexts.push_back(action->text());
      // Makes the entry the current one, so that the Return sent after the loop triggers it.
      if (action->text() == QStringLiteral("&About Kelvaro...")) menu->setActiveAction(action);
    }
    QTest::keyClick(menu, Qt::Key_Return);
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), m_dlg.mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(&m_dlg, &event);
  ASSERT_FALSE(menuTexts.empty());
  EXPECT_NE(std::find(menuTexts.begin(), menuTexts.end(), QStringLiteral("&About Kelvaro...")), menuTexts.end());
  EXPECT_EQ(aboutTitle, QStringLiteral("About Kelvaro"));
}

// The window menu opens from the keyboard too, at the control that has the
// focus, and its video entries show their keys.
TEST_F(DialogTest, TheWindowMenuOpensFromTheKeyboardAndShowsItsKeys) {
  struct Case {
    std::string_view name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  const std::array cases = {Case{"menu_key", Qt::Key_Menu, Qt::NoModifier},
                            Case{"shift_f10", Qt::Key_F10, Qt::ShiftModifier}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<QString> menuTexts;
    // Scheduled before the key is sent, because the key click does not return while the menu is
    // open.
    QTimer::singleShot(20, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      for (QAction* action : menu->actions()) menuTexts.push_back(action->text());
      // Closes the menu without choosing an entry, which lets the key click below return.
      menu->close();
    });
    QWidget* focus = button("quit");
    focus->setFocus();
    QTest::keyClick(focus, c.key, c.modifiers);
    EXPECT_NE(std::find(menuTexts.begin(), menuTexts.end(), QStringLiteral("&About Kelvaro...")), menuTexts.end());
    // In a Qt menu text, the part behind the tab is shown as the shortcut.
    EXPECT_NE(std::find(menuTexts.begin(), menuTexts.end(), QStringLiteral("&Preview Video...\tCtrl+P")), menuTexts.end());
    if (importVideoMenuText()) {
      EXPECT_NE(std::find(menuTexts.begin(), menuTexts.end(), QStringLiteral("&Import Video...\tCtrl+I")),
                menuTexts.end());
    }
  }
}

// Ctrl+P and Ctrl+I run their entries without the menu, from any control.
TEST_F(DialogTest, CtrlPAndCtrlIRunTheirEntries) {
  // Qt runs window shortcuts in the active window, so the key must wait until the dialog has
  // become active.
  m_dlg.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&m_dlg));
  edit("title")->setFocus();
  QTest::keyClick(edit("title"), Qt::Key_P, Qt::ControlModifier);
  ASSERT_EQ(m_prompts.m_calls.size(), 1u);  // Preview Video's picker, cancelled
  EXPECT_EQ(m_prompts.m_calls[0].kind, PromptCall::Kind::kOpen);
  EXPECT_NE(m_prompts.m_calls[0].filter.find(u"*.p2v"), std::u16string::npos);
  EXPECT_EQ(lineText(m_dlg, "title"), QStringLiteral("My P2 Video"));  // the key typed nothing
  if (!importVideoMenuText()) return;
  QString title;
  ModalCloser closer([&](QWidget* modal) { title = modal->windowTitle(); });
  // Sent to Quit this time, not to the title box, to show that the shortcut does not depend on the
  // control with the focus.
  QTest::keyClick(button("quit"), Qt::Key_I, Qt::ControlModifier);
  EXPECT_EQ(closer.closedCount(), 1);
  EXPECT_FALSE(title.isEmpty());
}

// The About box says where the video entries are and how to reach them.
TEST(DialogAbout, SaysWhereTheVideoEntriesAre) {
  testing_support::ensureApplication();
  CAboutDlg about;
  about.Create();
  const auto* hint = about.findChild<QLabel*>(QStringLiteral("menuHint"));
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->text(), toQ(windowMenuHint()));
  for (const char* entry : {"Ctrl+P", "Check Card...", "Shift+F10"}) {
    EXPECT_TRUE(hint->text().contains(QString::fromLatin1(entry))) << entry;
  }
  // heightForWidth gives the height the wrapped text needs at the label's present width.
  EXPECT_LE(hint->heightForWidth(hint->width()), hint->height());  // every line shows
  const auto* ok = about.findChild<QPushButton*>(QStringLiteral("ok"));
  ASSERT_NE(ok, nullptr);
  // The button must start no higher than the hint's bottom edge and end within the dialog, so a
  // longer hint needs a larger layout.
  EXPECT_GE(ok->y(), hint->geometry().bottom());
  EXPECT_LE(ok->geometry().bottom(), about.height());
  about.EndDialog(kIdOk);
}

TEST(DialogAbout, OkAndEscapeEndIt) {
  testing_support::ensureApplication();
  struct Case {
    std::string_view name;
    std::function<void(CAboutDlg&)> end;
    int result;
  };
  const std::array cases = {
      Case{"ok button", [](CAboutDlg& d) { QTest::mouseClick(d.findChild<QPushButton*>("ok"), Qt::LeftButton); }, kIdOk},
      Case{"enter", [](CAboutDlg& d) { QTest::keyClick(&d, Qt::Key_Return); }, kIdOk},
      Case{"escape", [](CAboutDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, kIdCancel},
      Case{"close box", [](CAboutDlg& d) { d.close(); }, kIdCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh box for each case, so the result cannot be left over from the case before.
    CAboutDlg about;
    about.Create();
    const auto* icon = about.findChild<QLabel*>(QStringLiteral("icon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->pixmap().isNull());
    c.end(about);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), c.result);
  }
}

// ---- host operations

TEST_F(DialogTest, MessageBoxHasNoIconAndTheApplicationsName) {
  m_dlg.behaviour().messageBox(u"Video creation complete.");
  ASSERT_EQ(m_prompts.m_calls.size(), 1u);
  EXPECT_EQ(m_prompts.m_calls[0].text, u"Video creation complete.");
  EXPECT_EQ(m_prompts.m_calls[0].icon, MessageIcon::kNone);
  EXPECT_EQ(m_prompts.m_calls[0].caption, u"KelvaroTest");
  EXPECT_FALSE(m_prompts.m_calls[0].systemModal);
}

void throwFileFailure(Host&) { throw Failure::file(FileCause::kNotFound, u"/missing.wav"); }
void throwLayoutFailureWithoutText(Host&) { throw Failure::layout(""); }
void throwOutOfMemory(Host&) { throw std::bad_alloc(); }

TEST_F(DialogTest, ErrorReportShowsTheFailureAndKeepsTheDialogOpen) {
  struct Case {
    std::string_view name;
    // A plain function pointer, hence the three free functions above.
    void (*command)(Host&);
    std::u16string text;
    MessageIcon icon;
    bool systemModal;
  };
  const std::array cases = {
      Case{"file failure", &throwFileFailure, fileFailureText(FileCause::kNotFound, u"/missing.wav"),
           MessageIcon::kStop, false},
      Case{"failure without text", &throwLayoutFailureWithoutText, u"Internal application error.", MessageIcon::kStop,
           false},
      Case{"out of memory", &throwOutOfMemory, u"Out of memory.", MessageIcon::kWarning, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_prompts.m_calls.clear();
    // runCommand catches what the command throws, reports it in one prompt and returns false, so
    // the exception does not reach the test.
    EXPECT_FALSE(runCommand(m_dlg.behaviour(), c.command));
    ASSERT_EQ(m_prompts.m_calls.size(), 1u);
    EXPECT_EQ(m_prompts.m_calls[0].text, c.text);
    EXPECT_EQ(m_prompts.m_calls[0].icon, c.icon);
    EXPECT_EQ(m_prompts.m_calls[0].systemModal, c.systemModal);
    EXPECT_EQ(m_prompts.m_calls[0].caption, u"KelvaroTest");
    EXPECT_TRUE(m_dlg.isVisible());
    EXPECT_TRUE(button("createVideo")->isEnabled());
  }
}

TEST_F(DialogTest, AskSavePathPassesTheRequestAndTheAnswer) {
  const SaveRequest request{u"P2 Video File (*.p2v)|*.p2v|All Files (*.*)|*.*||", u"p2v", u"Output", true};
  // Answers are used up in order: the first request gets a path, and the second gets nullopt,
  // which stands for a cancelled prompt.
  m_prompts.m_saveAnswers = {std::u16string(u"/videos/Output.p2v"), std::nullopt};
  const std::optional<SaveAnswer> answer = m_dlg.askSavePath(request);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->path, u"/videos/Output.p2v");
  EXPECT_FALSE(answer->replace) << "no file stood there: none may be replaced";
  EXPECT_FALSE(m_dlg.askSavePath(request).has_value());
  ASSERT_EQ(m_prompts.m_calls.size(), 2u);
  EXPECT_EQ(m_prompts.m_calls[0].request.filter, request.filter);
  EXPECT_EQ(m_prompts.m_calls[0].request.defaultExtension, u"p2v");
  EXPECT_EQ(m_prompts.m_calls[0].request.initialName, u"Output");
  EXPECT_TRUE(m_prompts.m_calls[0].request.confirmOverwrite);
}

TEST_F(DialogTest, ProgressSpansTheWholeIndexRange) {
  struct Step {
    std::string_view name;
    // An unset range or position means that the step leaves out that call, while both expected
    // values are still checked.
    std::optional<std::int32_t> range;
    std::optional<std::int32_t> position;
    std::pair<int, int> expectedRange;
    int expectedPosition;
  };
  // Beyond 65535 the bar still spans 0 .. lastIndex, so it fills evenly.
  const std::array steps = {
      Step{"range above 16 bits", 100000, std::nullopt, {0, 100000}, 0},
      Step{"position inside", std::nullopt, 70000, {0, 100000}, 70000},
      Step{"position above range held at end", std::nullopt, 100001, {0, 100000}, 100000},
      Step{"position below range held at start", std::nullopt, -5, {0, 100000}, 0},
      Step{"position at index", std::nullopt, 65536, {0, 100000}, 65536},
      Step{"smaller range keeps position at its end", 1000, std::nullopt, {0, 1000}, 1000},
      Step{"largest range", 2147483647, 2147483647, {0, 2147483647}, 2147483647},
  };
  // The steps share one bar and build on each other, so their order matters: the position 65536
  // left by the fifth step is what the smaller range of the sixth pulls down to 1000.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // The range goes first because a position is held within the range in force. In the last step
    // the other order would stop the position at 1000.
    if (s.range) m_dlg.setProgressRange(*s.range);
    if (s.position) m_dlg.setProgressPosition(*s.position);
    EXPECT_EQ((std::pair{m_dlg.progress()->minimum(), m_dlg.progress()->maximum()}), s.expectedRange);
    EXPECT_EQ(m_dlg.progress()->value(), s.expectedPosition);
  }
  // Nothing resets it: a later show leaves it as the last run left it.
  m_dlg.behaviour().showFormValues();
  EXPECT_EQ(m_dlg.progress()->value(), 2147483647);
}

}  // namespace
}  // namespace kelvaro::ui
