#include "actions/exclude_list.h"

#include "actions/source_pass.h"
#include "engine/address_map.h"

namespace plk {

bool ExcludeList(JobContext& job) {
  const std::u16string exclude_path = job.options<ExcludeOptions>().exclude;
  AddressMap map;
  if (!job.LoadList(exclude_path, map)) return false;

  SourcePass pass(job);
  if (!pass.Open()) return false;
  job.Log(ids::kSavingToTempFile);
  job.SetStatus(ids::kSavingResultFile);
  pass.StartClock();

  std::uint32_t written = 0;
  std::uint32_t excluded = 0;
  std::uint32_t skipped = 0;
  std::u16string out;
  while (pass.Next()) {
    const std::u16string& line = pass.line();
    AddressLine record;
    record.position = pass.position();
    const bool valid = job.ParseLine(line, record);
    if (valid && job.FindLoadedAddress(map, record, line) != AddressMap::kNotFound) {
      job.LogDetail(ids::kDetailExcluded, static_cast<int>(pass.number()), line);
      ++excluded;
    } else if (valid && job.FormatLine(record, line, out)) {
      pass.Write(out);
      ++written;
    } else {
      job.LogDetail(ids::kDetailInvalid, static_cast<int>(pass.number()), line);
      ++skipped;
    }
    pass.AfterLine();
  }

  job.Log(ids::kProcessTime, pass.Seconds());
  job.SetProgress(100);
  // The summary tells of a result that is about to be committed: after a stop,
  // a failed read or write, or an exclude file changed under the job there is
  // none.
  if (pass.Close() && !job.stop_requested()) {
    job.Log(ids::kLinesSaved, static_cast<std::uint64_t>(written));
    if (excluded > 0) {
      job.Log(ids::kLinesExcluded, static_cast<int>(excluded));
    } else {
      job.Log(ids::kNothingExcluded);
    }
    if (skipped > 0) job.Log(ids::kInvalidSourceLinesSkipped, static_cast<int>(skipped));
  }
  return pass.CloseAndCommit(true);
}

}  // namespace plk
