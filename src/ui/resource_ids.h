// The numbers of the dialog templates, controls, strings, icon and menu
// commands; the same numbers res/resource.h gives the Windows resource script.
#pragma once

namespace kelvaro::ui {

// Dialog templates, string table, icon.
inline constexpr int kIddAboutBox = 100;
inline constexpr int kIdsAboutBox = 101;  // "&About Kelvaro..."
inline constexpr int kIddKelvaroDialog = 102;
inline constexpr int kIdrMainFrame = 128;

// Commands of the two standard buttons.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
// A control that sends no command (labels, the About box's icon).
inline constexpr int kIdStatic = -1;

// Controls of template 102.
inline constexpr int kIdcFindFirstBitmap = 1000;
inline constexpr int kIdcFindWav = 1001;
inline constexpr int kIdcCreateVideo = 1002;
inline constexpr int kIdcFirstBitmapPath = 1003;
inline constexpr int kIdcWavPath = 1004;
inline constexpr int kIdcLog = 1005;
inline constexpr int kIdcFindLastBitmap = 1006;
inline constexpr int kIdcLastBitmapPath = 1007;
inline constexpr int kIdcShowInfoOnly = 1008;
inline constexpr int kIdcFrameRate = 1009;
inline constexpr int kIdcProgress = 1010;
inline constexpr int kIdcFirstIsZero = 1011;
inline constexpr int kIdcTitle = 1012;
inline constexpr int kIdcDescription = 1013;

// System-menu commands. The window manager's own commands use ids from
// 0xF000 up and keep their four low bits free, as ours does.
inline constexpr unsigned kIdmAboutBox = 0x0010;
inline constexpr unsigned kScClose = 0xF060;
inline constexpr unsigned kSystemCommandMask = 0xFFF0;

// The command F1 sends to the application.
inline constexpr int kIdHelp = 57670;

}  // namespace kelvaro::ui
