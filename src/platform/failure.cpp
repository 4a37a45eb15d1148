// Failure texts: the platform's cause descriptions with the path in place of %1.
#include "platform/failure.h"

#include "platform/text.h"

namespace kelvaro {

namespace {

// Composes the texts of failures and builds the Failure objects that carry them. A file failure
// takes its pattern from the cause and has the path set into it; the other factories bring a
// finished text, an empty path and the cause kOther. The system's own words are kept beside the
// text, so that withPath can compose the whole text again for another path.
std::u16string_view causeTemplate(FileCause cause) {
  switch (cause) {
    case FileCause::kNotFound: return u"%1 was not found.";
    case FileCause::kAccessDenied: return u"Access to %1 was denied.";
    case FileCause::kSharingViolation: return u"Encountered a sharing violation while accessing %1.";
    case FileCause::kBadPath: return u"%1 contains an incorrect path.";
    case FileCause::kNotRegularFile: return u"%1 is not a regular file.";
    case FileCause::kDiskFull: return u"Disk full while accessing %1.";
    case FileCause::kHardwareIo: return u"A hardware I/O error was reported while accessing %1.";
    case FileCause::kTooManyOpenFiles: return u"Could not access %1 because too many files are open.";
    case FileCause::kOther: break;
  }
  return u"An unexpected error occurred while accessing %1.";
}

}  // namespace

std::u16string fileFailureText(FileCause cause, const std::u16string& path, const std::string& systemText) {
  std::u16string_view pattern = causeTemplate(cause);
  const std::u16string name = path.empty() ? std::u16string(u"an unnamed file") : path;
  std::u16string text;
  // Each pattern must contain %1: without it, at would be npos and at + 2 would wrap round to 1.
  // The path is appended, not searched, so a %1 inside a file name stays as it is.
  const std::size_t at = pattern.find(u"%1");
  text.append(pattern.substr(0, at));
  text.append(name);
  text.append(pattern.substr(at + 2));
  if (cause == FileCause::kOther && !systemText.empty()) {
    // For a.wav and the system text "Bad data" the end "a.wav." becomes "a.wav: Bad data."; words
    // that are not valid UTF-8 become "?".
    text.pop_back();  // the full stop goes after the system's own words
    text.append(u": ");
    text.append(fromUtf8(systemText).value_or(u"?"));
    text.push_back(u'.');
  }
  return text;
}

// The base class is initialised first, so toUtf8 reads text before m_text takes its contents.
Failure::Failure(FailureKind kind, FileCause cause, std::u16string path, std::u16string text, std::string systemText)
    : std::runtime_error(toUtf8(text)),
      m_kind(kind),
      m_cause(cause),
      m_path(std::move(path)),
      m_text(std::move(text)),
      m_systemText(std::move(systemText)) {}

Failure Failure::file(FileCause cause, const std::u16string& path, const std::string& systemText) {
  return Failure(FailureKind::kFile, cause, path, fileFailureText(cause, path, systemText), systemText);
}

// A file failure is built anew, without the advice of the old one, so withAdvice comes after
// withPath. Other kinds name no file and come back unchanged.
Failure Failure::withPath(const std::u16string& path) const {
  if (m_kind != FailureKind::kFile) return *this;
  return file(m_cause, path, m_systemText);
}

Failure Failure::withAdvice(std::u16string advice) const {
  Failure copy = *this;
  copy.m_advice = std::move(advice);
  return copy;
}

Failure Failure::invalidArgument() {
  return Failure(FailureKind::kInvalidArgument, FileCause::kOther, {}, kInvalidArgumentText);
}

Failure Failure::layout(const std::string& text) {
  return Failure(FailureKind::kLayout, FileCause::kOther, {}, fromUtf8(text).value_or(u"Layout out of range."));
}

Failure Failure::refused(const std::u16string& text) {
  return Failure(FailureKind::kRefused, FileCause::kOther, {}, text);
}

Failure Failure::settings(const std::u16string& text) {
  return Failure(FailureKind::kSettings, FileCause::kOther, {}, text);
}

Failure Failure::cancelled() { return Failure(FailureKind::kCancelled, FileCause::kOther, {}, kCancelledText); }

}  // namespace kelvaro
