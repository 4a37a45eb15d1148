// CKelvaroDlg: the Win32 view of the main dialog (template 102), and
// CAboutDlg (template 100). What the dialog does is its DialogBehaviour's;
// this view implements the behaviour's hooks (reads and writes its controls
// by id, shows the system's boxes and file dialogs, drives the progress bar),
// hands it the opening, the clicks and Quit, and paints the minimised icon.
#pragma once

#include <windows.h>

#include "dialog/dialog_behaviour.h"
#include "res/resource.h"
#include "win32/dialog_base.h"
#include "win32/wide_text.h"

namespace kelvaro::win32 {

// The window-menu command that opens the Import Video window.
inline constexpr unsigned kIdmImportVideo = IDM_IMPORTVIDEO;
// The window-menu command that checks a folder on a card.
inline constexpr unsigned kIdmCheckCard = IDM_CHECKCARD;

class CKelvaroDlg final : public DialogBase, public DialogView {
 public:
  explicit CKelvaroDlg(ModalUi& ui);

  // What the dialog does, and the Host its commands run on.
  DialogBehaviour& behaviour() { return m_behaviour; }

  // The 32-bit range message: a series with indices above 65535 still
  // fills the bar in step with the index.
  void setProgressRange(std::int32_t maximum) override;
  // The run processes no messages while it writes, so the bar paints itself
  // at once and visibly follows the frames.
  void setProgressPosition(std::int32_t position) override;
  std::optional<SaveAnswer> askSavePath(const SaveRequest& request) override;

  // Icons from LoadIcon are shared and never destroyed.
  HICON icon() const { return m_icon; }

 protected:
  bool OnInitDialog() override;
  // Quit loads the boxes first and stays open when the frame rate is refused.
  void OnOK() override;
  bool OnCommand(int id, int notification) override;
  bool OnSysCommand(unsigned id) override;
  std::optional<INT_PTR> OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  // The controls behind the ids: window texts, button states, enabling.
  std::u16string controlText(ControlId id) const override { return windowText(GetDlgItem(hwnd(), id)); }
  void setControlText(ControlId id, std::u16string_view text) override {
    SetWindowTextW(GetDlgItem(hwnd(), id), toWide(text).c_str());
  }
  std::int32_t checkState(ControlId id) const override {
    return static_cast<std::int32_t>(SendDlgItemMessageW(hwnd(), id, BM_GETCHECK, 0, 0));
  }
  void setCheckState(ControlId id, std::int32_t state) override {
    SendDlgItemMessageW(hwnd(), id, BM_SETCHECK, static_cast<WPARAM>(state), 0);
  }
  void enableControl(ControlId id, bool enable) override { EnableWindow(GetDlgItem(hwnd(), id), enable); }
  void redraw() override { InvalidateRect(hwnd(), nullptr, TRUE); }
  // The focus moves the way Tab moves it, so the box's text is selected too.
  void focusAndSelectAll(ControlId id) override;
  void showMessage(std::u16string_view text, std::u16string_view detail, MessageIcon icon, bool systemModal) override;
  std::optional<std::u16string> openFilePath(std::u16string_view filter) override;

 private:
  bool paintIconic();
  void showWindowMenu(LPARAM at);

  HICON m_icon = nullptr;
  HHOOK m_keyFilter = nullptr;  // Ctrl+I
  DialogBehaviour m_behaviour{*this};
};

// The About box: icon 128, the version line and OK.
class CAboutDlg final : public DialogBase {
 public:
  explicit CAboutDlg(ModalUi& ui) : DialogBase(kIddAboutBox, ui) {}
};

}  // namespace kelvaro::win32
