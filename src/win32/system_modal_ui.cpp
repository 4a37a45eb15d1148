// The system's message boxes and file dialogs behind ModalUi.
#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <utility>
#include <vector>

#include "dialog/file_filter.h"
#include "win32/modal_ui.h"
#include "win32/wide_text.h"

namespace kelvaro::win32 {

namespace {

// Owns one COM interface pointer.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  // A copy would hold the same pointer without a reference of its own, and the two destructors
  // would release it twice.
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() {
    if (m_ptr) m_ptr->Release();
  }
  T* operator->() const { return m_ptr; }
  T* get() const { return m_ptr; }
  // The callee writes the new pointer here with a reference already counted for us. What was held
  // before is not released, so call this only on an empty ComPtr.
  T** out() { return &m_ptr; }
  explicit operator bool() const { return m_ptr != nullptr; }

 private:
  T* m_ptr = nullptr;
};

// Owns a string that COM allocated.
class CoString {
 public:
  CoString() = default;
  CoString(const CoString&) = delete;
  CoString& operator=(const CoString&) = delete;
  ~CoString() { CoTaskMemFree(m_text); }
  PWSTR* out() { return &m_text; }
  const wchar_t* get() const { return m_text; }

 private:
  PWSTR m_text = nullptr;
};

// The results of both Vista-style dialogs end here. A failure at either step gives an empty path,
// which the callers hand on inside a set outer optional, so it reads like a cancel and does not
// open the fallback dialog.
std::optional<std::u16string> resultPath(IFileDialog& dialog) {
  ComPtr<IShellItem> item;
  if (FAILED(dialog.GetResult(item.out())) || !item) return std::nullopt;
  CoString path;
  // SIGDN_FILESYSPATH fails for an item that has no place in the file system. The string it gives
  // is ours to free, which CoString does after fromWide has copied it.
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, path.out())) || !path.get()) return std::nullopt;
  return fromWide(std::wstring_view(path.get()));
}

// Runs a Vista-style dialog. Nothing when the user cancels; unset (the outer
// optional) when the dialog could not be made, so the caller falls back.
std::optional<std::optional<std::u16string>> runFileDialog(HWND owner, bool save, std::u16string_view filter,
                                                           const SaveRequest* request) {
  ComPtr<IFileDialog> dialog;
  const HRESULT made = save ? CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                               IID_IFileSaveDialog, reinterpret_cast<void**>(dialog.out()))
                            : CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                               IID_IFileOpenDialog, reinterpret_cast<void**>(dialog.out()));
  // The one return here that leaves the outer optional unset: no window has been shown yet, so the
  // caller may open the old dialog.
  if (FAILED(made) || !dialog) return std::nullopt;

  const std::vector<FilterPair> entries = parseFilter(filter);
  // COMDLG_FILTERSPEC holds bare pointers, so texts owns the strings and is filled completely
  // before c_str() is taken. Description and pattern alternate: two entries give four texts,
  // paired as 0 with 1 and 2 with 3.
  std::vector<std::wstring> texts;
  texts.reserve(entries.size() * 2);
  for (const FilterPair& entry : entries) {
    texts.push_back(toWide(entry.description));
    texts.push_back(toWide(entry.pattern));
  }
  std::vector<COMDLG_FILTERSPEC> fileTypes;
  for (std::size_t i = 0; i + 1 < texts.size(); i += 2) fileTypes.push_back({texts[i].c_str(), texts[i + 1].c_str()});
  if (!fileTypes.empty()) {
    dialog->SetFileTypes(static_cast<UINT>(fileTypes.size()), fileTypes.data());
    dialog->SetFileTypeIndex(1);  // the first pair is selected
  }

  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // A flags word of 0: neither the file nor its folder has to exist.
  options &= ~static_cast<FILEOPENDIALOGOPTIONS>(FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST);
  options |= FOS_FORCEFILESYSTEM;
  if (request) {
    if (request->confirmOverwrite) {
      options |= FOS_OVERWRITEPROMPT;
    } else {
      // The save dialog asks about overwriting by default, so the bit has to be cleared and not
      // just left alone.
      options &= ~static_cast<FILEOPENDIALOGOPTIONS>(FOS_OVERWRITEPROMPT);
    }
    if (!request->defaultExtension.empty()) dialog->SetDefaultExtension(wide(request->defaultExtension));
    if (!request->initialName.empty()) dialog->SetFileName(wide(request->initialName));
  }
  dialog->SetOptions(options);

  const HRESULT shown = dialog->Show(owner);
  if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::optional<std::u16string>();
  // Other failures are also reported as a cancel, with the outer optional set, so the old dialog
  // does not follow one that has been tried.
  if (FAILED(shown)) return std::optional<std::u16string>();
  return resultPath(*dialog.get());
}

