#include "actions/filter_list.h"

#include <optional>

#include "actions/mail_domain_filter.h"
#include "actions/source_pass.h"

namespace plk {

LineFilterSettings ToLineFilterSettings(const FilterOptions& options) {
  LineFilterSettings s;
  s.delete_containing = options.del_contain;
  s.contain_mode = options.contain_kind;
  s.contain = options.contain;
  s.delete_not_containing = options.del_not_contain;
  s.not_contain_mode = options.not_contain_kind;
  s.not_contain = options.not_contain;
  s.delete_digits = options.del_digits;
  s.whole_line = options.whole_line;
  return s;
}

LineFilterSettings ReadLineFilterSettings(const JobSettings& settings) {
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

  // Every expression is compiled once, before any file is opened.
  LineFilter filter;
  LineFilter::Failure failure;
  std::u16string failed_expression;
  if (!filter.Init(ToLineFilterSettings(settings), failure, failed_expression)) {
    if (failure == LineFilter::Failure::kExpressionTooComplex) {
      job.Log(ids::kExpressionTooComplex, static_cast<int>(kMaxExpressionLength),
              kMaxExpressionNesting, failed_expression);
    } else {
      job.Log(ids::kInvalidRegex, failed_expression);
    }
    return false;
  }
  const bool delete_invalid = settings.del_invalid;
  // A stop ends a long regular-expression match, not only the line loop.
  filter.SetStopTest([&job] { return job.stop_requested(); });
  bool told_too_costly = false;

  // The mail-domain check: its resolver is set up before any file is opened,
  // its domains are checked in a first pass over the source.
  std::optional<MailDomainFilter> mail_domains;
  const MailDomainFilterSettings mail_settings = ToMailDomainFilterSettings(settings);
  if (mail_settings.enabled && !mail_domains.emplace().Init(job, mail_settings.check)) {
    return false;
  }

  SourcePass pass(job);
  if (!pass.Open()) return false;
  if (mail_domains && !mail_domains->Prepare(job, pass.source(), pass.total(), &zones)) {
    return pass.CloseAndCommit(false);
  }
  pass.StartClock();

  std::uint32_t written = 0;
  while (pass.Next()) {
    AddressLine record;
    record.position = pass.position();
    bool keep;
    if (filter.DecidedByLineText() && !mail_domains) {
      // A valid line is kept when it passes, an invalid one unless invalid
      // lines are deleted: only when the two differ is the line parsed.
      const bool passes = filter.PassesPatterns(pass.line());
      keep = (passes == !delete_invalid || job.ParseLine(pass.line(), record, &zones))
                 ? passes
                 : !delete_invalid;
    } else {
      keep = job.ParseLine(pass.line(), record, &zones)
                 ? filter.Keep(pass.line(), record) &&
                       !(mail_domains && mail_domains->Rejects(record, pass.line()))
                 : !delete_invalid;
    }
    // Said once a run: the first line whose match was given up.
    if (filter.TakeTooCostly() && !told_too_costly) {
      job.Log(ids::kExpressionTooCostly, static_cast<int>(pass.number()));
      told_too_costly = true;
    }
    if (keep) {
      pass.Write(pass.line());
      ++written;
    } else {
      job.LogDetail(ids::kDetailFiltered, static_cast<int>(pass.number()), pass.line());
    }
    pass.AfterLine();
  }

  job.SetProgress(100);
  job.Log(ids::kProcessTime, pass.Seconds());
  // Only a result that is about to be committed gets its summary.
  if (pass.Close() && !job.stop_requested()) {
    job.Log(ids::kFilterSummary, static_cast<int>(written),
            static_cast<int>(pass.number() - written));
  }
  return pass.CloseAndCommit(true);
}

}  // namespace plk
