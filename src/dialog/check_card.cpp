// The Check Card entry's report of check_card.h.
#include "dialog/check_card.h"

#include <optional>
#include <utility>

#include "commands/mounted_card.h"
#include "platform/failure.h"

namespace kelvaro::check_card {

// Folds the three outcomes of mountedCardReport into one variant: a report is moved out, while a
// Failure and an empty result both become text for the caller to show.
std::variant<card::CardReport, std::u16string> folderReport(const std::u16string& folder) {
  std::optional<card::CardReport> report;
  try {
    report = card::mountedCardReport(folder);
  } catch (const Failure& failure) {
    return failure.text();
  }
  if (!report) return folder + u": the system tells nothing of the file system it is on.";
  return std::move(*report);
}

}  // namespace kelvaro::check_card
