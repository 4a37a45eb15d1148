// toHeaderText: the 8-bit form of a title or description, at most 99 bytes.
#include "header_text.h"

#include "p2v_format.h"
#include "text.h"

namespace kelvaro {

std::string toHeaderText(std::u16string_view text) {
  std::string bytes = toAnsiCodePage(text);
  // The limit counts bytes: a cut may split a multi-byte character.
  if (bytes.size() > p2v::kHeaderTextLimit) bytes.resize(p2v::kHeaderTextLimit);
  return bytes;
}

}  // namespace kelvaro
