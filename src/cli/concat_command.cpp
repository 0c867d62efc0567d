// plk-cli concat SOURCE SECOND (-o DEST | --in-place) [--mode all|nonempty|min6]
#include <string>
#include <vector>

#include "cli/action_commands.h"

namespace plk {
namespace {

// The words of --mode, in the order of the ConcatType values.
const std::vector<std::string> kModes = {"all", "nonempty", "min6"};

struct ConcatOptions {
  std::string second;
  std::string mode = "nonempty";
};

}  // namespace

void DeclareConcatCommand(CLI::App& app, std::vector<std::unique_ptr<ActionCommand>>& all) {
  ActionCommand& action = DeclareActionCommand(
      app, all, "concat", "Concatenate two lists: the source's lines, then the second list's", 2);
  auto options = std::make_shared<ConcatOptions>();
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

  action.fill = [options](MemorySettingsStore& job, std::string&) {
    // The option check accepted the word in any letter case.
    job.Write("", "FileAdd", SettingValue(CommandLinePath(options->second)));
    job.Write("", "ConcatType", SettingValue(ChoiceIndex(kModes, options->mode)));
    return true;
  };
}

}  // namespace plk
