// plk-cli filter SOURCE (-o DEST | --in-place) [--contain PATTERNS
//   [--contain-mode MODE]] [--not-contain PATTERNS [--not-contain-mode MODE]]
//   [--whole-line] [--check-tld | --no-check-tld]
//   [--delete-invalid | --keep-invalid] [--delete-digits]
//   [--check-mail-domains [--dns-server ADDRESS] [--dns-parallel N]
//    [--dns-timeout MS] [--dns-tries N] [--dns-cache-days DAYS]]
//
// Writes every filter setting of the job, with the filter page's defaults for
// what the command line leaves out: a pattern filter is switched on exactly
// when its patterns are given; the first-level check and the deletion of
// invalid lines are on unless switched off. The DNS settings of the
// mail-domain check are written only when given, so that --save keeps the
// user's stored choices for the others.
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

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
  bool check_mail_domains = false;
  std::string dns_server;
  int dns_parallel = 64;
  int dns_timeout = 2000;
  int dns_tries = 2;
  int dns_cache_days = 7;
  std::vector<std::pair<const char*, CLI::Option*>> dns_options;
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

  command->add_flag("--check-mail-domains", options->check_mail_domains,
                    "Delete addresses whose domain cannot receive mail: no MX, A or AAAA "
                    "record, a null MX, or no such domain (asks DNS; an unanswered domain "
                    "never costs a line; default: off)");
  options->dns_options = {
      {"DnsServer",
       command
           ->add_option("--dns-server", options->dns_server,
                        "The DNS server to ask: ADDRESS or ADDRESS:PORT, an IPv6 address as "
                        "[ADDRESS]:PORT (default: the system's resolvers)")
           ->type_name("ADDRESS")},
      {"DnsParallel",
       command->add_option("--dns-parallel", options->dns_parallel, "DNS queries in flight at once")
           ->check(CLI::Range(1, 4096))
           ->capture_default_str()},
      {"DnsTimeout", command
                         ->add_option("--dns-timeout", options->dns_timeout,
                                      "Milliseconds to wait for the first try of a query")
                         ->type_name("MS")
                         ->check(CLI::Range(10, 60000))
                         ->capture_default_str()},
      {"DnsTries", command->add_option("--dns-tries", options->dns_tries, "Tries of each query")
                       ->check(CLI::Range(1, 10))
                       ->capture_default_str()},
      {"DnsCacheDays", command
                           ->add_option("--dns-cache-days", options->dns_cache_days,
                                        "Days an answer is taken from the cache; 0: no cache")
                           ->type_name("DAYS")
                           ->check(CLI::Range(0, 36500))
                           ->capture_default_str()},
  };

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
    settings.SetInt("DelNoMail", options->check_mail_domains ? 1 : 0);
    for (const auto& [name, option] : options->dns_options) {
      if (option->count() == 0) continue;
      if (std::string_view(name) == "DnsServer") {
        settings.SetString(name, Utf8ToUtf16(options->dns_server));
      } else {
        settings.SetInt(name, option->as<int>());
      }
    }
    return true;
  };
}

}  // namespace plk
