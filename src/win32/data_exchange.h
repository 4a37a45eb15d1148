// Data exchange between a dialog's controls and its members, in both
// directions, with four kinds of binding: text, integer, check state and
// control attach. Load (saveAndValidate) stops at the first control whose
// text it refuses; later bindings then leave their members alone.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvaro::win32 {

class ModalUi;

// A control member attached on the first exchange (the one at dialog start).
class ControlHandle {
 public:
  HWND hwnd() const { return m_hwnd; }
  bool attached() const { return m_hwnd != nullptr; }
  void attach(HWND hwnd) { m_hwnd = hwnd; }
  void detach() { m_hwnd = nullptr; }

 private:
  HWND m_hwnd = nullptr;
};

class DataExchange {
 public:
  // saveAndValidate: true copies controls into members (load), false
  // members into controls (show). ui and caption serve the refusal message.
  DataExchange(HWND dialog, bool saveAndValidate, ModalUi& ui, std::u16string caption);

  bool saveAndValidate() const { return m_save; }
  bool failed() const { return m_failed; }

  // Load takes the box's whole text; show writes the member up to its first
  // zero character, and leaves a box alone that already shows exactly that
  // text when it is at most 256 characters long.
  void text(int id, std::u16string& member);
  // Load reads the box with the "%d" rule (parseDialogInteger); a box it
  // refuses brings "Enter an integer." (warning icon), the focus and a full
  // selection in that box, and stops the exchange. Show writes the decimal.
  void integer(int id, std::int32_t& member);
  // Load gives 0 for a clear box, 1 for a ticked one (2 indeterminate); show
  // sets 0, 1 or 2, and any other value becomes 0 in the member and the box.
  void check(int id, std::int32_t& member);
  // Attaches member to the control once; later exchanges leave it alone.
  void control(int id, ControlHandle& member);

 private:
  HWND item(int id) const;

  HWND m_dialog;
  bool m_save;
  bool m_failed = false;
  ModalUi& m_ui;
  std::u16string m_caption;
};

// The text shown when a box meant for a whole number holds none.
inline constexpr char16_t kEnterAnInteger[] = u"Enter an integer.";

// The "%d" reading of a box: at most its first 63 characters; white space
// (space, tab, CR, LF, VT, FF) skipped, an optional sign, at least one digit;
// whatever follows is ignored. The value wraps modulo 2^32 like the C
// library's conversion. Nothing when no number begins the text.
std::optional<std::int32_t> parseDialogInteger(std::u16string_view text);

// Where show writes: false when the box already shows next (first zero
// character onwards dropped) and it is at most 256 characters long.
bool textNeedsUpdate(std::u16string_view current, std::u16string_view next);

}  // namespace kelvaro::win32
