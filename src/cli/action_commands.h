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

// Declares one subcommand with the options every action subcommand has
// (SOURCE, -o/--in-place where `writes_one_result`, --save, --log, --quiet);
// the caller adds the action's own options to `command` and sets `fill`.
ActionCommand& DeclareActionCommand(CLI::App& app, std::vector<std::unique_ptr<ActionCommand>>& all,
                                    const std::string& name, const std::string& description,
                                    int op_type, bool writes_one_result = true);

// Each action's subcommand, in a file of its own (src/cli/<name>_command.cpp).
void DeclareDedupeCommand(CLI::App& app, std::vector<std::unique_ptr<ActionCommand>>& all);
void DeclareSplitCommand(CLI::App& app, std::vector<std::unique_ptr<ActionCommand>>& all);
void DeclareConcatCommand(CLI::App& app, std::vector<std::unique_ptr<ActionCommand>>& all);
void DeclareExcludeCommand(CLI::App& app, std::vector<std::unique_ptr<ActionCommand>>& all);
void DeclareRichCommand(CLI::App& app, std::vector<std::unique_ptr<ActionCommand>>& all);
void DeclarePoorCommand(CLI::App& app, std::vector<std::unique_ptr<ActionCommand>>& all);
void DeclareCorrectCommand(CLI::App& app, std::vector<std::unique_ptr<ActionCommand>>& all);
void DeclareFilterCommand(CLI::App& app, std::vector<std::unique_ptr<ActionCommand>>& all);
void DeclareSortCommand(CLI::App& app, std::vector<std::unique_ptr<ActionCommand>>& all);

// Runs the parsed action subcommand; returns the exit status.
int RunActionCommand(ActionCommand& action, SettingsStore& saved_settings);

// An absolute, lexically normal form of a path typed on the command line.
std::u16string CommandLinePath(const std::string& path);

// The index of `word` among `words` (an option's choices, in the order of
// their setting values), letter case ignored; -1 when it is none of them.
int ChoiceIndex(const std::vector<std::string>& words, std::string word);

}  // namespace plk

#endif  // PLK_CLI_ACTION_COMMANDS_H_
