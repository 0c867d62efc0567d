#include "actions/filter_list.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "actions/line_pass.h"
#include "actions/mail_domain_filter.h"
#include "actions/source_pass.h"

namespace plk {

LineFilterSettings ToLineFilterSettings(const FilterOptions& options) {
  LineFilterSettings s;
  s.delete_containing = options.del_contain;
  s.contain_mode = static_cast<int>(options.contain_kind);
  s.contain = options.contain;
  s.delete_not_containing = options.del_not_contain;
  s.not_contain_mode = static_cast<int>(options.not_contain_kind);
  s.not_contain = options.not_contain;
  s.delete_digits = options.del_digits;
  s.whole_line = options.whole_line;
  return s;
}

LineFilterSettings ReadLineFilterSettings(const AppSettings& settings) {
  if (settings.store() == nullptr) return ToLineFilterSettings(FilterOptions());
  return ToLineFilterSettings(ReadActionOptions<FilterOptions>(*settings.store()));
}

bool FilterList(JobContext& job) {
  const FilterOptions settings = job.options<FilterOptions>();
  // With the zones loaded the parser rejects addresses in zones missing from
  // the list.
  FirstLevelDomainSet zones;
  if (settings.first_level && !job.LoadFirstLevelDomains(zones)) {
    job.Log(ids::kCannotLoadZones);
    return false;
  }

  // Every expression is compiled once, before any file is opened. A filter
  // keeps working buffers and match data: one for each worker.
  std::vector<LineFilter> filters(job.worker_count());
  const LineFilterSettings filter_settings = ToLineFilterSettings(settings);
  LineFilter::Failure failure;
  std::u16string failed_expression;
  bool compiled = true;
  for (LineFilter& filter : filters) {
    if (compiled) compiled = filter.Init(filter_settings, failure, failed_expression);
  }
  if (!compiled) {
    if (failure == LineFilter::Failure::kExpressionTooComplex) {
      job.Log(ids::kExpressionTooComplex, static_cast<int>(kMaxExpressionLength),
              kMaxExpressionNesting, failed_expression);
    } else {
      job.Log(ids::kInvalidRegex, failed_expression);
    }
    return false;
  }
  const bool delete_invalid = settings.del_invalid;

  // The mail-domain check: its resolver is set up before any file is opened,
  // its domains are checked in a first pass over the source (on the job's
  // thread: the DNS answers, not the reading, take the time). The line pass
  // then only looks the verdicts up, from every worker at once.
  std::optional<MailDomainFilter> mail_domains;
  std::vector<std::string> domain_buffers(job.worker_count());
  std::vector<std::u16string> detail_buffers(job.worker_count());
  const MailDomainFilterSettings mail_settings = ToMailDomainFilterSettings(settings);
  if (mail_settings.enabled && !mail_domains.emplace().Init(job, mail_settings.check)) {
    return false;
  }

  SourcePass pass(job);
  // A stop, or the end of a run whose matches are given up too often, ends a
  // long regular-expression match, not only the line loop.
  for (LineFilter& filter : filters) {
    filter.SetStopTest([&job, &pass] { return job.stop_requested() || pass.ended(); });
  }
  if (!pass.Open()) return false;
  if (mail_domains && !mail_domains->Prepare(job, pass.source(), pass.total(), &zones)) {
    return pass.CloseAndCommit(false);
  }
  pass.StartClock();

  // Lines whose match was given up are kept, each one logged; past a bound on
  // their number or on the time their matches took, the run ends so that the
  // user can simplify the expression. The counts are shared by the workers;
  // the first worker past a bound notes what it saw and ends the pass.
  std::atomic<int> given_up_lines{0};
  std::atomic<std::int64_t> given_up_nanoseconds{0};
  std::atomic<bool> ending{false};
  int lines_at_end = 0;
  std::u16string expression_at_end;
  const auto note_given_up = [&](LineFilter& filter) {
    const int lines = given_up_lines.fetch_add(1, std::memory_order_relaxed) + 1;
    const std::int64_t spent = filter.TakeGivenUpTime().count();
    const std::int64_t nanoseconds =
        given_up_nanoseconds.fetch_add(spent, std::memory_order_relaxed) + spent;
    if ((lines > kMaxGivenUpLines ||
         nanoseconds > std::chrono::nanoseconds(kMaxGivenUpTime).count()) &&
        !ending.exchange(true)) {
      // Read on the job's thread once the workers have ended.
      lines_at_end = lines;
      expression_at_end = filter.given_up_expression();
      pass.End();
    }
  };

  enum Kind : std::uint8_t { kWritten, kFiltered };
  auto decide = [&](unsigned worker, std::u16string_view line, std::int64_t position,
                    LineSink& sink) -> std::uint8_t {
    AddressLine record;
    record.position = position;
    LineFilter& filter = filters[worker];
    bool keep;
    std::u16string_view no_mail;  // set when the line goes for its mail domain
    if (filter.DecidedByLineText() && !mail_domains) {
      // A valid line is kept when it passes, an invalid one unless invalid
      // lines are deleted: only when the two differ is the line parsed.
      const bool passes = filter.PassesPatterns(line);
      keep = (passes == !delete_invalid || job.ParseLine(line, record, &zones)) ? passes
                                                                                : !delete_invalid;
    } else {
      keep = job.ParseLine(line, record, &zones)
                 ? filter.Keep(line, record) &&
                       !(mail_domains &&
                         mail_domains->Rejects(record, line, domain_buffers[worker], &no_mail))
                 : !delete_invalid;
    }
    if (filter.TakeTooCostly()) {
      sink.Log(ids::kExpressionTooCostlyKept);
      note_given_up(filter);
    }
    if (keep) {
      sink.Write(line);
      return kWritten;
    }
    if (no_mail.empty()) {
      sink.Detail(ids::kDetailFiltered, line);
    } else {
      std::u16string& text = detail_buffers[worker];
      text.assign(line).append(u" (").append(no_mail).push_back(u')');
      sink.Detail(ids::kDetailNoMail, text);
    }
    return kFiltered;
  };
  LineCounts counts;
  RunLinePass(job, pass, decide, counts);
  const std::uint32_t written = counts[kWritten];

  if (pass.ended()) {
    job.Log(ids::kExpressionGivenUpTooOften, expression_at_end, lines_at_end);
  }
  job.SetProgress(100);
  job.Log(ids::kProcessTime, pass.Seconds());
  // Only a result that is about to be committed gets its summary.
  if (pass.Close() && !job.stop_requested()) {
    job.Log(ids::kFilterSummary, static_cast<int>(written),
            static_cast<int>(pass.number() - written));
    JobTally& tally = job.tally();
    tally.lines_read = pass.number();
    tally.lines_written = written;
    tally.lines_filtered = pass.number() - written;
  }
  return pass.CloseAndCommit(true);
}

}  // namespace plk
