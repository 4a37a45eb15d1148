// The advice of the analysis: one line each, which file is at fault and what
// to do, for a host that shows more than the dialog's fixed texts
// (kelvaro-cli, whose option names the lines use). Pure: reads no file
// except where a line names one to give (fileIdOf).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "commands/form_values.h"

namespace kelvaro {

// A warning when the WAV file's first bytes are not "RIFF", a size, "WAVE"
// (an MP3 file renamed, say): the report's Wav fields are then not a WAV
// header's. Nothing for a RIFF/WAVE file.
std::optional<std::u16string> notRiffWaveWarning(std::u16string_view wavPath, std::span<const std::uint8_t> firstBytes);

// A warning when the last bitmap does not start with "BM": the width,
// height and bit count of the report are then not a bitmap's.
std::optional<std::u16string> notBitmapWarning(std::u16string_view bitmapPath, std::span<const std::uint8_t> firstBytes);

// After "Invalid argument." (the first title too short for the last one's
// digit positions): in the all-zeros mode the last name is 16 or more
// characters long, so --first-bitmap must name the first file; otherwise the
// two names are of different series.
std::u16string invalidArgumentAdvice(const FormValues& values);

// After the sharing violation that the same file given as the WAV file and
// as the last bitmap meets: no other program holds it.
std::u16string sameFileAdvice(std::u16string_view path);

// Bytes as they would print: ASCII letters, digits and punctuation as they
// are, every other byte as \xNN.
std::u16string shownBytes(std::span<const std::uint8_t> bytes);

}  // namespace kelvaro
