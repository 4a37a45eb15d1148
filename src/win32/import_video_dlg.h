// CImportVideoDlg: the Win32 view of the Import Video window (template 103),
// opened from the main dialog's window menu (Import Video..., Ctrl+I). It
// takes the video, where to save (NAME.p2v next to the video unless changed),
// the size, the fit and the frame rate, and runs kelvaro-cli-import.exe with
// the words a user would type and --progress-stream: its lines
// (commands/progress_stream.h) move the bar and give the outcome, so this
// program loads no Media Foundation. Cancel writes the stream's cancel line on
// the child's stdin (a GUI has no Ctrl-C to send), on which the child removes
// its temporary output and ends: nothing is left behind.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "commands/progress_stream.h"
#include "win32/dialog_base.h"

namespace kelvaro::win32 {

class CImportVideoDlg final : public DialogBase {
 public:
  // program: the kelvaro-cli-import.exe to run; empty: the one beside this
  // program.
  explicit CImportVideoDlg(ModalUi& ui, std::wstring program = {});
  ~CImportVideoDlg() override;

  // The command line kelvaro-cli-import.exe is started with, its program
  // name first, for the controls' settings. replace: the save dialog asked
  // about a file at output and the user agreed (--force).
  std::wstring commandLine(const std::u16string& source, const std::u16string& output, bool replace) const;

  bool running() const { return m_process != nullptr; }

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int notification) override;
  std::optional<INT_PTR> OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;
  // While an import runs, Cancel (Esc, the close box) stops it; after, it closes.
  void OnCancel() override;

 private:
  void onBrowseSource();
  void onBrowseOutput();
  void onSourceEdited();
  void onLine(const std::string& line);
  void onFinished(DWORD exitCode);
  void finish(bool completed, bool cancelled, const std::u16string& error);
  void setRunning(bool running);
  void setStatus(std::u16string_view text);
  void sendCancelLine();
  // Reads the child's stdout to its end, a message per line, then its end.
  void readOutput(HANDLE out, HANDLE err, HANDLE process);
  void stopAndWait();
  std::u16string text(int id) const;
  void setText(int id, std::u16string_view text);

  std::wstring m_program;
  bool m_settingText = false;   // the window itself sets a box's text: no edit by the user
  bool m_outputChosen = false;  // picked in the save dialog, which asked before replacing
  bool m_replaceAgreed = false;  // and a file stood there then: it may be replaced
  HANDLE m_process = nullptr;
  HANDLE m_input = nullptr;     // the child's stdin, for the cancel line
  std::thread m_reader;
  std::mutex m_errorMutex;
  std::string m_errorOutput;    // the child's stderr: its last line says why, when no stream line does
  progress_stream::RunEnd m_end;  // what the run's lines said of its end
  bool m_cancelRequested = false;
};

}  // namespace kelvaro::win32
