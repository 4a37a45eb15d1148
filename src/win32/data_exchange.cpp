// The four bindings of DataExchange.
#include "data_exchange.h"

#include "dialog_integer.h"

#include "modal_ui.h"
#include "text.h"
#include "wide_text.h"

namespace kelvaro::win32 {

namespace {

// Copies values between a dialog's controls and the caller's variables, in the direction fixed at
// construction. Bindings run in the order they are called, and a refused integer sets m_failed,
// which nothing resets. Variables bound before the refusal therefore already hold new values,
// while that one and the later ones keep their old ones.
constexpr std::size_t kUnchangedTextLimit = 256;


std::u16string_view upToZero(std::u16string_view text) {
  const std::size_t zero = text.find(u'\0');
  return zero == std::u16string_view::npos ? text : text.substr(0, zero);
}

}  // namespace

// The qualified name reaches the function of the outer namespace; without it this one would call
// itself.
std::optional<std::int32_t> parseDialogInteger(std::u16string_view text) { return kelvaro::parseDialogInteger(text); }

bool textNeedsUpdate(std::u16string_view current, std::u16string_view next) {
  next = upToZero(next);
  // A text of 300 characters is written again even when the box already shows it.
  return !(next.size() <= kUnchangedTextLimit && current == next);
}

DataExchange::DataExchange(HWND dialog, bool saveAndValidate, ModalUi& ui, std::u16string caption)
    : m_dialog(dialog), m_save(saveAndValidate), m_ui(ui), m_caption(std::move(caption)) {}

HWND DataExchange::item(int id) const { return GetDlgItem(m_dialog, id); }

void DataExchange::text(int id, std::u16string& member) {
  if (m_failed) return;
  HWND box = item(id);
  if (m_save) {
    member = windowText(box);
    return;
  }
  const std::u16string shown(upToZero(member));
  // Setting an edit box again would lose its caret position and selection, so an equal text is
  // left alone.
  if (textNeedsUpdate(windowText(box), shown)) SetWindowTextW(box, wide(shown));
}

void DataExchange::integer(int id, std::int32_t& member) {
  if (m_failed) return;
  HWND box = item(id);
  if (!m_save) {
    SetWindowTextW(box, wide(formatDecimal(member)));
    return;
  }
  if (const std::optional<std::int32_t> value = parseDialogInteger(windowText(box))) {
    member = *value;
    return;
  }
  // Set before the message box, which dispatches messages while it is open. The member keeps its
  // previous value.
  m_failed = true;
  m_ui.messageBox(m_dialog, kEnterAnInteger, m_caption, MB_OK | MB_ICONWARNING);
  // The focus goes back into the box with its whole text selected.
  SendMessageW(m_dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(box), TRUE);
  SendMessageW(box, EM_SETSEL, 0, -1);
}

void DataExchange::check(int id, std::int32_t& member) {
  if (m_failed) return;
  HWND box = item(id);
  if (m_save) {
    member = static_cast<std::int32_t>(SendMessageW(box, BM_GETCHECK, 0, 0));
    return;
  }
  // The correction reaches the caller's variable even though this is the show direction: a 5
  // becomes 0 in both places.
  if (member < BST_UNCHECKED || member > BST_INDETERMINATE) member = BST_UNCHECKED;
  SendMessageW(box, BM_SETCHECK, static_cast<WPARAM>(member), 0);
}

void DataExchange::control(int id, ControlHandle& member) {
  if (m_failed) return;
  // Runs in either direction, whatever m_save says.
  if (!member.attached()) member.attach(item(id));
}

}  // namespace kelvaro::win32
