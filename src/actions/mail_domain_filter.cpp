#include "actions/mail_domain_filter.h"

#include <time.h>

#include <ctime>
#include <vector>

#include "address/intl_address.h"
#include "app/message_format.h"
#include "app/text.h"
#include "engine/stale_temp_files.h"

namespace plk {
namespace {

// Why a domain that cannot receive mail goes, as the detail line says it.
std::u16string ReasonText(const MailDomainDetail& detail) {
  StringTable& table = StringTable::Instance();
  if (detail.cached) {
    const time_t time = static_cast<time_t>(detail.cached_time);
    tm parts{};
    char date[32] = "?";
    if (::gmtime_r(&time, &parts) != nullptr) {
      std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", &parts);
    }
    return FormatMessage(table.Get(ids::kReasonFromCache), Utf8ToUtf16(date));
  }
  switch (detail.reason) {
    case MailReason::kNullMx:
      return std::u16string(table.Get(ids::kReasonNullMx));
    case MailReason::kNoMailRecords:
      return std::u16string(table.Get(ids::kReasonNoMailRecords));
    default:  // no such domain, no valid host name
      return std::u16string(table.Get(ids::kReasonNoSuchDomain));
  }
}

}  // namespace

MailDomainFilterSettings ToMailDomainFilterSettings(const FilterOptions& options) {
  MailDomainFilterSettings s;
  s.enabled = options.del_no_mail;
  s.check.resolver.server = Utf16ToUtf8(options.dns_server);
  s.check.resolver.parallel = options.dns_parallel;
  s.check.resolver.timeout_ms = options.dns_timeout;
  s.check.resolver.tries = options.dns_tries;
  s.check.cache_days = options.dns_cache_days;
  s.check.unknown_minutes = options.dns_unknown_minutes;
  s.check.refresh = options.dns_refresh;
  return s;
}

MailDomainFilterSettings ToMailDomainFilterSettings(const CorrectOptions& options) {
  FilterOptions filter;
  filter.del_no_mail = options.fix_typos && options.typo_mail_check;
  filter.dns_server = options.dns_server;
  filter.dns_parallel = options.dns_parallel;
  filter.dns_timeout = options.dns_timeout;
  filter.dns_tries = options.dns_tries;
  filter.dns_cache_days = options.dns_cache_days;
  filter.dns_unknown_minutes = options.dns_unknown_minutes;
  filter.dns_refresh = options.dns_refresh;
  return ToMailDomainFilterSettings(filter);
}

bool MailDomainFilter::Init(JobContext& job, const MailDomainCheckOptions& options) {
  std::vector<DnsServerAddress> addresses;
  std::string bad;
  if (!options.resolver.server.empty() &&
      !ParseDnsServerList(options.resolver.server, addresses, bad)) {
    job.Log(ids::kInvalidDnsServer, Utf8ToUtf16(bad.empty() ? options.resolver.server : bad));
    return false;
  }
  std::string error;
  if (!check_.Init(options, error)) {
    job.Log(ids::kCannotStartResolver, Utf8ToUtf16(error));
    return false;
  }
  if (check_.servers_configured()) {
    job.Log(ids::kDnsServersAsked, Utf8ToUtf16(check_.servers()));
  } else {
    job.Log(ids::kNoDnsServerConfigured, Utf8ToUtf16(check_.servers()));
  }
  // The cache is written through a temporary file beside it: what a killed
  // run left there goes, as in the job's other folders.
  if (!check_.cache_path().empty()) {
    for (const auto& removed : RemoveStaleTempFiles(check_.cache_path().parent_path())) {
      job.LogDetail(ids::kStaleTempFileRemoved, PathToUtf16(removed));
    }
  }
  return true;
}

bool MailDomainFilter::DomainOf(const AddressLine& record, std::u16string_view line,
                                std::string& domain) {
  const std::u16string_view address = AddressText(record, line);
  const std::size_t at = address.rfind(u'@');
  if (at == std::u16string_view::npos) return false;
  domain.clear();
  std::u16string_view name = address.substr(at + 1);
  // An international domain is asked for in its ASCII ("xn--") form.
  std::u16string ace;
  if (NeedsUnicodeWork(name) && DomainToAscii(name, ace)) name = ace;
  for (char16_t c : name) {
    // Anything but ASCII cannot be a host name and is kept as a mark that
    // makes the name invalid.
    domain.push_back(c < 0x80 ? static_cast<char>(ToLowerAscii(c)) : '\x7f');
  }
  return true;
}

bool MailDomainFilter::Prepare(JobContext& job, CStdioFileEx& source, std::uint64_t total,
                               const FirstLevelDomainSet* zones) {
  // The domains of the valid addresses, each once, in order of appearance.
  std::vector<std::string> domains;
  std::unordered_map<std::string, MailVerdict> seen;
  std::u16string line;
  std::string domain;
  int last = -1;
  for (;;) {
    const std::int64_t position = source.GetPosition();
    if (!source.ReadLine(line)) break;
    AddressLine record;
    if (job.ParseLine(line, record, zones) && DomainOf(record, line, domain) &&
        seen.try_emplace(domain, MailVerdict::kUnknown).second) {
      domains.push_back(domain);
    }
    job.StepProgress(static_cast<std::uint64_t>(position), total, last);
    if (job.stop_requested()) return false;
  }
  job.SetProgress(100);
  if (!job.CheckInputFile(source)) return false;

  std::vector<MailVerdict> verdicts;
  std::vector<MailDomainDetail> details;
  if (!CheckDomains(job, domains, verdicts, details)) return false;
  rejected_.clear();
  for (std::size_t i = 0; i < domains.size(); ++i) {
    if (verdicts[i] == MailVerdict::kCannot) {
      rejected_.emplace(std::move(domains[i]), ReasonText(details[i]));
    }
  }
  source.Seek(0, CStdioFileEx::begin);
  return true;
}

bool MailDomainFilter::CheckDomains(JobContext& job, const std::vector<std::string>& domains,
                                    std::vector<MailVerdict>& verdicts,
                                    std::vector<MailDomainDetail>& details) {
  job.SetStatus(ids::kCheckingMailDomains);
  job.SetProgress(0);
  int percent = 0;
  ResolveHooks hooks;
  hooks.stop = [&job] { return job.stop_requested(); };
  hooks.paused = [&job] { return job.paused(); };
  // The bar moves by domains; no pause wait here, so that answers in flight
  // are still taken while paused.
  hooks.progress = [&job, &percent](std::size_t done, std::size_t all) {
    const int now = static_cast<int>(done * 100 / all);
    if (now != percent) job.SetProgress(percent = now);
  };
  MailDomainTally tally;
  const bool complete = check_.Run(domains, verdicts, hooks, tally, &details);
  if (tally.cache_damaged) job.Warn(ids::kMailDomainCacheDamaged, PathToUtf16(check_.cache_path()));
  if (tally.cache_unsafe) job.Warn(ids::kMailDomainCacheUnsafe, PathToUtf16(check_.cache_path()));
  if (tally.cache_used && !tally.cache_saved) {
    job.Warn(ids::kCannotWriteCache, PathToUtf16(check_.cache_path()));
  }
  if (tally.out_of_memory) job.job().NoteOutOfMemory();
  if (!complete || job.stop_requested()) return false;
  job.SetProgress(100);
  // Domains without an answer (no DNS server reached, every try timed out)
  // make the summary a warning: their addresses were judged on no answer.
  // When the servers were given up, the line that says so is the warning.
  if (tally.unknown > 0 && !tally.gave_up) {
    job.Warn(ids::kMailDomainSummary, static_cast<int>(domains.size()), static_cast<int>(tally.can),
             static_cast<int>(tally.cannot), static_cast<int>(tally.unknown));
  } else {
    job.Log(ids::kMailDomainSummary, static_cast<int>(domains.size()), static_cast<int>(tally.can),
            static_cast<int>(tally.cannot), static_cast<int>(tally.unknown));
  }
  job.Log(ids::kMailDomainCounts, static_cast<int>(tally.asked), static_cast<int>(tally.from_cache),
          static_cast<int>(tally.can), static_cast<int>(tally.cannot),
          static_cast<int>(tally.unknown));
  if (tally.gave_up) job.Warn(ids::kDnsNotAnswering, static_cast<int>(tally.unknown));
  return true;
}

bool MailDomainFilter::Rejects(const AddressLine& record, std::u16string_view line,
                               std::string& domain, std::u16string_view* why) const {
  if (!DomainOf(record, line, domain)) return false;
  const auto it = rejected_.find(domain);
  if (it == rejected_.end()) return false;
  if (why != nullptr) *why = it->second;
  return true;
}

}  // namespace plk
