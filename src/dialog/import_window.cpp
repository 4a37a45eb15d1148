// The Import Video window's rules: the output beside the video, the words of
// the import, the bar's steps and the status texts.
#include "dialog/import_window.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "platform/path.h"
#include "platform/text.h"

namespace kelvaro::import_window {

namespace {

std::u16string decimal(std::int64_t value) { return asciiToUtf16(std::to_string(value)); }

}  // namespace

std::u16string outputNextTo(std::u16string_view source) {
  // No separator is added here, so this relies on folderOf keeping the one at the folder's end.
  return folderOf(source) + fileTitleOf(source) + u".p2v";
}

std::vector<std::u16string> importArguments(const ImportRequest& request) {
  std::vector<std::u16string> words = {u"import", u"--progress-stream", u"--output", request.output};
  // the save dialog asked before the file there could be replaced
  if (request.replace) words.emplace_back(u"--force");
  words.emplace_back(u"--size");
  // The boxes' texts are joined as they stand, without being parsed: "640" and "360" give
  // "640x360".
  words.push_back(request.width + u"x" + request.height);
  words.emplace_back(u"--fit");
  const int last = static_cast<int>(std::size(kFitChoices)) - 1;
  words.emplace_back(kFitChoices[std::clamp(request.fit, 0, last)].word);
  // The comparison is by text, so only an empty box or exactly "0" leaves the option out.
  if (!request.frameRate.empty() && request.frameRate != u"0") {
    words.emplace_back(u"--frame-rate");
    words.push_back(request.frameRate);
  }
  words.emplace_back(u"--");
  words.push_back(request.source);
  return words;
}

BarSteps barSteps(std::int64_t done, std::int64_t planned) {
  // Both figures are divided by one power of two, so their proportion holds. With a 32-bit int,
  // 3,000,000,000 planned frames give scale 2 and a maximum of 1,500,000,000.
  std::int64_t scale = 1;
  while (planned / scale > std::numeric_limits<int>::max()) scale *= 2;
  // A plan of 0 frames still gives a maximum of 1. The cast of done fits as long as done does not
  // exceed planned.
  return {std::max(static_cast<int>(planned / scale), 1), static_cast<int>(done / scale)};
}

std::u16string frameOfText(std::int64_t done, std::int64_t planned) {
  return u"Frame " + decimal(done) + u" of " + decimal(planned);
}

std::u16string endedUnfinishedText(std::u16string_view program, std::optional<std::int64_t> exitStatus) {
  return std::u16string(program) + u" ended without finishing the import (" +
         (exitStatus ? u"exit status " + decimal(*exitStatus) : std::u16string(u"it crashed")) + u").";
}

}  // namespace kelvaro::import_window
