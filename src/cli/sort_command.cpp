// plk-cli sort SOURCE (-o DEST | --in-place) [--by line|address|domain|tld|sld]
//              [--reverse] [--unique | --no-unique]
//
// The defaults are those the wizard's sort page shows: by domain, ascending,
// duplicates removed.
#include <memory>
#include <string>
#include <vector>

#include "cli/action_commands.h"

namespace plk {
namespace {

struct SortOptions {
  std::string by = "domain";
  bool reverse = false;
  bool unique = true;
};

// The words of --by, in the order of their SortType values (kSortByLine,
// kSortByAddress, kSortByDomain, kSortByFirstLevelDomain,
// kSortBySecondLevelDomain).
const std::vector<std::string> kSortKeyNames = {"line", "address", "domain", "tld", "sld"};

}  // namespace

void DeclareSortCommand(CLI::App& app, std::vector<std::unique_ptr<ActionCommand>>& all) {
  ActionCommand& action = DeclareActionCommand(
      app, all, "sort", "Sort emails: write the valid lines sorted by a key, normalised", 8);
  auto options = std::make_shared<SortOptions>();
  action.command
      ->add_option("--by", options->by,
                   "Sort key: line (the whole line, with the owner's name), address, domain "
                   "(with anything after the address), tld (first-level domain) or sld "
                   "(second-level domain)")
      ->check(CLI::IsMember(kSortKeyNames, CLI::ignore_case))
      ->capture_default_str();
  action.command->add_flag("--reverse", options->reverse,
                           "Sort in descending order (default: ascending)");
  action.command->add_flag("--unique,!--no-unique", options->unique,
                           "Keep only the first line of every address (default); --no-unique "
                           "keeps duplicates");
  action.fill = [options](MemorySettingsStore& job, std::string&) {
    // The option check accepted the word in any letter case.
    job.Write("", "SortType", SettingValue(ChoiceIndex(kSortKeyNames, options->by)));
    job.Write("", "SortReverse", SettingValue(options->reverse ? 1 : 0));
    job.Write("", "SortRemoveDupes", SettingValue(options->unique ? 1 : 0));
    return true;
  };
}

}  // namespace plk
