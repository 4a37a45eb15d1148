// The main dialog's behaviour, written once for the Qt and the Win32 dialog:
// the exchange table, the defaults, the picker procedure, the check-box
// rule, the buttons' commands and the Host operations built on them. A view
// holds a DialogBehaviour made over itself: the behaviour reaches the window
// only through the view's hooks (dialog_view.h), and the view hands it the
// opening, its clicks and Quit.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "commands/form_values.h"
#include "commands/host.h"
#include "dialog/control_ids.h"
#include "dialog/dialog_view.h"

namespace kelvaro {

// The filters of the pickers.
inline constexpr char16_t kBitmapFilter[] = u"First BMP image of series (*.bmp)|*.bmp|All Files (*.*)|*.*||";
inline constexpr char16_t kWavFilter[] = u"wav file (*.wav)|*.wav|All Files (*.*)|*.*||";
// What F1 brings: there is no help file and no viewer to show one.
inline constexpr char16_t kFailedToLaunchHelp[] = u"Failed to launch help.";

enum class ExchangeKind {
  kText,     // the box's whole text; show leaves a box alone that shows it already
  kInteger,  // "%d" (parseDialogInteger); a refused box stops the load
  kCheck,    // 0 clear, 1 ticked, 2 indeterminate; show turns any other value into 0
};

struct ExchangeRow {
  ControlId id;
  ExchangeKind kind;
  std::u16string FormValues::*text = nullptr;  // kText
  std::int32_t FormValues::*number = nullptr;  // kInteger
  CheckState FormValues::*check = nullptr;      // kCheck
};

// The exchange of template 102, in exchange order. The order is part of the
// behaviour: a load that stops at the frame-rate box has copied the four
// texts before it and nothing after it. The progress bar and the first
// bitmap's picker and box, which the exchange also attaches, are reached by
// id instead.
inline constexpr ExchangeRow kExchangeTable[] = {
    {kIdcFirstBitmapPath, ExchangeKind::kText, &FormValues::m_firstBitmapPath},
    {kIdcWavPath, ExchangeKind::kText, &FormValues::m_wavPath},
    {kIdcLog, ExchangeKind::kText, &FormValues::m_log},
    {kIdcLastBitmapPath, ExchangeKind::kText, &FormValues::m_lastBitmapPath},
    {kIdcFrameRate, ExchangeKind::kInteger, nullptr, &FormValues::m_frameRate},
    {kIdcFirstIsZero, ExchangeKind::kCheck, nullptr, nullptr, &FormValues::m_firstIsZero},
    {kIdcTitle, ExchangeKind::kText, &FormValues::m_title},
    {kIdcDescription, ExchangeKind::kText, &FormValues::m_description},
};

// A text exchange leaves a box alone that already shows the text, up to this length.
inline constexpr std::size_t kUnchangedTextLimit = 256;

// Whether a show writes next into a box that shows current: next counts up
// to its first zero character, and a box that already shows exactly that
// text, at most 256 characters long, is left alone.
bool textNeedsUpdate(std::u16string_view current, std::u16string_view next);

// The text of a box that has no place for a detail of its own (a Win32
// message box): the text, then a separator line, then the detail; the text
// alone when the detail is empty. Lines end in CR LF.
std::u16string textWithDetail(std::u16string_view text, std::u16string_view detail);

// Where the minimised window draws its icon: centred in the client area,
// (width - cx + 1) / 2 and (height - cy + 1) / 2, truncating toward zero.
constexpr std::pair<int, int> minimisedIconOrigin(int clientWidth, int clientHeight, int iconWidth, int iconHeight) {
  return {(clientWidth - iconWidth + 1) / 2, (clientHeight - iconHeight + 1) / 2};
}

class DialogBehaviour final : public Host {
 public:
  // Requires: view outlives the behaviour (a view holds its behaviour).
  explicit DialogBehaviour(DialogView& view) : m_view(view) {}
  DialogBehaviour(const DialogBehaviour&) = delete;
  DialogBehaviour& operator=(const DialogBehaviour&) = delete;

  // ---- What the view calls.
  // The opening: a show of the members as constructed (every text empty,
  // the numbers 0), then the defaults and a second show.
  void onInitDialog();
  // A click on a button of template 102, by id: the three pickers, the two
  // commands and the check box. false for any other id.
  bool onCommand(int id);
  void onFindFirstBitmap();
  void onFindLastBitmap();
  void onFindWav();
  void onCreateVideo();
  void onShowInfoOnly();
  // The box has already changed its state.
  void onFirstIsZero();
  // Quit loads the boxes first: true when the dialog may close, false when
  // the frame rate was refused (the user has been told).
  bool onQuit() { return loadFormValues(); }

  // ---- The Host operations the commands call.
  FormValues& formValues() override { return m_values; }
  // A load that meets a frame rate it refuses shows "Enter an integer."
  // (warning icon), puts the focus into that box with its text selected and
  // stops there.
  bool loadFormValues() override { return DoDataExchange(true); }
  void showFormValues() override { DoDataExchange(false); }
  // The boxes of a command (its message boxes and its error report) are
  // shown when the command has ended, so that it has given up every file it
  // held (the WAV file above all) while the box is open; the advice that
  // follows a box becomes its detail (what kelvaro-cli prints on the next
  // line). Outside a command a box shows at once. Advice that follows no box
  // (a warning before the report) is not shown: the log carries the report.
  void messageBox(std::u16string_view text) override;
  // A stop icon for a failure, a system-modal warning for out of memory.
  void reportError(std::u16string_view text, ErrorSeverity severity) override;
  void advise(std::u16string_view text) override;
  void setProgressRange(std::int32_t maximum) override { m_view.setProgressRange(maximum); }
  void setProgressPosition(std::int32_t position) override { m_view.setProgressPosition(position); }
  std::optional<SaveAnswer> askSavePath(const SaveRequest& request) override { return m_view.askSavePath(request); }

 private:
  // true: controls to members (load); false: members to controls (show).
  bool DoDataExchange(bool saveAndValidate);
  // The rows of the exchange table in order; false at a refused frame rate.
  bool exchange(bool saveAndValidate);
  void pickFile(std::u16string_view filter, std::u16string FormValues::*path, std::u16string FormValues::*title);
  // A bitmap path typed or pasted into its box, different from the one its
  // title was taken from, gives the title its own file title: the series
  // then comes from the file the box names.
  void titlesFollowTheirPaths();

  // Runs a command as a click does, then beforeTheBox, then its box.
  void runFormCommand(const std::function<void(Host&)>& command, const std::function<void()>& beforeTheBox = {});
  void showMessageNowOrAfterTheCommand(std::u16string_view text, MessageIcon icon, bool systemModal);
  void showPendingMessage();

  struct PendingMessage {
    std::u16string text;
    std::u16string detail;
    MessageIcon icon = MessageIcon::kNone;
    bool systemModal = false;
  };

  DialogView& m_view;
  FormValues m_values;
  bool m_inCommand = false;
  std::optional<PendingMessage> m_pending;
  // The paths the bitmap titles were last taken from (by a picker or a load).
  std::u16string m_firstTitlePath;
  std::u16string m_lastTitlePath;
};

}  // namespace kelvaro
