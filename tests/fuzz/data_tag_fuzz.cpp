// Fuzz target: the in-memory "data" search alone, at full speed: one pass
// over the bytes against a plain byte-at-a-time reference, and the same
// bytes cut into pieces with the match state carried across the cuts (as
// the buffered WAV reader does at its buffer boundaries).
// Input: one byte n, n piece lengths (each 1 .. 16), then the bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>

#include "analysis/data_tag.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "data_tag_fuzz: check failed: %s\n", what);
  std::abort();
}

std::optional<std::size_t> reference(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kTag[] = {'d', 'a', 't', 'a'};
  int state = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == kTag[state]) {
      if (++state == 4) return i + 1;
    } else {
      state = 0;  // the breaking byte is not tested again as a 'd'
    }
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t pieces = std::min<std::size_t>(data[0] % 8, size - 1);
  const std::span<const std::uint8_t> cuts(data + 1, pieces);
  const std::span<const std::uint8_t> bytes(data + 1 + pieces, size - 1 - pieces);

  const std::optional<std::size_t> want = reference(bytes);
  check(kelvaro::findDataTag(bytes) == want, "one pass agrees with the reference");

  kelvaro::TagState state = kelvaro::TagState::kExpectD;
  std::optional<std::size_t> found;
  std::size_t start = 0;
  for (std::size_t k = 0; start < bytes.size(); ++k) {
    const std::size_t length = k < cuts.size() ? cuts[k] % 16 + 1 : bytes.size() - start;
    const auto piece = bytes.subspan(start, std::min(length, bytes.size() - start));
    if (const auto behind = kelvaro::scanForDataTag(piece, state)) {
      found = start + *behind;
      break;
    }
    start += piece.size();
  }
  check(found == want, "the search in pieces agrees with one pass");
  return 0;
}
