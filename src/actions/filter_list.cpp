#include "actions/filter_list.h"

#include <vector>

#include "actions/line_pass.h"
#include "actions/source_pass.h"

namespace plk {

LineFilterSettings ReadLineFilterSettings(const JobSettings& settings) {
  LineFilterSettings s;
  s.delete_containing = settings.GetInt("DelContain", 0) != 0;
  s.contain_mode = settings.GetInt("Contain", 0);
  s.contain = settings.GetString("ContainS");
  s.delete_not_containing = settings.GetInt("DelNContain", 0) != 0;
  s.not_contain_mode = settings.GetInt("NContain", 0);
  s.not_contain = settings.GetString("NContainS");
  s.delete_digits = settings.GetInt("DelDigits", 0) != 0;
  s.whole_line = settings.GetInt("ApplyEmail", 0) != 0;
  return s;
}

bool FilterList(CProcessingThread& job) {
  const JobSettings& settings = job.settings();
  // From here on the parser rejects addresses in zones missing from the list.
  if (settings.GetInt("FirstLevel", 0) != 0 && !job.LoadFirstLevelDomains()) {
    job.Log(ids::kCannotLoadZones);
    return false;
  }

  // Every expression is compiled once, before any file is opened.
  // The filter keeps working buffers: one for each worker.
  std::vector<LineFilter> filters(job.worker_count());
  const LineFilterSettings filter_settings = ReadLineFilterSettings(settings);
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
  const bool delete_invalid = settings.GetInt("DelInvalid", 0) != 0;

  SourcePass pass(job);
  if (!pass.Open()) return false;
  pass.StartClock();

  enum Kind : std::uint8_t { kWritten, kFiltered };
  auto decide = [&](unsigned worker, std::u16string_view line, std::int64_t position,
                    LineSink& sink) -> std::uint8_t {
    AddressLine record;
    record.position = position;
    const bool keep =
        job.ParseLine(line, record) ? filters[worker].Keep(line, record) : !delete_invalid;
    if (keep) {
      sink.Write(line);
      return kWritten;
    }
    sink.Detail(ids::kDetailFiltered, line);
    return kFiltered;
  };
  LineCounts counts;
  RunLinePass(job, pass, decide, counts);
  const std::uint32_t written = counts[kWritten];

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
