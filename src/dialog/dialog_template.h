// Dialog templates 102 and 100 as data: one row per control with its id,
// kind, text, position and size in dialog units, and style flags. The Qt
// dialogs build their widgets from these rows; the Windows resource script
// (res/kelvaro.rc) holds the same templates, and the Windows suite compares
// the compiled resources with these rows field by field.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kelvaro {

// Window style flags, with the values the Windows resource compiler uses,
// so a row reads like the template it mirrors.
namespace style {
inline constexpr std::uint32_t kWsPopup = 0x80000000;
inline constexpr std::uint32_t kWsChild = 0x40000000;
inline constexpr std::uint32_t kWsVisible = 0x10000000;
inline constexpr std::uint32_t kWsDisabled = 0x08000000;
inline constexpr std::uint32_t kWsCaption = 0x00C00000;
inline constexpr std::uint32_t kWsBorder = 0x00800000;
inline constexpr std::uint32_t kWsVScroll = 0x00200000;
inline constexpr std::uint32_t kWsSysMenu = 0x00080000;
inline constexpr std::uint32_t kWsThickFrame = 0x00040000;
inline constexpr std::uint32_t kWsGroup = 0x00020000;
inline constexpr std::uint32_t kWsTabStop = 0x00010000;
inline constexpr std::uint32_t kWsMinimizeBox = 0x00020000;  // on a window, not a control
inline constexpr std::uint32_t kWsMaximizeBox = 0x00010000;  // on a window, not a control

inline constexpr std::uint32_t kDsModalFrame = 0x0080;
inline constexpr std::uint32_t kDsSetFont = 0x0040;
inline constexpr std::uint32_t kDsFixedSys = 0x0008;
inline constexpr std::uint32_t kWsExAppWindow = 0x00040000;

inline constexpr std::uint32_t kBsPushButton = 0x0000;
inline constexpr std::uint32_t kBsDefPushButton = 0x0001;
inline constexpr std::uint32_t kBsAutoCheckBox = 0x0003;
inline constexpr std::uint32_t kBsTypeMask = 0x000F;

inline constexpr std::uint32_t kSsLeft = 0x0000;
inline constexpr std::uint32_t kSsCenter = 0x0001;
inline constexpr std::uint32_t kSsRight = 0x0002;
inline constexpr std::uint32_t kSsIcon = 0x0003;
inline constexpr std::uint32_t kSsTypeMask = 0x001F;
inline constexpr std::uint32_t kSsNoPrefix = 0x0080;

inline constexpr std::uint32_t kEsMultiline = 0x0004;
inline constexpr std::uint32_t kEsAutoVScroll = 0x0040;
inline constexpr std::uint32_t kEsAutoHScroll = 0x0080;
}  // namespace style

enum class ControlKind {
  kButton,       // push button or check box, by its button style
  kStatic,       // label or icon, by its static style
  kEdit,         // single- or multi-line edit box
  kProgressBar,  // the progress bar class "msctls_progress32"
};

struct ControlTemplate {
  int id;
  ControlKind kind;
  std::u16string_view text;
  int x, y, width, height;     // dialog units
  std::uint32_t style;         // besides kWsChild, which every control has
  std::string_view objectName; // the widget's objectName, for tests and tools
};

struct DialogTemplate {
  int id;
  std::u16string_view caption;
  int x, y, width, height;  // dialog units; the size is that of the client area
  std::uint32_t style;
  std::uint32_t exStyle;
  int fontPointSize;
  std::u16string_view fontFace;
  std::span<const ControlTemplate> controls;  // template order = tab order
};

// Template 102: the main dialog.
extern const DialogTemplate kKelvaroDialogTemplate;
// Template 100: the About box.
extern const DialogTemplate kAboutDialogTemplate;

// The string table: the text with this id (kIdsAboutBox), empty when there is none.
std::u16string_view loadString(int id);

}  // namespace kelvaro
