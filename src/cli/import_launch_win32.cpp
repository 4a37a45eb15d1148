// kelvaro-cli.exe import: the options are parsed here (so --help and the
// usage errors are kelvaro-cli's own), and the run is handed to
// kelvaro-cli-import.exe beside this program, which is kelvaro-cli with the
// Media Foundation import linked in, so that no other command loads Media
// Foundation. It runs on this console with the same command line; this
// process waits for it and ends with its exit status. Ctrl-C reaches both:
// the import removes what it was writing, and this process keeps waiting
// for it to do so.
#include <windows.h>

#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/import_options.h"
#include "platform/program_folder.h"
#include "platform/text.h"

namespace kelvaro::cli {
namespace {

constexpr wchar_t kHelperName[] = L"kelvaro-cli-import.exe";

std::string narrow(const std::wstring& wide) { return toUtf8(std::u16string(wide.begin(), wide.end())); }

// While the import runs, Ctrl-C and Ctrl-Break are its to answer.
BOOL WINAPI waitForImport(DWORD) { return TRUE; }

Outcome handOver(const ImportRequest&) {
  const std::wstring folder = programFolder();
  const std::wstring helper = folder + kHelperName;
  if (folder.empty()) return noVideoImport("the folder of kelvaro-cli.exe cannot be read");
  if (GetFileAttributesW(helper.c_str()) == INVALID_FILE_ATTRIBUTES) {
    std::fprintf(stderr,
                 "kelvaro-cli: error: video import needs %s, which is not at %s; make BMP files and a WAV file with "
                 "ffmpeg and use create\n",
                 narrow(kHelperName).c_str(), narrow(helper).c_str());
    return Outcome::kNotCompleted;
  }
  std::wstring commandLine = GetCommandLineW();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::fflush(stdout);
  std::fflush(stderr);
  SetConsoleCtrlHandler(waitForImport, TRUE);
  if (!CreateProcessW(helper.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    const DWORD error = GetLastError();
    SetConsoleCtrlHandler(waitForImport, FALSE);
    return noVideoImport(narrow(helper) + " cannot be started (error " + std::to_string(error) + ")");
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  ExitProcess(status);
}

}  // namespace

std::function<Outcome()> addImportCommand(CLI::App& parser) { return addImportSubcommand(parser, handOver); }

}  // namespace kelvaro::cli
