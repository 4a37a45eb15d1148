// The dialog's members that the commands read and write. Texts are UTF-16;
// a character is one UTF-16 code unit.
#pragma once

#include <cstdint>
#include <string>

namespace kelvaro {

// A check box's state as the dialog's exchange keeps it: the numbers of a
// check state. The member holds whatever number the code gives it; the
// exchange shows one that is none of the three as clear.
enum class CheckState : std::int32_t { kClear = 0, kTicked = 1, kIndeterminate = 2 };

struct FormValues {
  std::u16string m_firstBitmapPath;
  std::u16string m_wavPath;
  std::u16string m_log;
  std::u16string m_lastBitmapPath;
  std::u16string m_lastBitmapTitle;
  std::u16string m_firstBitmapTitle;
  std::u16string m_bitmapFolder;
  std::int32_t m_frameRate = 0;
  CheckState m_firstIsZero = CheckState::kClear;
  std::u16string m_title;
  std::u16string m_description;
};

// The values a dialog holds once it has opened.
inline constexpr std::int32_t kDefaultFrameRate = 30;
inline constexpr char16_t kDefaultTitle[] = u"My P2 Video";
inline constexpr char16_t kDefaultDescription[] = u"Video file for Propeller II";

// Sets the members the dialog's opening gives values: frame rate, check box
// (ticked), title and description. The paths and the log stay as they are.
inline void applyDefaults(FormValues& values) {
  values.m_frameRate = kDefaultFrameRate;
  values.m_firstIsZero = CheckState::kTicked;
  values.m_title = kDefaultTitle;
  values.m_description = kDefaultDescription;
}

}  // namespace kelvaro
