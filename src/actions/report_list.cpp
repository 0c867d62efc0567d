#include "actions/report_list.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "actions/correct_list.h"
#include "actions/filter_list.h"
#include "actions/line_filter.h"
#include "actions/line_pass.h"
#include "actions/mail_domain_filter.h"
#include "actions/source_pass.h"
#include "app/text.h"
#include "engine/domain_list_files.h"
#include "lists/address_map.h"

namespace plk {
namespace {

constexpr std::size_t kTopAddresses = 10;
constexpr std::size_t kTopDomains = 20;
constexpr std::size_t kTopRoles = 10;
// The address keys whose lines are counted by their text: the keys of the
// most duplicate lines. More than kTopAddresses, so that addresses that share
// a key with another one still leave ten.
constexpr std::size_t kRepeatCandidates = 64;

using CountMap = std::unordered_map<std::string, std::uint64_t>;

// What one worker counted; the workers' counts are added up at the end.
struct WorkerCounts {
  std::uint64_t empty = 0;
  std::uint64_t valid = 0;
  std::uint64_t invalid = 0;
  std::uint64_t named = 0;
  std::uint64_t international = 0;
  std::uint64_t duplicates = 0;
  std::uint64_t correct_changed = 0;
  std::uint64_t correct_unrepaired = 0;
  std::uint64_t filter_dropped = 0;
  std::uint64_t role_lines = 0;
  std::uint64_t lines_without_mail = 0;
  CountMap domains;  // lines per domain
  CountMap repeats;  // lines per address, for the candidate keys only
  CountMap roles;    // lines per role mailbox
  std::unordered_set<std::string> domains_without_mail;
  // The record cursor (see RemoveDuplicates) and work buffers.
  std::size_t next = 0;
  std::u16string lower;
  std::u16string working;
  std::u16string formatted;
  std::string utf8;
  std::string mail_domain;
};

bool IsBlankLine(std::u16string_view line) {
  return std::all_of(line.begin(), line.end(), [](char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\f' || c == u'\v';
  });
}

void Add(CountMap& into, const CountMap& from) {
  for (const auto& [name, lines] : from) into[name] += lines;
}

// The `limit` largest entries of `counts`, largest first; equal counts in
// the order of their names, so that every run gives the same list.
std::vector<ReportEntry> Largest(const CountMap& counts, std::size_t limit, std::uint64_t add = 0) {
  std::vector<ReportEntry> all;
  all.reserve(counts.size());
  for (const auto& [name, lines] : counts) all.push_back({name, lines + add});
  const auto before = [](const ReportEntry& a, const ReportEntry& b) {
    return a.lines != b.lines ? a.lines > b.lines : a.name < b.name;
  };
  if (all.size() > limit) {
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(limit), all.end(),
                      before);
    all.resize(limit);
  } else {
    std::sort(all.begin(), all.end(), before);
  }
  return all;
}

// Whether the stored filter deletes anything at all.
bool FilterDeletes(const FilterOptions& filter, bool mail_checked) {
  return filter.del_contain || filter.del_not_contain || filter.del_invalid || filter.del_digits ||
         (filter.del_no_mail && mail_checked);
}

}  // namespace

