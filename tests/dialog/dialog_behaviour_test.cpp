// DialogBehaviour over a view made of plain maps: the opening, the exchange
// and its partial failure, the check rule, the pickers, the check-box rule
// and the error report, as both dialogs get them.
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "dialog/dialog_behaviour.h"
#include "dialog/dialog_integer.h"
#include "platform/failure.h"
#include "platform/text.h"
#include "support/fixtures.h"

namespace kelvaro {
namespace {

using kelvaro::testing::nativePath;  // a file title starts after the last separator

// Controls as values; every view call that changes something is recorded.
class FakeDialog final : public DialogView {
 public:
  // Runs what a real dialog does when it first appears. Until then the form values hold their
  // built state, with a frame rate of 0, and no default is shown.
  void open() { behaviour.onInitDialog(); }
  // The result tells whether the form took the id as its own, not whether the work succeeded: a
  // cancelled picker also gives true.
  bool click(int id) { return behaviour.onCommand(id); }

  void setProgressRange(std::int32_t maximum) override { calls.push_back("range " + std::to_string(maximum)); }
  void setProgressPosition(std::int32_t position) override { calls.push_back("position " + std::to_string(position)); }
  // Unlike the open picker, this leaves no entry in calls. It gives nothing, as if the user had
  // cancelled, until a test sets saveAnswer.
  std::optional<SaveAnswer> askSavePath(const SaveRequest&) override { return saveAnswer; }
  std::optional<SaveAnswer> saveAnswer;

  // Tests write into this and into checks directly to act as the user typing or ticking. That
  // leaves no entry in calls, so the record holds only what the behaviour itself did.
  std::map<int, std::u16string> texts;
  std::map<int, std::int32_t> checks;
  std::map<int, bool> enabled;
  std::vector<std::string> calls;
  // One answer is used up by each picker that opens. With none left, the picker counts as
  // cancelled.
  std::vector<std::optional<std::u16string>> openAnswers;  // taken from the front
  std::vector<std::u16string> openFilters;

 protected:
  // A control that was never written reads as empty, as a new box would. This is what makes the
  // first show skip the texts that are empty too.
  std::u16string controlText(ControlId id) const override {
    const auto it = texts.find(id);
    return it == texts.end() ? std::u16string() : it->second;
  }
  void setControlText(ControlId id, std::u16string_view text) override {
    texts[id] = std::u16string(text);
    calls.push_back("set " + std::to_string(id) + " " + toUtf8(text));
  }
  std::int32_t checkState(ControlId id) const override { return checks.count(id) ? checks.at(id) : 0; }
  void setCheckState(ControlId id, std::int32_t state) override {
    checks[id] = state;
    calls.push_back("check " + std::to_string(id) + " " + std::to_string(state));
  }
  void enableControl(ControlId id, bool enable) override {
    enabled[id] = enable;
    calls.push_back("enable " + std::to_string(id) + " " + (enable ? "1" : "0"));
  }
  void focusAndSelectAll(ControlId id) override { calls.push_back("focus " + std::to_string(id)); }
  // The icon is recorded as its number in the enum. " system" and " detail" are added only when
  // they apply, so a plain message and one with advice give different entries.
  void showMessage(std::u16string_view text, std::u16string_view detail, MessageIcon icon, bool systemModal) override {
    calls.push_back("message " + toUtf8(text) + " icon " + std::to_string(static_cast<int>(icon)) +
                    (systemModal ? " system" : "") + (detail.empty() ? "" : " detail " + toUtf8(detail)));
  }
  // The filter and the call are recorded before the answer is looked at, so a cancelled picker
  // leaves its trace as well.
  std::optional<std::u16string> openFilePath(std::u16string_view filter) override {
    openFilters.emplace_back(filter);
    calls.emplace_back("open");
    if (openAnswers.empty()) return std::nullopt;
    // This has to be a copy: the erase below destroys the element that front() refers to.
    const auto answer = openAnswers.front();
    openAnswers.erase(openAnswers.begin());
    return answer;
  }
  void redraw() override { calls.emplace_back("redraw"); }

 public:
  // Declared after the maps and vectors so that they are built before it and destroyed after it.
  // It is given this dialog as its view, and its calls end up in those members.
  DialogBehaviour behaviour{*this};
};

// Each test starts from a dialog that is already open and shows the defaults, with an empty call
// record.
class Behaviour : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dialog.open();
    // Drops the entries made by the opening, so that a test can compare calls with only what it
    // caused itself.
    m_dialog.calls.clear();
  }
  FormValues& values() { return m_dialog.behaviour.formValues(); }
  FakeDialog m_dialog;
};

