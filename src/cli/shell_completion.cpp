/*
 * Writes shell completion scripts from the CLI11 command tree, so they follow the declared
 * commands and options. Collect flattens the tree into a list of CommandModel, parents first, and
 * one of three writers prints that list as a script. The bash and zsh scripts replay the typed
 * words to find the current command, kept in the shell variable cmd as a path such as
 * settings/show; the fish script puts a condition on each completion instead.
 */
#include "cli/shell_completion.h"

#include <vector>

#include <fmt/format.h>

namespace plk {
namespace {

// What to suggest for an option's value. kNone stands both for a flag and for a value with nothing
// to suggest; OptionModel::takes_value tells the two apart.
enum class ValueKind { kNone, kWord, kFile, kFolder };

// The kind and the choices are filled in only when a value is taken, and choices is non-empty
// exactly when the kind is kWord.
struct OptionModel {
  std::vector<std::string> names;  // "-o", "--output"
  std::string description;
  bool takes_value = false;
  ValueKind kind = ValueKind::kNone;
  std::vector<std::string> choices;
};

// One command with its direct children only; deeper ones have their own entries. The path is the
// key that the bash and zsh scripts compare with cmd.
struct CommandModel {
  std::string path;  // "" for the program, "settings/show" for a nested one
  std::string description;
  std::vector<std::pair<std::string, std::string>> children;  // name, description
  std::vector<OptionModel> options;
  bool files = false;  // takes list arguments (file names)
};

// The first sentence of a help text, in one line.
std::string Short(const std::string& text) {
  std::string out;
  for (char c : text) {
    // A full stop does not end the text, but an opening bracket or a colon does: "How the report
    // is written: text (an aligned table)" gives "How the report is written".
    if (c == '\n' || c == '(' || c == ':') break;
    out.push_back(c);
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == ',')) out.pop_back();
  return out;
}

// Reads the words that a CLI::IsMember check adds to the type name in braces: "FORMAT:{text,json}"
// gives text and json. Without a pair of braces the result is empty.
std::vector<std::string> Choices(const std::string& type_name) {
  std::vector<std::string> words;
  const std::size_t open = type_name.find('{');
  const std::size_t close = type_name.find('}', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || close == std::string::npos) return words;
  std::string word;
  // The closing brace is part of the loop because it ends the last word, as a comma ends the
  // others.
  for (std::size_t i = open + 1; i <= close; ++i) {
    const char c = type_name[i];
    if (c == ',' || c == '}') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else if (c != ' ') {
      word.push_back(c);
    }
  }
  return words;
}

void Collect(const CLI::App& app, const std::string& path, std::vector<CommandModel>& all) {
  CommandModel command;
  command.path = path;
  command.description = Short(app.get_description());
  for (const CLI::Option* option : app.get_options()) {
    if (!option->nonpositional()) {
      // An argument declared with an empty type name, like DONOR of the rich command, counts as a
      // list file. Any other positional argument adds nothing to the model.
      if (option->get_type_name().empty()) command.files = true;
      continue;
    }
    if (option->get_group().empty()) continue;  // hidden
    OptionModel model;
    for (const std::string& name : option->get_snames()) model.names.push_back("-" + name);
    for (const std::string& name : option->get_lnames()) model.names.push_back("--" + name);
    model.description = Short(option->get_description());
    model.takes_value = option->get_expected_max() > 0;
    if (model.takes_value) {
      const std::string type = option->get_type_name();
      model.choices = Choices(type);
      // Listed words win over the type name. The tests below look at the start only, since CLI11
      // may append a check's description to the type. Any other type stays kNone with takes_value
      // set.
      if (!model.choices.empty()) {
        model.kind = ValueKind::kWord;
      } else if (type.rfind("FOLDER", 0) == 0) {
        model.kind = ValueKind::kFolder;
      } else if (type.rfind("FILE", 0) == 0 || type.rfind("DEST", 0) == 0) {
        model.kind = ValueKind::kFile;
      }
    }
    command.options.push_back(std::move(model));
  }
  // The empty filter returns all declared subcommands; without an argument CLI11 would return
  // those found by parsing.
  std::vector<const CLI::App*> subcommands = app.get_subcommands({});
  for (const CLI::App* sub : subcommands) {
    command.children.emplace_back(sub->get_name(), Short(sub->get_description()));
  }
  // The command is moved away here, so the recursion below works from the local subcommand list.
  all.push_back(std::move(command));
  for (const CLI::App* sub : subcommands) {
    Collect(*sub, path.empty() ? sub->get_name() : path + "/" + sub->get_name(), all);
  }
}

std::string Join(const std::vector<std::string>& words, std::string_view between = " ") {
  std::string out;
  for (const std::string& word : words) {
    if (!out.empty()) out += between;
    out += word;
  }
  return out;
}

// `text` inside single quotes for a shell.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Closes the quoted part, adds an escaped quote and opens a new part: it's becomes
      // 'it'\''s'.
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

// The script works in three steps: find the command from the words before the cursor, complete an
// option's value if the previous word asks for one, else suggest options or children. A typed
// "settings show" first matches ":settings", then "settings:show"; words that match no branch
// leave cmd as it was.
std::string BashScript(const std::vector<CommandModel>& all) {
  std::string s =
      "# bash completion for plk-cli; made from the program's command line.\n"
      "_plk_cli() {\n"
      "  local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"\" cmd=\"\" i w words\n"
      "  (( COMP_CWORD > 0 )) && prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
      "  COMPREPLY=()\n"
      "  for (( i = 1; i < COMP_CWORD; i++ )); do\n"
      "    w=\"${COMP_WORDS[i]}\"\n"
      "    case \"$cmd:$w\" in\n";
  for (const CommandModel& command : all) {
    for (const auto& [name, description] : command.children) {
      // This must spell the path just as Collect does, or the later case on cmd finds no branch.
      const std::string child = command.path.empty() ? name : command.path + "/" + name;
      s += fmt::format("      {}) cmd={} ;;\n", Quoted(command.path + ":" + name), Quoted(child));
    }
  }
  s += "    esac\n  done\n  case \"$cmd:$prev\" in\n";
  for (const CommandModel& command : all) {
    for (const OptionModel& option : command.options) {
      if (!option.takes_value) continue;
      // All spellings of an option share one branch, such as 'report:-o'|'report:--output'.
      std::vector<std::string> patterns;
      for (const std::string& name : option.names)
        patterns.push_back(Quoted(command.path + ":" + name));
      std::string action;
      switch (option.kind) {
        case ValueKind::kWord:
          action =
              fmt::format("COMPREPLY=($(compgen -W {} -- \"$cur\"))", Quoted(Join(option.choices)));
          break;
        case ValueKind::kFile:
          action = "COMPREPLY=($(compgen -f -- \"$cur\"))";
          break;
        case ValueKind::kFolder:
          action = "COMPREPLY=($(compgen -d -- \"$cur\"))";
          break;
        case ValueKind::kNone:
          // The shell's no-op leaves COMPREPLY empty, and the return after it keeps option and
          // command names from being suggested where a value belongs.
          action = ":";
          break;
      }
      s += fmt::format("    {}) {}; return 0 ;;\n", Join(patterns, "|"), action);
    }
  }
  s += "  esac\n  case \"$cmd\" in\n";
  for (const CommandModel& command : all) {
    std::vector<std::string> words;
    for (const auto& [name, description] : command.children) words.push_back(name);
    std::vector<std::string> options;
    for (const OptionModel& option : command.options) {
      for (const std::string& name : option.names) options.push_back(name);
    }
    s += fmt::format("    {})\n", Quoted(command.path));
    // A word that begins with a dash gets option names, anything else the child commands; file
    // names are then added to these, not put in their place.
    s += fmt::format("      if [[ $cur == -* ]]; then words={}; else words={}; fi\n",
                     Quoted(Join(options)), Quoted(Join(words)));
    s += fmt::format("      COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n");
    if (command.files) {
      s += "      [[ $cur == -* ]] || COMPREPLY+=($(compgen -f -- \"$cur\"))\n";
    }
    s += "      ;;\n";
  }
  // With "-o filenames" bash treats the results as file names, for example adding a slash to
  // folders.
  s += "  esac\n  return 0\n}\ncomplete -o filenames -F _plk_cli plk-cli\n";
  return s;
}

// Text for a zsh option or command description: no brackets or colons.
std::string ZshText(const std::string& text) {
  // _arguments and _describe parse these characters themselves after the shell has removed its
  // quotes, so Quoted alone cannot protect them.
  std::string out;
  for (char c : text) {
    if (c == '[' || c == ']') {
      out.push_back(c == '[' ? '(' : ')');
    } else if (c == ':') {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Finds the command as the bash script does, but starts at word 2, because zsh counts from 1 and
// word 1 is the program. The case on cmd only fills the children and specs arrays; the fixed lines
// at the end do the completing.
std::string ZshScript(const std::vector<CommandModel>& all) {
  std::string s =
      "#compdef plk-cli\n"
      "# zsh completion for plk-cli; made from the program's command line.\n"
      "_plk_cli() {\n"
      "  local cmd=\"\" i w\n"
      "  local -a specs children\n"
      "  for (( i = 2; i < CURRENT; i++ )); do\n"
      "    w=\"${words[i]}\"\n"
      "    case \"$cmd:$w\" in\n";
  for (const CommandModel& command : all) {
    for (const auto& [name, description] : command.children) {
      const std::string child = command.path.empty() ? name : command.path + "/" + name;
      s += fmt::format("      {}) cmd={} ;;\n", Quoted(command.path + ":" + name), Quoted(child));
    }
  }
  s += "    esac\n  done\n  case \"$cmd\" in\n";
  for (const CommandModel& command : all) {
    s += fmt::format("    {})\n", Quoted(command.path));
    std::vector<std::string> children;
    for (const auto& [name, description] : command.children) {
      children.push_back(Quoted(name + ":" + ZshText(description)));
    }
    s += fmt::format("      children=({})\n", Join(children));
    std::vector<std::string> arguments;
    for (const OptionModel& option : command.options) {
      for (const std::string& name : option.names) {
        // Each spelling gets its own spec, for example --format[How the report is
        // written]:value:(text json csv html).
        std::string argument = name + "[" + ZshText(option.description) + "]";
        if (option.takes_value) {
          switch (option.kind) {
            case ValueKind::kWord:
              argument += ":value:(" + Join(option.choices) + ")";
              break;
            case ValueKind::kFile:
              argument += ":file:_files";
              break;
            case ValueKind::kFolder:
              argument += ":folder:_files -/";
              break;
            case ValueKind::kNone:
              // The blank action tells zsh that a value must follow but that there is nothing to
              // suggest for it.
              argument += ":value: ";
              break;
          }
        }
        arguments.push_back(Quoted(argument));
      }
    }
    if (command.files) arguments.push_back(Quoted("*:list:_files"));
    s += fmt::format("      specs=({})\n      ;;\n", Join(arguments));
  }
  // A command with children suggests only those for a word without a leading dash, even if it also
  // takes files; all else goes to _arguments.
  s += "  esac\n"
       "  if (( ${#children} )) && [[ ${words[CURRENT]} != -* ]]; then\n"
       "    _describe 'command' children\n"
       "  else\n"
       "    _arguments -s $specs\n"
       "  fi\n"
       "}\n"
       "_plk_cli \"$@\"\n";
  return s;
}

// File names are switched off for the whole program first; commands and options that take files
// switch them on again with -F.
std::string FishScript(const std::vector<CommandModel>& all) {
  std::string s =
      "# fish completion for plk-cli; made from the program's command line.\n"
      "complete -c plk-cli -f\n";
  for (const CommandModel& command : all) {
    // The condition that the words so far lead to this command.
    std::string condition;
    std::vector<std::string> parts;
    {
      std::string part;
      // The added slash ends the last part: "settings/show/" gives settings and show, while the
      // program's empty path gives no parts.
      for (char c : command.path + "/") {
        if (c == '/') {
          if (!part.empty()) parts.push_back(part);
          part.clear();
        } else {
          part.push_back(c);
        }
      }
    }
    std::vector<std::string> children;
    for (const auto& [name, description] : command.children) children.push_back(name);
    if (parts.empty()) {
      // True until a subcommand is typed, so the program's own options are suggested only before
      // it.
      condition = "__fish_use_subcommand";
    } else {
      for (const std::string& part : parts) {
        if (!condition.empty()) condition += "; and ";
        condition += "__fish_seen_subcommand_from " + part;
      }
      if (!children.empty()) {
        // Once a child has been typed, the parent's own suggestions stop and the child's take
        // over.
        condition += "; and not __fish_seen_subcommand_from " + Join(children);
      }
    }
    for (const auto& [name, description] : command.children) {
      s += fmt::format("complete -c plk-cli -n {} -a {} -d {}\n", Quoted(condition), Quoted(name),
                       Quoted(description));
    }
    if (command.files) s += fmt::format("complete -c plk-cli -n {} -F\n", Quoted(condition));
    for (const OptionModel& option : command.options) {
      std::string line = fmt::format("complete -c plk-cli -n {}", Quoted(condition));
      for (const std::string& name : option.names) {
        // Fish wants names without dashes: "--output" becomes "-l output" and "-o" becomes "-s o".
        line += name.rfind("--", 0) == 0 ? " -l " + name.substr(2) : " -s " + name.substr(1);
      }
      if (option.takes_value) {
        // In fish, -x demands a value and bars file names, while -r -F demands one and allows
        // them.
        switch (option.kind) {
          case ValueKind::kWord:
            line += " -x -a " + Quoted(Join(option.choices));
            break;
          case ValueKind::kFile:
            line += " -r -F";
            break;
          case ValueKind::kFolder:
            line += " -x -a '(__fish_complete_directories)'";
            break;
          case ValueKind::kNone:
            line += " -x";
            break;
        }
      }
      s += line + " -d " + Quoted(option.description) + "\n";
    }
  }
  return s;
}

}  // namespace

std::optional<std::string> ShellCompletionScript(const CLI::App& app, std::string_view shell) {
  std::vector<CommandModel> all;
  // The empty path marks `app` as the root, whatever its own name is.
  Collect(app, "", all);
  if (shell == "bash") return BashScript(all);
  if (shell == "zsh") return ZshScript(all);
  if (shell == "fish") return FishScript(all);
  // Shell names are compared exactly, so "Bash" also ends here and the caller has to handle it.
  return std::nullopt;
}

}  // namespace plk
