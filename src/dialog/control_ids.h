// The numbers of the dialog templates, their controls, the string table, the
// icon and the window-menu commands: one enum for every front end. The
// Windows resource script takes the same numbers from res/resource.h, and
// control_ids.cpp checks at compile time that the two agree.
#pragma once

namespace kelvaro {

enum ControlId : int {
  // Dialog templates, string table, icon.
  kIddAboutBox = 100,
  kIdsAboutBox = 101,  // "&About Kelvaro..."
  kIddKelvaroDialog = 102,
  kIdrMainFrame = 128,

  // The commands of the two standard buttons.
  kIdOk = 1,
  kIdCancel = 2,
  // A control that sends no command (labels, the About box's icon).
  kIdStatic = -1,

  // Controls of template 102.
  kIdcFindFirstBitmap = 1000,
  kIdcFindWav = 1001,
  kIdcCreateVideo = 1002,
  kIdcFirstBitmapPath = 1003,
  kIdcWavPath = 1004,
  kIdcLog = 1005,
  kIdcFindLastBitmap = 1006,
  kIdcLastBitmapPath = 1007,
  kIdcShowInfoOnly = 1008,
  kIdcFrameRate = 1009,
  kIdcProgress = 1010,
  kIdcFirstIsZero = 1011,
  kIdcTitle = 1012,
  kIdcDescription = 1013,

  // The command F1 sends to the application.
  kIdHelp = 57670,
};

// Window-menu commands. The window manager's own commands use ids from
// 0xF000 up and keep their four low bits free, as ours does.
inline constexpr unsigned kIdmAboutBox = 0x0010;
inline constexpr unsigned kScClose = 0xF060;
inline constexpr unsigned kSystemCommandMask = 0xFFF0;

}  // namespace kelvaro
