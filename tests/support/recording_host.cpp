/*
 * Stands in for the user interface: calls are noted in memory and answered at once from fields the
 * test set beforehand. Entries are stored before a hook runs, so the hook already sees the call
 * that triggered it.
 */
#include "support/recording_host.h"

#include "platform/path.h"
#include "platform/text.h"

namespace kelvaro::testing {

bool RecordingHost::loadFormValues() {
  calls.emplace_back("load");
  // Reports success and leaves values as the test set them.
  return true;
}

void RecordingHost::showFormValues() {
  calls.emplace_back("show");
  // Without a zero character find gives npos, and substr then takes the whole log.
  logBox = values.m_log.substr(0, values.m_log.find(u'\0'));
}

void RecordingHost::messageBox(std::u16string_view text) {
  calls.push_back("message:" + toUtf8(text));
  if (onMessage) onMessage();
}

void RecordingHost::setProgressRange(std::int32_t maximum) { calls.push_back("range:" + std::to_string(maximum)); }

void RecordingHost::setProgressPosition(std::int32_t position) {
  calls.push_back("position:" + std::to_string(position));
  positions.push_back(position);
  if (onPosition) onPosition();
}

std::optional<SaveAnswer> RecordingHost::askSavePath(const SaveRequest& request) {
  calls.emplace_back("save");
  lastSaveRequest = request;
  // An unset saveAnswer means cancel even when saveReplace is set.
  if (!saveAnswer) return std::nullopt;
  if (saveReplace) return SaveAnswer{*saveAnswer, *saveReplace};
  return saveBoxAnswer(*saveAnswer, request);
}

void RecordingHost::reportError(std::u16string_view text, ErrorSeverity) { calls.push_back("error:" + toUtf8(text)); }

void RecordingHost::advise(std::u16string_view text) { advice.push_back(toUtf8(text)); }

std::vector<std::string> RecordingHost::callsWithoutPositions() const {
  std::vector<std::string> out;
  for (const std::string& c : calls) {
    // rfind from position 0 can match only at the start, so a message whose text holds "position:"
    // stays in the list.
    if (c.rfind("position:", 0) != 0) out.push_back(c);
  }
  return out;
}

FormValues dialogValues(const std::u16string& wavPath, const std::u16string& lastBitmapPath) {
  FormValues v;
  v.m_wavPath = wavPath;
  v.m_lastBitmapPath = lastBitmapPath;
  v.m_lastBitmapTitle = fileTitleOf(lastBitmapPath);
  applyDefaults(v);
  return v;
}

}  // namespace kelvaro::testing
