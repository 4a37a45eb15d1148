// kelvaro-cli's completion scripts, read off its CLI11 parser. The parser is
// first turned into a small model (commands, options, what each value
// takes), then written out for bash or zsh.
#include "cli/completion.h"

#include <sstream>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

namespace kelvaro::cli {
namespace {

constexpr std::string_view kFileTypeMark = "file-type:";

// What the word after an option (or in a positional's place) may be.
enum class ValueKind {
  kNone,   // a flag: no value
  kText,   // a number, a size, a title: nothing to offer
  kWords,  // one of `words`
  kFiles,  // a file name, of `extension` when it is not empty
  kDirs,   // a folder name
};

struct OptionModel {
  std::vector<std::string> names;  // "--wav", "-h"
  std::string description;
  ValueKind kind = ValueKind::kNone;
  std::string valueName;  // FILE, N, MODE; a positional's name
  std::vector<std::string> words;
  std::string extension;
};

struct CommandModel {
  std::string name;  // empty for the program's own options
  std::string description;
  std::vector<OptionModel> options;
  bool hasPositional = false;
  OptionModel positional;
};

// The values of a set validator's description ("{letterbox,crop,stretch}");
// a type name can list them too ("8|16", below).
std::vector<std::string> setMembers(const std::string& description) {
  if (description.size() < 2 || description.front() != '{' || description.back() != '}') return {};
  std::vector<std::string> members;
  std::istringstream in(description.substr(1, description.size() - 2));
  for (std::string member; std::getline(in, member, ',');) members.push_back(member);
  return members;
}

// The extension a "NAME.ext" type name or positional name ends in, lower case.
std::string extensionOf(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 == name.size()) return {};
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return {};
  }
  return extension;
}

OptionModel modelOf(CLI::Option& option) {
  OptionModel m;
  for (const std::string& name : option.get_snames()) m.names.push_back(std::string(1, '-').append(name));
  for (const std::string& name : option.get_lnames()) m.names.push_back(std::string(2, '-').append(name));
  m.description = option.get_description();
  if (option.nonpositional() && option.get_expected_max() == 0) return m;  // a flag

  // The type name as help shows it: "MODE:{letterbox,crop,stretch}", the
  // validators' descriptions after the name.
  const std::string shown = option.get_type_name();
  const std::string typeName = shown.substr(0, shown.find(':'));
  m.valueName = option.nonpositional() ? typeName : option.get_name(true);
  for (int i = 0;; ++i) {
    CLI::Validator* validator = nullptr;
    try {
      validator = option.get_validator(i);
    } catch (const CLI::OptionNotFound&) {
      break;
    }
    const std::string& name = validator->get_name();
    if (name.rfind(kFileTypeMark, 0) == 0) {
      m.kind = ValueKind::kFiles;
      m.extension = name.substr(kFileTypeMark.size());
      return m;
    }
    if (std::vector<std::string> members = setMembers(validator->get_description()); !members.empty()) {
      m.kind = ValueKind::kWords;
      m.words = std::move(members);
      return m;
    }
  }
  // A type name that lists the values: "8|16".
  if (m.valueName.find('|') != std::string::npos) {
    m.kind = ValueKind::kWords;
    std::istringstream in(m.valueName);
    for (std::string word; std::getline(in, word, '|');) m.words.push_back(word);
    return m;
  }
  if (std::string extension = extensionOf(m.valueName); !extension.empty()) {
    m.kind = ValueKind::kFiles;
    m.extension = std::move(extension);
  } else if (typeName.find("FILE") != std::string::npos || !option.nonpositional()) {
    m.kind = ValueKind::kFiles;  // FILE, DIR-or-FILE, a positional such as VIDEO
  } else if (typeName.find("DIR") != std::string::npos) {
    m.kind = ValueKind::kDirs;
  } else {
    m.kind = ValueKind::kText;
  }
  return m;
}

CommandModel commandModel(CLI::App& app, std::string name) {
  CommandModel c;
  c.name = std::move(name);
  c.description = app.get_description();
  for (CLI::Option* option : app.get_options()) {
    if (option->get_group().empty()) continue;  // hidden
    if (option->nonpositional()) {
      c.options.push_back(modelOf(*option));
    } else if (!c.hasPositional) {
      c.hasPositional = true;
      c.positional = modelOf(*option);
    }
  }
  return c;
}

