#include "cli/action_commands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "app/text.h"

namespace plk {
ActionCommand& DeclareActionCommand(CLI::App& app, std::vector<std::unique_ptr<ActionCommand>>& all,
                                    const std::string& name, const std::string& description,
                                    int op_type, bool writes_one_result) {
  auto action = std::make_unique<ActionCommand>();
  action->op_type = op_type;
  action->writes_one_result = writes_one_result;
  action->command = app.add_subcommand(name, description);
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
  all.push_back(std::move(action));
  return *all.back();
}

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

std::vector<std::unique_ptr<ActionCommand>> AddActionCommands(CLI::App& app) {
  std::vector<std::unique_ptr<ActionCommand>> all;
  DeclareDedupeCommand(app, all);
  DeclareSortCommand(app, all);
  DeclareSplitCommand(app, all);
  DeclareConcatCommand(app, all);
  DeclareExcludeCommand(app, all);
  DeclareRichCommand(app, all);
  DeclarePoorCommand(app, all);
  DeclareFilterCommand(app, all);
  DeclareCorrectCommand(app, all);
  return all;
}

int RunActionCommand(ActionCommand& action, SettingsStore& saved_settings) {
  if (action.writes_one_result && action.in_place == !action.destination.empty()) {
    std::fprintf(stderr, "plk-cli %s: give either -o DEST or --in-place\n",
                 action.command->get_name().c_str());
    return kExitUsage;
  }
  MemorySettingsStore job;
  job.Write("", "OpType", SettingValue(action.op_type));
  job.Write("", "Source", SettingValue(CommandLinePath(action.source)));
  if (action.writes_one_result) {
    job.Write("", "AnotherDest", SettingValue(action.in_place ? 0 : 1));
    if (!action.in_place) {
      job.Write("", "Destination", SettingValue(CommandLinePath(action.destination)));
    }
  }
  if (action.fill) {
    std::string error;
    if (!action.fill(job, error)) {
      std::fprintf(stderr, "plk-cli %s: %s\n", action.command->get_name().c_str(), error.c_str());
      return kExitUsage;
    }
  }
  if (action.save) {
    for (const auto& [key, value] : job.ReadAll()) {
      if (!saved_settings.Write(key.first, key.second, value)) {
        std::fprintf(stderr, "plk-cli: cannot write the settings\n");
        return kExitAborted;
      }
    }
  }
  // Application settings (such as CodePage) still come from the store.
  MemorySettingsStore run(saved_settings.ReadAll());
  for (const auto& [key, value] : job.ReadAll()) run.Write(key.first, key.second, value);
  return RunJob(run, action.run);
}

}  // namespace plk
