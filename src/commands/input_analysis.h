// analyseInputs: the first half of both commands. Opens the WAV file, reads
// its WavHeader, finds the "data" tag, measures the last bitmap and derives
// the BitmapSeries, appending the report lines to m_log.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "analysis/bitmap_series.h"
#include "analysis/wav_header.h"
#include "platform/file.h"

namespace kelvaro {

class Host;

inline constexpr std::size_t kBitmapHeaderSize = 54;

enum class AnalysisVariant { kShowInfoOnly, kCreateVideo };

struct InputAnalysis {
  File wav;  // open, standing at the first audio byte
  WavHeader wavHeader;
  std::uint32_t foundDataSize = 0;
  std::uint64_t audioOffset = 0;  // the WAV file offset of the first audio byte
  BitmapSeries series;
  // The first 54 bytes of the last bitmap (Create Video variant); zero beyond what was read.
  std::array<std::uint8_t, kBitmapHeaderSize> bitmapHeaderBytes{};
  std::uint64_t bitmapFileLength = 0;  // the last bitmap's full 64-bit length
  FileId lastBitmapId;
};

// Requires: the command has loaded the form values and set m_log to its opening line.
// Returns the analysis, or nothing when the "data" tag was not found ("Read
// Failed." has been shown and the WAV file closed). Throws Failure for a file
// or invalid-argument failure, with every file it opened closed.
// holds: how the WAV file and the last bitmap are opened. The commands hold
// them exclusively; a report of what a command would see (check) reads them
// shared, so that it never fails only because a run is reading them, and
// gives the same file as both the sharing violation the command would meet.
std::optional<InputAnalysis> analyseInputs(Host& host, AnalysisVariant variant,
                                           Sharing holds = Sharing::kExclusive);

// Appends one report line to the log: label, value written as "%d", CR LF.
void appendLogLine(std::u16string& log, std::u16string_view label, std::int32_t value);

// The text of line 11: "Data String = " and the four tag bytes, each
// sign-extended to one character (0x80..0xFF become 0xFF80..0xFFFF).
std::u16string dataStringLine(const std::array<std::uint8_t, 4>& tag);

// The legend that follows "Wav Audio Format = %d\r\n", with no line break.
inline constexpr char16_t kAudioFormatLegend[] =
    u" 1=PCM,6=mulaw,7=alaw, 257=IBM Mu-Law, 258=IBM A-Law, 259=ADPCM ";

}  // namespace kelvaro