std::vector<CommandModel> programModel(CLI::App& parser) {
  std::vector<CommandModel> model{commandModel(parser, {})};
  for (CLI::App* sub : parser.get_subcommands([](CLI::App*) { return true; })) {
    if (sub->get_group().empty()) continue;  // hidden
    model.push_back(commandModel(*sub, sub->get_name()));
  }
  return model;
}

// The words with `separator` between them.
std::string joined(const std::vector<std::string>& words, char separator = ' ') {
  std::string all;
  for (const std::string& word : words) {
    if (!all.empty()) all += separator;
    all += word;
  }
  return all;
}

// A text in single quotes for either shell.
std::string shellQuoted(std::string_view text) {
  std::string q = "'";
  for (const char c : text) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

// The shell function's name: "kelvaro-cli" gives _kelvaro_cli.
std::string functionName(const std::string& program) {
  std::string name = "_";
  for (const char c : program) name += (c == '-' || c == '.') ? '_' : c;
  return name;
}

// bash, over the bash-completion package's helpers (_init_completion,
// _filedir). The command is the first word that is not an option; after an
// option that takes a value comes that value; else options when the word
// starts with '-', the positional's completion otherwise.
std::string bashScript(const std::string& program, const std::vector<CommandModel>& model) {
  const std::string function = functionName(program);
  std::ostringstream s;
  s << "# bash completion for " << program << ", made from its own parser when it was built.\n"
    << function << "()\n{\n"
    << "    local cur prev words cword split\n"
    << "    _init_completion -s || return\n\n"
    << "    local command='' i\n"
    << "    for ((i = 1; i < cword; i++)); do\n"
    << "        case ${words[i]} in\n";
  std::vector<std::string> commandNames;
  for (const CommandModel& c : model) {
    if (!c.name.empty()) commandNames.push_back(c.name);
  }
  const auto alternatives = [](const std::vector<std::string>& words) {
    std::vector<std::string> quotedWords;
    for (const std::string& word : words) quotedWords.push_back(shellQuoted(word));
    return joined(quotedWords, '|');
  };
  if (!commandNames.empty()) {
    s << "            " << alternatives(commandNames) << ") command=${words[i]}; break ;;\n";
  }
  s << "        esac\n    done\n\n";

  // The value of the option before the cursor.
  s << "    case $command:$prev in\n";
  for (const CommandModel& c : model) {
    for (const OptionModel& o : c.options) {
      if (o.kind == ValueKind::kNone) continue;
      std::vector<std::string> patterns;
      for (const std::string& name : o.names) patterns.push_back(c.name + ":" + name);
      s << "        " << alternatives(patterns) << ")\n";
      switch (o.kind) {
        case ValueKind::kWords:
          s << "            COMPREPLY=($(compgen -W " << shellQuoted(joined(o.words)) << " -- \"$cur\"))\n";
          break;
        case ValueKind::kFiles:
          s << "            _filedir" << (o.extension.empty() ? "" : " " + shellQuoted(o.extension)) << "\n";
          break;
        case ValueKind::kDirs:
          s << "            _filedir -d\n";
          break;
        default:
          break;  // a value nothing can be offered for
      }
      s << "            return ;;\n";
    }
  }
  s << "    esac\n    $split && return\n\n";

  s << "    if [[ $cur == -* || -z $command ]]; then\n"
    << "        local options\n"
    << "        case $command in\n";
  for (const CommandModel& c : model) {
    std::vector<std::string> names;
    for (const OptionModel& o : c.options) {
      for (const std::string& name : o.names) {
        if (name.rfind("--", 0) == 0) names.push_back(name);
      }
    }
    if (c.name.empty()) names.insert(names.begin(), commandNames.begin(), commandNames.end());
    s << "            " << shellQuoted(c.name) << ") options=" << shellQuoted(joined(names)) << " ;;\n";
  }
  s << "        esac\n"
    << "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
    << "        return\n"
    << "    fi\n\n";

  s << "    case $command in\n";
  for (const CommandModel& c : model) {
    if (c.name.empty() || !c.hasPositional) continue;
    s << "        " << shellQuoted(c.name) << ") _filedir"
      << (c.positional.extension.empty() ? "" : " " + shellQuoted(c.positional.extension)) << " ;;\n";
  }
  s << "    esac\n} &&\n"
    << "    complete -F " << function << " " << program << "\n";
  return s.str();
}

// A text for zsh's _arguments: the first line of it, with the characters
// that would end its field quoted (']' in an option's [description], ':' in
// a value's message).
enum class ZshField { kDescription, kMessage };
std::string zshText(const std::string& text, ZshField field) {
  const char special = field == ZshField::kDescription ? ']' : ':';
  std::string quotedText;
  for (const char c : text.substr(0, text.find('\n'))) {
    if (c == special || c == '\\') quotedText += '\\';
    quotedText += c;
  }
  return quotedText;
}

std::string zshAction(const OptionModel& o) {
  switch (o.kind) {
    case ValueKind::kWords:
      return "(" + joined(o.words) + ")";
    case ValueKind::kFiles: {
      if (o.extension.empty()) return "_files";
      return "_files -g \"*.(#i)" + o.extension + "\"";
    }
    case ValueKind::kDirs:
      return "_files -/";
    default:
      return " ";
  }
}

// The _arguments lines of one command's options: NAME[=][DESCRIPTION]:VALUE:ACTION.
std::string zshArgumentLines(const CommandModel& c, const std::string& indent) {
  std::string lines;
  for (const OptionModel& o : c.options) {
    for (const std::string& name : o.names) {
      std::string line = name;
      if (o.kind != ValueKind::kNone) line += "=";
      line += "[" + zshText(o.description, ZshField::kDescription) + "]";
      if (o.kind != ValueKind::kNone) line += ":" + zshText(o.valueName, ZshField::kMessage) + ":" + zshAction(o);
      lines += indent + shellQuoted(line) + " \\\n";
    }
  }
  if (c.hasPositional) {
    const std::string line = "*:" + zshText(c.positional.valueName, ZshField::kMessage) + ":" + zshAction(c.positional);
    lines += indent + shellQuoted(line) + " \\\n";
  }
  return lines;
}

std::string zshScript(const std::string& program, const std::vector<CommandModel>& model) {
  const std::string function = functionName(program);
  std::ostringstream s;
  s << "#compdef " << program << "\n"
    << "# zsh completion for " << program << ", made from its own parser when it was built.\n"
    << function << "() {\n"
    << "    local curcontext=$curcontext state line\n"
    << "    local -a commands\n"
    << "    commands=(\n";
  for (const CommandModel& c : model) {
    // _describe splits each entry at its first ':'.
    if (!c.name.empty()) s << "        " << shellQuoted(c.name + ":" + c.description.substr(0, c.description.find('\n'))) << "\n";
  }
  s << "    )\n"
    << "    _arguments -C \\\n"
    << zshArgumentLines(model.front(), "        ") << "        '1: :->command' '*:: :->arguments'\n"
    << "    case $state in\n"
    << "        command) _describe -t commands command commands ;;\n"
    << "        arguments)\n"
    << "            case $words[1] in\n";
  for (const CommandModel& c : model) {
    if (c.name.empty()) continue;
    s << "                " << shellQuoted(c.name) << ")\n"
      << "                    _arguments \\\n"
      << zshArgumentLines(c, "                        ") << "                        && return ;;\n";
  }
  s << "            esac ;;\n"
    << "    esac\n"
    << "}\n"
    << function << " \"$@\"\n";
  return s.str();
}

}  // namespace

CLI::Validator takesFileOfType(const std::string& extension) {
  return CLI::Validator([](std::string&) { return std::string(); }, std::string(),
                        std::string(kFileTypeMark) + extension);
}

std::string completionScript(CLI::App& parser, Shell shell) {
  const std::vector<CommandModel> model = programModel(parser);
  return shell == Shell::kBash ? bashScript(parser.get_name(), model) : zshScript(parser.get_name(), model);
}

}  // namespace kelvaro::cli
