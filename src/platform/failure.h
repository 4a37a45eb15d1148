// The one failure type that leaves a command: a file failure (with the path
// and the cause), an invalid-argument failure, a layout out of range, or an
// import that cannot complete (its settings refused, or cancelled).
// Commands let it (and std::bad_alloc) pass; runCommand (src/commands)
// catches it in one place.
#pragma once

#include <stdexcept>
#include <string>

namespace kelvaro {

enum class FailureKind {
  kFile,             // an OS call on a named file failed
  kInvalidArgument,  // the string class's invalid-argument failure (titles)
  kLayout,           // a video layout outside the signed 32-bit range
  kRefused,          // an import that cannot complete: the text says why in the user's terms
  kSettings,         // settings the video cannot meet (a usage error of kelvaro-cli)
  kCancelled,        // the work was stopped on request
};

// What went wrong with a file, for the cause text.
enum class FileCause {
  kNotFound,           // "%1 was not found."
  kAccessDenied,       // "Access to %1 was denied."
  kSharingViolation,   // "Encountered a sharing violation while accessing %1."
  kBadPath,            // "%1 contains an incorrect path."
  kNotRegularFile,     // "%1 is not a regular file."
  kDiskFull,           // "Disk full while accessing %1."
  kHardwareIo,         // "A hardware I/O error was reported while accessing %1."
  kTooManyOpenFiles,   // "Could not access %1 because too many files are open."
  kOther,              // "An unexpected error occurred while accessing %1: <system text>."
};

class Failure : public std::runtime_error {
 public:
  // A file failure: the text is the cause's text with the path in place of %1.
  static Failure file(FileCause cause, const std::u16string& path, const std::string& systemText = {});
  static Failure invalidArgument();
  static Failure layout(const std::string& text);
  static Failure refused(const std::u16string& text);
  static Failure settings(const std::u16string& text);
  static Failure cancelled();

  // The same file failure naming path instead: a read of a file opened
  // without its display path (a frame) gets its name only when it fails.
  Failure withPath(const std::u16string& path) const;

  FailureKind kind() const { return m_kind; }
  FileCause cause() const { return m_cause; }
  const std::u16string& path() const { return m_path; }
  // The text a user reads; what() is the same text in UTF-8.
  const std::u16string& text() const { return m_text; }
  // What to do about it, for a host that shows more than the text (empty
  // when the failure carries none). The text stays as it is.
  const std::u16string& advice() const { return m_advice; }
  Failure withAdvice(std::u16string advice) const;

 private:
  Failure(FailureKind kind, FileCause cause, std::u16string path, std::u16string text, std::string systemText = {});

  FailureKind m_kind;
  FileCause m_cause;
  std::u16string m_path;
  std::u16string m_text;
  std::string m_systemText;
  std::u16string m_advice;
};

// The cause text with the path in place of %1 ("an unnamed file" for an empty path).
std::u16string fileFailureText(FileCause cause, const std::u16string& path, const std::string& systemText = {});

// The text shown for the invalid-argument failure.
inline constexpr char16_t kInvalidArgumentText[] = u"Invalid argument.";
// The text of a cancelled run.
inline constexpr char16_t kCancelledText[] = u"The work was cancelled.";
// The text an error report shows when a failure carries no text.
inline constexpr char16_t kInternalErrorText[] = u"Internal application error.";

}  // namespace kelvaro
