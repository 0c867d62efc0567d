// plk-cli correct SOURCE (-o DEST | --in-place) [--no-remove-subject]
//   [--add-mailbox NAME | --no-add-mailbox] [--remove SUBSTRING]
//   [--no-known-domains] [--remove-known-substrings] [--no-check-tld]
//   [--keep-invalid]
//
// Writes every correction setting of the job, with the correction page's
// defaults for what the command line leaves out: "?subject=" tails are
// removed, bare domains get the mailbox "info", domains are completed from
// the known-domain list, addresses are verified by the first-level domain
// list and lines that stay invalid are deleted; no custom substring and no
// known spam-trap substrings are removed.
#include <memory>

#include "app/text.h"
#include "cli/action_commands.h"

namespace plk {

namespace {

struct CorrectOptions {
  bool no_remove_subject = false;
  std::string mailbox = "info";
  bool no_add_mailbox = false;
  std::string remove;
  CLI::Option* remove_option = nullptr;
  bool no_known_domains = false;
  bool remove_known_substrings = false;
  bool no_check_tld = false;
  bool keep_invalid = false;
};

void WriteInt(MemorySettingsStore& job, const char* name, bool value) {
  job.Write("", name, SettingValue(static_cast<std::int32_t>(value ? 1 : 0)));
}

void WriteString(MemorySettingsStore& job, const char* name, const std::string& value) {
  job.Write("", name, SettingValue(Utf8ToUtf16(value)));
}

}  // namespace

void DeclareCorrectCommand(CLI::App& app, std::vector<std::unique_ptr<ActionCommand>>& all) {
  ActionCommand& action = DeclareActionCommand(
      app, all, "correct",
      "Correct emails syntax: repair damaged addresses (HTML and mail links, anti-spam "
      "decorations, brackets and at signs, bare domains) and write every line in its "
      "normalised form",
      6);
  auto options = std::make_shared<CorrectOptions>();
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

  action.fill = [options](MemorySettingsStore& job, std::string& error) {
    if (options->remove_option->count() > 0 && options->remove.empty()) {
      error = "--remove needs a non-empty SUBSTRING";
      return false;
    }
    WriteInt(job, "RemoveSubject", !options->no_remove_subject);
    WriteInt(job, "AddMailbox", !options->no_add_mailbox);
    WriteString(job, "Mailbox", options->mailbox);
    WriteInt(job, "RemoveCustom", options->remove_option->count() > 0);
    WriteString(job, "Custom", options->remove);
    WriteInt(job, "KnownDomains", !options->no_known_domains);
    WriteInt(job, "RemoveIt", options->remove_known_substrings);
    WriteInt(job, "FirstLevel", !options->no_check_tld);
    WriteInt(job, "DelInvalid", !options->keep_invalid);
    return true;
  };
}

}  // namespace plk
