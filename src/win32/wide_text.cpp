// Window texts and the application's name.
#include "win32/wide_text.h"

#include <vector>

#include "platform/path.h"

namespace kelvaro::win32 {

std::u16string windowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1);
  const int got = GetWindowTextW(window, buffer.data(), length + 1);
  return fromWide(buffer.data(), static_cast<std::size_t>(got > 0 ? got : 0));
}

std::u16string applicationName() {
  // Long enough for any module path; the name is asked for once per box.
  std::vector<wchar_t> buffer(32768);
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  return fileTitleOf(fromWide(buffer.data(), n));
}

}  // namespace kelvaro::win32
