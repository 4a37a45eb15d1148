// The inspect report of a .p2v file: the header fields, the two header
// copies decoded and the derived figures, each with the name a text line
// shows and the key JSON gives, and the verdicts. kelvaro-cli prints it as
// lines or as one JSON object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "p2v/p2v_reader.h"

namespace kelvaro {

// One value: nothing known, a whole number, a decimal (shown with three
// places), or a text in UTF-8.
struct ReportValue {
  enum class Kind { kUnknown, kSigned, kUnsigned, kDecimal, kText } kind = Kind::kUnknown;
  std::int64_t signedValue = 0;
  std::uint64_t unsignedValue = 0;
  double decimalValue = 0;
  std::string text;
};

struct ReportField {
  const char* label;  // the text line's name
  const char* key;    // the JSON key
  ReportValue value;
};

struct ReportSection {
  const char* key;  // the JSON object's key; nullptr for the top level
  std::vector<ReportField> fields;
};

struct InspectReport {
  std::vector<ReportSection> sections;
  // "complete: ..." or "incomplete: ...", then "inconsistent: ..." per problem.
  std::vector<std::string> verdicts;
  bool complete = false;
  std::uint64_t recordsPresent = 0;
  std::uint64_t partialRecordBytes = 0;
  std::vector<std::string> inconsistencies;
  bool ok = false;  // complete and consistent: inspect's exit status 0
};

// The report of the file at path, as the reader has read it.
InspectReport inspectReport(const std::u16string& path, const P2vInfo& info);

}  // namespace kelvaro
