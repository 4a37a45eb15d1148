// The executable's identity as its resources carry it: dialog templates 102
// and 100 control by control, string 101, icon group 128, the version block
// and the manifest. The templates are read back from the linked resources.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dialog/control_ids.h"
#include "dialog/dialog_template.h"
#include "platform/little_endian.h"
#include "platform/text.h"
#include "res/resource.h"
#include "support/dialog_resource.h"

namespace kelvaro {
namespace {

using little_endian::loadLe16;
using little_endian::loadLe32;

// Reads the resources linked into the running executable and compares them with expected values
// written out here. Dialog bytes go from resourceBytes through readTemplate, which parses them, to
// expectControls or to the comparison with the shared description; the icon and manifest tests
// work on the raw bytes. The version test takes another way and queries the executable as a file.
// The style constants are compared at compile time, so a mismatch there stops the build before a
// test can run.
constexpr WORD kEnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// Gives a pointer into the loaded module and the size in bytes, or null and 0 when the resource is
// missing. The caller frees nothing, and the pointer stays good as long as the module is loaded.
std::pair<const std::uint8_t*, std::size_t> resourceBytes(LPCWSTR type, LPCWSTR name) {
  HMODULE module = GetModuleHandleW(nullptr);
  // Asks for the US English entry explicitly, so that the user's language on the test machine does
  // not choose the resource.
  HRSRC found = FindResourceExW(module, type, name, kEnglishUs);
  if (!found) return {nullptr, 0};
  HGLOBAL loaded = LoadResource(module, found);
  // LoadResource gives no ordinary memory handle: LockResource merely turns it into a pointer, and
  // there is nothing to unlock afterwards.
  return {static_cast<const std::uint8_t*>(LockResource(loaded)), SizeofResource(module, found)};
}

using Control = testing::DialogResourceControl;
using Template = testing::DialogResource;

Template readTemplate(int id) {
  const auto [bytes, size] = resourceBytes(RT_DIALOG, MAKEINTRESOURCEW(id));
  if (!bytes) {
    // Not fatal, because a function that returns a value cannot use a fatal assertion. The empty
    // template returned next then fails the caller's comparisons too.
    ADD_FAILURE() << "no dialog template " << id;
    return {};
  }
  EXPECT_GT(size, 26u);
  return testing::parseDialogResource(bytes, size);
}

// Compares by position, not by id: several static controls share the id -1, and the order in a
// template is also the tab order, so a swapped pair counts as a difference.
void expectControls(const Template& t, const std::vector<Control>& expected) {
  // Guards the indexing below. It leaves only this function; the calling test goes on.
  ASSERT_EQ(t.controls.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Control& want = expected[i];
    const Control& got = t.controls[i];
    SCOPED_TRACE("control " + std::to_string(i + 1) + " (" + toUtf8(want.text) + ")");
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.className, want.className);
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.cx, want.cx);
    EXPECT_EQ(got.cy, want.cy);
    // Printed in hex as well, since a missing style bit is hard to see in a decimal number.
    EXPECT_EQ(got.style, want.style) << std::hex << got.style << " != " << want.style;
    // Compared with zero for each control; the exStyle of the expected entry is not looked at.
    EXPECT_EQ(got.exStyle, 0u);
  }
}

// Unsigned, so that the styles ORed onto it are unsigned too, whatever the type of the system's
// macros.
constexpr std::uint32_t kChild = WS_CHILD;

