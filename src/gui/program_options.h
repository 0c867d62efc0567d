// ProgramOptions: the command line of the desktop program plk, read before
// any window system is touched, so that --help and --version work without a
// display and a mistyped option ends with a usage error instead of a window.
//
// Recognised: -h/--help, -V/--version, the CleanUp flag (app/command_line.h:
// "/CleanUp", "-cleanup", "--CLEANUP", ...), and Qt's own options (-platform,
// -style, -display, ...), which are left for QApplication. Other words that
// do not start with "-" (file names), and every word after "--", have no
// effect. Any other option is an error.
//
// Pure functions; thread-safe.
#ifndef PLK_GUI_PROGRAM_OPTIONS_H_
#define PLK_GUI_PROGRAM_OPTIONS_H_

#include <string>

namespace plk {

struct ProgramOptions {
  enum class Action {
    kRun,      // show the wizard
    kHelp,     // print UsageText() on standard output, exit 0
    kVersion,  // print VersionText() on standard output, exit 0
    kCleanUp,  // delete the settings and end
    kError,    // print `error` and the usage hint on standard error, exit 2
  };
  Action action = Action::kRun;
  // For kError: what was wrong ("unknown option '--frobnicate'").
  std::string error;
};

// Reads argv[1..argc). The first of --help and --version wins over
// everything after it; an error ends the reading.
ProgramOptions ParseProgramOptions(int argc, const char* const* argv);

// "Usage: plk [OPTION]..." and the option list, ending in a newline.
std::string UsageText();
// "plk 4.4.426\n".
std::string VersionText();

// The exit status of a usage error.
inline constexpr int kUsageErrorExit = 2;

}  // namespace plk

#endif  // PLK_GUI_PROGRAM_OPTIONS_H_