// The old common dialogs, where the Vista-style ones cannot be made.
std::optional<std::u16string> runCommonDialog(HWND owner, bool save, std::u16string_view filter,
                                              const SaveRequest* request) {
  // The old dialogs want the pairs as one run of zero-terminated strings closed by an extra zero:
  // "Name|*.x" becomes Name, zero, *.x, zero, zero.
  std::wstring filterText;
  for (const FilterPair& entry : parseFilter(filter)) {
    filterText += toWide(entry.description);
    filterText.push_back(L'\0');
    filterText += toWide(entry.pattern);
    filterText.push_back(L'\0');
  }
  filterText.push_back(L'\0');
  // Goes in with the suggested name and comes back with the chosen path. The zero fill makes the
  // name empty when there is no request.
  std::wstring name(32768, L'\0');
  if (request) std::copy(request->initialName.begin(), request->initialName.end(), name.begin());
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filterText.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = name.data();
  ofn.nMaxFile = static_cast<DWORD>(name.size());
  ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING;
  // Declared outside the if below because ofn keeps a pointer into it until the dialog returns.
  const std::wstring extension = request ? toWide(request->defaultExtension) : std::wstring();
  if (request) {
    if (!extension.empty()) ofn.lpstrDefExt = extension.c_str();
    if (request->confirmOverwrite) ofn.Flags |= OFN_OVERWRITEPROMPT;
  }
  const BOOL chosen = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  if (!chosen) return std::nullopt;
  // c_str() cuts the text at its first zero; name itself keeps its full 32768 characters.
  return fromWide(std::wstring_view(name.c_str()));
}

// The open dialog picking a folder. Nothing when the user cancels; unset
// when the dialog could not be made.
std::optional<std::optional<std::u16string>> runFolderDialog(HWND owner, std::u16string_view title) {
  ComPtr<IFileDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                              reinterpret_cast<void**>(dialog.out()))) ||
      !dialog) {
    return std::nullopt;
  }
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  const std::wstring wideTitle = toWide(title);
  dialog->SetTitle(wideTitle.c_str());
  // A cancel is a failed HRESULT too. It gives a set but empty result, which keeps pickFolder from
  // opening the folder browser.
  if (FAILED(dialog->Show(owner))) return std::optional<std::u16string>();
  return resultPath(*dialog.get());
}

// The shell's folder browser, where the Vista-style dialog cannot be made.
std::optional<std::u16string> runFolderBrowser(HWND owner, std::u16string_view title) {
  const std::wstring wideTitle = toWide(title);
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.lpszTitle = wideTitle.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
  if (!chosen) return std::nullopt;
  std::wstring path(32768, L'\0');
  const bool named = SHGetPathFromIDListEx(chosen, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT);
  // The item list is the caller's to free, and this comes before the result is checked, so both
  // ways out release it.
  CoTaskMemFree(chosen);
  if (!named) return std::nullopt;
  return fromWide(std::wstring_view(path.c_str()));
}

// The file and folder methods try the Vista-style dialog first. A set outer optional means it was
// made, and *shown is then the answer, path or cancel; an unset one leads to the older dialog.
class SystemModalUi final : public ModalUi {
 public:
  int messageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type) override {
    const std::wstring wideText = toWide(text);
    const std::wstring wideCaption = toWide(caption);
    return MessageBoxW(owner, wideText.c_str(), wideCaption.c_str(), type);
  }

  std::optional<std::u16string> openFile(HWND owner, std::u16string_view filter) override {
    if (auto shown = runFileDialog(owner, false, filter, nullptr)) return *shown;
    return runCommonDialog(owner, false, filter, nullptr);
  }

  std::optional<std::u16string> saveFile(HWND owner, const SaveRequest& request) override {
    if (auto shown = runFileDialog(owner, true, request.filter, &request)) return *shown;
    return runCommonDialog(owner, true, request.filter, &request);
  }

  std::optional<std::u16string> pickFolder(HWND owner, std::u16string_view title) override {
    if (auto shown = runFolderDialog(owner, title)) return *shown;
    return runFolderBrowser(owner, title);
  }
};

}  // namespace

ModalUi& systemModalUi() {
  static SystemModalUi ui;
  return ui;
}

}  // namespace kelvaro::win32
