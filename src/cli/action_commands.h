// The subcommands that run one action from the command line (dedupe, sort,
// split, ...). Each builds the job's JobRequest - the values the wizard's pages
// would write - and runs that JobRequest itself: the job values stored in the
// settings play no part in it (only the program's CodePage is read there).
//
// Every such subcommand takes the SOURCE list, `-o DEST` or `--in-place`
// (exactly one, where the action writes one result), `--log FILE`, `--quiet`,
// `--threads N`, `--summary json`, and `--save`, which also writes the job's
// values to the settings store so that the wizard opens with this run's
// choices; without --save the store is not written. One list argument may be
// "-" (standard input); `-o -` writes the result to standard output once the
// job is complete.
#ifndef PLK_CLI_ACTION_COMMANDS_H_
#define PLK_CLI_ACTION_COMMANDS_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/settings_store.h"
#include "cli/job_runner.h"
#include "engine/action_registry.h"
#include "engine/job_request.h"

namespace plk {

// One action subcommand and the values its options collect.
struct ActionCommand {
  CLI::App* command = nullptr;
  Action action = Action::kRemoveDuplicates;
  bool writes_one_result = true;  // false for split, which writes a folder of files
  std::string source;
  std::string destination;
  bool in_place = false;
  bool save = false;
  JobRunOptions run;
  // Fills the action's own options of the job.
  std::function<bool(JobRequest& job, std::string& error)> fill;
  // The settings store, set before `fill` is called: the report's dry runs
  // take the stored options of correct and filter from it.
  const SettingsStore* saved_settings = nullptr;
};

// The options of `Options`' action in `job_request`, set to the page defaults when
// the job held none.
template <typename Options>
Options& OptionsIn(JobRequest& job_request) {
  if (!std::holds_alternative<Options>(job_request.options)) {
    job_request.options = DefaultActionOptions<Options>(JobDefaults::kPage);
  }
  return std::get<Options>(job_request.options);
}

// Declares one subcommand for every row of `actions` that has a command-line
// name, in the registry's order; the returned objects receive the parsed
// values.
std::vector<std::unique_ptr<ActionCommand>> AddActionCommands(CLI::App& app,
                                                              const ActionRegistry& actions);

// The options of an action's own beyond those every action subcommand has
// (SOURCE, -o/--in-place where it writes one result, --save, --log,
// --quiet): each adds them to `action.command` and sets `action.fill`. One
// overload per alternative of ActionOptions, chosen by the action's options
// struct, so that an options struct without its overload fails to build. In
// a file of its own each (src/cli/<name>_command.cpp); the actions without
// options, and a row whose number has no options struct, add nothing.
inline void AddActionOptions(ActionCommand&, const std::monostate&) {}
inline void AddActionOptions(ActionCommand&, const DedupeOptions&) {}
inline void AddActionOptions(ActionCommand&, const PoorOptions&) {}
void AddActionOptions(ActionCommand& action, const SplitOptions&);
void AddActionOptions(ActionCommand& action, const ConcatOptions&);
void AddActionOptions(ActionCommand& action, const ExcludeOptions&);
void AddActionOptions(ActionCommand& action, const RichOptions&);
void AddActionOptions(ActionCommand& action, const CorrectOptions&);
void AddActionOptions(ActionCommand& action, const FilterOptions&);
void AddActionOptions(ActionCommand& action, const SortOptions&);
void AddActionOptions(ActionCommand& action, const ReportOptions&);

// Runs the parsed action subcommand with `actions`; returns the exit status.
int RunActionCommand(ActionCommand& action, SettingsStore& saved_settings,
                     const ActionRegistry& actions);

// An absolute, lexically normal form of a path typed on the command line.
std::u16string CommandLinePath(const std::string& path);

// What a list argument (the source, second, exclude or donor list) names:
// "-" is standard input, read through /dev/stdin (the job copies it first,
// engine/streamed_lists.h); anything else is CommandLinePath(text).
inline constexpr char16_t kStandardInputPath[] = u"/dev/stdin";
std::u16string ListArgumentPath(const std::string& text);

// Whether a destination argument names standard output by a path
// (/dev/stdout, /dev/fd/1, /proc/self/fd/1): it is then taken as "-".
bool IsStandardOutputPath(const std::string& text);

// The index of `word` among `words` (an option's choices, in the order of
// their setting values), letter case ignored; -1 when it is none of them.
int ChoiceIndex(const std::vector<std::string>& words, std::string word);
// The choice `word` names among `words` (listed in the order of the choice's
// numbers); a word that is none of them gives the number -1.
template <typename Choice>
Choice ChoiceNamed(const std::vector<std::string>& words, const std::string& word) {
  return static_cast<Choice>(ChoiceIndex(words, word));
}
// The word of `choice` among `words`.
template <typename Choice>
const std::string& ChoiceWord(const std::vector<std::string>& words, Choice choice) {
  return words.at(static_cast<std::size_t>(choice));
}

}  // namespace plk

#endif  // PLK_CLI_ACTION_COMMANDS_H_
