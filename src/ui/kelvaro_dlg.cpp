// CKelvaroDlg: construction, data exchange, opening, the window menu, the
// minimised picture, the pickers, the check-box rule and the host operations.
#include "kelvaro_dlg.h"

#include <QPaintEvent>
#include <QPainter>

#include "about_dlg.h"
#include "app_icon.h"
#include "create_video.h"
#include "failure.h"
#include "path.h"
#include "resource_ids.h"
#include "show_info_only.h"

namespace kelvaro::ui {

const CKelvaroDlg::CommandEntry CKelvaroDlg::kMessageMap[] = {
    {kIdcFindFirstBitmap, &CKelvaroDlg::OnFindFirstBitmap},
    {kIdcFindWav, &CKelvaroDlg::OnFindWav},
    {kIdcCreateVideo, &CKelvaroDlg::OnCreateVideo},
    {kIdcFindLastBitmap, &CKelvaroDlg::OnFindLastBitmap},
    {kIdcShowInfoOnly, &CKelvaroDlg::OnShowInfoOnly},
    {kIdcFirstIsZero, &CKelvaroDlg::OnFirstIsZeroClicked},
};

// Every text member starts empty, m_frameRate and m_firstIsZero at 0.
CKelvaroDlg::CKelvaroDlg(QWidget* parent) : CDialogEx(kKelvaroDialogTemplate, parent), m_icon(applicationIcon()) {}

CKelvaroDlg::~CKelvaroDlg() = default;

// The order is the exchange's contract: a load that stops at the frame-rate
// box has copied the four texts before it and nothing after it.
void CKelvaroDlg::DoDataExchange(CDataExchange& dx) {
  CDialogEx::DoDataExchange(dx);
  DDX_Text(dx, kIdcFirstBitmapPath, m_firstBitmapPath);
  DDX_Text(dx, kIdcWavPath, m_wavPath);
  DDX_Text(dx, kIdcLog, m_log);
  DDX_Text(dx, kIdcLastBitmapPath, m_lastBitmapPath);
  DDX_Text(dx, kIdcFrameRate, m_frameRate);
  DDX_Control(dx, kIdcProgress, m_progress);
  DDX_Check(dx, kIdcFirstIsZero, m_firstIsZero);
  DDX_Control(dx, kIdcFindFirstBitmap, m_findFirstButton);
  DDX_Control(dx, kIdcFirstBitmapPath, m_firstBitmapEdit);
  DDX_Text(dx, kIdcTitle, m_title);
  DDX_Text(dx, kIdcDescription, m_description);
}

bool CKelvaroDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();

  if (CMenu* systemMenu = GetSystemMenu(false)) {
    const std::u16string_view aboutText = loadString(kIdsAboutBox);
    if (!aboutText.empty()) {
      systemMenu->AppendMenu(kMfSeparator);
      systemMenu->AppendMenu(kMfString, kIdmAboutBox, aboutText);
    }
  }

  setWindowIcon(m_icon);  // the big and the small icon alike

  m_frameRate = kDefaultFrameRate;
  m_firstIsZero = 1;
  m_title = kDefaultTitle;
  m_description = kDefaultDescription;
  UpdateData(false);

  return true;  // the focus goes to the first enabled tab stop, Quit
}

// Ids 16 to 31 all mean the About entry: the low four bits are the window
// manager's.
void CKelvaroDlg::OnSysCommand(unsigned id) {
  if ((id & kSystemCommandMask) == kIdmAboutBox) {
    CAboutDlg dlgAbout;
    dlgAbout.DoModal();
  } else {
    CDialogEx::OnSysCommand(id);
  }
}

bool CKelvaroDlg::OnCommand(int id) {
  for (const CommandEntry& entry : kMessageMap) {
    if (entry.id == id) {
      (this->*entry.handler)();
      return true;
    }
  }
  return false;
}

// A minimised window shows the icon centred in its client area; the
// toolkit paints the normal window.
void CKelvaroDlg::paintEvent(QPaintEvent* event) {
  if (!isMinimized()) {
    CDialogEx::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  const int cx = kStandardIconSize;
  const int cy = kStandardIconSize;
  const auto [x, y] = internal::minimisedIconOrigin(rect().width(), rect().height(), cx, cy);
  painter.drawPixmap(x, y, m_icon.pixmap(QSize(cx, cy)));
}

// ---- pickers

void CKelvaroDlg::pickFile(std::u16string_view filter, std::u16string& pathMember, std::u16string* titleMember) {
  const std::optional<std::u16string> path = activePrompts().openFilePath(this, filter);
  if (!path) return;  // cancelled: nothing changes, nothing is exchanged
  loadFormValues();
  pathMember = *path;
  if (titleMember != nullptr) *titleMember = fileTitleOf(*path);
  showFormValues();
}

void CKelvaroDlg::OnFindFirstBitmap() { pickFile(kBitmapFilter, m_firstBitmapPath, &m_firstBitmapTitle); }
void CKelvaroDlg::OnFindLastBitmap() { pickFile(kBitmapFilter, m_lastBitmapPath, &m_lastBitmapTitle); }
void CKelvaroDlg::OnFindWav() { pickFile(kWavFilter, m_wavPath, nullptr); }

// ---- commands

void CKelvaroDlg::OnCreateVideo() { runCommand(*this, &createVideo); }
void CKelvaroDlg::OnShowInfoOnly() { runCommand(*this, &showInfoOnly); }

// The box has already changed its state. A ticked box means the series
// starts at all zeros, so the first-bitmap picker and box are not needed.
void CKelvaroDlg::OnFirstIsZeroClicked() {
  loadFormValues();
  const bool enabled = m_firstIsZero == 0;
  m_findFirstButton.EnableWindow(enabled);
  m_firstBitmapEdit.EnableWindow(enabled);
  showFormValues();
  update();
}

// ---- host operations

bool CKelvaroDlg::loadFormValues() { return UpdateData(true); }
void CKelvaroDlg::showFormValues() { UpdateData(false); }
void CKelvaroDlg::messageBox(std::u16string_view text) { MessageBox(text); }

// The bar spans 0 .. maximum in full: a series past index 65535 still
// fills it evenly.
void CKelvaroDlg::setProgressRange(std::int32_t maximum) { m_progress.SetRange32(0, maximum); }
void CKelvaroDlg::setProgressPosition(std::int32_t position) { m_progress.SetPos(position); }

std::optional<std::u16string> CKelvaroDlg::askSavePath(const SaveRequest& request) {
  return activePrompts().saveFilePath(this, request);
}

void CKelvaroDlg::reportError(std::u16string_view text, ErrorSeverity severity) {
  if (severity == ErrorSeverity::kOutOfMemory) {
    MessageBox(text, MessageIcon::kWarning, true);
  } else {
    MessageBox(text.empty() ? std::u16string_view(kInternalErrorText) : text, MessageIcon::kStop);
  }
}

}  // namespace kelvaro::ui
