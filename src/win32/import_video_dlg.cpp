// CImportVideoDlg: the controls, the child process and its progress stream.
#include "win32/import_video_dlg.h"

#include <commctrl.h>

#include <memory>
#include <string_view>

#include "commands/progress_stream.h"
#include "dialog/dialog_behaviour.h"
#include "dialog/import_window.h"
#include "import/import_settings.h"
#include "platform/command_line.h"
#include "platform/path_query.h"
#include "platform/program_folder.h"
#include "platform/text.h"
#include "res/resource.h"
#include "win32/modal_ui.h"
#include "win32/wide_text.h"

namespace kelvaro::win32 {

namespace {

// Runs a video import in a child process and shows its course in the dialog. OnOK checks the
// paths, starts the child with three pipes and hands the reading ends to a reader thread. That
// thread touches no control: it posts each stdout line, then the exit status, to the window, where
// onLine and onFinished act on them. m_process doubles as the running flag, so it is set only
// after a successful start and cleared before the outcome is shown. Cancelling only asks the child
// to stop; the window learns the result through the same closing message.
constexpr char16_t kVideoFilter[] =
    u"Video Files (*.mp4;*.mov;*.3gp;*.avi;*.wmv;*.asf;*.m4v;*.mkv;*.webm)|"
    u"*.mp4;*.mov;*.3gp;*.avi;*.wmv;*.asf;*.m4v;*.mkv;*.webm|All Files (*.*)|*.*||";
constexpr wchar_t kProgramName[] = L"kelvaro-cli-import.exe";
// A line of the child's stdout (lParam: a std::string to delete) and its end (wParam: the exit status).
constexpr UINT kLineMessage = WM_APP + 1;
constexpr UINT kFinishedMessage = WM_APP + 2;
// How long a closing window waits for a stopped import to clean up.
constexpr DWORD kCleanUpMillis = 30000;

}  // namespace

CImportVideoDlg::CImportVideoDlg(ModalUi& ui, std::wstring program)
    : DialogBase(IDD_IMPORT_VIDEO, ui), m_program(std::move(program)) {}

// Runs before the base destructor destroys a window made by Create, so the reader has ended while
// the object's members still exist.
CImportVideoDlg::~CImportVideoDlg() { stopAndWait(); }

std::u16string CImportVideoDlg::text(int id) const { return windowText(GetDlgItem(hwnd(), id)); }

void CImportVideoDlg::setText(int id, std::u16string_view value) {
  // An edit control sends EN_CHANGE from within SetWindowTextW, so the flag has to cover just this
  // call for OnCommand to tell the program's text from the user's.
  m_settingText = true;
  SetWindowTextW(GetDlgItem(hwnd(), id), toWide(value).c_str());
  m_settingText = false;
}

void CImportVideoDlg::setStatus(std::u16string_view value) { setText(IDC_IMPORT_STATUS, value); }

std::wstring CImportVideoDlg::commandLine(const std::u16string& source, const std::u16string& output,
                                          bool replace) const {
  const import_window::ImportRequest request{
      source,
      output,
      replace,
      text(IDC_IMPORT_WIDTH),
      text(IDC_IMPORT_HEIGHT),
      static_cast<int>(SendDlgItemMessageW(hwnd(), IDC_IMPORT_FIT, CB_GETCURSEL, 0, 0)),
      text(IDC_IMPORT_FRAME_RATE)};
  // Each word passes through commandLineWord by itself before the joining space is added, so a
  // path stays one word of the line.
  std::wstring line = commandLineWord(m_program.empty() ? programFolder() + kProgramName : m_program);
  for (const std::u16string& word : import_window::importArguments(request)) line += L" " + commandLineWord(toWide(word));
  return line;
}

bool CImportVideoDlg::OnInitDialog() {
  setText(IDC_IMPORT_WIDTH, formatDecimal(import::kDefaultWidth));
  setText(IDC_IMPORT_HEIGHT, formatDecimal(import::kDefaultHeight));
  for (const import_window::FitChoice& choice : import_window::kFitChoices) {
    SendDlgItemMessageW(hwnd(), IDC_IMPORT_FIT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(toWide(choice.text).c_str()));
  }
  SendDlgItemMessageW(hwnd(), IDC_IMPORT_FIT, CB_SETCURSEL, 0, 0);
  // A range of 0 to 1 with position 0 stands for an empty bar until the first progress line brings
  // the real range.
  SendDlgItemMessageW(hwnd(), IDC_IMPORT_PROGRESS, PBM_SETRANGE32, 0, 1);
  return true;
}

bool CImportVideoDlg::OnCommand(int id, int notification) {
  switch (id) {
    case IDC_IMPORT_BROWSE:
      if (notification == BN_CLICKED) onBrowseSource();
      return true;
    case IDC_IMPORT_CHANGE:
      if (notification == BN_CLICKED) onBrowseOutput();
      return true;
    case IDC_IMPORT_SOURCE:
      if (notification == EN_CHANGE && !m_settingText) onSourceEdited();
      return true;
    case IDC_IMPORT_OUTPUT:
      // A typed path has not been through the save dialog, so any earlier agreement to replace a
      // file no longer counts and OnOK checks the path anew.
      if (notification == EN_CHANGE && !m_settingText) m_outputChosen = false;
      return true;
    default:
      return DialogBase::OnCommand(id, notification);
  }
}

std::optional<INT_PTR> CImportVideoDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kLineMessage) {
    // Takes over the string that readOutput allocated, so it is freed even when the line is not
    // understood.
    const std::unique_ptr<std::string> line(reinterpret_cast<std::string*>(lParam));
    onLine(*line);
    return TRUE;
  }
  if (message == kFinishedMessage) {
    onFinished(static_cast<DWORD>(wParam));
    return TRUE;
  }
  return std::nullopt;
}

