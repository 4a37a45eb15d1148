// preflightVideo: what a Create Video run would do with the dialog's values,
// worked out without writing anything. It runs the same analysis (Create
// Video variant), the same layout, and walks the series as the frame loop
// would, opening each frame by the same path rule and lookup but reading
// only its size and the first bytes of its BMP header. A series of more
// than a million indices is walked only as far as create would go.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/bitmap_series.h"
#include "analysis/wav_header.h"
#include "p2v/p2v_layout.h"

namespace kelvaro {

class Host;

// Indices first .. last, both included.
struct IndexRun {
  std::int32_t first = 0;
  std::int32_t last = 0;
  friend bool operator==(const IndexRun&, const IndexRun&) = default;
};

// Runs of indices, built in ascending order.
class IndexRuns {
 public:
  // Requires: index greater than every index added before.
  void add(std::int32_t index);
  // Requires: first <= last, first greater than every index added before.
  void addRange(std::int32_t first, std::int32_t last);
  const std::vector<IndexRun>& runs() const { return m_runs; }
  std::uint64_t count() const { return m_count; }
  bool empty() const { return m_count == 0; }

 private:
  std::vector<IndexRun> m_runs;
  std::uint64_t m_count = 0;
};

// Width, height and bit count from a BMP info header (bytes 18-21, 22-25, 28-29).
struct BitmapShape {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int16_t bitCount = 0;
  friend bool operator==(const BitmapShape&, const BitmapShape&) = default;
};

// Where and why a Create Video run with the same values would end early.
enum class PreflightStop {
  kNone,              // it would complete
  kAnalysis,          // the analysis ended ("Read Failed.")
  kFailure,           // a file or invalid-argument failure (the error report)
  kInvalidFrameRate,  // "Invalid Frame Rate."
  kLayoutOutOfRange,  // a layout outside the 32-bit range (the error report)
  kNoFrame,           // the first index above the last (noFrameText)
  kMissingFrame,      // "BMP File read fail 1." at stopIndex
  kShortFrame,        // "BMP File read fail 2." at stopIndex
  kAudioRunsOut,      // "Wav file read fail 1." at stopIndex
};

struct PreflightReport {
  PreflightStop stop = PreflightStop::kNone;
  std::int32_t stopIndex = 0;   // for the three stops in the frame loop
  std::u16string stopText;      // the message or failure text create would show

  // Filled once the analysis has completed.
  bool analysed = false;
  WavHeader wav;
  BitmapSeries series;
  std::uint64_t bitmapFileLength = 0;
  BitmapShape lastShape;  // of the last bitmap
  std::int32_t frameRate = 0;
  std::uint64_t audioBytesAvailable = 0;  // WAV bytes from the first audio byte to the end

  // Filled once the layout is settled.
  std::optional<P2vLayout> layout;

  // The walk over every index from firstIndex to lastIndex.
  IndexRuns missing;  // cannot be opened (caseClashes aside)
  // Frames whose name stands in the folder two or more times, spelled
  // differently in case and never exactly (FrameFiles::caseClashes): they
  // cannot be opened either; the first one's index and paths.
  IndexRuns caseClashes;
  std::optional<std::pair<std::int32_t, std::vector<std::u16string>>> firstCaseClash;
  IndexRuns shorter;  // fewer bytes than the last bitmap
  IndexRuns longer;   // more bytes: only the first bitmapFileLength are stored
  IndexRuns otherShape;  // width, height or bit count differ from the last bitmap's
  std::optional<std::pair<std::int32_t, BitmapShape>> firstOtherShape;
  // Frames whose BMP header (bytes 2-5) gives a file size other than their
  // file's length; the first one's index, recorded size and length.
  IndexRuns sizeFieldDiffers;
  struct SizeField {
    std::int32_t index = 0;
    std::uint32_t recorded = 0;
    std::uint64_t length = 0;
  };
  std::optional<SizeField> firstSizeFieldDiffers;
  // The last bitmap's own recorded size, which the header copy carries to players.
  std::uint32_t lastSizeField = 0;
  // Frames whose audio the WAV file holds in full (at most frameCount).
  std::uint64_t framesWithAudio = 0;
  // A long series whose names repeat (few index digits): the walk has opened
  // every name once, and the frames from this index on only repeat them.
  std::optional<std::int32_t> namesRepeatFrom;
};

// The opening line of the report: the same analysis as Show Info Only.
inline constexpr char16_t kPreflightOpeningLine[] = u"Showing Info...\r\n";

// Loads the form values, replaces m_log by the opening line and runs the
// analysis (its log lines as Show Info Only writes them, and its message
// box when the "data" tag is missing), then the layout and the walk. Writes
// no file. Throws Failure when the analysis fails (the report then ends
// before the first frame, as create would).
PreflightReport preflightVideo(Host& host);

}  // namespace kelvaro
