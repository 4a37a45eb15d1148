// A small helper for the screenshot script: finds a top-level window by its
// caption and posts it a message, or prints where it stands on the screen.
//   win32_poke CAPTION rect FILE          brings it to the front and writes
//                                         "x y width height" to FILE (waits up to 30 s)
//   win32_poke CAPTION syscommand ID      posts WM_SYSCOMMAND ID
//   win32_poke CAPTION click ID           posts the click of button ID (BN_CLICKED)
//   win32_poke CAPTION settext ID TEXT    sets the text of control ID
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
    std::fputs("usage: win32_poke CAPTION rect FILE|syscommand ID|click ID|settext ID TEXT|close\n", stderr);
    return 2;
  }
  HWND window = waitForWindow(argv[1]);
  if (!window) {
    std::fputs("win32_poke: no such window\n", stderr);
    return 1;
  }
  const std::wstring verb = argv[2];
  if (verb == L"rect" && argc > 3) {
    // Run inside a wine desktop, this program has no console to print to.
    SetForegroundWindow(window);
    Sleep(500);
    RECT rect;
    GetWindowRect(window, &rect);
    std::FILE* out = _wfopen(argv[3], L"w");
    if (!out) return 1;
    std::fprintf(out, "%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    std::fclose(out);
  } else if (verb == L"syscommand" && argc > 3) {
    PostMessageW(window, WM_SYSCOMMAND, static_cast<WPARAM>(std::wcstoul(argv[3], nullptr, 10)), 0);
  } else if (verb == L"click" && argc > 3) {
    const int id = static_cast<int>(std::wcstol(argv[3], nullptr, 10));
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
  } else if (verb == L"settext" && argc > 4) {
    SetDlgItemTextW(window, static_cast<int>(std::wcstol(argv[3], nullptr, 10)), argv[4]);
  } else if (verb == L"close") {
    PostMessageW(window, WM_CLOSE, 0, 0);
  } else {
    return 2;
  }
  return 0;
}
