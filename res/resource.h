// Numbers of the Windows resources (kelvaro.rc) and of the controls and
// commands that the dialogs use. Shared by the resource script and the C++.
#pragma once

// Resources.
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_KELVARO_DIALOG 102
#define IDD_IMPORT_VIDEO 103
#define IDD_CHECK_CARD 104
#define IDR_MAINFRAME 128

// Controls of dialog 102.
#define IDC_FIND_FIRST_BITMAP 1000
#define IDC_FIND_WAV 1001
#define IDC_CREATE_VIDEO 1002
#define IDC_FIRST_BITMAP_PATH 1003
#define IDC_WAV_PATH 1004
#define IDC_LOG 1005
#define IDC_FIND_LAST_BITMAP 1006
#define IDC_LAST_BITMAP_PATH 1007
#define IDC_SHOW_INFO_ONLY 1008
#define IDC_FRAME_RATE 1009
#define IDC_PROGRESS 1010
#define IDC_FIRST_IS_ZERO 1011
#define IDC_VIDEO_TITLE 1012
#define IDC_VIDEO_DESCRIPTION 1013

// Controls of dialog 103, the Import Video window (Import is IDOK, Cancel
// and Close IDCANCEL).
#define IDC_IMPORT_SOURCE 1100
#define IDC_IMPORT_BROWSE 1101
#define IDC_IMPORT_OUTPUT 1102
#define IDC_IMPORT_CHANGE 1103
#define IDC_IMPORT_WIDTH 1104
#define IDC_IMPORT_HEIGHT 1105
#define IDC_IMPORT_FIT 1106
#define IDC_IMPORT_FRAME_RATE 1107
#define IDC_IMPORT_PROGRESS 1108
#define IDC_IMPORT_STATUS 1109

// Controls of dialog 104, the Check Card report (Close is IDCANCEL).
#define IDC_CARD_SUMMARY 1200
#define IDC_CARD_REPORT 1201

// The system-menu command that opens the About box.
#define IDM_ABOUTBOX 0x0010
// The system-menu command that opens the Import Video window (Ctrl+I).
#define IDM_IMPORTVIDEO 0x0020
// The system-menu command that asks for a folder on a card and shows its
// report (0x0030 is the Qt dialog's Preview Video, which Windows lacks).
#define IDM_CHECKCARD 0x0040
