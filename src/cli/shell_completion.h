// Shell completion scripts for plk-cli - bash, zsh and fish - made from the
// program's own command line: every subcommand (one per action of the
// registry, and the others), each one's options, the choices of an option
// that has a fixed set of words, and file or folder names where an option or
// argument names one. The build makes them with `plk-cli --completion-script
// SHELL` and installs them, so a new action or option needs no edit.
//
// Pure functions of the command-line definition; thread-safe.
#ifndef PLK_CLI_SHELL_COMPLETION_H_
#define PLK_CLI_SHELL_COMPLETION_H_

#include <optional>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

namespace plk {

// The completion script of `shell` ("bash", "zsh" or "fish") for the program
// `app` describes; nullopt for another shell.
std::optional<std::string> ShellCompletionScript(const CLI::App& app, std::string_view shell);

}  // namespace plk

#endif  // PLK_CLI_SHELL_COMPLETION_H_
