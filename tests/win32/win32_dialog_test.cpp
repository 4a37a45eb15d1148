// The native dialog driven by window messages, as a user's clicks and keys
// reach it: texts set in the boxes, buttons clicked, the log box read back,
// enabled states, the system menu and the About box. File dialogs and
// message boxes are answered by a scripted ModalUi, the same seam the other
// front ends have. Needs a display (Xvfb under wine on the build machines).
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/create_video.h"
#include "commands/show_info_only.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/text.h"
#include "res/resource.h"
#include "support/fixtures.h"
#include "support/recording_host.h"
#include "win32/import_video_dlg.h"
#include "win32/kelvaro_dlg.h"
#include "win32/modal_ui.h"
#include "win32/wide_text.h"

namespace kelvaro::win32 {
namespace {

using kelvaro::testing::Bytes;
using kelvaro::testing::TempDir;
using kelvaro::testing::u16;

// Records what it is asked and answers from what the test has set, so no system box opens. The
// answers to openFile form a queue and are used up; saveAnswer and folderAnswer stay in force
// until the test changes them. With nothing set, the three pickers give nullopt, which stands for
// a cancel.
class ScriptedUi final : public ModalUi {
 public:
  // One box as it was asked for. The texts are copies, because the views passed to messageBox need
  // not outlive the call.
  struct Box {
    std::u16string text;
    std::u16string caption;
    UINT type;
    HWND owner;
  };

  int messageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type) override {
    boxes.push_back({std::u16string(text), std::u16string(caption), type, owner});
    // The caller is still waiting in messageBox here, so a test can use onBox to look at the
    // dialog as it stands while the box is open. The box is stored first and the stored copy is
    // passed on.
    if (onBox) onBox(boxes.back());
    // The answer is OK whatever buttons the type asks for.
    return IDOK;
  }
  std::optional<std::u16string> openFile(HWND, std::u16string_view filter) override {
    openFilters.emplace_back(filter);
    if (openAnswers.empty()) return std::nullopt;
    std::optional<std::u16string> answer = openAnswers.front();
    openAnswers.pop_front();
    return answer;
  }
  std::optional<std::u16string> saveFile(HWND, const SaveRequest& request) override {
    saveRequests.push_back(request);
    // The answer is not used up: a second save request gets the same path unless the test resets
    // or replaces it.
    return saveAnswer;
  }
  std::optional<std::u16string> pickFolder(HWND, std::u16string_view title) override {
    folderTitles.emplace_back(title);
    return folderAnswer;
  }

