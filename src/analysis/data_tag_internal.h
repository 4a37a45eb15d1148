// The "data" search over a long file in ranges searched at once, reachable
// by tests: the same four-state match as one pass, with the same answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "analysis/data_tag.h"

namespace kelvaro::internal {

// Reads up to n bytes at a file offset into data and returns the count,
// short only at the end of the file; throws when the read fails. Called
// from several threads at once.
using ReadAt = std::function<std::size_t(std::uint64_t offset, std::uint8_t* data, std::size_t n)>;

// The first offset at or after `at` whose three bytes before it hold no
// 'd': a match can neither be under way nor start there, so the search
// stands in its first state at that offset whatever came before. Nothing
// when the file ends first. Requires: at >= 3.
std::optional<std::uint64_t> firstResetPoint(const ReadAt& readAt, std::uint64_t at);

// Searches the file from offset `from` to its end, the match entering in
// `state`: the offset just behind the first tag the match accepts, or
// nothing when the file ends first. The bytes up to plannedEnd are cut into
// rangeCount ranges that threads search at once, each reading chunkBytes
// at a time; a range ends at the first reset point behind its cut, where the
// next one begins. A failed read is reported only where one pass would have
// met it: when no range before it holds a tag.
std::optional<std::uint64_t> findDataTagInRanges(const ReadAt& readAt, std::uint64_t from, TagState state,
                                                 std::uint64_t plannedEnd, std::size_t rangeCount,
                                                 std::size_t chunkBytes);

}  // namespace kelvaro::internal
