// Templates 102 and 100, row by row in template order.
#include "dialog/dialog_template.h"

#include <array>

#include "dialog/control_ids.h"

namespace kelvaro {

using namespace style;

namespace {

// The single-line boxes share this. The log box spells out its own flags because it is multi-line
// and scrolls. Without kEsAutoHScroll an edit control stops taking characters once its visible
// width is full.
constexpr std::uint32_t kEditStyle = kWsVisible | kWsBorder | kWsTabStop | kEsAutoHScroll;
// kBsPushButton is 0 and adds no bit, so a push button can't be found by testing for a flag. The
// low bits have to be masked with kBsTypeMask and compared: 0 is a push button, 1 the default one,
// 3 a check box.
constexpr std::uint32_t kButtonStyle = kWsVisible | kWsTabStop | kBsPushButton;
// kSsRight is a value under kSsTypeMask, not a free flag: joined with kSsCenter it would give 1 |
// 2 = 3, which is kSsIcon.
constexpr std::uint32_t kRightLabelStyle = kWsVisible | kWsGroup | kSsRight;

//   id  kind  text  x  y  width  height  style  objectName
constexpr std::array kKelvaroControls = {
    ControlTemplate{kIdOk, ControlKind::kButton, u"Quit", 300, 372, 50, 14,
                    kWsVisible | kWsTabStop | kBsDefPushButton, "quit"},
    ControlTemplate{kIdCancel, ControlKind::kButton, u"Cancel", 359, 372, 50, 14,
                    kWsTabStop | kBsPushButton, "cancel"},
    ControlTemplate{kIdStatic, ControlKind::kStatic, u"Find Bmps and Wav and then create video", 12, 6, 180, 8,
                    kWsVisible | kWsGroup | kSsCenter, "heading"},
    ControlTemplate{kIdcFindFirstBitmap, ControlKind::kButton, u"Find First Bitmap", 12, 102, 86, 25,
                    kWsVisible | kWsDisabled | kWsTabStop | kBsPushButton, "findFirstBitmap"},
    ControlTemplate{kIdcFindWav, ControlKind::kButton, u"Find Wav", 12, 186, 86, 25, kButtonStyle, "findWav"},
    ControlTemplate{kIdcCreateVideo, ControlKind::kButton, u"Create Video", 12, 276, 86, 31, kButtonStyle,
                    "createVideo"},
    ControlTemplate{kIdcFirstBitmapPath, ControlKind::kEdit, u"", 108, 108, 204, 18, kEditStyle | kWsDisabled,
                    "firstBitmapPath"},
    ControlTemplate{kIdcWavPath, ControlKind::kEdit, u"", 108, 186, 204, 18, kEditStyle, "wavPath"},
    ControlTemplate{kIdcLog, ControlKind::kEdit, u"", 108, 276, 204, 60,
                    kWsVisible | kWsBorder | kWsVScroll | kWsTabStop | kEsMultiline | kEsAutoVScroll | kEsAutoHScroll,
                    "log"},
    ControlTemplate{kIdcFindLastBitmap, ControlKind::kButton, u"Find Last Bitmap", 12, 138, 86, 25, kButtonStyle,
                    "findLastBitmap"},
    ControlTemplate{kIdcLastBitmapPath, ControlKind::kEdit, u"", 108, 138, 204, 18, kEditStyle, "lastBitmapPath"},
    ControlTemplate{kIdcShowInfoOnly, ControlKind::kButton, u"Show Info Only", 12, 312, 86, 25, kButtonStyle,
                    "showInfoOnly"},
    ControlTemplate{kIdcFrameRate, ControlKind::kEdit, u"", 108, 48, 108, 18, kEditStyle, "frameRate"},
    ControlTemplate{kIdStatic, ControlKind::kStatic, u"Frame Rate:", 48, 48, 48, 8, kWsVisible | kWsGroup | kSsLeft,
                    "frameRateLabel"},
    ControlTemplate{kIdcProgress, ControlKind::kProgressBar, u"", 48, 348, 336, 12, kWsVisible | kWsBorder,
                    "progress"},
    ControlTemplate{kIdcFirstIsZero, ControlKind::kButton, u"First image filename ends in all zeros", 12, 78, 150, 18,
                    kWsVisible | kWsTabStop | kBsAutoCheckBox, "firstIsZero"},
    ControlTemplate{kIdStatic, ControlKind::kStatic, u"Video Title:", 42, 222, 48, 8, kRightLabelStyle, "titleLabel"},
    ControlTemplate{kIdcTitle, ControlKind::kEdit, u"", 108, 216, 204, 18, kEditStyle, "title"},
    ControlTemplate{kIdcDescription, ControlKind::kEdit, u"", 108, 246, 204, 18, kEditStyle, "description"},
    ControlTemplate{kIdStatic, ControlKind::kStatic, u"Video Description:", 30, 246, 66, 8, kRightLabelStyle,
                    "descriptionLabel"},
};

// The icon and the version label share kIdStatic, so only their objectName tells them apart. OK is
// the one row with kWsTabStop and so the only tab stop. The array's type is deduced from its
// elements, so each row has to name ControlTemplate.
constexpr std::array kAboutControls = {
    ControlTemplate{kIdStatic, ControlKind::kStatic, u"", 14, 14, 21, 20, kWsVisible | kSsIcon, "icon"},
    ControlTemplate{kIdStatic, ControlKind::kStatic, u"Kelvaro, Version 1.0", 42, 14, 114, 8,
                    kWsVisible | kWsGroup | kSsLeft | kSsNoPrefix, "version"},
    ControlTemplate{kIdOk, ControlKind::kButton, u"OK", 113, 41, 50, 14,
                    kWsVisible | kWsGroup | kWsTabStop | kBsDefPushButton, "ok"},
};

}  // namespace

// The controls span refers to the array above without copying it, which works because that array
// has static storage. The flags join to 0x90CC0048. A row added or moved has to stay inside 435 x
// 398: the lowest now ends at 372 + 14 = 386 and the rightmost at 359 + 50 = 409.
const DialogTemplate kKelvaroDialogTemplate{
    kIddKelvaroDialog, u"Kelvaro", 0, 0, 435, 398,
    kWsPopup | kWsVisible | kWsCaption | kWsSysMenu | kWsThickFrame | kDsSetFont | kDsFixedSys,
    kWsExAppWindow, 8, u"MS Shell Dlg", kKelvaroControls};

// A const at namespace scope is local to its source file by default; the extern declaration in the
// header is what lets other files link to both templates. kWsVisible is left out here, unlike in
// the main dialog.
const DialogTemplate kAboutDialogTemplate{
    kIddAboutBox, u"About Kelvaro", 0, 0, 170, 62,
    kWsPopup | kWsCaption | kWsSysMenu | kDsModalFrame | kDsSetFont | kDsFixedSys,
    0, 8, u"MS Shell Dlg", kAboutControls};

// The view refers to a string literal, so it stays valid for the whole run. For an unknown id it
// is empty and its data() is null, so check for empty before handing the pointer on.
std::u16string_view loadString(int id) {
  if (id == kIdsAboutBox) return u"&About Kelvaro...";
  return {};
}

}  // namespace kelvaro
