// plk-cli report LIST [--format text|json|csv|html] [-o FILE]
//   [--check-mail-domains [--dns-server ADDRESSES] [--dns-parallel N]
//    [--dns-timeout MS] [--dns-tries N] [--dns-cache-days DAYS]
//    [--dns-unknown-minutes MINUTES] [--dns-refresh]]
//
// Reports on LIST without changing it. The report goes to standard output
// (the job's messages and --summary then go to standard error), or with -o
// to FILE, written with WriteFileReplacing: the file holds its old bytes or
// the whole report, never a part, and is created as private as the list.
// The dry runs of correct and filter take their options as the settings
// hold them. The DNS options are those of filter, with the same checks.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "actions/report_writer.h"
#include "app/app_settings.h"
#include "app/replacing_file.h"
#include "app/system_reason.h"
#include "app/text.h"
#include "app/write_path.h"
#include "cli/action_commands.h"
#include "maildomain/mail_domain_resolver.h"

namespace plk {

namespace {

const std::vector<std::string> kFormatNames = {"text", "json", "csv", "html"};

const ReportOptions kPage = DefaultActionOptions<ReportOptions>(JobDefaults::kPage);

struct ReportCommandOptions {
  std::string format = "text";
  std::string output;
  bool check_mail_domains = kPage.check_mail_domains;
  std::string dns_server = Utf16ToUtf8(kPage.dns_server);
  int dns_parallel = kPage.dns_parallel;
  int dns_timeout = kPage.dns_timeout;
  int dns_tries = kPage.dns_tries;
  int dns_cache_days = kPage.dns_cache_days;
  int dns_unknown_minutes = kPage.dns_unknown_minutes;
  bool dns_refresh = kPage.dns_refresh;
  std::vector<CLI::Option*> dns_options;
  CLI::Option* dns_server_option = nullptr;
  std::string source;  // the list as named, for the file's mode
};

std::string ReportIn(const std::string& format, const ListReport& report) {
  if (format == "json") return ReportAsJson(report);
  if (format == "csv") return ReportAsCsv(report);
  if (format == "html") return ReportAsHtml(report);
  return ReportAsText(report);
}

// Writes the report of a complete job; false (with the reason on standard
// error) when it could not be written.
bool Deliver(const ReportCommandOptions& options, const JobTally& tally) {
  if (!tally.report) return false;
  ListReport report = *tally.report;
  // The job read standard input through a copy that is gone by now: the
  // report names the list as the command line did.
  if (options.source == "-") report.list_path = "-";
  const std::string text = ReportIn(options.format, report);
  if (options.output.empty() || options.output == "-") {
    const bool written =
        std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    if (!written) std::fprintf(stderr, "plk-cli report: the report could not be written\n");
    return written;
  }
  FileSystem& fs = RealFileSystem();
  ReplaceOptions replace;
  // The report repeats addresses of the list: as private as the list.
  replace.new_mode = CreateModeLike(fs, PathFromUtf16(CommandLinePath(options.source)));
  const std::filesystem::path target = PathFromUtf16(CommandLinePath(options.output));
  if (const int error = WriteFileReplacing(fs, target, text, replace); error != 0) {
    std::fprintf(stderr, "plk-cli report: cannot write the report to '%s': %s\n",
                 options.output.c_str(), Utf16ToUtf8(SystemReason(error)).c_str());
    return false;
  }
  return true;
}

}  // namespace

void AddActionOptions(ActionCommand& action, const ReportOptions&) {
  CLI::App* command = action.command;
  command->footer("Example: plk-cli report list.txt --format html -o report.html");
  auto options = std::make_shared<ReportCommandOptions>();
  command
      ->add_option("--format", options->format,
                   "How the report is written: text (an aligned table), json, csv or html (one "
                   "self-contained page with bar charts)")
      ->type_name("FORMAT")
      ->check(CLI::IsMember(kFormatNames, CLI::ignore_case))
      ->capture_default_str();
  command
      ->add_option("-o,--output", options->output,
                   "Write the report to FILE instead of standard output (the list is never "
                   "changed)")
      ->type_name("FILE");
  command->add_flag("--check-mail-domains", options->check_mail_domains,
                    "Also count the domains (and their lines) that cannot receive mail: no MX, A "
                    "or AAAA record, a null MX, or no such domain (asks DNS; default: off)");
  options->dns_server_option =
      command
          ->add_option("--dns-server", options->dns_server,
                       "The DNS servers to ask, tried in turn: ADDRESS or ADDRESS:PORT, an IPv6 "
                       "address with a port as [ADDRESS]:PORT, several separated by commas "
                       "(default: the system's resolvers)")
          ->type_name("ADDRESSES");
  options->dns_options.push_back(options->dns_server_option);
  options->dns_options.push_back(
      command->add_option("--dns-parallel", options->dns_parallel, "DNS queries in flight at once")
          ->check(CLI::Range(1, 4096))
          ->capture_default_str());
  options->dns_options.push_back(command
                                     ->add_option("--dns-timeout", options->dns_timeout,
                                                  "Milliseconds to wait for each try of a query")
                                     ->type_name("MS")
                                     ->check(CLI::Range(kMinDnsTimeoutMs, kMaxDnsTimeoutMs))
                                     ->capture_default_str());
  options->dns_options.push_back(
      command->add_option("--dns-tries", options->dns_tries, "Tries of each query on each server")
          ->check(CLI::Range(kMinDnsTries, kMaxDnsTries))
          ->capture_default_str());
  options->dns_options.push_back(
      command
          ->add_option("--dns-cache-days", options->dns_cache_days,
                       "Days an answer is taken from the cache; 0: no cache")
          ->type_name("DAYS")
          ->check(CLI::Range(0, 36500))
          ->capture_default_str());
  options->dns_options.push_back(
      command
          ->add_option("--dns-unknown-minutes", options->dns_unknown_minutes,
                       "Minutes a domain that got no answer is not asked again; 0: always ask "
                       "again")
          ->type_name("MINUTES")
          ->check(CLI::Range(0, 10080))
          ->capture_default_str());
  options->dns_options.push_back(command->add_flag(
      "--dns-refresh", options->dns_refresh,
      "Check again: ask every domain, whatever the cache holds (the answers are still cached)"));

  ActionCommand* command_state = &action;
  action.fill = [options, command_state](JobRequest& job, std::string& error) {
    if (options->dns_server_option->count() > 0) {
      std::vector<DnsServerAddress> servers;
      std::string bad;
      if (!ParseDnsServerList(options->dns_server, servers, bad)) {
        error = options->dns_server.empty()
                    ? "--dns-server: no address given (leave the option out for the system's "
                      "resolvers)"
                    : "--dns-server: invalid DNS server address '" + bad +
                          "' (an IPv6 address with a port needs brackets: [::1]:5353)";
        return false;
      }
    }
    if (!options->check_mail_domains) {
      for (const CLI::Option* option : options->dns_options) {
        if (option->count() > 0) {
          std::fprintf(stderr,
                       "plk-cli report: warning: %s has no effect without --check-mail-domains\n",
                       option->get_name().c_str());
        }
      }
    }
    // A report written over the list would lose the list.
    if (!options->output.empty() && options->output != "-" && command_state->source != "-") {
      std::error_code ec;
      const std::filesystem::path output = PathFromUtf16(CommandLinePath(options->output));
      const std::filesystem::path list = PathFromUtf16(CommandLinePath(command_state->source));
      if (output == list || std::filesystem::equivalent(output, list, ec)) {
        error = "-o: the report file '" + options->output + "' is the list itself";
        return false;
      }
    }
    // The option check accepted the word in any letter case.
    options->format = kFormatNames.at(
        static_cast<std::size_t>(std::max(0, ChoiceIndex(kFormatNames, options->format))));
    options->source = command_state->source;
    ReportOptions& report = OptionsIn<ReportOptions>(job);
    report.check_mail_domains = options->check_mail_domains;
    report.dns_server = Utf8ToUtf16(options->dns_server);
    report.dns_parallel = options->dns_parallel;
    report.dns_timeout = options->dns_timeout;
    report.dns_tries = options->dns_tries;
    report.dns_cache_days = options->dns_cache_days;
    report.dns_unknown_minutes = options->dns_unknown_minutes;
    report.dns_refresh = options->dns_refresh;
    // The dry runs: correct and filter as the settings hold them.
    if (command_state->saved_settings != nullptr) {
      report.correct = ReadActionOptions<CorrectOptions>(*command_state->saved_settings);
      report.filter = ReadActionOptions<FilterOptions>(*command_state->saved_settings);
    }
    command_state->run.messages_to_stderr = options->output.empty() || options->output == "-";
    command_state->run.deliver = [options](const JobTally& tally) {
      return Deliver(*options, tally);
    };
    return true;
  };
}

}  // namespace plk
