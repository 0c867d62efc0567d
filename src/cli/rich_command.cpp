// plk-cli rich SOURCE DONOR (-o DEST | --in-place) [--names add|longest|replace]
#include <vector>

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
  static const std::vector<std::string> kChangeTypes = {"add", "longest", "replace"};
  action.command
      ->add_option("--names", values->names,
                   "add: name only the addresses that have no name; longest: keep the longer "
                   "of the two names; replace: take every donor name")
      ->check(CLI::IsMember(kChangeTypes, CLI::ignore_case))
      ->capture_default_str();
  action.fill = [values](MemorySettingsStore& job, std::string&) {
    // The option check accepted the word in any letter case.
    job.Write("", "Donor", SettingValue(CommandLinePath(values->donor)));
    job.Write("", "ChangeType", SettingValue(ChoiceIndex(kChangeTypes, values->names)));
    return true;
  };
}

}  // namespace plk
