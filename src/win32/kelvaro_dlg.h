// CKelvaroDlg: the main dialog (template 102), its members, data exchange,
// defaults, file pickers, check-box rule, system-menu About box and the host
// operations through which Create Video and Show Info Only reach it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data_exchange.h"
#include "dialog_base.h"
#include "form_values.h"
#include "host.h"

namespace kelvaro::win32 {

class ModalUi;

inline constexpr char16_t kBitmapFilter[] = u"First BMP image of series (*.bmp)|*.bmp|All Files (*.*)|*.*||";
inline constexpr char16_t kWavFilter[] = u"wav file (*.wav)|*.wav|All Files (*.*)|*.*||";

// Where the minimised window draws its icon: ((width - cx + 1) / 2,
// (height - cy + 1) / 2), signed and truncating toward zero.
POINT iconOrigin(const RECT& client, int iconWidth, int iconHeight);

class CKelvaroDlg final : public DialogBase, public Host {
 public:
  explicit CKelvaroDlg(ModalUi& ui);
  ~CKelvaroDlg() override;

  // Host
  FormValues& formValues() override { return m_values; }
  bool loadFormValues() override;
  void showFormValues() override;
  void messageBox(std::u16string_view text) override;
  void setProgressRange(std::int32_t maximum) override;
  void setProgressPosition(std::int32_t position) override;
  std::optional<std::u16string> askSavePath(const SaveRequest& request) override;
  void reportError(std::u16string_view text, ErrorSeverity severity) override;

  HICON icon() const { return m_icon; }

 protected:
  bool onInitDialog() override;
  void doDataExchange(DataExchange& dx) override;
  bool onCommand(int id, int notification) override;
  std::optional<INT_PTR> onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  enum class Picker { kFirstBitmap, kLastBitmap, kWav };
  void pickFile(Picker picker);
  void onFirstIsZeroClicked();
  void onSysCommand(WPARAM command, LPARAM position);
  bool paintIconic();

  HICON m_icon = nullptr;
  // The text and number members, as the commands see them.
  FormValues m_values;
  ControlHandle m_progress;
  ControlHandle m_findFirstButton;
  ControlHandle m_firstBitmapEdit;
};

// The About box (template 100): icon 128, the version line and OK.
class CAboutDlg final : public DialogBase {
 public:
  explicit CAboutDlg(ModalUi& ui);
};

}  // namespace kelvaro::win32
