// The dialog's behaviour: the exchange, the opening, the pickers, the
// check-box rule and the error report.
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

std::u16string_view upToFirstZero(std::u16string_view text) {
  return text.substr(0, std::min(text.size(), text.find(u'\0')));
}

}  // namespace

bool textNeedsUpdate(std::u16string_view current, std::u16string_view next) {
  next = upToFirstZero(next);
  return !(next.size() <= kUnchangedTextLimit && current == next);
}

bool DialogBehaviour::DoDataExchange(bool saveAndValidate) {
  const bool complete = exchange(saveAndValidate);
  // Also after a refused frame rate: the paths before it are loaded.
  if (saveAndValidate) titlesFollowTheirPaths();
  return complete;
}

void DialogBehaviour::titlesFollowTheirPaths() {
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
          member = controlText(row.id);
        } else if (textNeedsUpdate(controlText(row.id), member)) {
          setControlText(row.id, upToFirstZero(member));
        }
        break;
      }
      case ExchangeKind::kInteger: {
        std::int32_t& member = m_values.*row.number;
        if (!saveAndValidate) {
          setControlText(row.id, formatDecimal(member));
        } else if (const std::optional<std::int32_t> value = parseDialogInteger(controlText(row.id))) {
          member = *value;
        } else {
          showMessage(kEnterAnInteger, MessageIcon::kWarning, false);
          focusAndSelectAll(row.id);
          return false;
        }
        break;
      }
      case ExchangeKind::kCheck: {
        std::int32_t& member = m_values.*row.number;
        if (saveAndValidate) {
          member = checkState(row.id);
        } else {
          if (member < 0 || member > 2) member = 0;
          setCheckState(row.id, member);
        }
        break;
      }
    }
  }
  return true;
}

void DialogBehaviour::initialiseForm() {
  showFormValues();
  applyDefaults(m_values);
  showFormValues();
}

bool DialogBehaviour::onFormCommand(int id) {
  switch (id) {
    case kIdcFindFirstBitmap:
      pickFile(kBitmapFilter, &FormValues::m_firstBitmapPath, &FormValues::m_firstBitmapTitle);
      return true;
    case kIdcFindLastBitmap:
      pickFile(kBitmapFilter, &FormValues::m_lastBitmapPath, &FormValues::m_lastBitmapTitle);
      return true;
    case kIdcFindWav:
      pickFile(kWavFilter, &FormValues::m_wavPath, nullptr);
      return true;
    case kIdcCreateVideo:
      runCommand(*this, &createVideo);
      return true;
    case kIdcShowInfoOnly:
      runCommand(*this, &showInfoOnly);
      return true;
    case kIdcFirstIsZero:
      onFirstIsZeroClicked();
      return true;
    default:
      return false;
  }
}

// A cancelled dialog changes nothing and exchanges nothing; a chosen file is
// put in after a load, so what was typed in the other boxes stays.
void DialogBehaviour::pickFile(std::u16string_view filter, std::u16string FormValues::*path,
                               std::u16string FormValues::*title) {
  const std::optional<std::u16string> chosen = openFilePath(filter);
  if (!chosen) return;
  loadFormValues();
  m_values.*path = *chosen;
  if (title != nullptr) m_values.*title = fileTitleOf(*chosen);
  if (path == &FormValues::m_firstBitmapPath) m_firstTitlePath = *chosen;
  if (path == &FormValues::m_lastBitmapPath) m_lastTitlePath = *chosen;
  showFormValues();
}

// The box has already changed its state. A ticked box means the series
// starts at all zeros, so the first-bitmap picker and box are not needed.
void DialogBehaviour::onFirstIsZeroClicked() {
  loadFormValues();
  const bool enabled = m_values.m_firstIsZero == 0;
  enableControl(kIdcFindFirstBitmap, enabled);
  enableControl(kIdcFirstBitmapPath, enabled);
  showFormValues();
  redraw();
}

void DialogBehaviour::reportError(std::u16string_view text, ErrorSeverity severity) {
  if (severity == ErrorSeverity::kOutOfMemory) {
    showMessage(text, MessageIcon::kWarning, true);
  } else {
    showMessage(text.empty() ? std::u16string_view(kInternalErrorText) : text, MessageIcon::kStop, false);
  }
}

}  // namespace kelvaro
