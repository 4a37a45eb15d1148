// toHeaderText: the 8-bit form of a title or description, at most 99 bytes.
#include "p2v/header_text.h"

#include "p2v/p2v_format.h"
#include "platform/text.h"

namespace kelvaro {

std::string toHeaderText(std::u16string_view text) {
  std::string bytes = toAnsiCodePage(text);
  // The limit counts bytes: a cut may split a multi-byte character.
  if (bytes.size() > p2v::kHeaderTextLimit) bytes.resize(p2v::kHeaderTextLimit);
  return bytes;
}

std::optional<std::string> headerTextCutNote(std::string_view name, std::u16string_view text) {
  const std::size_t bytes = toAnsiCodePage(text).size();
  if (bytes <= p2v::kHeaderTextLimit) return std::nullopt;
  return std::string(name) + ": " + std::to_string(bytes) + " bytes in the 8-bit code page; only the first " +
         std::to_string(p2v::kHeaderTextLimit) + " are stored";
}

}  // namespace kelvaro
