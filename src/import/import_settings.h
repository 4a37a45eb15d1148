// What a video import is asked to make: the bitmap size and fit, the frame
// rate, the sound format, the part of the source and the header texts.
// FFmpeg-free, so front ends include it without the libraries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "import/import_plan.h"
#include "platform/failure.h"

namespace kelvaro::import {

inline constexpr int kDefaultWidth = 320;
inline constexpr int kDefaultHeight = 240;
inline constexpr char16_t kDefaultDescription[] = u"Video file for Propeller II";

struct ImportSettings {
  int width = kDefaultWidth;
  int height = kDefaultHeight;
  Fit fit = Fit::kLetterbox;
  std::optional<std::int32_t> frameRate;    // nothing: the source's, rounded
  std::optional<std::uint32_t> sampleRate;  // nothing: the multiple of the frame rate nearest 44100
  std::optional<std::uint16_t> channels;    // nothing: 1 for a mono source, else 2
  std::uint16_t bitsPerSample = 16;         // 8 (unsigned) or 16
  std::uint16_t bitmapBits = 24;            // 24, 16 (RGB555) or 8 (3-3-2 palette)
  std::int64_t startMicros = 0;             // where in the source to begin
  std::optional<std::int64_t> durationMicros;  // nothing: to the end of the video
  std::optional<std::u16string> title;      // nothing: the source's file name without extension
  std::u16string description = kDefaultDescription;
  int decodeThreads = 0;                    // 0: as many as FFmpeg sees fit
  bool allowLarge = false;                  // past the FAT32 limit of 4 GiB - 1
};

// The failures of an import, as they are thrown: each is a Failure, the one
// type that leaves a command, told apart by its kind.
// An import that cannot complete; the text says why in the user's terms.
class ImportError : public Failure {
 public:
  explicit ImportError(const std::u16string& text) : Failure(Failure::refused(text)) {}

 protected:
  explicit ImportError(Failure failure) : Failure(std::move(failure)) {}
};

// The .p2v file would pass the 4 GiB - 1 a FAT32 card holds in one file
// (and it was not allowed): framesThatFit frames at frameRate fit.
class TooLargeError : public ImportError {
 public:
  TooLargeError(const std::u16string& text, std::uint64_t framesThatFit, std::int32_t frameRate)
      : ImportError(text), m_framesThatFit(framesThatFit), m_frameRate(frameRate) {}
  std::uint64_t framesThatFit() const { return m_framesThatFit; }
  std::int32_t frameRate() const { return m_frameRate; }

 private:
  std::uint64_t m_framesThatFit;
  std::int32_t m_frameRate;
};

// Settings that the source cannot meet (a sample rate that does not divide
// by the frame rate, a bitmap too large): a usage error.
class SettingsError : public ImportError {
 public:
  explicit SettingsError(const std::u16string& text) : ImportError(Failure::settings(text)) {}
};

// The import was stopped on request (the cancel flag of openImportSource).
class ImportCancelled : public Failure {
 public:
  ImportCancelled() : Failure(Failure::cancelled()) {}
};

}  // namespace kelvaro::import
