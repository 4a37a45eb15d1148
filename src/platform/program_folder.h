// The folder this program was started from, where the Windows build finds
// the programs that ship beside it (kelvaro-cli-import.exe).
#pragma once

#include <string>

namespace kelvaro {

// The folder of this program's executable, with its trailing backslash;
// empty when it cannot be read. Windows only.
std::wstring programFolder();

}  // namespace kelvaro