  std::vector<Box> boxes;
  std::function<void(const Box&)> onBox;
  std::deque<std::optional<std::u16string>> openAnswers;
  std::vector<std::u16string> openFilters;
  std::optional<std::u16string> saveAnswer;
  std::vector<SaveRequest> saveRequests;
  std::vector<std::u16string> folderTitles;
  std::optional<std::u16string> folderAnswer;
};

// ---- The About box, seen from a CBT hook while its modal loop runs ------

struct AboutSeen {
  // The values are copied out while the box is open, because its window is gone by the time the
  // test can check them.
  std::u16string caption;
  std::u16string text;
  bool hasIcon = false;
  bool hasOk = false;
  // Has to be taken while the box is open, since the owner is enabled again when a modal box
  // closes.
  bool ownerDisabled = false;
  HWND owner = nullptr;
  RECT rect{};
};
// A hook procedure is given no pointer of the test's own, so what it sees goes into globals. The
// tests clear them before each case to count for that case alone.
std::vector<AboutSeen> g_aboutSeen;
int g_importWindowsSeen = 0;  // Import Video windows that opened (each closed at once)

// A Check Card report, as its window showed it (then closed by Close).
struct CardReportSeen {
  std::u16string summary;
  std::u16string report;
  bool fixedPitch = false;
  bool readOnly = false;
  bool closeHasFocus = false;
  HWND owner = nullptr;
};
// Filled by seeCardReport from within the hook. The test expects exactly one entry after a report
// has shown and none otherwise.
std::vector<CardReportSeen> g_cardReportsSeen;

// Copies what the report window shows while its modal loop is running, then asks it to close. The
// control ids are looked up in the window given, which must therefore be the dialog itself and not
// one of its controls.
void seeCardReport(HWND window) {
  CardReportSeen seen;
  seen.summary = windowText(GetDlgItem(window, IDC_CARD_SUMMARY));
  HWND report = GetDlgItem(window, IDC_CARD_REPORT);
  seen.report = windowText(report);
  seen.readOnly = (GetWindowLongW(report, GWL_STYLE) & ES_READONLY) != 0;
  // Focus belongs to the thread's input state, and the hook runs on the dialog's own thread, so
  // GetFocus can be compared directly with the button.
  seen.closeHasFocus = GetFocus() == GetDlgItem(window, IDCANCEL);
  if (HDC dc = GetDC(report)) {
    // A DC from GetDC starts with the system's default font, so the control's own font is selected
    // before measuring; otherwise the metrics would be those of the wrong font. The former object
    // goes back in before the DC is released.
    HGDIOBJ before = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(report, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    // TMPF_FIXED_PITCH set means a variable pitch (the bit's name is the opposite of its meaning).
    seen.fixedPitch = (metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0;
    SelectObject(dc, before);
    ReleaseDC(report, dc);
  }
  seen.owner = GetWindow(window, GW_OWNER);
  g_cardReportsSeen.push_back(seen);
  // Posted and not sent, so the click is handled after this function has returned and the window
  // does not go away while it is being read.
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

// EnumChildWindows calls this for each child of the About box, with the AboutSeen to fill passed
// through the LPARAM. An icon Static sets hasIcon, any other Static gives the text, and the button
// with IDOK is checked by its label. Should there be several text Statics, the last one stands.
BOOL CALLBACK inspectChild(HWND child, LPARAM seenPointer) {
  auto& seen = *reinterpret_cast<AboutSeen*>(seenPointer);
  wchar_t className[32] = {};
  GetClassNameW(child, className, 32);
  const LONG style = GetWindowLongW(child, GWL_STYLE);
  // The type of a Static is a number in the low bits of its style, not a flag, so those bits are
  // masked out and compared as a whole.
  if (std::wstring(className) == L"Static" && (style & SS_TYPEMASK) == SS_ICON) {
    seen.hasIcon = SendMessageW(child, STM_GETICON, 0, 0) != 0;
  } else if (std::wstring(className) == L"Static") {
    seen.text = windowText(child);
  } else if (GetDlgCtrlID(child) == IDOK) {
    seen.hasOk = windowText(child) == u"OK";
  }
  // TRUE asks for the next child; FALSE would end the enumeration before all of them had been
  // seen.
  return TRUE;
}

// Closes the windows that a command opens while the test is blocked inside that command. The
// system calls it when a window is about to be activated; the About box is recorded first, the
// Import Video window is only counted, and both are then told to close.
LRESULT CALLBACK aboutHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    HWND window = reinterpret_cast<HWND>(wParam);
    if (windowText(window) == u"About Kelvaro") {
      AboutSeen seen;
      seen.caption = windowText(window);
      seen.owner = GetWindow(window, GW_OWNER);
      // A box without an owner leaves this false, since there is no window whose state could be
      // asked.
      seen.ownerDisabled = seen.owner && !IsWindowEnabled(seen.owner);
      EnumChildWindows(window, inspectChild, reinterpret_cast<LPARAM>(&seen));
      g_aboutSeen.push_back(seen);
      // Posted, because the window is still in the middle of its activation; the click is taken up
      // once the message loop runs.
      PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    } else if (windowText(window) == u"Import Video") {
      ++g_importWindowsSeen;
      PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
  }
  // The result of the next hook is handed back. A nonzero value from a CBT hook would stop the
  // activation itself.
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The Check Card report is read once its dialog has set its texts and focus:
// the first time its modal loop goes idle.
LRESULT CALLBACK cardReportHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code >= 0 && wParam == MSGF_DIALOGBOX) {
    const MSG* message = reinterpret_cast<const MSG*>(lParam);
    // The message may be meant for a control inside the dialog, so its top-level window is looked
    // up. A message posted to the thread has no window and is passed over.
    HWND root = message->hwnd ? GetAncestor(message->hwnd, GA_ROOT) : nullptr;
    // The hook is called again for each later message of the loop. The property set below marks a
    // window that has been read, so one report gives one entry and one closing click.
    if (root && windowText(root) == u"Check Card" && GetPropW(root, L"kelvaro.seen") == nullptr) {
      SetPropW(root, L"kelvaro.seen", root);
      seeCardReport(root);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// ---- The fixture: one dialog, created and pumped by the test --------------

// Every message waiting, through the dialog manager while dialog is open.
void pumpMessages(HWND dialog) {
  // Empties the queue without waiting for more. IsDialogMessageW turns keys such as Tab, Enter and
  // Esc into the dialog manager's actions; a message it has handled must not be dispatched a
  // second time. With a null dialog the messages are simply dispatched.
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (!dialog || !IsDialogMessageW(dialog, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

// Create makes the dialog without a modal loop, so the test's own thread has to deliver its
// messages: the helpers that click or press keys pump afterwards. m_ui is declared before m_dialog
// and so outlives it.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dialog = std::make_unique<CKelvaroDlg>(m_ui);
    // A fatal failure in SetUp makes gtest skip the test's body, so no test goes on with a null
    // dialog.
    ASSERT_NE(m_dialog->Create(), nullptr) << "no dialog: is there a display?";
    pump();
  }
  // Ends the dialog while m_ui and the rest of the fixture still exist, even if the test has
  // closed its window already.
  void TearDown() override { m_dialog.reset(); }

  HWND dialog() const { return m_dialog->hwnd(); }
  HWND item(int id) const { return GetDlgItem(dialog(), id); }
  std::u16string text(int id) const { return windowText(item(id)); }
  void setText(int id, const std::u16string& text) { SetWindowTextW(item(id), wide(text)); }
  // A click as the mouse gives it: the button does its own work (an automatic
  // check box toggles) and notifies the dialog; a disabled button does nothing.
  void click(int id) {
    SendMessageW(item(id), BM_CLICK, 0, 0);
    pump();
  }
  void pump() { pumpMessages(m_dialog->hwnd()); }
  // A key pressed in a control, through the dialog manager.
  void pressKey(int id, WPARAM key) {
    // The keys are posted and not sent, because the dialog manager sees only what the message loop
    // takes from the queue. The focus is set first, as it would be for a user typing in that
    // control.
    SetFocus(item(id));
    PostMessageW(item(id), WM_KEYDOWN, key, 1);
    // A repeat count of 1, with the two top bits set: the key was down before, and it is now being
    // released.
    PostMessageW(item(id), WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
    pump();
  }
  // A test may have closed the dialog, so the handle is checked for null and then for a window
  // that still exists.
  bool dialogOpen() const { return m_dialog->hwnd() != nullptr && IsWindow(m_dialog->hwnd()); }
  std::pair<int, int> progressRange() const {
    PBRANGE range{};
    // The message fills the structure with both limits as 32-bit numbers; its return value alone
    // would give one of them.
    SendMessageW(item(IDC_PROGRESS), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    return {range.iLow, range.iHigh};
  }
  int progressPosition() const { return static_cast<int>(SendMessageW(item(IDC_PROGRESS), PBM_GETPOS, 0, 0)); }

  ScriptedUi m_ui;
  std::unique_ptr<CKelvaroDlg> m_dialog;
};

TEST_F(DialogTest, OpensWithTheDefaults) {
  const std::pair<int, const char16_t*> texts[] = {
      {IDC_FRAME_RATE, u"30"},    {IDC_VIDEO_TITLE, u"My P2 Video"}, {IDC_VIDEO_DESCRIPTION, u"Video file for Propeller II"},
      {IDC_FIRST_BITMAP_PATH, u""}, {IDC_WAV_PATH, u""},              {IDC_LOG, u""},
      {IDC_LAST_BITMAP_PATH, u""},
  };
  for (const auto& [id, expected] : texts) {
    SCOPED_TRACE(id);
    EXPECT_EQ(text(id), expected);
  }
  EXPECT_EQ(IsDlgButtonChecked(dialog(), IDC_FIRST_IS_ZERO), static_cast<UINT>(BST_CHECKED));
  EXPECT_FALSE(IsWindowEnabled(item(IDC_FIND_FIRST_BITMAP)));
  EXPECT_FALSE(IsWindowEnabled(item(IDC_FIRST_BITMAP_PATH)));
  for (int id : {IDOK, IDC_FIND_WAV, IDC_CREATE_VIDEO, IDC_FIND_LAST_BITMAP, IDC_SHOW_INFO_ONLY, IDC_LOG}) {
    EXPECT_TRUE(IsWindowEnabled(item(id))) << id;
  }
  // The Cancel button is in the dialog but hidden. Esc still ends the dialog with IDCANCEL, as a
  // later test shows.
  EXPECT_FALSE(IsWindowVisible(item(IDCANCEL)));
  EXPECT_EQ(progressRange(), std::make_pair(0, 100));
  EXPECT_EQ(progressPosition(), 0);
  EXPECT_EQ(GetFocus(), item(IDOK));
  EXPECT_EQ(windowText(dialog()), u"Kelvaro");
  EXPECT_NE(m_dialog->icon(), nullptr);
  // The big icon, the small icon and the one asked for by WM_QUERYDRAGICON must all be the very
  // handle that the dialog holds.
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(dialog(), WM_GETICON, ICON_BIG, 0)), m_dialog->icon());
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(dialog(), WM_GETICON, ICON_SMALL, 0)), m_dialog->icon());
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(dialog(), WM_QUERYDRAGICON, 0, 0)), m_dialog->icon());
  // The members behind the boxes hold the same values.
  EXPECT_EQ(m_dialog->behaviour().formValues().m_frameRate, 30);
  EXPECT_EQ(m_dialog->behaviour().formValues().m_firstIsZero, CheckState::kTicked);
}

TEST_F(DialogTest, CentredOnTheScreen) {
  RECT window;
  GetWindowRect(dialog(), &window);
  // The dialog is measured against the work area of its own monitor, which leaves out the taskbar,
  // and not against the whole screen.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(dialog(), MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& work = monitor.rcWork;
  // On a screen narrower than the dialog its middle says nothing about the centring, so the test
  // is skipped there.
  if (window.right - window.left > work.right - work.left) GTEST_SKIP() << "the screen is narrower than the dialog";
  // Both midpoints are halved as integers, so an odd sum loses half a pixel; 2 pixels of
  // difference are allowed for that and for the dialog's own rounding.
  EXPECT_NEAR((window.left + window.right) / 2, (work.left + work.right) / 2, 2);
  EXPECT_NEAR((window.top + window.bottom) / 2, (work.top + work.bottom) / 2, 2);
}

TEST_F(DialogTest, SystemMenuEndsWithSeparatorAboutImportVideoAndCheckCard) {
  HMENU menu = GetSystemMenu(dialog(), FALSE);
  ASSERT_NE(menu, nullptr);
  // The entries are counted from the end, because the system's own entries stand before them. With
  // 11 in all, the separator is at 11 - 4 = 7 and the loop below reads positions 8, 9 and 10.
  const int count = GetMenuItemCount(menu);
  ASSERT_GE(count, 4);
  EXPECT_NE(GetMenuState(menu, static_cast<UINT>(count - 4), MF_BYPOSITION) & MF_SEPARATOR, 0u);
  const std::pair<UINT, const wchar_t*> entries[] = {{IDM_ABOUTBOX, L"&About Kelvaro..."},
                                                     {IDM_IMPORTVIDEO, L"&Import Video...\tCtrl+I"},
                                                     {IDM_CHECKCARD, L"Check &Card..."}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const int position = count - 3 + i;
    // Fatal checks are not needed here: a wrong position gives a wrong id, and the loop goes on to
    // show the other entries too.
    EXPECT_EQ(GetMenuItemID(menu, position), entries[i].first);
    wchar_t label[64] = {};
    GetMenuStringW(menu, static_cast<UINT>(position), label, 64, MF_BYPOSITION);
    EXPECT_EQ(std::wstring(label), entries[i].second);
  }
}

// 16 to 31 open the About box, 32 to 47 the Import Video window, 64 to 79
// Check Card's folder picker (the low four bits are the system's), 48 none
// of them; Ctrl+I opens the Import Video window from any control, and only
// with Ctrl alone.
TEST_F(DialogTest, SystemCommands16To31OpenTheAboutBox) {
  // The hook covers this thread alone and has to be in place before the first command: the About
  // box runs its own loop inside SendMessageW, and nothing else here would close it.
  HHOOK hook = SetWindowsHookExW(WH_CBT, aboutHook, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  struct Case {
    WPARAM command;
    bool opensAbout;
    bool opensImport;
    bool asksForACard = false;
  };
  std::vector<Case> cases;
  // With the low four bits cleared, 16 to 31 all give 16, 32 to 47 give 32 and 64 to 79 give 64,
  // while 48 stays 48 and matches no entry.
  for (WPARAM command = 16; command <= 31; ++command) cases.push_back({command, true, false});
  for (WPARAM command = 32; command <= 47; ++command) cases.push_back({command, false, true});
  for (WPARAM command = 64; command <= 79; ++command) cases.push_back({command, false, false, true});
  cases.push_back({48, false, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    g_aboutSeen.clear();
    g_importWindowsSeen = 0;
    // folderAnswer is left unset in this test, so the folder picker is recorded and then counts as
    // cancelled; no report window opens.
    m_ui.folderTitles.clear();
    // A modal box runs within this call and ends through the click that the hook posts. The pump
    // after it delivers whatever is still in the queue.
    SendMessageW(dialog(), WM_SYSCOMMAND, c.command, 0);
    pump();
    EXPECT_EQ(g_importWindowsSeen, c.opensImport ? 1 : 0);
    EXPECT_EQ(m_ui.folderTitles.size(), c.asksForACard ? 1u : 0u);
    // Fatal, because the lines below take the first entry, which must exist.
    ASSERT_EQ(g_aboutSeen.size(), c.opensAbout ? 1u : 0u);
    if (!c.opensAbout) continue;
    const AboutSeen& seen = g_aboutSeen.front();
    EXPECT_EQ(seen.text, u"Kelvaro, Version 1.0");
    EXPECT_TRUE(seen.hasIcon);
    EXPECT_TRUE(seen.hasOk);
    EXPECT_EQ(seen.owner, dialog());
    EXPECT_TRUE(seen.ownerDisabled);  // modal: the main dialog takes no input meanwhile
  }
  UnhookWindowsHookEx(hook);
  // After the last box has closed, the main dialog must take input again and must not have been
  // closed with it.
  EXPECT_TRUE(IsWindowEnabled(dialog()));
  EXPECT_TRUE(dialogOpen());
}

// Check Card...: the folder picker, then the folder's report in a window of
// its own over the dialog (summary above, every line in a read-only box of
// a fixed pitch, the focus on Close), or a box saying why there is none; a
// cancelled picker shows nothing.
TEST_F(DialogTest, CheckCardShowsTheReportOfTheChosenFolder) {
  TempDir card;
  std::filesystem::create_directories(card / "clips");
  // short.p2v holds a single byte and so is the one file that counts as a video and cannot be
  // played. The file beginning with ._ is listed as a stray and not counted, hence 1 of 1 in the
  // summary.
  testing::writeFile(card / "clips" / "short.p2v", Bytes{'x'});
  testing::writeFile(card / "._short.p2v", Bytes(2000, 0));
  // What a case leaves empty must not show: no summary means no report window, and no box text
  // means no message box. The cancelled picker leaves both empty.
  struct Case {
    const char* name;
    std::optional<std::u16string> folder;
    const char16_t* summary;         // the report's summary; none when no report shows
    std::vector<std::string> lines;  // parts of the report's lines, in their order
    std::u16string box;              // the message box's text, when one shows
  } cases[] = {
      {"a folder with a file that is no video and a stray file",
       u16(card.path()),
       u"1 of 1 .p2v file is not playable",
       {"card: folder " + card.path().string(), "short.p2v: not playable: no .p2v file", "stray: ",
        "._short.p2v: an AppleDouble file", "not on FAT or exFAT: a board reads FAT or exFAT cards"},
       {}},
      {"the picker cancelled", std::nullopt, nullptr, {}, {}},
      {"a folder that is not there", u16(card / "gone"), nullptr, {}, u16(card / "gone") + u" was not found."},
  };
  // A message filter hook is called from the loop of a modal dialog, when the dialog is already
  // set up. An activation hook, as used for the About box, would see it too early for its texts
  // and focus.
  HHOOK hook = SetWindowsHookExW(WH_MSGFILTER, cardReportHook, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_cardReportsSeen.clear();
    m_ui.boxes.clear();
    m_ui.folderTitles.clear();
    // Set for each case, because ScriptedUi does not use it up; a folder from the case before
    // would be given again.
    m_ui.folderAnswer = c.folder;
    SendMessageW(dialog(), WM_SYSCOMMAND, IDM_CHECKCARD, 0);
    pump();
    // The picker is asked exactly once in each case, even when it is cancelled or the folder is
    // missing.
    ASSERT_EQ(m_ui.folderTitles.size(), 1u);
    EXPECT_EQ(m_ui.folderTitles[0], u"Check Card: a folder on the card");
    if (c.box.empty()) {
      EXPECT_TRUE(m_ui.boxes.empty());
    } else {
      ASSERT_EQ(m_ui.boxes.size(), 1u);
      EXPECT_EQ(m_ui.boxes[0].text, c.box);
      EXPECT_EQ(m_ui.boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONSTOP));
      EXPECT_EQ(m_ui.boxes[0].owner, dialog());
    }
    if (!c.summary) {
      EXPECT_TRUE(g_cardReportsSeen.empty());
      // There is no report to look at for the cancelled picker or the missing folder.
      continue;
    }
    ASSERT_EQ(g_cardReportsSeen.size(), 1u);
    const CardReportSeen& seen = g_cardReportsSeen[0];
    EXPECT_EQ(seen.summary, c.summary);
    const std::string report = toUtf8(seen.report);
    // The search for each part begins where the one before it ended, so the parts must stand in
    // this order; a part found only further up in the report counts as missing.
    std::size_t at = 0;
    for (const std::string& part : c.lines) {
      const std::size_t found = report.find(part, at);
      ASSERT_NE(found, std::string::npos) << "'" << part << "' after " << at << " in:\n" << report;
      at = found + part.size();
    }
    // The edit box's lines end in CR LF, the summary's line last.
    EXPECT_EQ(report.substr(report.size() - 2), "\r\n");
    // The first line feed must come right after the first carriage return: if CR LF is found at
    // 40, the line feed must be at 41. A bare line feed earlier on would be found first and break
    // the equality.
    EXPECT_EQ(report.find('\n'), report.find("\r\n") + 1);
    EXPECT_NE(report.rfind(toUtf8(c.summary) + "\r\n"), std::string::npos);
    EXPECT_TRUE(seen.fixedPitch);
    EXPECT_TRUE(seen.readOnly);
    EXPECT_TRUE(seen.closeHasFocus);
    EXPECT_EQ(seen.owner, dialog());
  }
  UnhookWindowsHookEx(hook);
  EXPECT_TRUE(IsWindowEnabled(dialog()));
  EXPECT_TRUE(dialogOpen());
}

TEST_F(DialogTest, CheckBoxEnablesAndDisablesTheFirstBitmapControls) {
  // The box starts ticked, so this click clears it.
  click(IDC_FIRST_IS_ZERO);
  EXPECT_EQ(IsDlgButtonChecked(dialog(), IDC_FIRST_IS_ZERO), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(m_dialog->behaviour().formValues().m_firstIsZero, CheckState::kClear);
  EXPECT_TRUE(IsWindowEnabled(item(IDC_FIND_FIRST_BITMAP)));
  EXPECT_TRUE(IsWindowEnabled(item(IDC_FIRST_BITMAP_PATH)));
  setText(IDC_FIRST_BITMAP_PATH, u"C:\\clips\\frame0001.bmp");

  click(IDC_FIRST_IS_ZERO);
  EXPECT_EQ(m_dialog->behaviour().formValues().m_firstIsZero, CheckState::kTicked);
  EXPECT_FALSE(IsWindowEnabled(item(IDC_FIND_FIRST_BITMAP)));
  EXPECT_FALSE(IsWindowEnabled(item(IDC_FIRST_BITMAP_PATH)));
  // Disabling the box wipes neither its text nor the member behind it, so the path is there again
  // when the tick is taken away.
  EXPECT_EQ(text(IDC_FIRST_BITMAP_PATH), u"C:\\clips\\frame0001.bmp");
  EXPECT_EQ(m_dialog->behaviour().formValues().m_firstBitmapPath, u"C:\\clips\\frame0001.bmp");
}

TEST_F(DialogTest, PickersSetPathTitleAndBox) {
  // path and title are pointers to members of FormValues, so one loop can check the three buttons,
  // each against its own fields.
  struct Case {
    const char* name;
    int button;
    int box;
    std::u16string_view filter;
    std::u16string answer;
    std::u16string FormValues::*path;
    std::u16string FormValues::*title;  // nullptr: no title member
    std::u16string expectedTitle;
  };
  const Case cases[] = {
      {"FirstBitmap", IDC_FIND_FIRST_BITMAP, IDC_FIRST_BITMAP_PATH, kBitmapFilter, u"C:\\clips\\clip.0001.bmp",
       &FormValues::m_firstBitmapPath, &FormValues::m_firstBitmapTitle, u"clip.0001"},
      {"LastBitmap", IDC_FIND_LAST_BITMAP, IDC_LAST_BITMAP_PATH, kBitmapFilter, u"C:\\clips\\frame0120.bmp",
       &FormValues::m_lastBitmapPath, &FormValues::m_lastBitmapTitle, u"frame0120"},
      {"Wav", IDC_FIND_WAV, IDC_WAV_PATH, kWavFilter, u"C:\\clips\\tone.wav", &FormValues::m_wavPath, nullptr, u""},
  };
  click(IDC_FIRST_IS_ZERO);  // enables the first-bitmap picker
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_ui.openFilters.clear();
    m_ui.openAnswers.push_back(c.answer);
    // The button runs the whole picker in this call: the request is recorded, the queued answer is
    // taken, and the path is put into the member and the box.
    click(c.button);
    ASSERT_EQ(m_ui.openFilters.size(), 1u);
    EXPECT_EQ(m_ui.openFilters[0], c.filter);
    EXPECT_EQ(text(c.box), c.answer);
    EXPECT_EQ(m_dialog->behaviour().formValues().*c.path, c.answer);
    if (c.title) {
      // The title is the file's name without its folder and its last extension: clip.0001.bmp
      // gives clip.0001.
      EXPECT_EQ(m_dialog->behaviour().formValues().*c.title, c.expectedTitle);
    }
  }
  // The cases compare with the constant itself, which would hold for any wording; this line fixes
  // the wording too.
  EXPECT_EQ(std::u16string_view(kBitmapFilter), u"First BMP image of series (*.bmp)|*.bmp|All Files (*.*)|*.*||");
}

TEST_F(DialogTest, CancelledPickerChangesAndExchangesNothing) {
  // The text is put in the box but not loaded. Had the cancelled picker exchanged values in one
  // direction, the member would now hold this text; in the other, the box would be back at My P2
  // Video.
  setText(IDC_VIDEO_TITLE, u"typed, not loaded");
  click(IDC_FIND_LAST_BITMAP);  // no answer scripted: the user cancels
  EXPECT_EQ(m_ui.openFilters.size(), 1u);
  EXPECT_EQ(m_dialog->behaviour().formValues().m_title, u"My P2 Video");
  EXPECT_EQ(m_dialog->behaviour().formValues().m_lastBitmapTitle, u"");
  EXPECT_EQ(text(IDC_VIDEO_TITLE), u"typed, not loaded");
}

// A typed path gives the title its own file title, so that the series comes
// from the file the box names, not from the one picked before.
TEST_F(DialogTest, TypedPathGivesTheTitleItsFileTitle) {
  m_ui.openAnswers.push_back(u"C:\\clips\\frame0120.bmp");
  click(IDC_FIND_LAST_BITMAP);
  // Loading with the picked path still in the box must give the same title as the picker did.
  m_dialog->behaviour().loadFormValues();
  EXPECT_EQ(m_dialog->behaviour().formValues().m_lastBitmapTitle, u"frame0120");
  // Only the box changes here. The load has to notice the new path and take shot0009 from it, or
  // the old frame0120 would stay beside a path in another folder.
  setText(IDC_LAST_BITMAP_PATH, u"D:\\other\\shot0009.bmp");
  m_dialog->behaviour().loadFormValues();
  EXPECT_EQ(m_dialog->behaviour().formValues().m_lastBitmapPath, u"D:\\other\\shot0009.bmp");
  EXPECT_EQ(m_dialog->behaviour().formValues().m_lastBitmapTitle, u"shot0009");
}

// White space in front is skipped, a sign may follow, then at least one digit is needed, and the
// rest is ignored. So "  -3" gives -3 and "+7x" gives 7, but "- 3" is refused because a space and
// not a digit follows the sign.
TEST_F(DialogTest, FrameRateBoxReadsLikePercentD) {
  struct Case {
    std::u16string text;
    std::optional<std::int32_t> value;  // nothing: refused
  };
  const Case cases[] = {
      {u"25 fps", 25}, {u"  -3", -3}, {u"+7x", 7},      {u"\t12", 12},  {u"007", 7},
      {u"", {}},       {u"abc", {}},  {u"fps 25", {}},  {u"- 3", {}},   {u"+", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.text));
    m_ui.boxes.clear();
    // 99 and "before" are values that no case puts in the boxes, so a member that was left alone
    // can be told from one that was loaded.
    m_dialog->behaviour().formValues().m_frameRate = 99;
    m_dialog->behaviour().formValues().m_title = u"before";
    setText(IDC_FRAME_RATE, c.text);
    // The three texts show the order of the exchange: the WAV path is loaded before the rate and
    // the title after it. A refused rate therefore leaves the new WAV path in its member but the
    // old title in place.
    setText(IDC_WAV_PATH, u"wav before the rate");
    setText(IDC_VIDEO_TITLE, u"title after the rate");
    const bool loaded = m_dialog->behaviour().loadFormValues();
    EXPECT_EQ(m_dialog->behaviour().formValues().m_wavPath, u"wav before the rate");
    if (c.value) {
      EXPECT_TRUE(loaded);
      EXPECT_EQ(m_dialog->behaviour().formValues().m_frameRate, *c.value);
      EXPECT_EQ(m_dialog->behaviour().formValues().m_title, u"title after the rate");
      EXPECT_TRUE(m_ui.boxes.empty());
      // An accepted rate ends the case here; what follows is for refused ones.
      continue;
    }
    EXPECT_FALSE(loaded);
    EXPECT_EQ(m_dialog->behaviour().formValues().m_frameRate, 99);
    EXPECT_EQ(m_dialog->behaviour().formValues().m_title, u"before");  // the exchange stopped at the rate
    ASSERT_EQ(m_ui.boxes.size(), 1u);
    EXPECT_EQ(m_ui.boxes[0].text, u"Enter an integer.");
    EXPECT_EQ(m_ui.boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONWARNING));
    EXPECT_EQ(m_ui.boxes[0].caption, applicationName());
    // The user is taken back to the box at fault with its whole text selected, so that typing
    // replaces it. For "fps 25" the selection runs from 0 to 6.
    EXPECT_EQ(GetFocus(), item(IDC_FRAME_RATE));
    // start begins at 1, which the check below refuses, so a message that filled in nothing does
    // not pass, not even with the empty text.
    DWORD start = 1, end = 0;
    SendMessageW(item(IDC_FRAME_RATE), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, static_cast<DWORD>(c.text.size()));
  }
}

TEST_F(DialogTest, QuitStaysOpenOnABadFrameRateAndEscDoesNot) {
  setText(IDC_FRAME_RATE, u"thirty");
  // Quit loads the boxes before it ends the dialog, and the refused rate stops it there.
  click(IDOK);
  EXPECT_TRUE(dialogOpen());
  ASSERT_EQ(m_ui.boxes.size(), 1u);
  EXPECT_EQ(m_ui.boxes[0].text, u"Enter an integer.");

  pressKey(IDC_VIDEO_TITLE, VK_ESCAPE);
  EXPECT_FALSE(dialogOpen());
  // The result can still be read after the window is gone, since the object lives on.
  EXPECT_EQ(m_dialog->result(), IDCANCEL);
  EXPECT_EQ(m_ui.boxes.size(), 1u);  // Esc loads nothing
}

// Enter has to reach Quit from whichever of these controls has the focus, and not be kept by the
// control, as an edit box or a check box might do. Each id gets a dialog of its own, because the
// key ends it.
TEST(DialogKeysTest, EnterEndsTheDialogThroughQuit) {
  for (int id : {IDC_VIDEO_TITLE, IDC_LOG, IDC_FIRST_IS_ZERO, IDC_FRAME_RATE}) {
    SCOPED_TRACE(id);
    ScriptedUi ui;
    CKelvaroDlg dialog(ui);
    ASSERT_NE(dialog.Create(), nullptr);
    HWND control = GetDlgItem(dialog.hwnd(), id);
    SetFocus(control);
    PostMessageW(control, WM_KEYDOWN, VK_RETURN, 1);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // The handle is asked for again with each message, because Enter ends the dialog partway
      // through the queue and hwnd() is null from then on. pumpMessages would go on with the
      // handle it was first given.
      if (!dialog.hwnd() || !IsDialogMessageW(dialog.hwnd(), &message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    EXPECT_EQ(dialog.hwnd(), nullptr);
    EXPECT_EQ(dialog.result(), IDOK);
  }
}

// Ctrl+I in a control of the running dialog (its own modal loop) opens the
// Import Video window; I with Ctrl and Alt, or alone, does not.
LRESULT CALLBACK ctrlIHook(int code, WPARAM wParam, LPARAM lParam);
// Key states as the keyboard table holds them: 0x80, the high bit, means that the key is down, and
// 0 that it is up.
struct CtrlICase {
  BYTE ctrl;
  BYTE alt;
};
// The hook reads the current case from here, since it can be passed no argument.
CtrlICase g_ctrlICase{};
LRESULT CALLBACK ctrlIHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE && windowText(reinterpret_cast<HWND>(wParam)) == u"Kelvaro") {
    HWND dialog = reinterpret_cast<HWND>(wParam);
    BYTE keys[256] = {};
    // The table is read first, so that only Ctrl and Alt change in it. SetKeyboardState changes
    // this thread's table, the one that GetKeyState reads.
    GetKeyboardState(keys);
    keys[VK_CONTROL] = g_ctrlICase.ctrl;
    keys[VK_MENU] = g_ctrlICase.alt;
    SetKeyboardState(keys);
    HWND box = GetDlgItem(dialog, IDC_VIDEO_TITLE);
    PostMessageW(box, WM_KEYDOWN, 'I', 1);
    PostMessageW(box, WM_KEYUP, 'I', static_cast<LPARAM>(0xC0000001u));
    // then Quit, once the keys have been seen
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }
  // Passed on for each call, since aboutHook does the counting of Import Video windows and also
  // calls the next hook.
  return aboutHook(code, wParam, lParam);
}

TEST(DialogKeysTest, CtrlIOpensTheImportVideoWindow) {
  struct Case {
    const char* name;
    CtrlICase keys;
    int opened;
  };
  const std::vector<Case> cases = {
      {"Ctrl+I", {0x80, 0}, 1},
      {"Ctrl+Alt+I", {0x80, 0x80}, 0},
      {"I", {0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_ctrlICase = c.keys;
    g_importWindowsSeen = 0;
    // Set before the dialog exists, because its activation is the event that starts the key
    // presses.
    HHOOK hook = SetWindowsHookExW(WH_CBT, ctrlIHook, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    ScriptedUi ui;
    CKelvaroDlg dialog(ui);
    // The call returns once the posted Quit has been handled, so IDOK also shows that the dialog
    // was still working after the key.
    EXPECT_EQ(dialog.DoModal(), IDOK);
    UnhookWindowsHookEx(hook);
    // Ctrl and Alt are let go again in the thread's table, or later tests in this thread would
    // find them held down.
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = keys[VK_MENU] = 0;
    SetKeyboardState(keys);
    EXPECT_EQ(g_importWindowsSeen, c.opened);
  }
}

TEST_F(DialogTest, TypedLogTextIsLoadedAndZeroCutsWhatTheBoxShows) {
  setText(IDC_LOG, u"typed by the user");
  m_dialog->behaviour().loadFormValues();
  EXPECT_EQ(m_dialog->behaviour().formValues().m_log, u"typed by the user");

  // 14 counts "shown" (5), the zero, "hidden" (6) and CR LF (2). The length is given because a
  // string made without it would stop at the zero.
  m_dialog->behaviour().formValues().m_log = std::u16string(u"shown\0hidden\r\n", 14);
  m_dialog->behaviour().showFormValues();
  EXPECT_EQ(text(IDC_LOG), u"shown");
  // The box knows only the text up to the zero, so loading cuts the member down to what was shown.
  m_dialog->behaviour().loadFormValues();
  EXPECT_EQ(m_dialog->behaviour().formValues().m_log, u"shown");
}

TEST_F(DialogTest, CheckStateOutsideZeroToTwoClearsTheBox) {
  struct Case {
    // member is the number put in before the show, box is the state the check box must then have,
    // and after is what the member must hold once the show is over.
    std::int32_t member;
    UINT box;
    std::int32_t after;
  };
  // 2, the indeterminate state, passes to the box as it is; how a two-state
  // box shows it is the system's affair, so only 0, 1 and the others are checked.
  const Case cases[] = {{0, BST_UNCHECKED, 0}, {1, BST_CHECKED, 1}, {3, BST_UNCHECKED, 0}, {-1, BST_UNCHECKED, 0},
                        {0x10001, BST_UNCHECKED, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    m_dialog->behaviour().formValues().m_firstIsZero = static_cast<CheckState>(c.member);  // any number, as the exchange keeps it
    m_dialog->behaviour().showFormValues();
    EXPECT_EQ(IsDlgButtonChecked(dialog(), IDC_FIRST_IS_ZERO), c.box);
    // The show writes the corrected state back: 3, -1 and 0x10001 all become 0. The last has 1 in
    // its low 16 bits, so a comparison cut to 16 bits would take it for ticked.
    EXPECT_EQ(static_cast<std::int32_t>(m_dialog->behaviour().formValues().m_firstIsZero), c.after);
  }
}

TEST_F(DialogTest, F1SaysThereIsNoHelp) {
  pressKey(IDC_VIDEO_TITLE, VK_F1);
  if (m_ui.boxes.empty()) SendMessageW(dialog(), WM_HELP, 0, 0);  // where the key does not become WM_HELP
  ASSERT_EQ(m_ui.boxes.size(), 1u);
  EXPECT_EQ(m_ui.boxes[0].text, u"Failed to launch help.");
  EXPECT_EQ(m_ui.boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONWARNING));
  EXPECT_TRUE(dialogOpen());
}

// ---- The host operations ------------------------------------------------

TEST_F(DialogTest, ProgressUsesThe32BitRange) {
  // 65535 is the largest limit that the 16-bit range message can carry, and 70000 and 1000000 lie
  // above it. Cut to 16 bits, 70000 would come back as 4464.
  struct Case {
    std::int32_t maximum;
    std::int32_t position;
  };
  for (const Case& c : {Case{199, 100}, Case{65535, 65535}, Case{70000, 35000}, Case{1000000, 999999}}) {
    SCOPED_TRACE(c.maximum);
    // The range is set before the position, because a progress bar holds its position within its
    // current limits.
    m_dialog->setProgressRange(c.maximum);
    m_dialog->setProgressPosition(c.position);
    EXPECT_EQ(progressRange(), std::make_pair(0, c.maximum));
    EXPECT_EQ(progressPosition(), c.position);
  }
}

TEST_F(DialogTest, MessageBoxesAndErrorReports) {
  m_dialog->behaviour().messageBox(u"Video creation complete.");
  m_dialog->behaviour().reportError(u"C:\\x.wav was not found.", ErrorSeverity::kStop);
  // An error without a text of its own still needs something to say, and the expected box has the
  // general sentence instead.
  m_dialog->behaviour().reportError(u"", ErrorSeverity::kStop);
  m_dialog->behaviour().reportError(u"Out of memory.", ErrorSeverity::kOutOfMemory);
  // Fatal, since the loop below reads four entries by index.
  ASSERT_EQ(m_ui.boxes.size(), 4u);
  const std::pair<const char16_t*, UINT> expected[] = {
      {u"Video creation complete.", MB_OK},
      {u"C:\\x.wav was not found.", MB_OK | MB_ICONSTOP},
      {u"Internal application error.", MB_OK | MB_ICONSTOP},
      {u"Out of memory.", MB_OK | MB_ICONWARNING | MB_SYSTEMMODAL},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m_ui.boxes[i].text, expected[i].first);
    EXPECT_EQ(m_ui.boxes[i].type, expected[i].second);
    EXPECT_EQ(m_ui.boxes[i].owner, dialog());
    EXPECT_EQ(m_ui.boxes[i].caption, applicationName());
  }
  // The caption is the executable's name without its extension.
  EXPECT_EQ(applicationName(), u"win32_dialog_test");
}

// ---- The commands, clicked ------------------------------------------------

// Inputs on disk: a WAV with a LIST chunk and a 3-frame series 0..2.
struct Inputs {
  // The series runs from 0 to 2 in one folder together with the WAV file. Both paths point into
  // dir, so an Inputs has to be kept for as long as a command works on them.
  TempDir dir;
  std::u16string wav;
  std::u16string lastBitmap;
  Inputs() {
    testing::WavSpec wavFields;
    wavFields.listChunk = true;
    testing::writeFile(dir / "tone.wav", testing::makeWav(wavFields));
    testing::writeSeries(dir.path(), "frame", ".bmp", 0, 2, 1000, 8, 8);
    wav = u16(dir / "tone.wav");
    // The last of the three frames. The first needs no path, since the box for a series that
    // begins at zero is ticked when the dialog opens.
    lastBitmap = u16(dir / "frame0002.bmp");
  }
};

// The bitmap is queued before the WAV file, so the tests have to click the bitmap button first.
// The other order would put each path in the wrong box.
void pickInputs(ScriptedUi& ui, const Inputs& inputs) {
  ui.openAnswers.push_back(inputs.lastBitmap);
  ui.openAnswers.push_back(inputs.wav);
}

TEST_F(DialogTest, ShowInfoOnlyFillsTheLogBox) {
  const Inputs inputs;
  pickInputs(m_ui, inputs);
  click(IDC_FIND_LAST_BITMAP);
  click(IDC_FIND_WAV);
  click(IDC_SHOW_INFO_ONLY);

  // The same members through the recording host give the same log.
  testing::RecordingHost reference;
  // The reference takes the same two paths, so a difference in the log can only come from the way
  // the dialog passes its values or shows the text.
  reference.values = testing::dialogValues(inputs.wav, inputs.lastBitmap);
  ASSERT_TRUE(runCommand(reference, showInfoOnly));
  EXPECT_EQ(text(IDC_LOG), reference.values.m_log);
  // rfind with position 0 looks at the start alone, so this asks whether the log begins with the
  // text.
  EXPECT_EQ(text(IDC_LOG).rfind(u"Showing Info...\r\nWav filesize = ", 0), 0u);
  EXPECT_NE(text(IDC_LOG).find(u"Bmp Filename Prefix = (frame)\r\n"), std::u16string::npos);
  EXPECT_TRUE(m_ui.boxes.empty());
  EXPECT_TRUE(m_ui.saveRequests.empty());
}

TEST_F(DialogTest, ReadFailedLeavesTheFirstTwoLinesInTheBox) {
  TempDir dir;
  testing::WavSpec wavFields;
  wavFields.canonicalTag = false;  // "junk" where "data" would stand: the search finds none
  testing::writeFile(dir / "plain.wav", testing::makeWav(wavFields));
  testing::writeSeries(dir.path(), "frame", ".bmp", 0, 1, 600, 8, 8);
  m_ui.openAnswers.push_back(u16(dir / "frame0001.bmp"));
  m_ui.openAnswers.push_back(u16(dir / "plain.wav"));
  click(IDC_FIND_LAST_BITMAP);
  click(IDC_FIND_WAV);
  // Measured on the finished file, so the test does not need to know how makeWav lays it out.
  const std::size_t size = testing::readFile(dir / "plain.wav").size();
  for (int button : {IDC_SHOW_INFO_ONLY, IDC_CREATE_VIDEO}) {
    SCOPED_TRACE(button);
    m_ui.boxes.clear();
    click(button);
    const std::u16string opening = button == IDC_SHOW_INFO_ONLY ? u"Showing Info...\r\n" : u"Creating Video...\r\n";
    // The log ends after the size line, because the search for the data chunk comes next and
    // fails. Both commands read the WAV file in this way before they do anything else that shows.
    EXPECT_EQ(text(IDC_LOG), opening + u"Wav filesize = " + formatDecimal(static_cast<std::int32_t>(size)) + u"\r\n");
    ASSERT_EQ(m_ui.boxes.size(), 1u);
    EXPECT_EQ(m_ui.boxes[0].text, u"Read Failed.");
    EXPECT_EQ(m_ui.boxes[0].type, static_cast<UINT>(MB_OK));
  }
  // Create Video stops before it asks where to save.
  EXPECT_TRUE(m_ui.saveRequests.empty());
}

TEST_F(DialogTest, MissingWavIsShownByTheErrorReport) {
  TempDir dir;
  // The path is set in the box without a picker, and no such file is made, so the command itself
  // has to find out that it is missing.
  setText(IDC_WAV_PATH, u16(dir / "gone.wav"));
  setText(IDC_LOG, u"before the command");
  click(IDC_SHOW_INFO_ONLY);
  ASSERT_EQ(m_ui.boxes.size(), 1u);
  EXPECT_EQ(m_ui.boxes[0].text, u16(dir / "gone.wav") + u" was not found.");
  EXPECT_EQ(m_ui.boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONSTOP));
  EXPECT_EQ(text(IDC_LOG), u"before the command");  // no show form values after a failure
  EXPECT_TRUE(dialogOpen());
}

TEST_F(DialogTest, CreateVideoWritesTheFileAndFollowsTheIndex) {
  const Inputs inputs;
  pickInputs(m_ui, inputs);
  click(IDC_FIND_LAST_BITMAP);
  click(IDC_FIND_WAV);
  // Two characters outside ASCII that Windows-1252 holds as single bytes; the last check looks for
  // those bytes in the file.
  setText(IDC_VIDEO_TITLE, u"Caf\u00E9 \u20AC");
  const std::u16string output = u16(inputs.dir / "Output.p2v");
  m_ui.saveAnswer = output;
  bool logShownBeforeTheLastBox = false;
  // The log box is looked at while the completion box is open. Looking after the click would not
  // show which of the two came first.
  m_ui.onBox = [&](const ScriptedUi::Box& box) {
    if (box.text == u"Video creation complete.") {
      // At the default 30 frames a second, 1470 samples a frame come to 44100 a second.
      logShownBeforeTheLastBox = text(IDC_LOG).find(u"# audio samples/frame = 1470\r\n") != std::u16string::npos;
    }
  };
  click(IDC_CREATE_VIDEO);

  ASSERT_EQ(m_ui.saveRequests.size(), 1u);
  EXPECT_EQ(m_ui.saveRequests[0].filter, kP2vSaveFilter);
  EXPECT_EQ(m_ui.saveRequests[0].defaultExtension, u"p2v");
  EXPECT_EQ(m_ui.saveRequests[0].initialName, u"Output");
  EXPECT_TRUE(m_ui.saveRequests[0].confirmOverwrite);
  ASSERT_EQ(m_ui.boxes.size(), 1u);
  EXPECT_EQ(m_ui.boxes[0].text, u"Video creation complete.");
  EXPECT_TRUE(logShownBeforeTheLastBox);
  // The bar runs to the index of the last frame, 2, and not to the number of frames, 3.
  EXPECT_EQ(progressRange(), std::make_pair(0, 2));
  EXPECT_EQ(progressPosition(), 2);

  // The same members through the recording host give the same bytes.
  testing::RecordingHost reference;
  reference.values = testing::dialogValues(inputs.wav, inputs.lastBitmap);
  reference.values.m_title = u"Caf\u00E9 \u20AC";
  // Written beside Output.p2v under another name, so that both files are there to be compared.
  reference.saveAnswer = u16(inputs.dir / "reference.p2v");
  ASSERT_TRUE(runCommand(reference, createVideo));
  const Bytes written = testing::readFile(inputs.dir / "Output.p2v");
  EXPECT_EQ(written, testing::readFile(inputs.dir / "reference.p2v"));
  EXPECT_EQ(text(IDC_LOG), reference.values.m_log);
  // Fatal, because bytes 300 to 306 are read next and would lie beyond the end of a shorter file.
  ASSERT_GE(written.size(), 512u);
  // The title begins at byte 300 and takes seven bytes here: C, a, f, E9, a space, 80 and the
  // closing zero. In UTF-8 the two special characters would take two and three bytes and push the
  // zero further on.
  EXPECT_EQ(std::string(written.begin() + 300, written.begin() + 307), "Caf\xE9 \x80" + std::string(1, '\0'));
}

// A run stopped by a missing frame: the box keeps its fixed text and gives
// the run's advice (kelvaro-cli's next line) below a rule; the WAV file is
// released before the box shows; the bar, full after the run before, is
// back at 0 while the box is open and after it.
TEST_F(DialogTest, AStoppedRunsBoxGivesItsAdviceBelowARuleWithTheInputsReleased) {
  const Inputs inputs;
  pickInputs(m_ui, inputs);
  click(IDC_FIND_LAST_BITMAP);
  click(IDC_FIND_WAV);
  m_ui.saveAnswer = u16(inputs.dir / "first.p2v");
  click(IDC_CREATE_VIDEO);
  // The test needs a full bar to begin with. From a bar at 0, the zeros checked below would prove
  // nothing.
  ASSERT_EQ(progressPosition(), 2);

  // The series still has its first and last frames, so the run gets under way and stops at index
  // 1.
  std::filesystem::remove(inputs.dir / "frame0001.bmp");
  m_ui.saveAnswer = u16(inputs.dir / "second.p2v");
  m_ui.boxes.clear();
  bool wavFree = false;
  // -1 is no position that the check accepts, so a box that did not come does not pass as a bar at
  // 0.
  int barDuringBox = -1;
  m_ui.onBox = [&](const ScriptedUi::Box&) {
    barDuringBox = progressPosition();
    try {
      // An exclusive open fails while another handle to the file is open, which tells whether the
      // command has let go of the WAV file. The failure is caught here and turned into a flag, so
      // that it does not travel through the dialog's code.
      File::openRead(inputs.wav, Sharing::kExclusive).close();
      wavFree = true;
    } catch (const Failure&) {
      wavFree = false;
    }
  };
  click(IDC_CREATE_VIDEO);

  ASSERT_EQ(m_ui.boxes.size(), 1u);
  const std::u16string& box = m_ui.boxes[0].text;
  const std::u16string rule = u"\r\n" + std::u16string(16, u'\u2014') + u"\r\n";
  // The box begins with the fixed sentence, then a rule of 16 em dashes on a line of its own. The
  // advice comes below it and names the missing file.
  EXPECT_EQ(box.rfind(u"BMP File read fail 1." + rule, 0), 0u) << toUtf8(box);
  EXPECT_NE(box.find(u"frame0001.bmp"), std::u16string::npos) << toUtf8(box);
  EXPECT_EQ(m_ui.boxes[0].type, static_cast<UINT>(MB_OK));
  EXPECT_TRUE(wavFree) << "the WAV file is held while the box is open";
  EXPECT_EQ(barDuringBox, 0);
  EXPECT_EQ(progressPosition(), 0);

  // A cancelled run leaves the bar at 0 too.
  testing::writeSeries(inputs.dir.path(), "frame", ".bmp", 0, 2, 1000, 8, 8);
  // The frame is back on disk, so this run completes and fills the bar again before the cancelled
  // one.
  m_ui.saveAnswer = u16(inputs.dir / "third.p2v");
  m_ui.onBox = nullptr;
  click(IDC_CREATE_VIDEO);
  ASSERT_EQ(progressPosition(), 2);
  // Without an answer the save request counts as cancelled, and the bar that the run before left
  // at 2 must go back to 0.
  m_ui.saveAnswer.reset();
  click(IDC_CREATE_VIDEO);
  EXPECT_EQ(progressPosition(), 0);
}

// The same inputs as a Linux kelvaro-cli run that tools/windows-test made:
// KELVARO_REFERENCE_DIR holds tone.wav, frame0000.bmp .. and linux.p2v.
TEST_F(DialogTest, CreateVideoMatchesTheLinuxCliByteForByte) {
  const char* folder = std::getenv("KELVARO_REFERENCE_DIR");
  // A variable that is set but empty counts as not set.
  if (!folder || !*folder) GTEST_SKIP() << "KELVARO_REFERENCE_DIR is not set (tools/windows-test sets it)";
  const std::filesystem::path dir(folder);
  const char* last = std::getenv("KELVARO_REFERENCE_LAST");
  // A failure and not a skip: once the folder is given, the name of the last frame has to come
  // with it.
  ASSERT_NE(last, nullptr);
  m_ui.openAnswers.push_back(u16(dir / last));
  m_ui.openAnswers.push_back(u16(dir / "tone.wav"));
  click(IDC_FIND_LAST_BITMAP);
  click(IDC_FIND_WAV);
  setText(IDC_FRAME_RATE, u"24");
  // The last character, U+4E2D, has no place in Windows-1252, unlike the two before it, so the
  // comparison also covers what both programs do with such a character.
  setText(IDC_VIDEO_TITLE, u"Caf\u00E9 \u20AC \u4E2D");
  const std::filesystem::path output = std::filesystem::path(::testing::TempDir()) / "kelvaro-dialog-linux-check.p2v";
  // A file left by an earlier run could match the reference by itself, so it is removed first.
  std::filesystem::remove(output);
  m_ui.saveAnswer = u16(output);
  click(IDC_CREATE_VIDEO);
  ASSERT_FALSE(m_ui.boxes.empty());
  EXPECT_EQ(m_ui.boxes.back().text, u"Video creation complete.");
  const Bytes linux = testing::readFile(dir / "linux.p2v");
  // Two empty files would be equal, so the reference must hold something.
  EXPECT_FALSE(linux.empty());
  // The comparison is made inside EXPECT_TRUE, because EXPECT_EQ would print the bytes of both
  // files on a mismatch.
  EXPECT_TRUE(testing::readFile(output) == linux) << "the dialog's file differs from the Linux kelvaro-cli's";
  std::filesystem::remove(output);
}

// ---- The system's own boxes and file dialogs -------------------------------

// Answers the window that activates with the caption, as a user's click
// would, and notes that it came.
std::u16string g_closeCaption;
// Counts activations and not windows. Each step of the test sets it back to 0 and asks for at
// least 1.
int g_closedCount = 0;

// Closes the system's own windows in the way aboutHook closes the program's: it waits for the
// activation of a window with the caption in g_closeCaption and posts the answer. A window with
// another caption is left alone and would keep its call waiting.
LRESULT CALLBACK closeHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    HWND window = reinterpret_cast<HWND>(wParam);
    if (windowText(window) == g_closeCaption) {
      ++g_closedCount;
      // A box is answered with its OK button; a file dialog with its close box.
      if (g_closeCaption == u"Kelvaro test box") {
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      } else {
        PostMessageW(window, WM_CLOSE, 0, 0);
      }
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(SystemUiTest, BoxesAndFileDialogsComeAndGo) {
  // The shell's dialogs need COM on this thread, in a single-threaded apartment. The result is
  // kept because CoUninitialize may only be paired with a call that succeeded; S_FALSE, for a
  // thread already set up, counts as success.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  HHOOK hook = SetWindowsHookExW(WH_CBT, closeHook, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  ModalUi& ui = systemModalUi();

  g_closeCaption = u"Kelvaro test box";
  g_closedCount = 0;
  // The caption passed in is also the one the hook waits for, so the box is answered with OK as
  // soon as it is activated.
  EXPECT_EQ(ui.messageBox(nullptr, u"Video creation complete.", g_closeCaption, MB_OK), IDOK);
  EXPECT_GE(g_closedCount, 1);  // it came (activation may be reported more than once)

  // Closed without a choice: nothing, however the dialog was set up.
  g_closeCaption = u"Open";
  g_closedCount = 0;
  // The hook knows this dialog by the title it shows, so g_closeCaption must match that title, or
  // the call would not return.
  EXPECT_EQ(ui.openFile(nullptr, kBitmapFilter), std::nullopt);
  EXPECT_GE(g_closedCount, 1);  // it came (activation may be reported more than once)
  g_closeCaption = u"Save";
  g_closedCount = 0;
  EXPECT_EQ(ui.saveFile(nullptr, SaveRequest{kP2vSaveFilter, kP2vDefaultExtension, kP2vInitialName, true}),
            std::nullopt);
  EXPECT_GE(g_closedCount, 1);  // it came (activation may be reported more than once)
  // The folder picker carries the title it is given.
  g_closeCaption = u"Check Card: a folder on the card";
  g_closedCount = 0;
  // The test passes in the title that the hook looks for, so the call ends only if the picker
  // really shows it.
  EXPECT_EQ(ui.pickFolder(nullptr, g_closeCaption), std::nullopt);
  EXPECT_GE(g_closedCount, 1);  // it came (activation may be reported more than once)

  UnhookWindowsHookEx(hook);
  if (SUCCEEDED(com)) CoUninitialize();
}

// ---- Kelvaro.exe itself ----------------------------------------------------

struct FoundWindow {
  // process and caption say what to look for; window is the answer and stays null when nothing
  // matched.
  DWORD process;
  std::u16string caption;
  HWND window = nullptr;
};

// Called for each top-level window. The process, the visibility and the caption must all match,
// which leaves out hidden windows and those of other programs with the same caption. FALSE ends
// the search at the first match.
BOOL CALLBACK findWindowOf(HWND window, LPARAM foundPointer) {
  auto& found = *reinterpret_cast<FoundWindow*>(foundPointer);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == found.process && IsWindowVisible(window) && windowText(window) == found.caption) {
    found.window = window;
    return FALSE;
  }
  return TRUE;
}

// The program starts in its own time, so its window is looked for again every 100 milliseconds.
// After 300 attempts, about 30 seconds, the answer is null.
HWND waitForWindow(DWORD process, const std::u16string& caption) {
  for (int i = 0; i < 300; ++i) {
    FoundWindow found{process, caption};
    EnumWindows(findWindowOf, reinterpret_cast<LPARAM>(&found));
    if (found.window) return found.window;
    Sleep(100);
  }
  return nullptr;
}

// Starts the executable (copied under name), returns its process.
PROCESS_INFORMATION start(const std::filesystem::path& exe, const std::wstring& arguments) {
  // The path is quoted because it may hold spaces, as "Propeller Movie.exe" does; without the
  // quotes the program would see its own name split in two.
  std::wstring commandLine = L"\"" + exe.wstring() + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line it is given, so it gets the buffer of a local
  // string and not a constant.
  if (!CreateProcessW(exe.wstring().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    ADD_FAILURE() << "CreateProcess failed: " << GetLastError();
  }
  // After a failure the handles are still null, and the callers check hProcess for that. After a
  // success the caller has to close both handles.
  return process;
}

std::filesystem::path kelvaroExe() { return std::filesystem::path(KELVARO_EXE_PATH); }

TEST(ExecutableTest, StartsIgnoresItsCommandLineAndEndsWithTheDialog) {
  ASSERT_TRUE(std::filesystem::exists(kelvaroExe())) << kelvaroExe();
  struct Case {
    const char* name;
    std::wstring arguments;
    // Both ways of ending are covered, one with each of the two command lines.
    UINT closeWith;  // WM_CLOSE (the close box) or WM_COMMAND IDOK (Quit)
  };
  const Case cases[] = {{"NoArguments", L"", WM_CLOSE}, {"Arguments", L"--restart /x C:\\y.wav", WM_COMMAND}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PROCESS_INFORMATION process = start(kelvaroExe(), c.arguments);
    ASSERT_NE(process.hProcess, nullptr);
    HWND window = waitForWindow(process.dwProcessId, u"Kelvaro");
    ASSERT_NE(window, nullptr) << "no Kelvaro window";
    // Window handles are valid across processes, so the control can be found from here.
    HWND rate = GetDlgItem(window, IDC_FRAME_RATE);
    wchar_t shown[16] = {};
    // Another process's control: only WM_GETTEXT itself asks the control.
    SendMessageW(rate, WM_GETTEXT, 16, reinterpret_cast<LPARAM>(shown));
    EXPECT_EQ(std::wstring(shown), L"30");
    if (c.closeWith == WM_CLOSE) {
      PostMessageW(window, WM_CLOSE, 0, 0);
    } else {
      PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
    // The process must end by itself within 30 seconds of its dialog being closed.
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    // Starts at 1, so a query that fails does not pass for an exit code of 0.
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
}

TEST(ExecutableTest, RenamedExecutableNamesItsMessageBoxes) {
  TempDir dir;
  // The copy's name differs from the window's caption, so the box can only get this caption from
  // the executable's file name. The space in it also tries the quoting in start.
  const std::filesystem::path renamed = dir / "Propeller Movie.exe";
  std::filesystem::copy_file(kelvaroExe(), renamed);
  PROCESS_INFORMATION process = start(renamed, L"");
  ASSERT_NE(process.hProcess, nullptr);
  HWND window = waitForWindow(process.dwProcessId, u"Kelvaro");
  ASSERT_NE(window, nullptr);
  // Show Info Only with an empty WAV box: the error report names no file.
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_SHOW_INFO_ONLY, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, IDC_SHOW_INFO_ONLY)));
  // The click above is posted because a sent one would hold this thread until the box closed, and
  // it is this thread that closes it. The expected caption is the file's name without .exe.
  HWND box = waitForWindow(process.dwProcessId, u"Propeller Movie");
  EXPECT_NE(box, nullptr) << "no message box captioned with the executable's name";
  if (box) PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  // Gives the box time to go before the main window is told to close, as a window is disabled
  // while its modal box is open.
  Sleep(200);
  PostMessageW(window, WM_CLOSE, 0, 0);
  // A program that is still running keeps its executable from being deleted, and the copy lies in
  // the test's own folder. So it is ended by force, and the test fails.
  if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
    ADD_FAILURE() << "the renamed executable did not end";
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}


// ---- The Import Video window, running the real kelvaro-cli-import.exe -----

// KELVARO_IMPORT_CLIPS (tools/windows-test makes it): short.avi, a second of
// MJPEG and PCM; long.avi, ten minutes of a tiny MJPEG picture.
std::optional<std::filesystem::path> importClips() {
  // An empty value is taken like a missing one; the test that needs the clips then skips itself.
  const char* folder = std::getenv("KELVARO_IMPORT_CLIPS");
  if (!folder || !*folder) return std::nullopt;
  return std::filesystem::path(folder);
}

// Splits a command line with the system's own parser, so that a test can compare words and need
// not know how they were quoted.
std::vector<std::u16string> commandWords(const std::wstring& line) {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::u16string> out;
  for (int i = 0; i < count; ++i) out.push_back(fromWide(words[i]));
  // The array and its strings are one block, freed by one call, so the words are copied out before
  // it.
  LocalFree(words);
  return out;
}

std::vector<std::string> filesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // A directory is listed in no fixed order; sorting lets the result be compared with a written
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

// The same arrangement as DialogTest, for the Import Video window, which is opened directly and
// given the path of the real import program. The window is ended in TearDown, before the members
// such as m_dir are destroyed.
class ImportVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_window = std::make_unique<CImportVideoDlg>(m_ui, KELVARO_IMPORT_EXE_PATH);
    ASSERT_NE(m_window->Create(), nullptr) << "no window: is there a display?";
    pump();
  }
  void TearDown() override { m_window.reset(); }

