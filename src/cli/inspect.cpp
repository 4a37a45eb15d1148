// kelvaro-cli inspect: the report of inspect_report.h as "label: value"
// lines, or as one JSON object.
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "p2v/inspect_report.h"
#include "p2v/p2v_format.h"
#include "p2v/p2v_reader.h"
#include "platform/console.h"

namespace kelvaro::cli {

namespace {

// The control character that starts utf8 at i, or nothing: C0 (below 0x20),
// DEL, and the C1 controls U+0080..U+009F (bytes C2 80 .. C2 9F). A header
// text's bytes 0x80..0x9F are Windows-1252 characters (the euro sign, quotes,
// ...) except the five the code page leaves undefined, which decode to the C1
// control of the same number; a terminal may act on those (U+009B opens a
// control sequence), so they are escaped as well. The test works on whole
// characters: in UTF-8 the bytes 0x80..0x9F are also the continuation bytes
// of printable characters (the euro sign is E2 82 AC). *length is the
// character's length in bytes.
std::optional<unsigned> controlAt(const std::string& utf8, std::size_t i, std::size_t* length) {
  const auto b = static_cast<unsigned char>(utf8[i]);
  *length = 1;
  if (b < 0x20 || b == 0x7F) return b;
  if (b == 0xC2 && i + 1 < utf8.size()) {
    const auto next = static_cast<unsigned char>(utf8[i + 1]);
    if (next >= 0x80 && next <= 0x9F) {
      *length = 2;
      return next;
    }
  }
  return std::nullopt;
}

// utf8 with each control character as the escape format gives it.
std::string escaped(const std::string& utf8, const char* format) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t length = 1;
    if (const std::optional<unsigned> control = controlAt(utf8, i, &length)) {
      char text[8];
      std::snprintf(text, sizeof text, format, *control);
      out += text;
    } else {
      out.push_back(utf8[i]);
    }
    i += length;
  }
  return out;
}

// Text for a terminal: control characters as \xNN (a C1 control as the
// header byte it came from).
std::string plainText(const std::string& utf8) { return escaped(utf8, "\\x%02X"); }

// A value as its text line shows it: "unknown" when nothing is known, a
// decimal with three places.
std::string shownText(const ReportValue& v) {
  switch (v.kind) {
    case ReportValue::Kind::kUnknown: return "unknown";
    case ReportValue::Kind::kSigned: return std::to_string(v.signedValue);
    case ReportValue::Kind::kUnsigned: return std::to_string(v.unsignedValue);
    case ReportValue::Kind::kDecimal: {
      char text[64];
      std::snprintf(text, sizeof text, "%.3f", v.decimalValue);
      return text;
    }
    case ReportValue::Kind::kText: return plainText(v.text);
  }
  return {};
}

nlohmann::ordered_json jsonOf(const ReportValue& v) {
  switch (v.kind) {
    case ReportValue::Kind::kUnknown: return nullptr;
    case ReportValue::Kind::kSigned: return v.signedValue;
    case ReportValue::Kind::kUnsigned: return v.unsignedValue;
    // The three places the text shows; JSON writes the shortest form ("0.167", "3.0").
    case ReportValue::Kind::kDecimal: return std::round(v.decimalValue * 1000.0) / 1000.0;
    case ReportValue::Kind::kText: return v.text;
  }
  return nullptr;
}

void printText(const InspectReport& report) {
  for (const ReportSection& section : report.sections) {
    for (const ReportField& f : section.fields) {
      std::printf("%s: %s\n", f.label, shownText(f.value).c_str());
    }
  }
  for (const std::string& verdict : report.verdicts) std::printf("%s\n", verdict.c_str());
}

void printJson(const InspectReport& report) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const ReportSection& section : report.sections) {
    nlohmann::ordered_json& into = section.key != nullptr ? out[section.key] : out;
    for (const ReportField& f : section.fields) into[f.key] = jsonOf(f.value);
  }
  out["complete"] = report.complete;
  out["recordsPresent"] = report.recordsPresent;
  out["partialRecordBytes"] = report.partialRecordBytes;
  out["inconsistencies"] = report.inconsistencies;
  out["verdicts"] = report.verdicts;
  out["ok"] = report.ok;
  // nlohmann-json escapes the C0 controls; DEL and C1 too, as the text does.
  // JSON's own punctuation is ASCII, so those bytes stand only in strings.
  std::printf("%s\n", escaped(out.dump(), "\\u%04x").c_str());
}

}  // namespace

Outcome runInspect(const std::u16string& path, bool json) {
  const P2vReader reader(path);
  const P2vInfo& info = reader.info();
  // A file of another kind (a WAV or a bitmap given by mistake) would show
  // forty lines of meaningless fields before its verdict: say so first.
  if (info.header && info.header->magic != p2v::kMagic) {
    writeText(stderr, u"kelvaro-cli: " + path +
                          u" does not start with \"P2VF\": it is no .p2v file, or its header is damaged; "
                          u"the fields below are its first 512 bytes read as a header\n");
  }
  const InspectReport report = inspectReport(path, info);
  if (json) {
    printJson(report);
  } else {
    printText(report);
  }
  std::fflush(stdout);
  return report.ok ? Outcome::kDone : Outcome::kNotCompleted;
}

}  // namespace kelvaro::cli
