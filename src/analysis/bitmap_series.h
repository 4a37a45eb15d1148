// BitmapSeries: the numbered bitmap files of one video, derived from the
// last and first file titles, and frameBitmapPath, which names frame i.
//
// Name grammar: title = prefix digits, where digits is the longest run of
// '0'..'9' at the end of the last title that does not include its first
// character. A frame path is folder + prefix + the last digitCount
// characters of i written with "%010d" + ".BMP". FrameNames builds these
// names and reads them back from a folder's listing; nothing else does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/path.h"

namespace kelvaro {

struct BitmapSeries {
  std::u16string folder;  // the last bitmap path up to its last separator
  std::u16string prefix;
  std::int32_t digitCount = 0;
  std::int32_t firstIndex = 0;
  std::int32_t lastIndex = 0;
  std::int32_t bitmapFileSize = 0;  // the last bitmap's length, low 32 bits
};

// The title the first bitmap takes in the all-zeros mode: fourteen zeros.
inline constexpr char16_t kAllZerosTitle[] = u"00000000000000";

// lastIndex and digitCount from the last title (wrapping 32-bit sums).
struct TrailingDigits {
  std::int32_t value = 0;
  std::int32_t digitCount = 0;
};
TrailingDigits trailingDigits(std::u16string_view lastTitle);

// firstIndex: the first title's digits at the last title's positions.
// Nothing when the first title is too short (the invalid-argument failure).
std::optional<std::int32_t> firstIndexOf(std::u16string_view firstTitle, std::size_t lastTitleLength);

// The prefix: the first L - digitCount characters of the last title.
std::u16string seriesPrefix(std::u16string_view lastTitle, std::int32_t digitCount);

// "%0*d" with width 10, then the last digitCount characters.
std::u16string frameDigits(std::int32_t index, std::int32_t digitCount);

// (bytes + 511) / 512 in 32-bit signed arithmetic: the sectors that hold
// bytes (a sum past 2^31 - 1 wraps, as the log's figure does).
std::int32_t sectorsFor(std::int32_t bytes);

// The path of frame i's bitmap file.
std::u16string frameBitmapPath(const BitmapSeries& series, std::int32_t index);

// The names of one series' frame files, in both directions: built (for
// opening, and for messages) and parsed (which indices a listed file name
// serves). Building appends only the digits and ".BMP" to strings encoded
// once, so a frame costs no conversion.
class FrameNames {
 public:
  using NativeView = std::basic_string_view<NativePath::value_type>;

  explicit FrameNames(const BitmapSeries& series);

  // The path of frame i as the user reads it (frameBitmapPath).
  std::u16string display(std::int32_t index) const;
  // The path of frame i, native; valid until the next call.
  const NativePath& native(std::int32_t index);
  // The file name of frame i, without its folder, native; valid until the next call.
  NativeView fileName(std::int32_t index);
  // The folder's native path: empty, or ending in a separator.
  const NativePath& folder() const { return m_folder; }

  // Calls visit(i) for every index i of the series (firstIndex ..
  // lastIndex) whose frame file name equals name without regard to ASCII
  // case, until visit returns false. A name's digits fix the index modulo a
  // power of ten (and its sign when they hold one), so only those indices
  // are tried, each against its own built name.
  void forEachIndexNamed(NativeView name, const std::function<bool(std::int32_t)>& visit);

  // What a listing needs to know of one listed file name: its key, the
  // first index forEachIndexNamed visits for it, and whether it is spelled
  // exactly as that frame's file name. Nothing when it names no frame of the
  // series. One parse, and no path built.
  struct NamedFrame {
    std::int64_t key = 0;
    std::int32_t index = 0;
    bool exact = false;
  };
  std::optional<NamedFrame> firstFrameNamed(NativeView name) const;
  // The path of frame i with the prefix and the extension spelled as given
  // (as a listing found them); valid until the next call.
  const NativePath& nativeSpelled(std::int32_t index, NativeView prefix, NativeView extension);

  // A number for the digits of frame i's file name: two frames share a file
  // name (without regard to case) exactly when their keys are equal, so a
  // listing kept in key order answers for names that repeat every 10^digits
  // indices without holding one entry per index.
  std::int64_t key(std::int32_t index) const;
  // The key of a listed file name of this series' shape (prefix, as many
  // digits as its frames have, ".BMP", without regard to ASCII case);
  // nothing for any other name.
  std::optional<std::int64_t> keyOfName(NativeView name) const;
  // forEachIndexNamed for the name whose key is key.
  void forEachIndexWithKey(std::int64_t key, const std::function<bool(std::int32_t)>& visit);
  // The length of the prefix in a native file name.
  std::size_t prefixSize() const { return m_lowerPrefix.size(); }
  std::int32_t digitCount() const { return m_digitCount; }
  std::int32_t firstIndex() const { return m_firstIndex; }
  std::int32_t lastIndex() const { return m_lastIndex; }

 private:
  struct ParsedName {
    bool negative = false;
    std::int64_t value = 0;
    std::int64_t modulus = 1;  // 10^(digits in the name)
  };
  std::optional<ParsedName> parse(NativeView name) const;
  // forEachIndexNamed's walk for a parsed name: visit(i, its built tail) for
  // each index i whose file name is name (ASCII case aside), until it
  // returns false.
  template <class Visit>
  void forEachIndexParsed(const ParsedName& parsed, NativeView name, Visit&& visit) const;

  std::u16string m_displayStem;  // folder + prefix
  NativePath m_folder;
  NativePath m_lowerPrefix;
  std::int32_t m_digitCount;
  std::int32_t m_firstIndex;
  std::int32_t m_lastIndex;
  NativePath m_native;  // folder + prefix + the last frame's tail
  NativePath m_spelled;  // nativeSpelled's path
  std::size_t m_stemSize;
};

}  // namespace kelvaro
