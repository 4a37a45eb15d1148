// Fuzz target: toHeaderText (and the code page conversion beneath it) on
// arbitrary UTF-16, plus the UTF-16 <-> UTF-8 round trip of the same text.
// Input: the text as UTF-16LE, two bytes a unit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "p2v/header_text.h"
#include "p2v/p2v_format.h"
#include "platform/text.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "header_text_fuzz: check failed: %s\n", what);
  std::abort();
}

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));

  const std::string whole = kelvaro::toAnsiCodePage(text);
  const std::string header = kelvaro::toHeaderText(text);
  check(header.size() <= kelvaro::p2v::kHeaderTextLimit, "at most 99 bytes");
  check(whole.compare(0, header.size(), header) == 0, "the header text is the start of the whole conversion");
  check(header.size() == std::min(whole.size(), kelvaro::p2v::kHeaderTextLimit), "cut at 99 bytes, not before");

  // One byte per character (a surrogate pair is one character), and every
  // byte other than the substitute maps back to the character it stands for.
  std::size_t at = 0;
  bool lone = false;
  for (std::size_t i = 0; i < text.size(); ++i, ++at) {
    check(at < whole.size(), "one byte per character");
    const char16_t c = text[i];
    if (isHigh(c) && i + 1 < text.size() && isLow(text[i + 1])) {
      check(whole[at] == '?', "a character beyond the code page becomes '?'");
      ++i;
      continue;
    }
    if (isHigh(c) || isLow(c)) lone = true;
    if (whole[at] != '?') {
      check(kelvaro::fromWindows1252(whole.substr(at, 1)) == std::u16string(1, c), "a byte stands for its character");
    }
  }
  check(at == whole.size(), "no byte beyond the characters");

  // UTF-8 round trip: exact for text without lone surrogates.
  const std::string utf8 = kelvaro::toUtf8(text);
  const std::optional<std::u16string> back = kelvaro::fromUtf8(utf8);
  check(back.has_value(), "our own UTF-8 is valid UTF-8");
  if (!lone) check(*back == text, "UTF-16 -> UTF-8 -> UTF-16 is exact");
  // Arbitrary bytes as UTF-8: valid input round-trips byte for byte.
  const std::string raw(data, data + size);
  if (const std::optional<std::u16string> decoded = kelvaro::fromUtf8(raw)) {
    check(kelvaro::toUtf8(*decoded) == raw, "UTF-8 -> UTF-16 -> UTF-8 is exact");
  }
  return 0;
}