TEST(DialogTemplateTest, MainDialog102) {
  const Template t = readTemplate(IDD_KELVARO_DIALOG);
  EXPECT_EQ(t.style, static_cast<std::uint32_t>(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                                                DS_SETFONT | DS_FIXEDSYS));
  EXPECT_EQ(t.exStyle, static_cast<std::uint32_t>(WS_EX_APPWINDOW));
  EXPECT_EQ(t.caption, u"Kelvaro");
  EXPECT_EQ(t.menu, u"");
  EXPECT_EQ(t.windowClass, u"");
  // Compared as one vector so that a failure prints the whole rectangle. The numbers are dialog
  // units, which scale with the font, not pixels.
  EXPECT_EQ(std::vector<int>({t.x, t.y, t.cx, t.cy}), std::vector<int>({0, 0, 435, 398}));
  EXPECT_EQ(t.pointSize, 8);
  EXPECT_EQ(t.font, u"MS Shell Dlg");
  const std::uint32_t v = WS_VISIBLE, tab = WS_TABSTOP, border = WS_BORDER;
  // BS_PUSHBUTTON is zero and merely names the kind: the value is 0x40000000 + 0x10000000 +
  // 0x00010000 = 0x50010000.
  const std::uint32_t button = kChild | v | tab | BS_PUSHBUTTON;
  // The border adds 0x00800000 and the horizontal scrolling 0x80, which makes 0x50810080.
  const std::uint32_t edit = kChild | v | border | tab | ES_AUTOHSCROLL;
  // Listed in template order, which is neither the order on the screen nor that of the ids. Cancel
  // is there without WS_VISIBLE, so it exists as a control but is not shown.
  expectControls(
      t, {
             {IDOK, u"Button", u"Quit", 300, 372, 50, 14, kChild | v | tab | BS_DEFPUSHBUTTON, 0},
             {IDCANCEL, u"Button", u"Cancel", 359, 372, 50, 14, kChild | tab | BS_PUSHBUTTON, 0},
             {-1, u"Static", u"Find Bmps and Wav and then create video", 12, 6, 180, 8,
              kChild | v | WS_GROUP | SS_CENTER, 0},
             {IDC_FIND_FIRST_BITMAP, u"Button", u"Find First Bitmap", 12, 102, 86, 25, button | WS_DISABLED, 0},
             {IDC_FIND_WAV, u"Button", u"Find Wav", 12, 186, 86, 25, button, 0},
             {IDC_CREATE_VIDEO, u"Button", u"Create Video", 12, 276, 86, 31, button, 0},
             {IDC_FIRST_BITMAP_PATH, u"Edit", u"", 108, 108, 204, 18, edit | WS_DISABLED, 0},
             {IDC_WAV_PATH, u"Edit", u"", 108, 186, 204, 18, edit, 0},
             {IDC_LOG, u"Edit", u"", 108, 276, 204, 60, edit | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL, 0},
             {IDC_FIND_LAST_BITMAP, u"Button", u"Find Last Bitmap", 12, 138, 86, 25, button, 0},
             {IDC_LAST_BITMAP_PATH, u"Edit", u"", 108, 138, 204, 18, edit, 0},
             {IDC_SHOW_INFO_ONLY, u"Button", u"Show Info Only", 12, 312, 86, 25, button, 0},
             {IDC_FRAME_RATE, u"Edit", u"", 108, 48, 108, 18, edit, 0},
             {-1, u"Static", u"Frame Rate:", 48, 48, 48, 8, kChild | v | WS_GROUP | SS_LEFT, 0},
             {IDC_PROGRESS, u"msctls_progress32", u"", 48, 348, 336, 12, kChild | v | border, 0},
             {IDC_FIRST_IS_ZERO, u"Button", u"First image filename ends in all zeros", 12, 78, 150, 18,
              kChild | v | tab | BS_AUTOCHECKBOX, 0},
             {-1, u"Static", u"Video Title:", 42, 222, 48, 8, kChild | v | WS_GROUP | SS_RIGHT, 0},
             {IDC_VIDEO_TITLE, u"Edit", u"", 108, 216, 204, 18, edit, 0},
             {IDC_VIDEO_DESCRIPTION, u"Edit", u"", 108, 246, 204, 18, edit, 0},
             {-1, u"Static", u"Video Description:", 30, 246, 66, 8, kChild | v | WS_GROUP | SS_RIGHT, 0},
         });
}

TEST(DialogTemplateTest, AboutBox100) {
  const Template t = readTemplate(IDD_ABOUTBOX);
  EXPECT_EQ(t.style,
            static_cast<std::uint32_t>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS));
  EXPECT_EQ(t.exStyle, 0u);
  EXPECT_EQ(t.caption, u"About Kelvaro");
  EXPECT_EQ(std::vector<int>({t.x, t.y, t.cx, t.cy}), std::vector<int>({0, 0, 170, 62}));
  EXPECT_EQ(t.pointSize, 8);
  EXPECT_EQ(t.font, u"MS Shell Dlg");
  // The icon control's text is a resource number written as # and decimal digits, here the icon
  // group that IconTest reads.
  expectControls(t, {
                        {-1, u"Static", u"#128", 14, 14, 21, 20, kChild | WS_VISIBLE | SS_ICON, 0},
                        {-1, u"Static", u"Kelvaro, Version 1.0", 42, 14, 114, 8,
                         kChild | WS_VISIBLE | WS_GROUP | SS_LEFT | SS_NOPREFIX, 0},
                        {IDOK, u"Button", u"OK", 113, 41, 50, 14,
                         kChild | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
                    });
}

