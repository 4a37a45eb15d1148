// A compiled dialog template (DIALOGEX) read back from its bytes, and the
// field-by-field comparison with the description of src/dialog that the Qt
// dialogs are built from. The Windows suite reads the templates linked into
// its own executable, the app suite the .res file windres makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dialog/dialog_template.h"

namespace kelvaro::testing {

struct DialogResourceControl {
  std::int32_t id = 0;
  std::u16string className;  // "Button", "Edit", "Static", or another class in lower case
  std::u16string text;       // "#N" for an ordinal (the icon of a static)
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::uint32_t style = 0;
  std::uint32_t exStyle = 0;
};

struct DialogResource {
  std::uint32_t style = 0, exStyle = 0;
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::u16string menu, windowClass, caption, font;
  std::uint16_t pointSize = 0;
  std::vector<DialogResourceControl> controls;
};

// Reads a DLGTEMPLATEEX: the header, then DWORD-aligned items. Adds a test
// failure for a template of another format.
DialogResource parseDialogResource(const std::uint8_t* bytes, std::size_t size);

// Every field of the compiled template against the description: styles,
// caption, position and size, font, and per control the id, class, text,
// position, size and style (the description leaves out WS_CHILD).
void expectDialogMatches(const DialogResource& compiled, const DialogTemplate& description);

}  // namespace kelvaro::testing
