// The process side of a command-line front end: its arguments, its standard
// streams and the text it writes to them.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro {

// The words after the program's name, as UTF-8. On Windows they come from
// the UTF-16 command line (argv holds them in the ANSI code page, which
// cannot spell every file name).
std::vector<std::string> commandLineArguments(int argc, char** argv);

// Readies the standard streams for a run; false when that fails.
//   - A closed stdin, stdout or stderr (">&- 2>&-") is held by /dev/null, so
//     a file the run opens cannot take its number and catch a message.
//   - Past a file-size limit a write fails with EFBIG and is reported like a
//     full disk, instead of SIGXFSZ ending the process unannounced; a closed
//     pipe gives a failed write instead of SIGPIPE.
//   - Windows writes stdout and stderr byte for byte (no LF -> CR LF), the
//     same output as on Linux.
bool prepareStandardStreams();

// Whether the stream is a terminal (a console on Windows).
bool isTerminal(std::FILE* stream);

// Writes text to the stream as UTF-8; a Windows console takes it as UTF-16.
void writeText(std::FILE* stream, std::u16string_view text);

}  // namespace kelvaro
