// CKelvaroDlg and CAboutDlg.
#include "kelvaro_dlg.h"

#include <commctrl.h>

#include "create_video.h"
#include "failure.h"
#include "modal_ui.h"
#include "path.h"
#include "resource.h"
#include "show_info_only.h"
#include "wide_text.h"

namespace kelvaro::win32 {

POINT iconOrigin(const RECT& client, int iconWidth, int iconHeight) {
  const std::int32_t width = client.right - client.left;
  const std::int32_t height = client.bottom - client.top;
  return POINT{(width - iconWidth + 1) / 2, (height - iconHeight + 1) / 2};
}

CKelvaroDlg::CKelvaroDlg(ModalUi& ui) : DialogBase(IDD_KELVARO_DIALOG, ui) {
  // The system's standard icon size, from the executable's resources.
  m_icon = LoadIconW(resourceModule(), MAKEINTRESOURCEW(IDR_MAINFRAME));
}

// Icons from LoadIcon are shared and never destroyed.
CKelvaroDlg::~CKelvaroDlg() = default;

// The exchange order is part of the behaviour: a refused frame rate stops
// it, so the members after box 1009 keep their values.
void CKelvaroDlg::doDataExchange(DataExchange& dx) {
  dx.text(IDC_FIRST_BITMAP_PATH, m_values.m_firstBitmapPath);
  dx.text(IDC_WAV_PATH, m_values.m_wavPath);
  dx.text(IDC_LOG, m_values.m_log);
  dx.text(IDC_LAST_BITMAP_PATH, m_values.m_lastBitmapPath);
  dx.integer(IDC_FRAME_RATE, m_values.m_frameRate);
  dx.control(IDC_PROGRESS, m_progress);
  dx.check(IDC_FIRST_IS_ZERO, m_values.m_firstIsZero);
  dx.control(IDC_FIND_FIRST_BITMAP, m_findFirstButton);
  dx.control(IDC_FIRST_BITMAP_PATH, m_firstBitmapEdit);
  dx.text(IDC_VIDEO_TITLE, m_values.m_title);
  dx.text(IDC_VIDEO_DESCRIPTION, m_values.m_description);
}

bool CKelvaroDlg::onInitDialog() {
  DialogBase::onInitDialog();  // the first show, with the values of construction

  if (HMENU systemMenu = GetSystemMenu(hwnd(), FALSE)) {
    wchar_t text[256];
    const int length = LoadStringW(resourceModule(), IDS_ABOUTBOX, text, 256);
    if (length > 0) {
      AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
      AppendMenuW(systemMenu, MF_STRING, IDM_ABOUTBOX, text);
    }
  }

  SendMessageW(hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
  SendMessageW(hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));

  m_values.m_frameRate = kDefaultFrameRate;
  m_values.m_firstIsZero = BST_CHECKED;
  m_values.m_title = kDefaultTitle;
  m_values.m_description = kDefaultDescription;
  showFormValues();
  // The template already disables button 1000 and box 1003; the focus goes
  // to the first enabled tab stop, Quit.
  return true;
}

bool CKelvaroDlg::onCommand(int id, int notification) {
  if (notification != BN_CLICKED) return DialogBase::onCommand(id, notification);
  switch (id) {
    case IDC_FIND_FIRST_BITMAP:
      pickFile(Picker::kFirstBitmap);
      return true;
    case IDC_FIND_WAV:
      pickFile(Picker::kWav);
      return true;
    case IDC_FIND_LAST_BITMAP:
      pickFile(Picker::kLastBitmap);
      return true;
    case IDC_CREATE_VIDEO:
      runCommand(*this, createVideo);
      return true;
    case IDC_SHOW_INFO_ONLY:
      runCommand(*this, showInfoOnly);
      return true;
    case IDC_FIRST_IS_ZERO:
      onFirstIsZeroClicked();
      return true;
    default:
      return DialogBase::onCommand(id, notification);
  }
}

std::optional<INT_PTR> CKelvaroDlg::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == IDM_ABOUTBOX) {
        onSysCommand(wParam, lParam);
        return TRUE;
      }
      return std::nullopt;  // moving, sizing, closing: the system's own handling
    case WM_PAINT:
      if (paintIconic()) return TRUE;
      return std::nullopt;
    case WM_QUERYDRAGICON:
      return reinterpret_cast<INT_PTR>(m_icon);
    default:
      return std::nullopt;
  }
}

