// The dialog's behaviour: the exchange, the opening, the pickers, the
// check-box rule and the error report, over the view's hooks.
#include "dialog/dialog_behaviour.h"

#include <algorithm>

#include "commands/create_video.h"
#include "commands/show_info_only.h"
#include "dialog/dialog_integer.h"
#include "platform/failure.h"
#include "platform/path.h"
#include "platform/text.h"

namespace kelvaro {

namespace {

// Moves values between the dialog's controls and m_values, and runs the commands that work on
// them. Clicks enter through onCommand: the pickers and the check box load the controls, act and
// show everything again, while the two command buttons go through runFormCommand. While
// m_inCommand is set, a message box waits in m_pending and gathers advice as its detail, until the
// command ends or another box follows. The exchange walks its table in order in both directions,
// and a refused number ends a load part-way.
std::u16string_view upToFirstZero(std::u16string_view text) {
  // find gives npos when there is no zero, which the min turns into the full length.
  return text.substr(0, std::min(text.size(), text.find(u'\0')));
}

}  // namespace

std::u16string textWithDetail(std::u16string_view text, std::u16string_view detail) {
  std::u16string combined(text);
  if (detail.empty()) return combined;
  combined += u"\r\n";
  combined.append(16, u'\u2014');  // a rule of em dashes
  combined += u"\r\n";
  for (const char16_t c : detail) {
    // advise() joins its pieces with a bare line feed, which becomes CR LF here.
    if (c == u'\n') {
      combined += u"\r\n";
    } else {
      combined += c;
    }
  }
  return combined;
}

bool textNeedsUpdate(std::u16string_view current, std::u16string_view next) {
  next = upToFirstZero(next);
  // Above the limit the box is written even when it shows the same text: 256 equal characters are
  // left alone, 257 are written again.
  return !(next.size() <= kUnchangedTextLimit && current == next);
}

bool DialogBehaviour::DoDataExchange(bool saveAndValidate) {
  const bool complete = exchange(saveAndValidate);
  // Also after a refused frame rate: the paths before it are loaded.
  if (saveAndValidate) titlesFollowTheirPaths();
  return complete;
}

void DialogBehaviour::titlesFollowTheirPaths() {
  // A path that has not changed keeps its title, including one pickFile set, since pickFile
  // records its path here too.
  if (m_values.m_firstBitmapPath != m_firstTitlePath) {
    m_firstTitlePath = m_values.m_firstBitmapPath;
    m_values.m_firstBitmapTitle = fileTitleOf(m_firstTitlePath);
  }
  if (m_values.m_lastBitmapPath != m_lastTitlePath) {
    m_lastTitlePath = m_values.m_lastBitmapPath;
    m_values.m_lastBitmapTitle = fileTitleOf(m_lastTitlePath);
  }
}

bool DialogBehaviour::exchange(bool saveAndValidate) {
  for (const ExchangeRow& row : kExchangeTable) {
    switch (row.kind) {
      case ExchangeKind::kText: {
        std::u16string& member = m_values.*row.text;
        if (saveAndValidate) {
          member = m_view.controlText(row.id);
        } else if (textNeedsUpdate(m_view.controlText(row.id), member)) {
          m_view.setControlText(row.id, upToFirstZero(member));
        }
        break;
      }
      case ExchangeKind::kInteger: {
        std::int32_t& member = m_values.*row.number;
        if (!saveAndValidate) {
          m_view.setControlText(row.id, formatDecimal(member));
        } else if (const std::optional<std::int32_t> value = parseDialogInteger(m_view.controlText(row.id))) {
          member = *value;
        } else {
          // Goes straight to the view, not through m_pending, so this box opens at once even when
          // a running command asked for the load. The member keeps its former value.
          m_view.showMessage(kEnterAnInteger, {}, MessageIcon::kWarning, false);
          m_view.focusAndSelectAll(row.id);
          return false;
        }
        break;
      }
      case ExchangeKind::kCheck: {
        CheckState& member = m_values.*row.check;
        if (saveAndValidate) {
          member = static_cast<CheckState>(m_view.checkState(row.id));
        } else {
          const auto number = static_cast<std::int32_t>(member);
          // Corrects the member itself, not just what is shown, so later readers see kClear as
          // well.
          if (number < 0 || number > 2) member = CheckState::kClear;
          m_view.setCheckState(row.id, static_cast<std::int32_t>(member));
        }
        break;
      }
    }
  }
  return true;
}

void DialogBehaviour::onInitDialog() {
  showFormValues();
  applyDefaults(m_values);
  showFormValues();
}

bool DialogBehaviour::onCommand(int id) {
  switch (id) {
    case kIdcFindFirstBitmap: onFindFirstBitmap(); return true;
    case kIdcFindLastBitmap: onFindLastBitmap(); return true;
    case kIdcFindWav: onFindWav(); return true;
    case kIdcCreateVideo: onCreateVideo(); return true;
    case kIdcShowInfoOnly: onShowInfoOnly(); return true;
    case kIdcFirstIsZero: onFirstIsZero(); return true;
    default: return false;
  }
}

void DialogBehaviour::onFindFirstBitmap() {
  pickFile(kBitmapFilter, &FormValues::m_firstBitmapPath, &FormValues::m_firstBitmapTitle);
}

void DialogBehaviour::onFindLastBitmap() {
  pickFile(kBitmapFilter, &FormValues::m_lastBitmapPath, &FormValues::m_lastBitmapTitle);
}

void DialogBehaviour::onFindWav() { pickFile(kWavFilter, &FormValues::m_wavPath, nullptr); }

void DialogBehaviour::onShowInfoOnly() { runFormCommand(&showInfoOnly); }

// A cancelled dialog changes nothing and exchanges nothing; a chosen file is
// put in after a load, so what was typed in the other boxes stays.
void DialogBehaviour::pickFile(std::u16string_view filter, std::u16string FormValues::*path,
                               std::u16string FormValues::*title) {
  const std::optional<std::u16string> chosen = m_view.openFilePath(filter);
  if (!chosen) return;
  loadFormValues();
  m_values.*path = *chosen;
  if (title != nullptr) m_values.*title = fileTitleOf(*chosen);
  // Records which path the title came from, so the next load does not take the picked file for a
  // newly typed one. The WAV path matches neither test and has no title.
  if (path == &FormValues::m_firstBitmapPath) m_firstTitlePath = *chosen;
  if (path == &FormValues::m_lastBitmapPath) m_lastTitlePath = *chosen;
  showFormValues();
}

// A ticked box means the series starts at all zeros, so the first-bitmap
// picker and box are not needed.
void DialogBehaviour::onFirstIsZero() {
  loadFormValues();
  // Only a clear box enables them; the indeterminate state disables them just as a tick does.
  const bool enabled = m_values.m_firstIsZero == CheckState::kClear;
  m_view.enableControl(kIdcFindFirstBitmap, enabled);
  m_view.enableControl(kIdcFirstBitmapPath, enabled);
  showFormValues();
  m_view.redraw();
}

void DialogBehaviour::messageBox(std::u16string_view text) {
  showMessageNowOrAfterTheCommand(text, MessageIcon::kNone, false);
}

void DialogBehaviour::reportError(std::u16string_view text, ErrorSeverity severity) {
  if (severity == ErrorSeverity::kOutOfMemory) {
    showMessageNowOrAfterTheCommand(text, MessageIcon::kWarning, true);
  } else {
    showMessageNowOrAfterTheCommand(text.empty() ? std::u16string_view(kInternalErrorText) : text, MessageIcon::kStop,
                                    false);
  }
}

void DialogBehaviour::advise(std::u16string_view text) {
  if (!m_pending || text.empty()) return;
  // The line feed goes between pieces only: "a" then "b" gives "a\nb", with none in front.
  if (!m_pending->detail.empty()) m_pending->detail += u"\n";
  m_pending->detail += text;
}

void DialogBehaviour::showMessageNowOrAfterTheCommand(std::u16string_view text, MessageIcon icon, bool systemModal) {
  showPendingMessage();  // a second box of one command: the first goes first
  // The text is copied, because the box may open after the caller's own string is gone.
  m_pending = PendingMessage{std::u16string(text), {}, icon, systemModal};
  if (!m_inCommand) showPendingMessage();
}

void DialogBehaviour::showPendingMessage() {
  if (!m_pending) return;
  // Taken out and cleared before the view is called, so a call arriving while the box is open does
  // not show the same message again and can leave one of its own.
  const PendingMessage message = std::move(*m_pending);
  m_pending.reset();
  m_view.showMessage(message.text, message.detail, message.icon, message.systemModal);
}

void DialogBehaviour::runFormCommand(const std::function<void(Host&)>& command, const std::function<void()>& beforeTheBox) {
  m_inCommand = true;
  // runCommand turns a Failure or bad_alloc into reportError while m_inCommand is still set, so
  // the error box waits like any other.
  runCommand(*this, command);  // its files are closed when it returns
  m_inCommand = false;
  if (beforeTheBox) beforeTheBox();
  showPendingMessage();
}

// Each run starts the bar from 0; one that does not complete (cancelled,
// refused, failed) leaves it at 0, not where the frames stopped.
void DialogBehaviour::onCreateVideo() {
  setProgressPosition(0);
  // Stands when createVideo throws, since the assignment below is then never reached; the bar is
  // reset in that case too.
  CreateOutcome outcome = CreateOutcome::kStopped;
  runFormCommand([&outcome](Host& host) { outcome = createVideo(host); },
                 [this, &outcome] {
                   // Runs before the pending box opens, so the bar is already back at 0 behind the
                   // message.
                   if (outcome != CreateOutcome::kComplete) setProgressPosition(0);
                 });
}

}  // namespace kelvaro