// This test uses no fixture, because SetUp would already have opened the dialog and cleared the
// calls it wants to see.
TEST(BehaviourOpening, ShowsTheMembersAsBuiltThenTheDefaults) {
  FakeDialog dialog;
  EXPECT_EQ(dialog.behaviour.formValues().m_frameRate, 0);
  dialog.open();
  // The first show writes only what differs from the empty boxes: the number 0.
  const std::vector<std::string> expected = {
      "set 1009 0", "check 1011 0", "set 1009 30", "check 1011 1", "set 1012 My P2 Video",
      "set 1013 Video file for Propeller II"};
  // The whole sequence is compared, order included. The number and the check box are written on
  // each show, but a text only when its box differs. That is why the title and the description
  // appear once and the empty path boxes not at all.
  EXPECT_EQ(dialog.calls, expected);
  const FormValues& v = dialog.behaviour.formValues();
  EXPECT_EQ(v.m_frameRate, kDefaultFrameRate);
  EXPECT_EQ(v.m_firstIsZero, CheckState::kTicked);
  EXPECT_EQ(v.m_title, kDefaultTitle);
  EXPECT_EQ(v.m_description, kDefaultDescription);
}

// The boxes are read in a fixed order: first path, sound, log, last path, frame rate, check box,
// title, description. A refused frame rate stops the load in the middle. What was read before it
// stays changed, and the rate and all that follows keep their old values.
TEST_F(Behaviour, LoadStopsAtARefusedFrameRateAndKeepsWhatFollows) {
  m_dialog.texts = {{kIdcFirstBitmapPath, u"/first.bmp"}, {kIdcWavPath, u"/sound.wav"}, {kIdcLog, u"typed"},
                    {kIdcLastBitmapPath, u"/last.bmp"},   {kIdcFrameRate, u"fast"},     {kIdcTitle, u"New title"},
                    {kIdcDescription, u"New description"}};
  // The box now differs from the ticked member, so the check below can tell that the load never
  // reached it.
  m_dialog.checks[kIdcFirstIsZero] = 0;
  EXPECT_FALSE(m_dialog.behaviour.loadFormValues());
  EXPECT_EQ(values().m_firstBitmapPath, u"/first.bmp");
  EXPECT_EQ(values().m_wavPath, u"/sound.wav");
  EXPECT_EQ(values().m_log, u"typed");
  EXPECT_EQ(values().m_lastBitmapPath, u"/last.bmp");
  EXPECT_EQ(values().m_frameRate, 30);
  EXPECT_EQ(values().m_firstIsZero, CheckState::kTicked);
  EXPECT_EQ(values().m_title, u"My P2 Video");
  EXPECT_EQ(values().m_description, u"Video file for Propeller II");
  EXPECT_EQ(m_dialog.calls, (std::vector<std::string>{"message Enter an integer. icon 2", "focus 1009"}));

  // The number is taken from the start of the text and what follows it is ignored, so "25 fps"
  // gives 25. This load runs to its end and also picks up the values that the first one left
  // behind.
  m_dialog.texts[kIdcFrameRate] = u"25 fps";
  EXPECT_TRUE(m_dialog.behaviour.loadFormValues());
  EXPECT_EQ(values().m_frameRate, 25);
  EXPECT_EQ(values().m_firstIsZero, CheckState::kClear);
  EXPECT_EQ(values().m_description, u"New description");
}

TEST_F(Behaviour, ShowWritesTextsUpToTheirFirstZeroAndLeavesEqualBoxesAlone) {
  using namespace std::string_literals;
  // The s suffix keeps the whole text with its embedded zero. Without it the string would be built
  // from a pointer and end at "visible", and the test would have nothing to cut.
  values().m_log = u"visible\0hidden"s;
  m_dialog.behaviour.showFormValues();
  EXPECT_EQ(m_dialog.texts[kIdcLog], u"visible");
  m_dialog.calls.clear();
  m_dialog.behaviour.showFormValues();  // the boxes show it all already; only the number is written again
  EXPECT_EQ(m_dialog.calls, (std::vector<std::string>{"set 1009 30", "check 1011 1"}));
}