bool ReportList(JobContext& job) {
  const ReportOptions options = job.options<ReportOptions>();
  const CorrectOptions& correct = options.correct;
  const FilterOptions& filter_options = options.filter;

  // The lists the dry runs need come first: without them the report does
  // not start, as correct and filter would not.
  KnownDomainTable known;
  if (correct.known_domains && !job.LoadKnownDomains(known)) return false;  // it logged why
  FirstLevelDomainSet zones;
  if ((correct.first_level || filter_options.first_level) && !job.LoadFirstLevelDomains(zones)) {
    job.Log(ids::kCannotLoadZones);
    return false;
  }
  const FirstLevelDomainSet* correct_zones = correct.first_level ? &zones : nullptr;
  const FirstLevelDomainSet* filter_zones = filter_options.first_level ? &zones : nullptr;
  std::unordered_set<std::u16string> role_mailboxes;
  LoadRoleMailboxes(job.job(), job.fs(), job.codec(), role_mailboxes);  // logs a failure

  LineRepair repair;
  repair.recovery = ToRecoveryOptions(correct);
  repair.remove_it = correct.remove_it;
  repair.deobfuscate = correct.deobfuscate;
  repair.known = correct.known_domains ? &known : nullptr;

  // The filter's expressions are compiled once; a filter that cannot be used
  // is left out of the report (the filter itself would refuse to run).
  std::vector<LineFilter> filters(job.worker_count());
  bool use_filter = FilterDeletes(filter_options, options.check_mail_domains);
  if (use_filter) {
    LineFilter::Failure failure;
    std::u16string failed_expression;
    for (LineFilter& filter : filters) {
      if (use_filter) {
        use_filter = filter.Init(ToLineFilterSettings(filter_options), failure, failed_expression);
      }
      filter.SetStopTest([&job] { return job.stop_requested(); });
    }
    if (!use_filter) job.Log(ids::kReportFilterLeftOut);
  }
  const bool filter_no_mail = use_filter && filter_options.del_no_mail;

  // The mail-domain check, with the report's DNS settings.
  std::optional<MailDomainFilter> mail_domains;
  if (options.check_mail_domains) {
    FilterOptions check = filter_options;
    check.del_no_mail = true;
    check.dns_server = options.dns_server;
    check.dns_parallel = options.dns_parallel;
    check.dns_timeout = options.dns_timeout;
    check.dns_tries = options.dns_tries;
    check.dns_cache_days = options.dns_cache_days;
    check.dns_unknown_minutes = options.dns_unknown_minutes;
    check.dns_refresh = options.dns_refresh;
    if (!mail_domains.emplace().Init(job, ToMailDomainFilterSettings(check).check)) return false;
  }

  AddressMap map;
  if (!job.LoadList(job.source_path(), map)) return false;
  // The duplicate marks are all the report needs of the table.
  map.Clear();
  job.ReleaseLoadedPages();

  SourcePass pass(job);
  if (!pass.Open(false)) return false;
  if (mail_domains && !mail_domains->Prepare(job, pass.source(), pass.total(), nullptr)) {
    pass.Close();
    job.ClearRecords();
    return false;
  }
  job.SetStatus(ids::kProcessingSourceFileStatus);
  job.Log(ids::kReportingOnList, job.source_path());
  pass.StartClock();

  const RecordList& records = job.records();
  // The addresses repeated most are found by their keys first: the keys of
  // the duplicate lines, counted once on this thread, give the candidates
  // whose lines the pass counts by their text, so that the pass keeps no
  // table of every repeated address.
  std::vector<std::uint32_t> candidates;
  {
    std::vector<std::uint32_t> keys;
    for (const PackedAddressLine& record : records) {
      if (record.IsDuplicate()) keys.push_back(record.key());
    }
    std::sort(keys.begin(), keys.end());
    std::vector<std::pair<std::uint64_t, std::uint32_t>> runs;  // (lines, key)
    for (std::size_t i = 0; i < keys.size();) {
      std::size_t j = i;
      while (j < keys.size() && keys[j] == keys[i]) ++j;
      runs.emplace_back(j - i, keys[i]);
      i = j;
    }
    const auto before = [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : a.second < b.second;
    };
    const std::size_t take = std::min(runs.size(), kRepeatCandidates);
    std::partial_sort(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(take), runs.end(),
                      before);
    for (std::size_t i = 0; i < take; ++i) candidates.push_back(runs[i].second);
    std::sort(candidates.begin(), candidates.end());
  }
  std::vector<WorkerCounts> workers(job.worker_count());
  // The record of the line at `position`, or null for a line without a
  // valid address; the worker's cursor stays on the record.
  auto find = [&records](WorkerCounts& w, std::int64_t position) -> std::optional<AddressLine> {
    if (w.next < records.size() && records[w.next].position() < position) {
      w.next = static_cast<std::size_t>(
          std::lower_bound(
              records.begin() + static_cast<std::ptrdiff_t>(w.next), records.end(), position,
              [](const PackedAddressLine& r, std::int64_t p) { return r.position() < p; }) -
          records.begin());
    }
    if (w.next >= records.size() || records[w.next].position() != position) return std::nullopt;
    return records[w.next++].Unpack();
  };

  // With international addresses accepted, the valid lines whose address
  // holds a character outside ASCII or an IDN label in its xn-- form.
  const bool count_international = job.address_syntax() == AddressSyntax::kInternational;
  auto decide = [&](unsigned worker, std::u16string_view line, std::int64_t position,
                    LineSink&) -> std::uint8_t {
    WorkerCounts& w = workers[worker];
    const std::optional<AddressLine> record = find(w, position);
    const std::u16string_view address = record ? AddressText(*record, line) : std::u16string_view();
    if (address.empty()) {
      ++(IsBlankLine(line) ? w.empty : w.invalid);
    } else {
      ++w.valid;
      if (record->HasName()) ++w.named;
      w.lower.assign(address);
      ToLowerInPlace(w.lower);
      const std::size_t at = w.lower.rfind(u'@');
      const std::u16string_view lower(w.lower);
      if (count_international &&
          (lower.find(u"xn--") != std::u16string_view::npos ||
           std::any_of(lower.begin(), lower.end(), [](char16_t c) { return c >= 0x80; }))) {
        ++w.international;
      }
      const std::u16string_view domain =
          at == std::u16string_view::npos ? std::u16string_view() : lower.substr(at + 1);
      w.utf8.clear();
      AppendUtf16AsUtf8(domain, w.utf8);
      ++w.domains[w.utf8];
      if (record->IsDuplicate()) ++w.duplicates;
      if (std::binary_search(candidates.begin(), candidates.end(), record->key)) {
        w.utf8.clear();
        AppendUtf16AsUtf8(lower, w.utf8);
        ++w.repeats[w.utf8];
      }
      if (at != std::u16string_view::npos && !role_mailboxes.empty()) {
        // The set holds owned strings: the lookup takes a copy of the mailbox.
        const std::u16string mailbox(lower.substr(0, at));
        if (role_mailboxes.contains(mailbox)) {
          ++w.role_lines;
          w.utf8.clear();
          AppendUtf16AsUtf8(mailbox, w.utf8);
          ++w.roles[w.utf8];
        }
      }
      if (mail_domains && mail_domains->Rejects(*record, line, w.mail_domain)) {
        ++w.lines_without_mail;
        w.domains_without_mail.insert(w.mail_domain);
      }
    }

    // What correct would make of the line.
    if (RepairLine(repair, line, w.working)) ++w.correct_changed;
    if (!FormatRepairedLine(job, w.working, position, correct_zones, w.formatted)) {
      ++w.correct_unrepaired;
    }

    // Whether the filter would drop it, decided as the filter decides.
    if (use_filter) {
      LineFilter& filter = filters[worker];
      AddressLine parsed;
      parsed.position = position;
      const bool keep =
          job.ParseLine(line, parsed, filter_zones)
              ? filter.Keep(line, parsed) &&
                    !(filter_no_mail && mail_domains->Rejects(parsed, line, w.mail_domain))
              : !filter_options.del_invalid;
      filter.TakeTooCostly();
      if (!keep) ++w.filter_dropped;
    }
    return 0;
  };
  LineCounts counts;
  RunLinePass(job, pass, decide, counts);

  job.SetProgress(100);
  job.Log(ids::kProcessTime, pass.Seconds());
  const bool sound = pass.Close() && !job.stop_requested();
  job.ClearRecords();
  if (!sound) return false;

  ListReport report;
  report.list_path = Utf16ToUtf8(job.source_path());
  report.lines = pass.number();
  CountMap domains;
  CountMap repeats;
  CountMap roles;
  std::unordered_set<std::string> without_mail;
  std::uint64_t lines_without_mail = 0;
  std::uint64_t filter_dropped = 0;
  if (count_international) report.international_lines = 0;
  for (WorkerCounts& w : workers) {
    if (count_international) *report.international_lines += w.international;
    report.empty_lines += w.empty;
    report.valid_lines += w.valid;
    report.invalid_lines += w.invalid;
    report.named_lines += w.named;
    report.duplicate_lines += w.duplicates;
    report.correct_would_change += w.correct_changed;
    report.correct_could_not_repair += w.correct_unrepaired;
    report.role_lines += w.role_lines;
    filter_dropped += w.filter_dropped;
    lines_without_mail += w.lines_without_mail;
    Add(domains, w.domains);
    Add(repeats, w.repeats);
    Add(roles, w.roles);
    without_mail.insert(w.domains_without_mail.begin(), w.domains_without_mail.end());
    w = WorkerCounts();  // its memory back before the next table is made
  }
  report.bare_lines = report.valid_lines - report.named_lines;
  report.distinct_addresses = report.valid_lines - report.duplicate_lines;
  // Only addresses on more than one line are repeated.
  std::erase_if(repeats, [](const auto& entry) { return entry.second < 2; });
  report.top_addresses = Largest(repeats, kTopAddresses);
  report.distinct_domains = domains.size();
  report.top_domains = Largest(domains, kTopDomains);
  CountMap top_levels;
  for (const auto& [domain, lines] : domains) {
    const std::size_t dot = domain.rfind('.');
    top_levels[dot == std::string::npos ? domain : domain.substr(dot + 1)] += lines;
  }
  report.top_level_domains = Largest(top_levels, top_levels.size());
  std::uint64_t top5 = 0;
  for (std::size_t i = 0; i < report.top_domains.size() && i < 5; ++i) {
    top5 += report.top_domains[i].lines;
  }
  report.top5_domain_share =
      report.valid_lines == 0 ? 0.0
                              : static_cast<double>(top5) / static_cast<double>(report.valid_lines);
  // Dedupe keeps the first line of every address and nothing else.
  report.dedupe_would_remove = report.lines - report.distinct_addresses;
  if (use_filter) report.filter_would_drop = filter_dropped;
  if (mail_domains) {
    report.domains_without_mail = without_mail.size();
    report.lines_without_mail = lines_without_mail;
  }
  report.top_roles = Largest(roles, kTopRoles);

  job.Log(ids::kReportDone, report.lines, report.valid_lines, report.duplicate_lines,
          report.invalid_lines);
  JobTally& tally = job.tally();
  tally.lines_read = report.lines;
  tally.invalid_lines = report.empty_lines + report.invalid_lines;
  tally.report = std::move(report);
  return true;
}

}  // namespace plk
