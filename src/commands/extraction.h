// extractFromP2v: frames of a .p2v file back as .bmp files, trimmed to the
// bitmap size the header's bitmap copy records, and the audio of the frames
// present as a PCM WAV file. The plan (which files, under which names) is
// settled and every target checked before the first byte is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/failure.h"

namespace kelvaro {

struct ExtractRequest {
  std::u16string input;                // the .p2v file
  std::optional<std::int32_t> frame;   // one frame, counted from 0 in the file
  bool all = false;                    // every whole frame record
  bool audio = false;                  // the audio of the frames present
  std::u16string output;               // the file, or the folder when several files are written
  bool force = false;                  // replace files that exist
};

// What ends an extract early (a Failure, the one type that leaves a
// command): the text without the "error: " prefix.
class ExtractRefusal : public Failure {
 public:
  explicit ExtractRefusal(const std::u16string& text) : Failure(Failure::refused(text)) {}
};

// Where extract reports, in the order the work happens.
class ExtractListener {
 public:
  virtual ~ExtractListener() = default;
  // A remark on the input ("holds 2 of 3 frame records; extracting those").
  virtual void note(std::u16string_view text) = 0;
  // A frame written by --frame.
  virtual void wroteFrame(const std::u16string& path, std::uint64_t bytes) = 0;
  // The frames written by --all; first and last are file names, empty when none.
  virtual void wroteAll(std::uint64_t count, const std::u16string& folder, const std::u16string& first,
                        const std::u16string& last) = 0;
  virtual void wroteAudio(const std::u16string& path, std::uint64_t bytes, std::uint64_t frames) = 0;
};

// Requires: request.frame, request.all or request.audio; a non-empty output.
// Throws ExtractRefusal, and Failure for a read or write that fails.
void extractFromP2v(const ExtractRequest& request, ExtractListener& listener);

}  // namespace kelvaro
