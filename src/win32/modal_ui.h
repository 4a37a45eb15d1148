// What the dialogs show modally besides themselves: message boxes, the open
// and save file dialogs. The real ModalUi asks the system; a test puts a
// scripted one in its place and answers without a window.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "commands/host.h"

namespace kelvaro::win32 {

class ModalUi {
 public:
  virtual ~ModalUi() = default;
  // MessageBoxW: type is MB_OK with an icon flag; gives the button pressed.
  virtual int messageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type) = 0;
  // The open dialog with a filter ("Name|*.x|All Files (*.*)|*.*||"); no
  // check that the file or its folder exists. A full path, or nothing.
  virtual std::optional<std::u16string> openFile(HWND owner, std::u16string_view filter) = 0;
  // The save dialog with the request's filter, default extension, initial
  // name and overwrite question. A full path, or nothing.
  virtual std::optional<std::u16string> saveFile(HWND owner, const SaveRequest& request) = 0;
  // The folder picker with a title. A full path, or nothing.
  virtual std::optional<std::u16string> pickFolder(HWND owner, std::u16string_view title) = 0;
};

// The system's own boxes and the Vista-style file dialogs (IFileOpenDialog,
// IFileSaveDialog, the open dialog picking folders), with the old common
// dialogs and the shell's folder browser where COM offers none.
// Requires: COM initialised on the calling thread for the file dialogs.
ModalUi& systemModalUi();

}  // namespace kelvaro::win32