void CImportVideoDlg::onBrowseSource() {
  const std::optional<std::u16string> path = ui().openFile(hwnd(), kVideoFilter);
  if (!path) return;
  setText(IDC_IMPORT_SOURCE, *path);
  // setText hides its change from OnCommand, so the follow-up work of an edit is called directly.
  onSourceEdited();
}

void CImportVideoDlg::onSourceEdited() {
  const std::u16string source = text(IDC_IMPORT_SOURCE);
  // Overwrites even an output picked earlier: the proposed path follows the source, and an empty
  // source empties it.
  setText(IDC_IMPORT_OUTPUT, source.empty() ? std::u16string() : import_window::outputNextTo(source));
  m_outputChosen = false;
  // a new video: what the last run showed goes
  if (running()) return;
  SendDlgItemMessageW(hwnd(), IDC_IMPORT_PROGRESS, PBM_SETRANGE32, 0, 1);
  SendDlgItemMessageW(hwnd(), IDC_IMPORT_PROGRESS, PBM_SETPOS, 0, 0);
  setStatus(u"");
}

void CImportVideoDlg::onBrowseOutput() {
  const SaveRequest request{import_window::kP2vFilter, u"p2v", text(IDC_IMPORT_OUTPUT), true};
  const std::optional<std::u16string> path = ui().saveFile(hwnd(), request);
  if (!path) return;
  setText(IDC_IMPORT_OUTPUT, *path);
  m_outputChosen = true;
  m_replaceAgreed = saveBoxAnswer(*path, request).replace;
}

void CImportVideoDlg::setRunning(bool isRunning) {
  // IDCANCEL is left out on purpose: it must stay usable during a run, when it stops the import
  // instead of closing the window.
  for (const int id : {IDC_IMPORT_SOURCE, IDC_IMPORT_BROWSE, IDC_IMPORT_OUTPUT, IDC_IMPORT_CHANGE, IDC_IMPORT_WIDTH,
                       IDC_IMPORT_HEIGHT, IDC_IMPORT_FIT, IDC_IMPORT_FRAME_RATE, IDOK}) {
    EnableWindow(GetDlgItem(hwnd(), id), !isRunning);
  }
  setText(IDCANCEL, isRunning ? u"Cancel" : u"Close");
}