TEST_F(Behaviour, CheckStateShowsOnlyKnownValues) {
  // Each pair is the number put into the member and the one the box must show. 0, 1 and 2 pass
  // through, while 7 and -1 show as 0.
  const std::array<std::pair<std::int32_t, std::int32_t>, 5> cases = {{{0, 0}, {1, 1}, {2, 2}, {7, 0}, {-1, 0}}};
  for (const auto& [member, shown] : cases) {
    SCOPED_TRACE(member);
    values().m_firstIsZero = static_cast<CheckState>(member);  // any number, as the exchange keeps it
    m_dialog.behaviour.showFormValues();
    EXPECT_EQ(m_dialog.checks[kIdcFirstIsZero], shown);
    // Showing also corrects the member itself: a 7 is 0 afterwards, so form and box agree again.
    EXPECT_EQ(static_cast<std::int32_t>(values().m_firstIsZero), shown);
  }
}

// The pointers to members let one loop check whichever fields a button sets. title is null for the
// sound file, which has a path but no file title.
struct PickerCase {
  std::string_view name;
  int button;
  std::u16string_view filter;
  std::u16string FormValues::*path;
  std::u16string FormValues::*title;
  ControlId box;
};

TEST_F(Behaviour, PickersLoadFirstThenSetPathTitleAndBox) {
  const std::array cases = {
      PickerCase{"first bitmap", kIdcFindFirstBitmap, kBitmapFilter, &FormValues::m_firstBitmapPath,
                 &FormValues::m_firstBitmapTitle, kIdcFirstBitmapPath},
      PickerCase{"last bitmap", kIdcFindLastBitmap, kBitmapFilter, &FormValues::m_lastBitmapPath,
                 &FormValues::m_lastBitmapTitle, kIdcLastBitmapPath},
      PickerCase{"wav", kIdcFindWav, kWavFilter, &FormValues::m_wavPath, nullptr, kIdcWavPath},
  };
  // A dot in the folder's name is no extension of the file's.
  const std::u16string chosen = nativePath(u"/my.frames/clip.0120.bmp");
  for (const PickerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Typed but not yet loaded. After the pick the member must hold it, which shows that the
    // picker loads the form before it sets the path. Otherwise the show that follows would
    // overwrite the user's text with the old title.
    m_dialog.texts[kIdcTitle] = u"typed before picking";
    m_dialog.openAnswers = {chosen};
    m_dialog.openFilters.clear();
    EXPECT_TRUE(m_dialog.click(c.button));
    EXPECT_EQ(m_dialog.openFilters, std::vector<std::u16string>{std::u16string(c.filter)});
    EXPECT_EQ(values().*c.path, chosen);
    if (c.title != nullptr) {
      // Only the last extension is cut off, so the number before it stays in the title.
      EXPECT_EQ(values().*c.title, u"clip.0120");
    }
    EXPECT_EQ(values().m_title, u"typed before picking");
    EXPECT_EQ(m_dialog.texts[c.box], chosen);
  }
  // The pickers set the paths and the titles but leave the bitmap folder empty.
  EXPECT_TRUE(values().m_bitmapFolder.empty());
}

