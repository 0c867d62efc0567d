// plk-cli filter SOURCE (-o DEST | --in-place) [--contain PATTERNS
//   [--contain-mode MODE]] [--not-contain PATTERNS [--not-contain-mode MODE]]
//   [--whole-line] [--check-tld | --no-check-tld]
//   [--delete-invalid | --keep-invalid] [--delete-digits]
//   [--check-mail-domains [--dns-server ADDRESSES] [--dns-parallel N]
//    [--dns-timeout MS] [--dns-tries N] [--dns-cache-days DAYS]
//    [--dns-unknown-minutes MINUTES] [--dns-refresh]]
//
// Writes every filter setting of the job, with the filter page's defaults for
// what the command line leaves out: a pattern filter is switched on exactly
// when its patterns are given; the first-level check and the deletion of
// invalid lines are on unless switched off. An invalid --dns-server (also
// an empty one, or an IPv6 address with a port outside brackets) is a usage
// error; --dns-* options without --check-mail-domains draw a warning, as
// they change nothing.
#include <cstdio>
#include <memory>

#include "app/app_settings.h"
#include "app/text.h"
#include "cli/action_commands.h"
#include "cli/dns_command_options.h"

namespace plk {

namespace {

const std::vector<std::string> kModeNames = {"substring", "regex", "wildcard"};

// The filter page's defaults.
const FilterOptions kPage = DefaultActionOptions<FilterOptions>(JobDefaults::kPage);

struct FilterCommandOptions {
  std::string contain = Utf16ToUtf8(kPage.contain);
  std::string contain_mode = ChoiceWord(kModeNames, kPage.contain_kind);
  std::string not_contain = Utf16ToUtf8(kPage.not_contain);
  std::string not_contain_mode = ChoiceWord(kModeNames, kPage.not_contain_kind);
  bool whole_line = kPage.whole_line;
  bool check_tld = kPage.first_level;
  bool delete_invalid = kPage.del_invalid;
  bool delete_digits = kPage.del_digits;
  bool check_mail_domains = kPage.del_no_mail;
  DnsCommandOptions dns = DnsOptionsOf(kPage);
  CLI::Option* contain_option = nullptr;
  CLI::Option* not_contain_option = nullptr;
};

}  // namespace

void AddActionOptions(ActionCommand& action, const FilterOptions&) {
  action.command->footer("Example: plk-cli filter list.txt --not-contain 'noreply' -o kept.txt");
  auto options = std::make_shared<FilterCommandOptions>();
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

  command->add_flag("--check-mail-domains", options->check_mail_domains,
                    "Delete addresses whose domain cannot receive mail: no MX, A or AAAA "
                    "record, a null MX, or no such domain (asks DNS; an unanswered domain "
                    "never costs a line; default: off)");
  AddDnsOptions(command, options->dns);

  action.fill = [options](JobRequest& job, std::string& error) {
    if (!CheckDnsOptions(options->dns, options->check_mail_domains, "filter",
                         "--check-mail-domains", error)) {
      return false;
    }
    FilterOptions& filter = OptionsIn<FilterOptions>(job);
    // The option checks accepted both words in any letter case.
    filter.first_level = options->check_tld;
    filter.del_invalid = options->delete_invalid;
    filter.del_contain = options->contain_option->count() > 0;
    filter.contain_kind = ChoiceNamed<PatternKind>(kModeNames, options->contain_mode);
    filter.contain = Utf8ToUtf16(options->contain);
    filter.del_not_contain = options->not_contain_option->count() > 0;
    filter.not_contain_kind = ChoiceNamed<PatternKind>(kModeNames, options->not_contain_mode);
    filter.not_contain = Utf8ToUtf16(options->not_contain);
    filter.whole_line = options->whole_line;
    filter.del_digits = options->delete_digits;
    filter.del_no_mail = options->check_mail_domains;
    CopyDnsOptions(options->dns, filter);
    return true;
  };
}

}  // namespace plk
