// The error report shared by every host: the one place that catches what
// leaves a command, and shows it; and the answer of a save box.
#include <new>
#include <utility>

#include "commands/host.h"
#include "platform/failure.h"
#include "platform/path_query.h"

namespace kelvaro {

std::optional<CommandFailure> runCaught(const std::function<void()>& command) {
  try {
    command();
    return std::nullopt;
  } catch (const Failure& failure) {
    return CommandFailure{failure.text().empty() ? std::u16string(kInternalErrorText) : failure.text(),
                          failure.advice(), failure.kind()};
  } catch (const std::bad_alloc&) {
    return CommandFailure{u"Out of memory.", {}, std::nullopt};
  }
}

bool runCommand(Host& host, const std::function<void(Host&)>& command) {
  const std::optional<CommandFailure> failure = runCaught([&] { command(host); });
  if (!failure) return true;
  host.reportError(failure->text, failure->kind ? ErrorSeverity::kStop : ErrorSeverity::kOutOfMemory);
  if (!failure->advice.empty()) host.advise(failure->advice);
  return false;
}

SaveAnswer saveBoxAnswer(std::u16string path, const SaveRequest& request) {
  const bool replace = !request.confirmOverwrite || (pathExists(path) && !isFolder(path));
  return SaveAnswer{std::move(path), replace};
}

}  // namespace kelvaro
