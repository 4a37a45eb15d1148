// The error report shared by every host: catch what leaves a command, show
// it; and the answer of a save box.
#include <new>
#include <utility>

#include "commands/host.h"
#include "platform/failure.h"
#include "platform/path_query.h"

namespace kelvaro {

bool runCommand(Host& host, const std::function<void(Host&)>& command) {
  try {
    command(host);
    return true;
  } catch (const Failure& failure) {
    host.reportError(failure.text().empty() ? std::u16string_view(kInternalErrorText) : failure.text(),
                     ErrorSeverity::kStop);
    if (!failure.advice().empty()) host.advise(failure.advice());
  } catch (const std::bad_alloc&) {
    host.reportError(u"Out of memory.", ErrorSeverity::kOutOfMemory);
  }
  return false;
}

SaveAnswer saveBoxAnswer(std::u16string path, const SaveRequest& request) {
  const bool replace = !request.confirmOverwrite || (pathExists(path) && !isFolder(path));
  return SaveAnswer{std::move(path), replace};
}

}  // namespace kelvaro
