// The ids of control_ids.h against the resource script's header, at compile time.
#include "dialog/control_ids.h"

#include "res/resource.h"

namespace kelvaro {

// Compares the dialog code's ids with the resource header's macros while compiling, so a number
// changed on one side alone stops the build instead of leaving a control that cannot be reached by
// its id. A new id needs its own line here; ids not listed, such as kIdOk and kIdHelp, are not
// compared.
static_assert(kIddAboutBox == IDD_ABOUTBOX);
static_assert(kIdsAboutBox == IDS_ABOUTBOX);
static_assert(kIddKelvaroDialog == IDD_KELVARO_DIALOG);
static_assert(kIdrMainFrame == IDR_MAINFRAME);
static_assert(kIdcFindFirstBitmap == IDC_FIND_FIRST_BITMAP);
static_assert(kIdcFindWav == IDC_FIND_WAV);
static_assert(kIdcCreateVideo == IDC_CREATE_VIDEO);
static_assert(kIdcFirstBitmapPath == IDC_FIRST_BITMAP_PATH);
static_assert(kIdcWavPath == IDC_WAV_PATH);
static_assert(kIdcLog == IDC_LOG);
static_assert(kIdcFindLastBitmap == IDC_FIND_LAST_BITMAP);
static_assert(kIdcLastBitmapPath == IDC_LAST_BITMAP_PATH);
static_assert(kIdcShowInfoOnly == IDC_SHOW_INFO_ONLY);
static_assert(kIdcFrameRate == IDC_FRAME_RATE);
static_assert(kIdcProgress == IDC_PROGRESS);
static_assert(kIdcFirstIsZero == IDC_FIRST_IS_ZERO);
static_assert(kIdcTitle == IDC_VIDEO_TITLE);
static_assert(kIdcDescription == IDC_VIDEO_DESCRIPTION);
static_assert(kIdmAboutBox == IDM_ABOUTBOX);

}  // namespace kelvaro
