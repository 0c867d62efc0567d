#include "actions/make_poor.h"

#include "actions/source_pass.h"

namespace plk {

bool MakePoor(JobContext& job) {
  SourcePass pass(job);
  if (!pass.Open()) return false;
  pass.StartClock();

  std::uint32_t stripped = 0;
  std::uint32_t as_read = 0;
  while (pass.Next()) {
    const std::u16string_view line = pass.line();
    AddressLine record;
    record.position = pass.position();
    const std::u16string_view address =
        job.ParseLine(line, record) ? AddressText(record, line) : std::u16string_view();
    if (!address.empty()) {
      pass.Write(address);
      ++stripped;
    } else {
      pass.Write(line);
      job.LogDetail(ids::kDetailInvalid, static_cast<int>(pass.number()), pass.line());
      ++as_read;
    }
    pass.AfterLine();
  }

  job.SetProgress(100);
  job.Log(ids::kProcessTime, pass.Seconds());
  // No summary for a result that will not be committed (stopped, or a read
  // or write failed).
  if (pass.Close() && !job.stop_requested()) {
    if (as_read == 0) {
      job.Log(ids::kLinesSaved, static_cast<std::uint64_t>(stripped));
    } else {
      job.Log(ids::kSavedWithErrorsAsIs, static_cast<int>(stripped), static_cast<int>(as_read));
    }
  }
  return pass.CloseAndCommit(true);
}

}  // namespace plk