void CKelvaroDlg::onSysCommand(WPARAM, LPARAM) {
  CAboutDlg about(ui());
  about.doModal(hwnd());
}

bool CKelvaroDlg::paintIconic() {
  if (!IsIconic(hwnd())) return false;
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd(), &paint);
  SendMessageW(hwnd(), WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  const int cx = GetSystemMetrics(SM_CXICON);
  const int cy = GetSystemMetrics(SM_CYICON);
  RECT client;
  GetClientRect(hwnd(), &client);
  const POINT at = iconOrigin(client, cx, cy);
  DrawIcon(dc, at.x, at.y, m_icon);
  EndPaint(hwnd(), &paint);
  return true;
}

void CKelvaroDlg::pickFile(Picker picker) {
  const std::u16string_view filter = picker == Picker::kWav ? kWavFilter : kBitmapFilter;
  const std::optional<std::u16string> path = ui().openFile(hwnd(), filter);
  if (!path) return;  // cancelled: nothing changes, nothing is exchanged
  loadFormValues();
  switch (picker) {
    case Picker::kFirstBitmap:
      m_values.m_firstBitmapPath = *path;
      m_values.m_firstBitmapTitle = fileTitleOf(*path);
      break;
    case Picker::kLastBitmap:
      m_values.m_lastBitmapPath = *path;
      m_values.m_lastBitmapTitle = fileTitleOf(*path);
      break;
    case Picker::kWav:
      m_values.m_wavPath = *path;
      break;
  }
  showFormValues();
}

void CKelvaroDlg::onFirstIsZeroClicked() {
  loadFormValues();
  const BOOL enabled = m_values.m_firstIsZero == 0 ? TRUE : FALSE;
  EnableWindow(m_findFirstButton.hwnd(), enabled);
  EnableWindow(m_firstBitmapEdit.hwnd(), enabled);
  showFormValues();
  InvalidateRect(hwnd(), nullptr, TRUE);
}

bool CKelvaroDlg::loadFormValues() { return updateData(true); }

void CKelvaroDlg::showFormValues() { updateData(false); }

void CKelvaroDlg::messageBox(std::u16string_view text) {
  ui().messageBox(hwnd(), text, applicationName(), MB_OK);
}

// The 32-bit range message: a series with indices above 65535 still fills
// the bar in step with the index.
void CKelvaroDlg::setProgressRange(std::int32_t maximum) {
  SendMessageW(m_progress.hwnd(), PBM_SETRANGE32, 0, maximum);
}

// The run processes no messages while it writes, so the bar paints itself
// at once and visibly follows the frames.
void CKelvaroDlg::setProgressPosition(std::int32_t position) {
  SendMessageW(m_progress.hwnd(), PBM_SETPOS, static_cast<WPARAM>(position), 0);
  UpdateWindow(m_progress.hwnd());
}

std::optional<std::u16string> CKelvaroDlg::askSavePath(const SaveRequest& request) {
  return ui().saveFile(hwnd(), request);
}

void CKelvaroDlg::reportError(std::u16string_view text, ErrorSeverity severity) {
  const UINT type = severity == ErrorSeverity::kOutOfMemory ? MB_OK | MB_ICONWARNING | MB_SYSTEMMODAL
                                                            : MB_OK | MB_ICONSTOP;
  ui().messageBox(hwnd(), text.empty() ? std::u16string_view(kInternalErrorText) : text, applicationName(), type);
}

CAboutDlg::CAboutDlg(ModalUi& ui) : DialogBase(IDD_ABOUTBOX, ui) {}

}  // namespace kelvaro::win32
