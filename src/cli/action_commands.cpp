#include "cli/action_commands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "app/job_settings.h"
#include "app/text.h"

namespace plk {
namespace {

// The actions whose subcommands have options of their own.
struct CommandOptions {
  Action action;
  void (*add)(ActionCommand& action);
};
constexpr CommandOptions kCommandOptions[] = {
    {Action::kSplit, &AddSplitOptions},     {Action::kConcatenate, &AddConcatOptions},
    {Action::kExclude, &AddExcludeOptions}, {Action::kMakeRich, &AddRichOptions},
    {Action::kCorrect, &AddCorrectOptions}, {Action::kFilter, &AddFilterOptions},
    {Action::kSort, &AddSortOptions},
};

// Declares the subcommand of `row` with the options every action subcommand
// has, then the action's own.
void DeclareActionCommand(CLI::App& app, std::vector<std::unique_ptr<ActionCommand>>& all,
                          const ActionRow& row) {
  const bool writes_one_result = row.writes_one_result;
  auto action = std::make_unique<ActionCommand>();
  action->action = row.action;
  action->writes_one_result = writes_one_result;
  action->command = app.add_subcommand(std::string(row.cli_name), std::string(row.cli_description));
  action->command->add_option("SOURCE", action->source, "The source list")
      ->required()
      ->type_name("");
  if (writes_one_result) {
    action->command
        ->add_option("-o,--output", action->destination,
                     "Write the result to DEST (the source stays as it is)")
        ->type_name("DEST");
    action->command->add_flag("--in-place", action->in_place, "Replace the source with the result");
  }
  action->command->add_flag("--save", action->save,
                            "Also store this job's values in the settings, for the wizard");
  AddJobRunOptions(action->command, action->run);
  for (const CommandOptions& options : kCommandOptions) {
    if (options.action == row.action) options.add(*action);
  }
  all.push_back(std::move(action));
}

}  // namespace

std::u16string CommandLinePath(const std::string& path) {
  if (path.empty()) return std::u16string();
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) absolute = path;
  return PathToUtf16(absolute.lexically_normal());
}

int ChoiceIndex(const std::vector<std::string>& words, std::string word) {
  std::transform(word.begin(), word.end(), word.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto it = std::find(words.begin(), words.end(), word);
  return it == words.end() ? -1 : static_cast<int>(it - words.begin());
}

std::vector<std::unique_ptr<ActionCommand>> AddActionCommands(CLI::App& app,
                                                              const ActionRegistry& actions) {
  std::vector<std::unique_ptr<ActionCommand>> all;
  for (const ActionRow& row : actions.rows()) {
    if (!row.cli_name.empty()) DeclareActionCommand(app, all, row);
  }
  return all;
}

int RunActionCommand(ActionCommand& action, SettingsStore& saved_settings,
                     const ActionRegistry& actions) {
  if (action.writes_one_result && action.in_place == !action.destination.empty()) {
    std::fprintf(stderr, "plk-cli %s: give either -o DEST or --in-place\n",
                 action.command->get_name().c_str());
    return kExitUsage;
  }
  JobSpec job_spec;
  job_spec.action = action.action;
  job_spec.source = CommandLinePath(action.source);
  job_spec.options = DefaultOptionsOf(action.action, JobDefaults::kPage);
  unsigned parts = kJobAction | kJobSource | kJobAnotherDest | kJobOptions;
  // An action without one result (split writes a folder of files) stores
  // AnotherDest 0: no single result replaces the source.
  job_spec.another_dest = action.writes_one_result && !action.in_place;
  if (job_spec.another_dest) {
    job_spec.destination = CommandLinePath(action.destination);
    parts |= kJobDestination;
  }
  if (action.fill) {
    std::string error;
    if (!action.fill(job_spec, error)) {
      std::fprintf(stderr, "plk-cli %s: %s\n", action.command->get_name().c_str(), error.c_str());
      return kExitUsage;
    }
  }
  if (action.save) {
    MemorySettingsStore job;
    WriteJobSpec(job_spec, job, parts);
    for (const auto& [key, value] : job.ReadAll()) {
      if (!saved_settings.Write(key.first, key.second, value)) {
        std::fprintf(stderr, "plk-cli: cannot write the settings\n");
        return kExitAborted;
      }
    }
  }
  // The job is this command's alone: the stored job values play no part. Only
  // the program's code page comes from the settings.
  return RunJob(std::move(job_spec), ProgramCodec(JobSettings(&saved_settings)), action.run,
                actions);
}

}  // namespace plk