void CImportVideoDlg::OnOK() {
  // One run at a time: the process handle, the pipe and the reader exist once, and assigning to a
  // std::thread that is still joinable would terminate the program.
  if (running()) return;
  const std::u16string source = text(IDC_IMPORT_SOURCE);
  std::u16string output = text(IDC_IMPORT_OUTPUT);
  if (source.empty()) {
    ui().messageBox(hwnd(), import_window::kChooseAVideo, applicationName(), MB_OK | MB_ICONWARNING);
    return;
  }
  if (output.empty()) output = import_window::outputNextTo(source);
  // Only a path that was not picked in the save dialog and already exists brings the dialog up; a
  // new path goes straight on.
  if (!m_outputChosen && pathExists(output)) {
    // the save dialog asks before replacing a file
    const SaveRequest request{import_window::kP2vFilter, u"p2v", output, true};
    const std::optional<std::u16string> path = ui().saveFile(hwnd(), request);
    if (!path) return;
    output = *path;
    setText(IDC_IMPORT_OUTPUT, output);
    m_outputChosen = true;
    m_replaceAgreed = saveBoxAnswer(output, request).replace;
  }

  // The child's stdin, stdout and stderr: pipes whose far ends it inherits.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr, errRead = nullptr,
         errWrite = nullptr;
  // The calls stop at the first failure and leave the remaining handles null, which is why the
  // loops below test each one.
  const bool piped = CreatePipe(&inRead, &inWrite, &inherit, 0) && CreatePipe(&outRead, &outWrite, &inherit, 0) &&
                     CreatePipe(&errRead, &errWrite, &inherit, 0);
  // The parent's ends must not be inherited. Were the child to hold a copy of its own stdin's
  // write end, closing m_input here would no longer end that stream.
  for (HANDLE own : {inWrite, outRead, errRead}) {
    if (own) SetHandleInformation(own, HANDLE_FLAG_INHERIT, 0);
  }
  // m_replaceAgreed may be left over from an earlier choice, so it counts only together with
  // m_outputChosen. The string is not const because CreateProcessW may write into the buffer it is
  // given.
  std::wstring line = commandLine(source, output, m_outputChosen && m_replaceAgreed);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION process{};
  const bool started = piped && CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                               nullptr, nullptr, &startup, &process);
  const DWORD error = started ? 0 : GetLastError();
  // Closed whether or not the start succeeded. If the parent kept outWrite or errWrite open,
  // ReadFile would never report the end of the pipe and the reader would never finish.
  for (HANDLE theirs : {inRead, outWrite, errWrite}) {
    if (theirs) CloseHandle(theirs);
  }
  if (!started) {
    for (HANDLE own : {inWrite, outRead, errRead}) {
      if (own) CloseHandle(own);
    }
    const std::wstring program = m_program.empty() ? programFolder() + kProgramName : m_program;
    // the place looked in, as kelvaro-cli.exe names it
    if (GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES) {
      finish(false, false,
             u"Video import needs " + fromWide(kProgramName) + u", which is not at " + fromWide(program) +
                 u". Kelvaro's zip holds it beside Kelvaro.exe: unpack the zip again.");
    } else {
      finish(false, false, fromWide(program) + u" cannot be started (error " +
                               formatDecimal(static_cast<std::int32_t>(error)) + u").");
    }
    return;
  }
  // The thread handle is not needed; the process handle is kept for the wait and the exit code,
  // and from here on running() is true.
  CloseHandle(process.hThread);
  m_process = process.hProcess;
  m_input = inWrite;
  // What the last run left is cleared before the new reader starts, so no lock is needed for
  // m_errorOutput here.
  m_cancelRequested = false;
  m_end = {};
  m_errorOutput.clear();
  SendDlgItemMessageW(hwnd(), IDC_IMPORT_PROGRESS, PBM_SETRANGE32, 0, 1);
  SendDlgItemMessageW(hwnd(), IDC_IMPORT_PROGRESS, PBM_SETPOS, 0, 0);
  setStatus(import_window::kOpening);
  setRunning(true);
  // The reader owns outRead and errRead and closes them. It gets the process handle by value, so
  // it does not read m_process, which belongs to the window's thread.
  m_reader = std::thread([this, outRead, errRead, child = m_process] { readOutput(outRead, errRead, child); });
}

void CImportVideoDlg::readOutput(HANDLE out, HANDLE err, HANDLE process) {
  // stderr is drained on a second thread because a pipe holds a limited amount: a child blocked on
  // a full stderr would stop writing stdout, and both sides would wait forever.
  std::thread errors([this, err] {
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(err, buffer, sizeof buffer, &n, nullptr) && n > 0) {
      std::lock_guard<std::mutex> lock(m_errorMutex);
      m_errorOutput.append(buffer, n);
      // the last lines are the ones that tell
      constexpr std::size_t kKept = 64 * 1024;
      // Drops the oldest bytes beyond 65536: 65000 kept plus 4096 read make 69096, so the first
      // 3560 go.
      if (m_errorOutput.size() > kKept) m_errorOutput.erase(0, m_errorOutput.size() - kKept);
    }
    CloseHandle(err);
  });
  std::string pending;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(out, buffer, sizeof buffer, &n, nullptr) && n > 0) {
    pending.append(buffer, n);
    // A read can end in the middle of a line. From "ab\ncd" the line "ab" is posted and "cd" waits
    // in pending for the next read.
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      // Posted, not sent: stopAndWait blocks the window's thread while joining this one, and a
      // sent message would deadlock there. The string's ownership goes with the message.
      PostMessageW(hwnd(), kLineMessage, 0, reinterpret_cast<LPARAM>(new std::string(pending.substr(0, end))));
      pending.erase(0, end + 1);
    }
  }
  CloseHandle(out);
  errors.join();
  // A child can close its pipes before it exits, and until then GetExitCodeProcess would report it
  // as still active. A status that cannot be read stays 1, a failure.
  WaitForSingleObject(process, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process, &status);
  // Posted last by the thread that posted the lines, so onFinished runs after all of them have
  // been handled.
  PostMessageW(hwnd(), kFinishedMessage, status, 0);
}

