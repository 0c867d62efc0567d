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
#include "cli/dns_command_options.h"
#include "maildomain/mail_domain_resolver.h"

namespace plk {

namespace {

const std::vector<std::string> kFormatNames = {"text", "json", "csv", "html"};

const ReportOptions kPage = DefaultActionOptions<ReportOptions>(JobDefaults::kPage);

struct ReportCommandOptions {
  std::string format = "text";
  std::string output;
  bool check_mail_domains = kPage.check_mail_domains;
  DnsCommandOptions dns = DnsOptionsOf(kPage);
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
  AddDnsOptions(command, options->dns);

  ActionCommand* command_state = &action;
  action.fill = [options, command_state](JobRequest& job, std::string& error) {
    if (!CheckDnsOptions(options->dns, options->check_mail_domains, "report",
                         "--check-mail-domains", error)) {
      return false;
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
    CopyDnsOptions(options->dns, report);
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
