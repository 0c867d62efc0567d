// plk-cli split SOURCE [--dir DIR] [--by size|count|tld|sld|mailbox] [--param N]
//                      [--name number|tld|sld|mailbox]
#include <charconv>
#include <filesystem>
#include <limits>
#include <string>

#include "app/message_format.h"
#include "app/string_table.h"
#include "app/text.h"
#include "cli/action_commands.h"

namespace plk {
namespace {

// The words of --by and --name, in the order of their setting values.
const std::vector<std::string> kCriteria = {"size", "count", "tld", "sld", "mailbox"};
const std::vector<std::string> kNamings = {"number", "tld", "sld", "mailbox"};

struct SplitCommandOptions {
  std::string dir;
  std::string by = "size";
  int param = DefaultActionOptions<SplitOptions>(JobDefaults::kPage).param;
  std::string name = "number";
};

// --param: a whole number that fits the setting. Anything else is named
// with the allowed range, before the value is converted.
CLI::Validator ParamCheck() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        int value = 0;
        const char* end = text.data() + text.size();
        const auto [at, error] = std::from_chars(text.data(), end, value);
        if (!text.empty() && error == std::errc() && at == end && value >= 0) return {};
        return Utf16ToUtf8(FormatMessage(LoadText(ids::kSplitParamNotANumber),
                                         std::numeric_limits<int>::max(), Utf8ToUtf16(text)));
      },
      "INT");
}

}  // namespace

void AddActionOptions(ActionCommand& action, const SplitOptions&) {
  action.command->footer("Example: plk-cli split list.txt --dir parts --by count --param 5000");
  auto options = std::make_shared<SplitCommandOptions>();
  CLI::App* command = action.command;
  command
      ->add_option("--dir", options->dir,
                   "Folder for the output files (default: the source's folder)")
      ->type_name("FOLDER");
  command
      ->add_option("--by", options->by,
                   "When a new file begins: size (the file would pass --param KB), count "
                   "(it holds --param addresses), or when the first-level domain (tld), the "
                   "second-level domain (sld) or the mailbox changes")
      ->check(CLI::IsMember(kCriteria, CLI::ignore_case))
      ->capture_default_str();
  command
      ->add_option("--param", options->param,
                   "Size in KB for --by size, number of addresses for --by count (1 or more)")
      ->check(ParamCheck())
      ->capture_default_str();
  command
      ->add_option("--name", options->name,
                   "Suffix of the output file names: a three-digit number, or the "
                   "first-level domain, second-level domain or mailbox of the file's "
                   "first address")
      ->check(CLI::IsMember(kNamings, CLI::ignore_case))
      ->capture_default_str();

  action.fill = [options](JobRequest& job, std::string& error) {
    const auto criterion = ChoiceNamed<SplitCriterion>(kCriteria, options->by);
    // A size or count of 0 would give every address a file of its own:
    // refused before the run, as the wizard's page refuses it.
    if (SplitCriterionTakesParameter(criterion) && options->param < 1) {
      error = Utf16ToUtf8(LoadText(ids::kSplitParamTooSmall));
      return false;
    }
    std::u16string folder = CommandLinePath(options->dir);
    if (folder.empty() && job.source == kStandardInputPath) {
      // Beside standard input would be /dev.
      error = "give --dir FOLDER when the source is standard input";
      return false;
    }
    if (folder.empty()) {
      // Without --dir the files go beside the source.
      folder = PathToUtf16(PathFromUtf16(job.source).parent_path());
    }
    SplitOptions& split = OptionsIn<SplitOptions>(job);
    split.criterion = criterion;
    split.param = options->param;
    split.naming = ChoiceNamed<SplitNaming>(kNamings, options->name);
    split.folder = folder;
    return true;
  };
}

}  // namespace plk
