/*
 * Copies a list line by line, replacing each line with just the address found in it. SourcePass
 * supplies the lines and owns the result, RunLinePass hands each line to the decide lambda, and
 * the kind it returns is counted. After the pass, the counts feed the log and the tally, and
 * CloseAndCommit settles the outcome.
 */
#include "actions/make_poor.h"

#include "actions/line_pass.h"
#include "actions/source_pass.h"

namespace plk {

bool MakePoor(JobContext& job) {
  SourcePass pass(job);
  if (!pass.Open()) return false;
  pass.StartClock();

  enum Kind : std::uint8_t { kStripped, kAsRead };
  auto decide = [&](unsigned, std::u16string_view line, std::int64_t position,
                    LineSink& sink) -> std::uint8_t {
    AddressLine record;
    record.position = position;
    const std::u16string_view address =
        job.ParseLine(line, record) ? AddressText(record, line) : std::u16string_view();
    if (!address.empty()) {
      sink.Write(address);
      return kStripped;
    }
    sink.Write(line);
    sink.Detail(ids::kDetailInvalid, line);
    return kAsRead;
  };
  LineCounts counts;
  RunLinePass(job, pass, decide, counts);
  const std::uint32_t stripped = counts[kStripped];
  const std::uint32_t as_read = counts[kAsRead];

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
    JobTally& tally = job.tally();
    tally.lines_read = pass.number();
    // Both kinds wrote one line each, so 7 stripped and 2 kept as read give 9 written, 2 of them
    // invalid.
    tally.lines_written = stripped + as_read;
    tally.invalid_lines = as_read;
  }
  return pass.CloseAndCommit(true);
}

}  // namespace plk