void CImportVideoDlg::onLine(const std::string& line) {
  const std::optional<progress_stream::Line> parsed = progress_stream::parseLine(line);
  if (!parsed) return;
  if (parsed->kind != progress_stream::Kind::kProgress) {
    m_end.take(*parsed);
    return;
  }
  const import_window::BarSteps steps = import_window::barSteps(parsed->done, parsed->planned);
  SendDlgItemMessageW(hwnd(), IDC_IMPORT_PROGRESS, PBM_SETRANGE32, 0, steps.maximum);
  SendDlgItemMessageW(hwnd(), IDC_IMPORT_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(steps.position), 0);
  // The bar may still move after a cancel, but the cancelling text stays.
  if (!m_cancelRequested) setStatus(import_window::frameOfText(parsed->done, parsed->planned));
}

void CImportVideoDlg::onFinished(DWORD exitCode) {
  // The reader waits on the process handle, so it must have ended before the handle is closed; its
  // last act was to post this message, so the join is short.
  if (m_reader.joinable()) m_reader.join();
  CloseHandle(std::exchange(m_process, nullptr));
  CloseHandle(std::exchange(m_input, nullptr));
  const progress_stream::Verdict verdict = progress_stream::verdictOf(m_end, m_cancelRequested, exitCode == 0);
  if (verdict.ending == progress_stream::Ending::kCancelled) {
    finish(false, true, {});
  } else if (verdict.ending == progress_stream::Ending::kCompleted) {
    finish(true, false, {});
  } else if (verdict.ending == progress_stream::Ending::kFailed) {
    finish(false, false, verdict.detail ? textWithDetail(verdict.error, *verdict.detail) : verdict.error);
  } else {
    // The stream told of no ending, as when the child crashes. The last line on stderr explains it
    // if there is one, otherwise a text built from the exit code.
    std::u16string why;
    {
      std::lock_guard<std::mutex> lock(m_errorMutex);
      why = progress_stream::lastErrorLine(m_errorOutput);
    }
    if (why.empty()) why = import_window::endedUnfinishedText(fromWide(kProgramName), exitCode);
    finish(false, false, why);
  }
}

void CImportVideoDlg::finish(bool completed, bool cancelled, const std::u16string& error) {
  // The controls come back before the message box, which does not return until the user answers
  // it.
  setRunning(false);
  setStatus(completed ? import_window::kDone : cancelled ? import_window::kCancelled : u"");
  if (completed) {
    // With FALSE, PBM_GETRANGE gives the upper limit, so the bar is filled whatever range the last
    // progress line set.
    const auto maximum = SendDlgItemMessageW(hwnd(), IDC_IMPORT_PROGRESS, PBM_GETRANGE, FALSE, 0);
    SendDlgItemMessageW(hwnd(), IDC_IMPORT_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(maximum), 0);
    ui().messageBox(hwnd(), import_window::kComplete, applicationName(), MB_OK);
  } else {
    SendDlgItemMessageW(hwnd(), IDC_IMPORT_PROGRESS, PBM_SETPOS, 0, 0);
    // A cancelled run ends without a box, since the user asked for it; the status line is enough.
    if (!cancelled) ui().messageBox(hwnd(), error, applicationName(), MB_OK | MB_ICONSTOP);
  }
}

void CImportVideoDlg::sendCancelLine() {
  const std::string line = std::string(progress_stream::kCancelLine) + "\n";
  DWORD written = 0;
  // The result is not checked: the child may have ended already and its pipe be broken, and its
  // closing message follows in any case.
  if (m_input) WriteFile(m_input, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

void CImportVideoDlg::OnCancel() {
  if (running()) {
    // the child removes its temporary output and ends
    m_cancelRequested = true;
    setStatus(import_window::kCancelling);
    sendCancelLine();
    // The window stays open until kFinishedMessage arrives; only a later Cancel, with no import
    // running, closes it.
    return;
  }
  DialogBase::OnCancel();
}

// A window closed while its import runs stops it and waits for the child to
// remove its temporary output.
void CImportVideoDlg::stopAndWait() {
  if (!running()) return;
  sendCancelLine();
  // The child gets 30000 ms, half a minute, to end by itself, then it is killed. Either way its
  // ends of the pipes close, which lets the reader finish and be joined.
  if (WaitForSingleObject(m_process, kCleanUpMillis) != WAIT_OBJECT_0) TerminateProcess(m_process, 1);
  if (m_reader.joinable()) m_reader.join();
  // the lines and the end it posted go unread
  MSG message;
  // Only line messages are taken out, because they carry a string to free; the closing message
  // carries just a number.
  while (PeekMessageW(&message, hwnd(), kLineMessage, kLineMessage, PM_REMOVE)) {
    delete reinterpret_cast<std::string*>(message.lParam);
  }
  CloseHandle(std::exchange(m_process, nullptr));
  CloseHandle(std::exchange(m_input, nullptr));
}

}  // namespace kelvaro::win32
