// plk-cli rich SOURCE DONOR (-o DEST | --in-place) [--names add|longest|replace]
#include <vector>

#include "cli/action_commands.h"

namespace plk {

void AddActionOptions(ActionCommand& action, const RichOptions&) {
  action.command->footer("Example: plk-cli rich list.txt names.txt -o named.txt");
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
  action.fill = [values](JobRequest& job, std::string&) {
    RichOptions& rich = OptionsIn<RichOptions>(job);
    rich.donor = ListArgumentPath(values->donor);
    // The option check accepted the word in any letter case.
    rich.change_type = ChoiceNamed<NameChange>(kChangeTypes, values->names);
    return true;
  };
}

}  // namespace plk
