// The subcommands that run one action from the command line (dedupe, sort,
// split, ...). Each builds the job's settings in an in-memory store - the
// values the wizard's pages would write - and runs it like `plk-cli run`.
//
// Every such subcommand takes the SOURCE list, `-o DEST` or `--in-place`
// (exactly one, where the action writes one result), `--log FILE`, `--quiet`,
// and `--save`, which also writes the job's values to the settings store so
// that the wizard opens with this run's choices.
#ifndef PLK_CLI_ACTION_COMMANDS_H_
#define PLK_CLI_ACTION_COMMANDS_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/settings_store.h"
#include "cli/job_runner.h"

namespace plk {

// One action subcommand and the values its options collect.
struct ActionCommand {
  CLI::App* command = nullptr;
  int op_type = 0;
  bool writes_one_result = true;  // false for split, which writes a folder of files
  std::string source;
  std::string destination;
  bool in_place = false;
  bool save = false;
  JobRunOptions run;
  // Adds the action's own settings to the job.
  std::function<bool(MemorySettingsStore& job, std::string& error)> fill;
};

// Declares every action subcommand on `app`; the returned objects receive the
// parsed values.
std::vector<std::unique_ptr<ActionCommand>> AddActionCommands(CLI::App& app);

// Runs the parsed action subcommand; returns the exit status.
int RunActionCommand(ActionCommand& action, SettingsStore& saved_settings);

// An absolute, lexically normal form of a path typed on the command line.
std::u16string CommandLinePath(const std::string& path);

}  // namespace plk

#endif  // PLK_CLI_ACTION_COMMANDS_H_
