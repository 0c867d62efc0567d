// plk-cli filter SOURCE (-o DEST | --in-place) [--contain PATTERNS
//   [--contain-mode MODE]] [--not-contain PATTERNS [--not-contain-mode MODE]]
//   [--whole-line] [--check-tld | --no-check-tld]
//   [--delete-invalid | --keep-invalid] [--delete-digits]
//
// Writes every filter setting of the job, with the filter page's defaults for
// what the command line leaves out: a pattern filter is switched on exactly
// when its patterns are given; the first-level check and the deletion of
// invalid lines are on unless switched off.
#include <memory>

#include "app/job_settings.h"
#include "app/text.h"
#include "cli/action_commands.h"

namespace plk {

namespace {

struct FilterOptions {
  std::string contain = "SPAM, REMOVE";
  std::string contain_mode = "substring";
  std::string not_contain = ".*com$";
  std::string not_contain_mode = "regex";
  bool whole_line = false;
  bool check_tld = true;
  bool delete_invalid = true;
  bool delete_digits = false;
  CLI::Option* contain_option = nullptr;
  CLI::Option* not_contain_option = nullptr;
};

const std::vector<std::string> kModeNames = {"substring", "regex", "wildcard"};

}  // namespace

void DeclareFilterCommand(CLI::App& app, std::vector<std::unique_ptr<ActionCommand>>& all) {
  ActionCommand& action = DeclareActionCommand(
      app, all, "filter",
      "Filter emails by mask or by regular expression: copy the list, leaving out the lines "
      "the filters reject; kept lines are written exactly as read",
      7);
  auto options = std::make_shared<FilterOptions>();
  CLI::App* command = action.command;
  const auto mode_check = CLI::IsMember(kModeNames, CLI::ignore_case);

  options->contain_option =
      command
          ->add_option("--contain", options->contain,
                       "Delete lines whose address contains one of PATTERNS; giving PATTERNS "
                       "switches this filter on (off by default). Substrings and wildcards: a "
                       "list separated by blanks or commas")
          ->type_name("PATTERNS")
          ->capture_default_str();
  command
      ->add_option("--contain-mode", options->contain_mode,
                   "How --contain is read: substring, regex (the whole address must match) or "
                   "wildcard (* and ?)")
      ->type_name("MODE")
      ->check(mode_check)
      ->capture_default_str();
  options->not_contain_option =
      command
          ->add_option("--not-contain", options->not_contain,
                       "Delete lines whose address contains none of PATTERNS; giving PATTERNS "
                       "switches this filter on (off by default)")
          ->type_name("PATTERNS")
          ->capture_default_str();
  command
      ->add_option("--not-contain-mode", options->not_contain_mode,
                   "How --not-contain is read: substring, regex or wildcard")
      ->type_name("MODE")
      ->check(mode_check)
      ->capture_default_str();
  command->add_flag("--whole-line", options->whole_line,
                    "Apply the pattern filters to the whole line, names included, not only to "
                    "the address (default: off)");
  command->add_flag("--check-tld,!--no-check-tld", options->check_tld,
                    "Treat addresses whose first-level domain is missing from Zones.txt as "
                    "invalid (default: on)");
  command->add_flag("--delete-invalid,!--keep-invalid", options->delete_invalid,
                    "Delete lines without a valid address; --keep-invalid writes them as they "
                    "are (default: on)");
  command->add_flag("--delete-digits", options->delete_digits,
                    "Delete addresses with more than 5 digits before the @ (default: off)");

  action.fill = [options](MemorySettingsStore& job, std::string&) {
    // The option checks accepted both words in any letter case.
    const int contain_mode = ChoiceIndex(kModeNames, options->contain_mode);
    const int not_contain_mode = ChoiceIndex(kModeNames, options->not_contain_mode);
    JobSettings settings(&job);
    settings.SetInt("FirstLevel", options->check_tld ? 1 : 0);
    settings.SetInt("DelInvalid", options->delete_invalid ? 1 : 0);
    settings.SetInt("DelContain", options->contain_option->count() > 0 ? 1 : 0);
    settings.SetInt("Contain", contain_mode);
    settings.SetString("ContainS", Utf8ToUtf16(options->contain));
    settings.SetInt("DelNContain", options->not_contain_option->count() > 0 ? 1 : 0);
    settings.SetInt("NContain", not_contain_mode);
    settings.SetString("NContainS", Utf8ToUtf16(options->not_contain));
    settings.SetInt("ApplyEmail", options->whole_line ? 1 : 0);
    settings.SetInt("DelDigits", options->delete_digits ? 1 : 0);
    return true;
  };
}

}  // namespace plk
