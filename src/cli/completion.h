// Shell completion for kelvaro-cli, made from its own parser: the
// subcommands, their options, the values an option takes from a fixed set
// (--fit letterbox|crop|stretch) and file names filtered by extension where
// an option takes a .p2v, a .wav or a .bmp. A new option or subcommand
// appears in the scripts without a second edit.
#pragma once

#include <string>

namespace CLI {
class App;
class Validator;
}  // namespace CLI

namespace kelvaro::cli {

enum class Shell { kBash, kZsh };

// Marks an option or positional as taking a file of the given extension
// ("wav"), for completion only: it accepts every value and adds nothing to
// the help. An option whose type name already ends in the extension
// (FILE.p2v) needs no mark.
CLI::Validator takesFileOfType(const std::string& extension);

// The completion script for the program `parser` describes (its name is the
// parser's name), for bash (with the bash-completion package) or zsh.
// Options and subcommands in no group (CLI11's hidden ones) are left out.
std::string completionScript(CLI::App& parser, Shell shell);

}  // namespace kelvaro::cli
