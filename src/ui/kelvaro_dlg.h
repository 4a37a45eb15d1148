// CKelvaroDlg: the main dialog of template 102. It holds the form values,
// exchanges them with its boxes, runs the pickers, the check-box rule and
// the two commands, and is the Host those commands work through.
#pragma once

#include <QIcon>

#include "dialog_layer.h"
#include "form_values.h"
#include "host.h"

class QPaintEvent;

namespace kelvaro::ui {

class CKelvaroDlg : public CDialogEx, public Host, private FormValues {
 public:
  explicit CKelvaroDlg(QWidget* parent = nullptr);
  ~CKelvaroDlg() override;

  // Host operations.
  FormValues& formValues() override { return *this; }
  bool loadFormValues() override;
  void showFormValues() override;
  void messageBox(std::u16string_view text) override;
  void setProgressRange(std::int32_t maximum) override;
  void setProgressPosition(std::int32_t position) override;
  std::optional<std::u16string> askSavePath(const SaveRequest& request) override;
  void reportError(std::u16string_view text, ErrorSeverity severity) override;

  const QIcon& icon() const { return m_icon; }
  const CProgressCtrl& progress() const { return m_progress; }

  // The filters of the pickers.
  static constexpr char16_t kBitmapFilter[] = u"First BMP image of series (*.bmp)|*.bmp|All Files (*.*)|*.*||";
  static constexpr char16_t kWavFilter[] = u"wav file (*.wav)|*.wav|All Files (*.*)|*.*||";

 protected:
  void DoDataExchange(CDataExchange& dx) override;
  bool OnInitDialog() override;
  void OnSysCommand(unsigned id) override;
  bool OnCommand(int id) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // The message map: the controls' commands and their handlers.
  struct CommandEntry {
    int id;
    void (CKelvaroDlg::*handler)();
  };
  static const CommandEntry kMessageMap[];

  void OnFindFirstBitmap();
  void OnFindWav();
  void OnCreateVideo();
  void OnFindLastBitmap();
  void OnShowInfoOnly();
  void OnFirstIsZeroClicked();
  void pickFile(std::u16string_view filter, std::u16string& pathMember, std::u16string* titleMember);

  QIcon m_icon;
  CProgressCtrl m_progress;
  CButton m_findFirstButton;
  CEdit m_firstBitmapEdit;
};

namespace internal {
// Where the minimised window draws its icon: centred in the client area,
// (width - cx + 1) / 2 and (height - cy + 1) / 2, truncating toward zero.
constexpr std::pair<int, int> minimisedIconOrigin(int clientWidth, int clientHeight, int iconWidth, int iconHeight) {
  return {(clientWidth - iconWidth + 1) / 2, (clientHeight - iconHeight + 1) / 2};
}
}  // namespace internal

}  // namespace kelvaro::ui
