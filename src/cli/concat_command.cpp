// plk-cli concat SOURCE SECOND (-o DEST | --in-place) [--mode all|nonempty|min6]
#include <string>
#include <vector>

#include "cli/action_commands.h"

namespace plk {
namespace {

// The words of --mode, in the order of the ConcatMode numbers.
const std::vector<std::string> kModes = {"all", "nonempty", "min6"};

struct ConcatCommandOptions {
  std::string second;
  std::string mode =
      ChoiceWord(kModes, DefaultActionOptions<ConcatOptions>(JobDefaults::kPage).mode);
};

}  // namespace

void AddActionOptions(ActionCommand& action, const ConcatOptions&) {
  action.command->footer("Example: plk-cli concat list.txt more.txt -o both.txt");
  auto options = std::make_shared<ConcatCommandOptions>();
  CLI::App* command = action.command;
  command->add_option("SECOND", options->second, "The list appended after the source")
      ->required()
      ->type_name("");
  command
      ->add_option("--mode", options->mode,
                   "Which lines are copied: all, nonempty (lines that are not empty) or "
                   "min6 (lines of 6 characters or more)")
      ->check(CLI::IsMember(kModes, CLI::ignore_case))
      ->capture_default_str();

  action.fill = [options](JobRequest& job, std::string&) {
    ConcatOptions& concat = OptionsIn<ConcatOptions>(job);
    concat.second = ListArgumentPath(options->second);
    // The option check accepted the word in any letter case.
    concat.mode = ChoiceNamed<ConcatMode>(kModes, options->mode);
    return true;
  };
}

}  // namespace plk
