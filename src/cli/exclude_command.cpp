// plk-cli exclude SOURCE EXCLUDE (-o DEST | --in-place)
#include "cli/action_commands.h"

namespace plk {

void AddActionOptions(ActionCommand& action, const ExcludeOptions&) {
  action.command->footer("Example: plk-cli exclude list.txt unsubscribed.txt -o kept.txt");
  // Shared with the fill callback, because parsing writes the string after this function has
  // returned.
  auto exclude = std::make_shared<std::string>();
  action.command->add_option("EXCLUDE", *exclude, "The list of addresses to exclude")
      ->required()
      ->type_name("");
  action.fill = [exclude](JobRequest& job, std::string&) {
    // Read here, not at declaration, when the string is still empty.
    OptionsIn<ExcludeOptions>(job).exclude = ListArgumentPath(*exclude);
    return true;
  };
}

}  // namespace plk