// The one description of both templates (src/dialog, which the Qt dialogs
// are built from) against what the resource script compiled to.
TEST(DialogTemplateTest, ResourcesMatchTheDescription) {
  for (const DialogTemplate* description : {&kKelvaroDialogTemplate, &kAboutDialogTemplate}) {
    // The loop runs the same check for both templates, so the trace has to say which one failed.
    SCOPED_TRACE(description->id);
    testing::expectDialogMatches(readTemplate(description->id), *description);
  }
  // StringTableTest expects the same text for IDS_ABOUTBOX, so the two constants must lead to the
  // same string.
  EXPECT_EQ(loadString(kIdsAboutBox), u"&About Kelvaro...");
}

// The description's style values and standard ids are the system's.
static_assert(kIdOk == IDOK && kIdCancel == IDCANCEL);
// Some of these share their bits: WS_MINIMIZEBOX equals WS_GROUP (0x00020000) and WS_MAXIMIZEBOX
// equals WS_TABSTOP (0x00010000). Which one is meant depends on whether the window is a top-level
// window or a control.
static_assert(style::kWsPopup == WS_POPUP && style::kWsChild == WS_CHILD && style::kWsVisible == WS_VISIBLE &&
              style::kWsDisabled == WS_DISABLED && style::kWsCaption == WS_CAPTION && style::kWsBorder == WS_BORDER &&
              style::kWsVScroll == WS_VSCROLL && style::kWsSysMenu == WS_SYSMENU &&
              style::kWsThickFrame == WS_THICKFRAME && style::kWsGroup == WS_GROUP && style::kWsTabStop == WS_TABSTOP &&
              style::kWsMinimizeBox == WS_MINIMIZEBOX && style::kWsMaximizeBox == WS_MAXIMIZEBOX);
static_assert(style::kDsModalFrame == DS_MODALFRAME && style::kDsSetFont == DS_SETFONT &&
              style::kDsFixedSys == DS_FIXEDSYS && style::kWsExAppWindow == WS_EX_APPWINDOW);
// The button kind is a number in the low bits, not a set of flags: BS_AUTOCHECKBOX is 3. It has to
// be masked with the type mask and compared, not tested bit by bit.
static_assert(style::kBsPushButton == BS_PUSHBUTTON && style::kBsDefPushButton == BS_DEFPUSHBUTTON &&
              style::kBsAutoCheckBox == BS_AUTOCHECKBOX && style::kBsTypeMask == BS_TYPEMASK);
// The same holds for static controls: SS_ICON is 3, which as bits would look like SS_CENTER (1)
// and SS_RIGHT (2) together. SS_NOPREFIX lies outside the mask and is a true flag.
static_assert(style::kSsLeft == SS_LEFT && style::kSsCenter == SS_CENTER && style::kSsRight == SS_RIGHT &&
              style::kSsIcon == SS_ICON && style::kSsTypeMask == SS_TYPEMASK && style::kSsNoPrefix == SS_NOPREFIX);
static_assert(style::kEsMultiline == ES_MULTILINE && style::kEsAutoVScroll == ES_AUTOVSCROLL &&
              style::kEsAutoHScroll == ES_AUTOHSCROLL);

TEST(StringTableTest, SystemMenuTextAndNoApplicationTitle) {
  wchar_t text[64] = {};
  // The count leaves out the terminating null and is 0 for a missing string, which would make the
  // text below empty.
  const int n = LoadStringW(GetModuleHandleW(nullptr), IDS_ABOUTBOX, text, 64);
  EXPECT_EQ(std::u16string(text, text + n), u"&About Kelvaro...");
  // No string 57344: the application's name comes from the executable's name.
  EXPECT_EQ(LoadStringW(GetModuleHandleW(nullptr), 57344, text, 64), 0);
}

