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

// The words of --by, in the order of the SortKey numbers.
const std::vector<std::string> kSortKeyNames = {"line", "address", "domain", "tld", "sld"};

// The sort page's defaults.
const SortOptions kPage = DefaultActionOptions<SortOptions>(JobDefaults::kPage);

struct SortCommandOptions {
  std::string by = ChoiceWord(kSortKeyNames, kPage.sort_type);
  bool reverse = kPage.reverse;
  bool unique = kPage.remove_dupes;
};

}  // namespace

void AddActionOptions(ActionCommand& action, const SortOptions&) {
  action.command->footer("Example: plk-cli sort list.txt --by domain -o sorted.txt");
  auto options = std::make_shared<SortCommandOptions>();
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
  action.fill = [options](JobRequest& job, std::string&) {
    SortOptions& sort = OptionsIn<SortOptions>(job);
    // The option check accepted the word in any letter case.
    sort.sort_type = ChoiceNamed<SortKey>(kSortKeyNames, options->by);
    sort.reverse = options->reverse;
    sort.remove_dupes = options->unique;
    return true;
  };
}

}  // namespace plk
