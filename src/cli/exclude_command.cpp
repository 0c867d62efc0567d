// plk-cli exclude SOURCE EXCLUDE (-o DEST | --in-place)
#include "cli/action_commands.h"

namespace plk {

void DeclareExcludeCommand(CLI::App& app, std::vector<std::unique_ptr<ActionCommand>>& all) {
  ActionCommand& action = DeclareActionCommand(
      app, all, "exclude",
      "Exclude emails from list: drop every line of SOURCE whose address is in EXCLUDE", 3);
  auto exclude = std::make_shared<std::string>();
  action.command->add_option("EXCLUDE", *exclude, "The list of addresses to exclude")
      ->required()
      ->type_name("");
  action.fill = [exclude](MemorySettingsStore& job, std::string&) {
    job.Write("", "Exclude", SettingValue(CommandLinePath(*exclude)));
    return true;
  };
}

}  // namespace plk
