// plk-cli rich SOURCE DONOR (-o DEST | --in-place) [--names add|longest|replace]
#include <map>

#include "cli/action_commands.h"

namespace plk {

void DeclareRichCommand(CLI::App& app, std::vector<std::unique_ptr<ActionCommand>>& all) {
  ActionCommand& action = DeclareActionCommand(
      app, all, "rich",
      "Make the list rich: give the addresses of SOURCE the names that DONOR holds for them", 4);
  struct Values {
    std::string donor;
    std::string names = "add";
  };
  auto values = std::make_shared<Values>();
  action.command->add_option("DONOR", values->donor, "The list with the owners' names")
      ->required()
      ->type_name("");
  // The ChangeType values, in the order of the donor page's radio buttons.
  static const std::map<std::string, int> kChangeTypes = {
      {"add", 0}, {"longest", 1}, {"replace", 2}};
  action.command
      ->add_option("--names", values->names,
                   "add: name only the addresses that have no name; longest: keep the longer "
                   "of the two names; replace: take every donor name")
      ->check(CLI::IsMember({"add", "longest", "replace"}))
      ->capture_default_str();
  action.fill = [values](MemorySettingsStore& job, std::string& error) {
    const auto found = kChangeTypes.find(values->names);
    if (found == kChangeTypes.end()) {
      error = "unknown --names value '" + values->names + "'";
      return false;
    }
    job.Write("", "Donor", SettingValue(CommandLinePath(values->donor)));
    job.Write("", "ChangeType", SettingValue(found->second));
    return true;
  };
}

}  // namespace plk