// A path typed or pasted into a bitmap box after the picker set it gives the
// title its file title, so the series comes from the file the box names.
TEST_F(Behaviour, BitmapTitlesFollowTheirBoxes) {
  struct Case {
    std::string_view name;
    std::u16string typedFirst;  // empty: the box keeps what the picker set
    std::u16string typedLast;
    // An empty typedLast already means that the box keeps its path, so emptying the box needs a
    // flag of its own.
    bool lastEmptied;
    std::u16string_view firstTitle;
    std::u16string_view lastTitle;
  } cases[] = {
      {"both boxes as picked", u"", u"", false, u"frame0001", u"frame0300"},
      {"last path typed over", u"", nativePath(u"/clips/frame2999.bmp"), false, u"frame0001", u"frame2999"},
      {"first path pasted over", nativePath(u"/other/shot0007.bmp"), u"", false, u"shot0007", u"frame0300"},
      {"last box emptied", u"", u"", true, u"frame0001", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets its own dialog, as paths and titles left by the row before would decide the
    // result.
    FakeDialog dialog;
    dialog.open();
    // The answers are used in the order of the clicks below: the first picker gets frame0001 and
    // the last one frame0300.
    dialog.openAnswers = {nativePath(u"/clips/frame0001.bmp"), nativePath(u"/clips/frame0300.bmp")};
    dialog.click(kIdcFindFirstBitmap);
    dialog.click(kIdcFindLastBitmap);
    if (!c.typedFirst.empty()) dialog.texts[kIdcFirstBitmapPath] = c.typedFirst;
    if (c.lastEmptied) {
      dialog.texts[kIdcLastBitmapPath].clear();
    } else if (!c.typedLast.empty()) {
      dialog.texts[kIdcLastBitmapPath] = c.typedLast;
    }
    dialog.behaviour.formValues().m_firstIsZero = CheckState::kClear;
    EXPECT_TRUE(dialog.behaviour.loadFormValues());
    EXPECT_EQ(dialog.behaviour.formValues().m_firstBitmapTitle, c.firstTitle);
    EXPECT_EQ(dialog.behaviour.formValues().m_lastBitmapTitle, c.lastTitle);
  }
}

// The all-zeros mode's title stays until the first box names another file.
TEST_F(Behaviour, TheAllZerosTitleStaysWhileTheFirstBoxIsUnchanged) {
  // The title is worked out again only when the path in the first box differs from the one already
  // loaded. The first load finds the same path and keeps the zeros. The second finds frame0005.bmp
  // and replaces them.
  m_dialog.openAnswers = {nativePath(u"/clips/frame0001.bmp")};
  m_dialog.click(kIdcFindFirstBitmap);
  values().m_firstBitmapTitle = u"00000000000000";  // as an analysis in the all-zeros mode leaves it
  EXPECT_TRUE(m_dialog.behaviour.loadFormValues());
  EXPECT_EQ(values().m_firstBitmapTitle, u"00000000000000");
  m_dialog.texts[kIdcFirstBitmapPath] = nativePath(u"/clips/frame0005.bmp");
  EXPECT_TRUE(m_dialog.behaviour.loadFormValues());
  EXPECT_EQ(values().m_firstBitmapTitle, u"frame0005");
}

TEST_F(Behaviour, CancelledPickerChangesAndExchangesNothing) {
  m_dialog.texts[kIdcTitle] = u"typed";
  // The click is still handled, so the result is true although nothing was chosen.
  EXPECT_TRUE(m_dialog.click(kIdcFindLastBitmap));
  EXPECT_EQ(m_dialog.calls, std::vector<std::string>{"open"});
  // The typed title has not reached the member, so a cancelled picker does not load the form
  // either. The load comes only after a file has been chosen.
  EXPECT_EQ(values().m_title, u"My P2 Video");
  EXPECT_TRUE(values().m_lastBitmapPath.empty());
}

// A click on the box loads the form, enables the first bitmap's button and path box only if the
// loaded state is clear, shows the form again and redraws last.
TEST_F(Behaviour, CheckBoxRuleFollowsTheLoadedState) {
  struct Case {
    std::string_view name;
    std::u16string frameRate;
    std::int32_t clickedState;
    bool enabled;
    std::int32_t member;
  };
  // In the third row the rate "x" stops the load before it gets to the check box. The member stays
  // ticked, and the show that follows puts both the tick and the rate of 30 back.
  const std::array cases = {
      Case{"cleared", u"30", 0, true, 0},
      Case{"ticked", u"30", 1, false, 1},
      Case{"refused frame rate undoes the click", u"x", 0, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row before may have left the member clear, so it is set again. The third row depends on
    // it starting out ticked.
    values().m_firstIsZero = CheckState::kTicked;
    m_dialog.texts[kIdcFrameRate] = c.frameRate;
    m_dialog.checks[kIdcFirstIsZero] = c.clickedState;
    m_dialog.calls.clear();
    EXPECT_TRUE(m_dialog.click(kIdcFirstIsZero));
    EXPECT_EQ(static_cast<std::int32_t>(values().m_firstIsZero), c.member);
    EXPECT_EQ(m_dialog.enabled[kIdcFindFirstBitmap], c.enabled);
    EXPECT_EQ(m_dialog.enabled[kIdcFirstBitmapPath], c.enabled);
    EXPECT_EQ(m_dialog.checks[kIdcFirstIsZero], c.member);
    EXPECT_EQ(m_dialog.texts[kIdcFrameRate], u"30");
    EXPECT_EQ(m_dialog.calls.back(), "redraw");
  }
}

TEST_F(Behaviour, OtherIdsAreNotTheForms) {
  // For these ids the form returns false and leaves the view untouched, so the caller can still
  // deal with them.
  for (const int id : {kIdOk, kIdCancel, kIdHelp, kIdcLog, kIdcProgress}) EXPECT_FALSE(m_dialog.click(id)) << id;
  EXPECT_TRUE(m_dialog.calls.empty());
}

TEST_F(Behaviour, MessagesAndErrorReports) {
  m_dialog.behaviour.messageBox(u"Video creation complete.");
  m_dialog.behaviour.reportError(u"Read Failed.", ErrorSeverity::kStop);
  // An empty text is replaced by the internal error text, so that no blank box appears.
  m_dialog.behaviour.reportError(u"", ErrorSeverity::kStop);
  m_dialog.behaviour.reportError(u"Out of memory.", ErrorSeverity::kOutOfMemory);
  // An ordinary message has icon 0 and a stop icon 1. Out of memory has icon 2 and is the only one
  // of these shown as system modal.
  const std::vector<std::string> expected = {"message Video creation complete. icon 0", "message Read Failed. icon 1",
                                             "message " + toUtf8(kInternalErrorText) + " icon 1",
                                             "message Out of memory. icon 2 system"};
  EXPECT_EQ(m_dialog.calls, expected);
}

// Outside a command a box shows at once, and advice after it has no box to
// go with. Inside one, the box waits for the command's end (every file it
// opened is closed by then) and takes the advice that followed it as detail.
TEST_F(Behaviour, ACommandsBoxShowsAtItsEndWithItsAdviceAsDetail) {
  m_dialog.behaviour.messageBox(u"Video creation complete.");
  m_dialog.behaviour.advise(u"no box is waiting for this");
  // The advice leaves no entry of its own: with no box waiting, it is not shown.
  EXPECT_EQ(m_dialog.calls, (std::vector<std::string>{"message Video creation complete. icon 0"}));

  // A frame rate of 0: the run's message with its advice as detail, after
  // the bar went back to 0.
  const kelvaro::testing::TempDir dir;
  // The inputs are real files in a temporary folder, so that the rate of 0 is what the run reports
  // and not a sound or bitmap file it cannot find.
  kelvaro::testing::writeFile(dir / "tone.wav", kelvaro::testing::makeWav({}));
  kelvaro::testing::writeFile(dir / "clip0.bmp", kelvaro::testing::makeBmp(4, 4, 24, 102, 1));
  m_dialog.texts[kIdcWavPath] = kelvaro::testing::u16(dir / "tone.wav");
  m_dialog.texts[kIdcLastBitmapPath] = kelvaro::testing::u16(dir / "clip0.bmp");
  m_dialog.texts[kIdcFrameRate] = u"0";
  m_dialog.checks[kIdcFirstIsZero] = 1;
  // Without an answer the save picker would count as cancelled. The path lies in the temporary
  // folder along with the inputs.
  m_dialog.saveAnswer = SaveAnswer{kelvaro::testing::u16(dir / "out.p2v")};
  m_dialog.calls.clear();
  EXPECT_TRUE(m_dialog.click(kIdcCreateVideo));
  // The checks below index from both ends of the record, so a shorter one has to end the test
  // here.
  ASSERT_GE(m_dialog.calls.size(), 3u);
  EXPECT_EQ(m_dialog.calls.front(), "position 0");  // each run starts from 0
  EXPECT_EQ(m_dialog.calls[m_dialog.calls.size() - 2], "position 0");  // and a stopped one leaves it there
  const std::string& box = m_dialog.calls.back();
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix. The detail follows in the same entry, which shows that message and advice came in one
  // box.
  EXPECT_EQ(box.rfind("message Invalid Frame Rate. icon 0 detail ", 0), 0u) << box;
  EXPECT_NE(box.find(" 0"), std::string::npos) << box;  // the advice names the rate given
}

TEST(TextWithDetail, TheTextARuleAndTheDetailWithCrLf) {
  struct Case {
    std::string_view name;
    std::u16string_view text;
    std::u16string_view detail;
    std::u16string_view expected;
  };
  // Without a detail the text stands alone, with no rule under it. Otherwise text, rule and detail
  // are joined by CR LF, and a bare line feed inside the detail becomes CR LF too, so "one\ntwo"
  // ends up as two lines with the same breaks as the rest.
  const Case cases[] = {
      {"NoDetail", u"Read Failed.", u"", u"Read Failed."},
      {"OneLine", u"BMP File read fail 1.", u"Frame 1 is missing.",
       u"BMP File read fail 1.\r\n\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014"
       u"\r\nFrame 1 is missing."},
      {"TwoLines", u"A", u"one\ntwo",
       u"A\r\n\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014\r\none\r\ntwo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(textWithDetail(c.text, c.detail), c.expected);
  }
}

}  // namespace
}  // namespace kelvaro
