// What kelvaro-cli check says about a Create Video run it did not make: the
// findings of preflightVideo as lines of text (series, missing and odd
// frames, audio and its drift, the header texts, the output's size, the
// playing time, the FAT32 limit) and the verdict. The front end prints them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands/form_values.h"
#include "commands/preflight.h"

namespace kelvaro {

class Host;

// preflightVideo with its failures caught as create's error report would
// show them (host.reportError), and recorded in the report as kFailure.
PreflightReport checkVideo(Host& host);

// One line per finding; nothing before the analysis has settled a layout.
std::vector<std::string> checkFindings(const PreflightReport& report, const FormValues& values);

// The closing lines: what create would leave on disk, then "create would
// complete" or where and why it would stop.
std::vector<std::string> checkVerdict(const PreflightReport& report);

// What create would advise after the message it would stop with (the
// missing frame's file, the sound held against the sound needed, ...);
// nothing for a run that would complete or stop before the first frame.
std::optional<std::u16string> checkAdvice(const PreflightReport& report, const FormValues& values);

}  // namespace kelvaro
