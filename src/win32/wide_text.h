// UTF-16 texts across the Win32 boundary: wchar_t is 16 bits on Windows, so
// a std::u16string and a wide string hold the same code units.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace kelvaro::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16 code units");

// A zero-terminated wide view of text. Requires: text outlives the pointer.
inline const wchar_t* wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

inline std::wstring toWide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

inline std::u16string fromWide(const wchar_t* text, std::size_t length) {
  return std::u16string(text, text + length);
}

inline std::u16string fromWide(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

// The whole text of a window (a control's text, a caption), of any length.
std::u16string windowText(HWND window);

// The application's name: the executable's file name without its extension,
// the caption of every message box.
std::u16string applicationName();

}  // namespace kelvaro::win32
