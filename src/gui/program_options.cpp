/*
 * Reduces the command line to one action and holds the texts for help and version.
 * ParseProgramOptions only reads argv, so Qt's options stay in place for QApplication; the two
 * tables tell it which of them to pass over, and whether the next word goes with them.
 */
#include "gui/program_options.h"

#include <array>
#include <string_view>

#include "app/command_line.h"

namespace plk {
namespace {

// Qt's own options, without their leading "-" (Qt accepts "--" as well).
// Those of the first list take the next word as their value.
constexpr std::array<std::string_view, 14> kQtOptionsWithValue = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display", "style",
    "stylesheet",  "geometry",           "name",          "title"};
// These take no following word, so the next argument is parsed on its own.
constexpr std::array<std::string_view, 6> kQtFlags = {"reverse", "widgetcount", "nograb",
                                                      "dograb",  "sync",        "qmljsdebugger"};

template <std::size_t N>
bool OneOf(std::string_view word, const std::array<std::string_view, N>& list) {
  for (std::string_view entry : list) {
    if (word == entry) return true;
  }
  return false;
}

}  // namespace

// Help, version and errors return at once, but the CleanUp flag only sets the action and reading
// goes on: "--CleanUp --help" shows the help, and "--CleanUp --bad" is an error.
ProgramOptions ParseProgramOptions(int argc, const char* const* argv) {
  ProgramOptions options;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    const std::string_view argument = argv[i];
    if (argument == "-h" || argument == "--help" || argument == "-?") {
      options.action = ProgramOptions::Action::kHelp;
      return options;
    }
    if (argument == "-V" || argument == "--version") {
      options.action = ProgramOptions::Action::kVersion;
      return options;
    }
    if (argument == "--") break;  // the end of the options
    // Must come before the test for a leading "-", which would pass over "/CleanUp" as a plain
    // word, and before the unknown-option error, which would refuse "-cleanup".
    if (IsCleanUpFlag(argument)) {
      options.action = ProgramOptions::Action::kCleanUp;
      continue;
    }
    // The size test also covers an empty argument and a lone "-", and makes argument[1] valid
    // below.
    if (argument.size() < 2 || argument[0] != '-') continue;  // a plain word: no effect
    // "-style=x" and "--style=x" both come down to "style" for the lookup.
    std::string_view name = argument.substr(argument[1] == '-' ? 2 : 1);
    const std::size_t equals = name.find('=');
    const bool has_value = equals != std::string_view::npos;
    if (has_value) name = name.substr(0, equals);
    if (OneOf(name, kQtOptionsWithValue)) {
      // Without "=", the increment steps over the value, so in "-style --help" the second word is
      // not read as an option. As the last word, "-style" brings i to argc and is an error.
      if (!has_value && ++i >= argc) {
        options.action = ProgramOptions::Action::kError;
        options.error = "option '" + std::string(argument) + "' needs a value";
        return options;
      }
      continue;
    }
    if (OneOf(name, kQtFlags)) continue;
    options.action = ProgramOptions::Action::kError;
    options.error = "unknown option '" + std::string(argument) + "'";
    return options;
  }
  return options;
}

std::string UsageText() {
  return "Usage: plk [OPTION]...\n"
         "Postlark: cleans and reshapes e-mail mailing lists with a step-by-step wizard.\n"
         "\n"
         "  -h, --help       show this help and exit\n"
         "  -V, --version    show the version and exit\n"
         "  --CleanUp        delete the settings file with all its sections and exit\n"
         "                   (also -cleanup or /CleanUp, in any letter case)\n"
         "\n"
         "Qt's own options (-platform, -style, -display, ...) are passed on to Qt.\n"
         "The same actions without a window: plk-cli --help.\n";
}

std::string VersionText() {
  return "plk " + std::to_string(PLK_VERSION_MAJOR) + "." + std::to_string(PLK_VERSION_MINOR) +
         "." + std::to_string(PLK_VERSION_BUILD) + "\n";
}

}  // namespace plk