  HWND item(int id) const { return GetDlgItem(m_window->hwnd(), id); }
  std::u16string text(int id) const { return windowText(item(id)); }
  // Typed by the user: the box notifies the window.
  void setText(int id, const std::u16string& value) {
    SetWindowTextW(item(id), wide(value));
    pump();
  }
  void click(int id) {
    SendMessageW(item(id), BM_CLICK, 0, 0);
    pump();
  }
  void pump() { pumpMessages(m_window->hwnd()); }
  // Messages until until() holds; each wait ends with the next message.
  void pumpUntil(const std::function<bool()>& until) {
    // The queue is emptied before the condition is tested, and the thread sleeps only while the
    // condition does not hold. There is no time limit, so the condition has to cover a run that
    // ends early as well.
    for (pump(); !until(); pump()) MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
  }
  int progressPosition() const { return static_cast<int>(SendMessageW(item(IDC_IMPORT_PROGRESS), PBM_GETPOS, 0, 0)); }
  int progressMaximum() const {
    // With FALSE the message returns the upper limit, and no structure is needed for it.
    return static_cast<int>(SendMessageW(item(IDC_IMPORT_PROGRESS), PBM_GETRANGE, FALSE, 0));
  }

  ScriptedUi m_ui;
  std::unique_ptr<CImportVideoDlg> m_window;
  TempDir m_dir;
};

