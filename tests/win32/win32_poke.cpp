// A small helper for the screenshot script: finds a top-level window by its
// caption and posts it a message, or prints where it stands on the screen.
//   win32_poke CAPTION rect               prints "x y width height" (waits up to 30 s)
//   win32_poke CAPTION syscommand ID      posts WM_SYSCOMMAND ID
//   win32_poke CAPTION close              posts WM_CLOSE
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

HWND waitForWindow(const wchar_t* caption) {
  for (int i = 0; i < 300; ++i) {
    if (HWND window = FindWindowW(nullptr, caption)) return window;
    Sleep(100);
  }
  return nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fputs("usage: win32_poke CAPTION rect|syscommand ID|close\n", stderr);
    return 2;
  }
  HWND window = waitForWindow(argv[1]);
  if (!window) {
    std::fputs("win32_poke: no such window\n", stderr);
    return 1;
  }
  const std::wstring verb = argv[2];
  if (verb == L"rect") {
    RECT rect;
    GetWindowRect(window, &rect);
    std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  } else if (verb == L"syscommand" && argc > 3) {
    PostMessageW(window, WM_SYSCOMMAND, static_cast<WPARAM>(std::wcstoul(argv[3], nullptr, 10)), 0);
  } else if (verb == L"close") {
    PostMessageW(window, WM_CLOSE, 0, 0);
  } else {
    return 2;
  }
  return 0;
}
