// plk-cli correct SOURCE (-o DEST | --in-place) [--no-remove-subject]
//   [--add-mailbox NAME | --no-add-mailbox] [--remove SUBSTRING]
//   [--no-known-domains] [--remove-known-substrings] [--no-check-tld]
//   [--keep-invalid] [--deobfuscate] [--fix-typos [--check-mail-domains
//   [--dns-server ADDRESSES] [--dns-parallel N] [--dns-timeout MS]
//   [--dns-tries N] [--dns-cache-days DAYS] [--dns-unknown-minutes MINUTES]
//   [--dns-refresh]]]
//
// Writes every correction setting of the job, with the correction page's
// defaults for what the command line leaves out: "?subject=" tails are
// removed, bare domains get the mailbox "info", domains are completed from
// the known-domain list, addresses are verified by the first-level domain
// list and lines that stay invalid are deleted; no custom substring and no
// known spam-trap substrings are removed, written-out at signs and mistyped
// mail domains are left as they are. --check-mail-domains needs
// --fix-typos (a usage error without it); the --dns-* options are those of
// the filter, with a warning when given without --check-mail-domains.
#include <memory>

#include "app/app_settings.h"
#include "app/text.h"
#include "cli/action_commands.h"
#include "cli/dns_command_options.h"

namespace plk {

namespace {

// The correction page's defaults.
const CorrectOptions kPage = DefaultActionOptions<CorrectOptions>(JobDefaults::kPage);

struct CorrectCommandOptions {
  bool no_remove_subject = false;
  std::string mailbox =
      Utf16ToUtf8(DefaultActionOptions<CorrectOptions>(JobDefaults::kPage).mailbox);
  bool no_add_mailbox = false;
  std::string remove;
  CLI::Option* remove_option = nullptr;
  bool no_known_domains = false;
  bool remove_known_substrings = false;
  bool no_check_tld = false;
  bool keep_invalid = false;
  bool deobfuscate = false;
  bool fix_typos = false;
  bool check_mail_domains = false;
  DnsCommandOptions dns = DnsOptionsOf(kPage);
};

}  // namespace

void AddActionOptions(ActionCommand& action, const CorrectOptions&) {
  action.command->footer("Example: plk-cli correct list.txt -o fixed.txt");
  auto options = std::make_shared<CorrectCommandOptions>();
  CLI::App* command = action.command;

  command->add_flag("--no-remove-subject", options->no_remove_subject,
                    "Keep \"?subject=...&...\" tails after addresses (default: removed)");
  CLI::Option* add_mailbox =
      command
          ->add_option("--add-mailbox", options->mailbox,
                       "Mailbox NAME added to a bare domain (example.org -> NAME@example.org)")
          ->type_name("NAME")
          ->capture_default_str();
  command
      ->add_flag("--no-add-mailbox", options->no_add_mailbox,
                 "Leave bare domains as they are (default: the mailbox is added)")
      ->excludes(add_mailbox);
  options->remove_option =
      command
          ->add_option("--remove", options->remove,
                       "Remove every occurrence of SUBSTRING, case sensitive (default: none)")
          ->type_name("SUBSTRING");
  command->add_flag("--no-known-domains", options->no_known_domains,
                    "Do not complete domains from the known domains list, domains.txt "
                    "(default: completed)");
  command->add_flag("--remove-known-substrings", options->remove_known_substrings,
                    "Remove known anti-spam substrings such as REMOVE or nospam4me; may damage "
                    "valid addresses (default: off)");
  command->add_flag("--no-check-tld", options->no_check_tld,
                    "Do not verify addresses by the first-level domains list, Zones.txt "
                    "(default: verified)");
  command->add_flag("--keep-invalid", options->keep_invalid,
                    "Write lines that stay invalid exactly as read (default: deleted)");
  command->add_flag("--deobfuscate", options->deobfuscate,
                    "Repair written-out at signs and dots: john (at) example (dot) org, john at "
                    "example dot org, john@example,com -> john@example.org (default: off)");
  command->add_flag("--fix-typos", options->fix_typos,
                    "Correct domains one typing error away from a common mail domain of "
                    "maildomains.txt: gmial.com -> gmail.com (default: off)");
  command->add_flag("--check-mail-domains", options->check_mail_domains,
                    "With --fix-typos: correct a domain only when DNS says it cannot receive "
                    "mail and the listed one can (default: off)");
  AddDnsOptions(command, options->dns);

  action.fill = [options](JobRequest& job, std::string& error) {
    if (options->remove_option->count() > 0 && options->remove.empty()) {
      error = "--remove needs a non-empty SUBSTRING";
      return false;
    }
    if (options->check_mail_domains && !options->fix_typos) {
      error = "--check-mail-domains needs --fix-typos";
      return false;
    }
    if (!CheckDnsOptions(options->dns, options->check_mail_domains, "correct",
                         "--check-mail-domains", error)) {
      return false;
    }
    CorrectOptions& correct = OptionsIn<CorrectOptions>(job);
    correct.remove_subject = !options->no_remove_subject;
    correct.add_mailbox = !options->no_add_mailbox;
    correct.mailbox = Utf8ToUtf16(options->mailbox);
    correct.remove_custom = options->remove_option->count() > 0;
    correct.custom = Utf8ToUtf16(options->remove);
    correct.known_domains = !options->no_known_domains;
    correct.remove_it = options->remove_known_substrings;
    correct.first_level = !options->no_check_tld;
    correct.del_invalid = !options->keep_invalid;
    correct.deobfuscate = options->deobfuscate;
    correct.fix_typos = options->fix_typos;
    correct.typo_mail_check = options->check_mail_domains;
    CopyDnsOptions(options->dns, correct);
    return true;
  };
}

}  // namespace plk