TEST_F(ImportVideoTest, OpensWithTheDefaultsAndSavesNextToTheVideo) {
  EXPECT_EQ(windowText(m_window->hwnd()), u"Import Video");
  const std::pair<int, const char16_t*> texts[] = {
      {IDC_IMPORT_SOURCE, u""}, {IDC_IMPORT_OUTPUT, u""}, {IDC_IMPORT_WIDTH, u"320"},
      {IDC_IMPORT_HEIGHT, u"240"}, {IDC_IMPORT_FRAME_RATE, u""}, {IDC_IMPORT_STATUS, u""},
      {IDOK, u"&Import"}, {IDCANCEL, u"Cancel"},
  };
  for (const auto& [id, expected] : texts) {
    SCOPED_TRACE(id);
    EXPECT_EQ(text(id), expected);
  }
  // Three ways to fit the picture, with the first chosen; the command line test shows that entry 0
  // stands for letterbox.
  EXPECT_EQ(SendMessageW(item(IDC_IMPORT_FIT), CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageW(item(IDC_IMPORT_FIT), CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(progressPosition(), 0);

  // A video typed or picked: NAME.p2v in its folder, until Save as is changed.
  setText(IDC_IMPORT_SOURCE, u"C:\\clips\\holiday clip.mp4");
  // Only the extension is replaced; the folder and the space in the name stay.
  EXPECT_EQ(text(IDC_IMPORT_OUTPUT), u"C:\\clips\\holiday clip.p2v");
  m_ui.openAnswers.push_back(u"D:\\v\\intro.avi");
  click(IDC_IMPORT_BROWSE);
  EXPECT_EQ(m_ui.openFilters.size(), 1u);
  EXPECT_EQ(text(IDC_IMPORT_SOURCE), u"D:\\v\\intro.avi");
  // The output was derived and not chosen by the user, so it follows the new video.
  EXPECT_EQ(text(IDC_IMPORT_OUTPUT), u"D:\\v\\intro.p2v");
  m_ui.saveAnswer = u"E:\\card\\x.p2v";
  click(IDC_IMPORT_CHANGE);
  EXPECT_EQ(text(IDC_IMPORT_OUTPUT), u"E:\\card\\x.p2v");

  // No video: the window says so and starts nothing.
  setText(IDC_IMPORT_SOURCE, u"");
  click(IDOK);
  ASSERT_EQ(m_ui.boxes.size(), 1u);
  EXPECT_EQ(m_ui.boxes[0].text, u"Choose a video to import.");
  EXPECT_FALSE(m_window->running());
}

// The command line splits back into the words a user would type, whatever
// the names hold.
TEST_F(ImportVideoTest, TheCommandLineSplitsBackIntoItsWords) {
  struct Case {
    const char* name;
    std::u16string source;
    std::u16string output;
    bool replace;
    std::u16string frameRate;
    int fit;
    std::vector<std::u16string> words;  // after the program's name
  };
  // The cases try what quoting has to get right. A path with a space needs quotes, and inside them
  // a backslash at the very end, as in the third output, would swallow the closing quote unless it
  // were doubled; the same goes for backslashes before a quote in the name.
  const std::vector<Case> cases = {
      {"plain", u"C:\\a.mp4", u"C:\\a.p2v", false, u"", 0,
       {u"import", u"--progress-stream", u"--output", u"C:\\a.p2v", u"--size", u"320x240", u"--fit", u"letterbox", u"--",
        u"C:\\a.mp4"}},
      {"spaces, a dash, replace, a frame rate, crop", u"C:\\my clips\\-x.mp4", u"C:\\my clips\\out put.p2v", true,
       u"25", 1,
       {u"import", u"--progress-stream", u"--output", u"C:\\my clips\\out put.p2v", u"--force", u"--size",
        u"320x240", u"--fit", u"crop", u"--frame-rate", u"25", u"--", u"C:\\my clips\\-x.mp4"}},
      {"backslashes before a quote and at the end, stretch", u"C:\\a\\\\\"b", u"C:\\out dir\\", false, u"0", 2,
       {u"import", u"--progress-stream", u"--output", u"C:\\out dir\\", u"--size", u"320x240", u"--fit", u"stretch",
        u"--", u"C:\\a\\\\\"b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // commandLine takes the paths and the replace choice as arguments but the frame rate and the
    // fit from the controls, so these are set first. An empty rate and a rate of 0 both leave out
    // --frame-rate.
    setText(IDC_IMPORT_FRAME_RATE, c.frameRate);
    SendMessageW(item(IDC_IMPORT_FIT), CB_SETCURSEL, static_cast<WPARAM>(c.fit), 0);
    std::vector<std::u16string> words = commandWords(m_window->commandLine(c.source, c.output, c.replace));
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words.front(), fromWide(KELVARO_IMPORT_EXE_PATH));
    // The program's own path is checked above and taken off, so the rest can be compared with the
    // case's words.
    words.erase(words.begin());
    EXPECT_EQ(words, c.words);
  }
}

// No kelvaro-cli-import.exe where the window looks: the box names the place.
TEST_F(ImportVideoTest, AMissingImportProgramIsNamedWithThePlaceLookedIn) {
  const std::filesystem::path program = m_dir / "gone" / "kelvaro-cli-import.exe";
  // The fixture's window is replaced by one that looks for the program in a folder that does not
  // exist.
  m_window = std::make_unique<CImportVideoDlg>(m_ui, program.wstring());
  ASSERT_NE(m_window->Create(), nullptr);
  pump();
  setText(IDC_IMPORT_SOURCE, u16(m_dir / "a.mp4"));
  click(IDOK);
  // The check comes before any process is started, so no run is going when the box shows.
  EXPECT_FALSE(m_window->running());
  ASSERT_EQ(m_ui.boxes.size(), 1u);
  EXPECT_EQ(m_ui.boxes[0].text, u"Video import needs kelvaro-cli-import.exe, which is not at " + u16(program) +
                                    u". Kelvaro's zip holds it beside Kelvaro.exe: unpack the zip again.");
  EXPECT_NE(m_ui.boxes[0].type & MB_ICONSTOP, 0u);
}

// Every ending: a video written whole, one that cannot be read (its reason
// in a box, nothing left), and a run cancelled (nothing left, no box).
TEST_F(ImportVideoTest, CompletedFailedAndCancelledRuns) {
  const std::optional<std::filesystem::path> clips = importClips();
  if (!clips) GTEST_SKIP() << "KELVARO_IMPORT_CLIPS is not set (tools/windows-test sets it)";
  struct Case {
    const char* name;
    const char* clip;  // nullptr: bytes of no video
    // Used for both the width and the height. The same long clip is stopped by a cancel at 32 and
    // is expected to be refused at 4096.
    const char16_t* size;
    bool cancel;
    const char16_t* status;
    bool written;
    bool tooLarge;  // the box has the window's words for it
  };
  const std::vector<Case> cases = {
      {"completed", "short.avi", u"32", false, u"Done.", true, false},
      {"failed", nullptr, u"32", false, u"", false, false},
      {"cancelled", "long.avi", u"32", true, u"Cancelled: nothing was written.", false, false},
      {"too large for FAT32", "long.avi", u"4096", false, u"", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case, so that the list of its files shows what that one run left behind.
    const std::filesystem::path folder = m_dir / c.name;
    std::filesystem::create_directories(folder);
    const std::filesystem::path source = folder / "my clip.avi";
    if (c.clip) {
      std::filesystem::copy_file(*clips / c.clip, source);
    } else {
      // The file exists and has the right extension, so the window starts a run; the failure then
      // comes from the contents.
      kelvaro::testing::writeFile(source, Bytes(3000, 0x55));
    }
    m_ui.boxes.clear();
    setText(IDC_IMPORT_SOURCE, u16(source));
    // The checks below look for this name, so the case cannot go on if the window chose another.
    ASSERT_EQ(text(IDC_IMPORT_OUTPUT), u16(folder / "my clip.p2v"));
    setText(IDC_IMPORT_WIDTH, c.size);
    setText(IDC_IMPORT_HEIGHT, c.size);
    click(IDOK);
    // Only a running import can be waited for. If it did not start, the text of the last box is
    // printed as the reason.
    ASSERT_TRUE(m_window->running()) << (m_ui.boxes.empty() ? std::string() : toUtf8(m_ui.boxes.back().text));
    EXPECT_FALSE(IsWindowEnabled(item(IDOK)));
    EXPECT_FALSE(IsWindowEnabled(item(IDC_IMPORT_SOURCE)));
    if (c.cancel) {
      // The cancel waits until the bar has moved, so it meets a run that is really under way. The
      // second condition ends the wait if the run is over first, and the next line reports that.
      pumpUntil([&] { return progressPosition() > 0 || !m_window->running(); });
      ASSERT_TRUE(m_window->running()) << "the run ended before it could be cancelled";
      click(IDCANCEL);
      // The click only asks for the end: the status says so while the run is still winding up.
      EXPECT_EQ(text(IDC_IMPORT_STATUS), u"Cancelling...");
    }
    // The run is over only when the window has been told so through its messages, so they are
    // pumped until then.
    pumpUntil([&] { return !m_window->running(); });
    EXPECT_EQ(text(IDC_IMPORT_STATUS), c.status);
    EXPECT_EQ(text(IDCANCEL), u"Close");
    EXPECT_TRUE(IsWindowEnabled(item(IDOK)));
    if (c.written) {
      ASSERT_EQ(m_ui.boxes.size(), 1u);
      EXPECT_EQ(m_ui.boxes[0].text, u"Video creation complete.");
      EXPECT_EQ(progressPosition(), progressMaximum());
      // The video and its source are the only files there, so a completed run leaves no working
      // file behind.
      EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"my clip.avi", "my clip.p2v"}));
      const Bytes file = kelvaro::testing::readFile(folder / "my clip.p2v");
      EXPECT_GT(file.size(), 512u);
    } else {
      EXPECT_EQ(progressPosition(), 0);
      // Only the source is left: neither a failed nor a cancelled run keeps a partly written
      // video.
      EXPECT_EQ(filesIn(folder), std::vector<std::string>{"my clip.avi"});
      if (c.cancel) {
        EXPECT_TRUE(m_ui.boxes.empty());
      } else {
        ASSERT_EQ(m_ui.boxes.size(), 1u);
        EXPECT_NE(m_ui.boxes[0].type & MB_ICONSTOP, 0u);
        const std::string box = toUtf8(m_ui.boxes[0].text);
        if (!c.tooLarge) {
          EXPECT_NE(box.find("my clip.avi"), std::string::npos) << box;
        }
        // The left side asks whether the box begins with the sentence and is compared with the
        // case, so the sentence must be there for the video that is too large and must be absent
        // for the other failure.
        EXPECT_EQ(box.rfind("The video is too long for one file on a FAT32 card (4 GiB).", 0) == 0, c.tooLarge)
            << box;
      }
    }
  }
  // Close once no run is going.
  click(IDCANCEL);
  // During a run this button cancelled the import and left the window open; with no run going it
  // closes the window.
  EXPECT_EQ(m_window->result(), IDCANCEL);
}

}  // namespace
}  // namespace kelvaro::win32