TEST(IconTest, GroupHoldsTheEightImages) {
  const auto [bytes, size] = resourceBytes(RT_GROUP_ICON, MAKEINTRESOURCEW(IDR_MAINFRAME));
  ASSERT_NE(bytes, nullptr);
  // The count read next lies in the last two bytes of the six-byte header.
  ASSERT_GE(size, 6u);
  const std::uint16_t count = loadLe16(bytes + 4);
  // Each image has a 14-byte entry, so eight images make 6 + 14 * 8 = 118 bytes. A fatal check,
  // because the loop trusts count to stay inside the resource.
  ASSERT_EQ(size, 6u + 14u * count);
  // A multiset ignores the order of the images but still notices one that is there twice.
  std::multiset<std::pair<int, int>> images;  // (size, bits per pixel)
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = bytes + 6 + 14 * i;
    // The width is a single byte in which 0 stands for 256; the bits per pixel are the 16-bit
    // value at offset 6 of the entry.
    images.insert({entry[0] == 0 ? 256 : entry[0], loadLe16(entry + 6)});
  }
  const std::multiset<std::pair<int, int>> expected = {{48, 4}, {32, 4}, {48, 8}, {32, 8},
                                                       {16, 8}, {48, 32}, {32, 32}, {16, 32}};
  EXPECT_EQ(images, expected);
  // Reading the directory does not prove that its images can be loaded, so the system is asked for
  // the icon too. LoadIconW gives a shared icon that must not be destroyed.
  EXPECT_NE(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME)), nullptr);
}

std::wstring ownPath() {
  std::wstring path(32768, L'\0');
  // The buffer takes the longest path Windows allows, and the returned length, which leaves out
  // the null, cuts it to fit. On failure the length is 0 and the path empty.
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

TEST(VersionTest, FixedPartStringsAndTranslation) {
  const std::wstring path = ownPath();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  // fixed, text and translation all point into this block, so it must live, and keep its size,
  // until the last check.
  std::vector<std::uint8_t> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // Two 16-bit numbers to a field, the more significant one in the high half: 0x00010000 is 1.0
  // and the 0x00000001 below is 0.1, together 1.0.0.1.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
  // The mask says which flag bits are valid, and the zero in the next check that none of them,
  // such as debug or prerelease, is set.
  EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
  EXPECT_EQ(fixed->dwFileFlags, 0u);
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(fixed->dwFileSubtype, 0u);

  const std::pair<const wchar_t*, const char16_t*> strings[] = {
      {L"FileDescription", u"Kelvaro"},        {L"FileVersion", u"1.0.0.1"},     {L"InternalName", u"Kelvaro.exe"},
      {L"OriginalFilename", u"Kelvaro.exe"}, {L"ProductVersion", u"1.0.0.1"},
  };
  for (const auto& [key, value] : strings) {
    // The block's name is language and code page in hex: 0409 is US English and 04B0 is 1200,
    // Unicode. The translation entry checked at the end must hold the same pair, because programs
    // build this query from it.
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
    wchar_t* text = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&text), &length));
    EXPECT_EQ(std::u16string(text, text + std::wcslen(text)), value);
  }
  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                             &length));
  // For binary values the length is in bytes, so 4 means exactly one pair of 16-bit numbers; for
  // the strings above it would count characters.
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(translation[0], 0x0409);
  EXPECT_EQ(translation[1], 0x04B0);
}

TEST(ManifestTest, CommonControlsSixAsInvokerDpiAware) {
  // Number 1 is the id under which Windows looks for the manifest of an executable when it starts
  // the process.
  const auto [bytes, size] = resourceBytes(RT_MANIFEST, MAKEINTRESOURCEW(1));
  ASSERT_NE(bytes, nullptr);
  // The resource has no terminating null, so the size has to be passed along.
  const std::string text(reinterpret_cast<const char*>(bytes), size);
#ifdef _WIN64
  const char* architecture = "processorArchitecture=\"amd64\"";
#else
  const char* architecture = "processorArchitecture=\"x86\"";
#endif
  // Each part is searched for on its own, so order and layout of the manifest do not matter. The
  // last one starts at the closing bracket of the tag, which lets the element carry a namespace
  // attribute.
  for (const char* part : {"manifestVersion=\"1.0\"", "name=\"Microsoft.Windows.Common-Controls\"",
                           "version=\"6.0.0.0\"", architecture, "publicKeyToken=\"6595b64144ccf1df\"",
                           "language=\"*\"", "type=\"win32\"", "level=\"asInvoker\"", "uiAccess=\"false\"",
                           ">true</dpiAware>"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
}

}  // namespace
}  // namespace kelvaro
