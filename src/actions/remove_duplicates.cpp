#include "actions/remove_duplicates.h"

#include "actions/source_pass.h"
#include "engine/address_map.h"

namespace plk {

bool RemoveDuplicates(JobContext& job) {
  AddressMap map;
  if (!job.LoadList(job.source_path(), map)) return false;

  SourcePass pass(job);
  if (!pass.Open()) return false;
  job.SetStatus(ids::kSavingResultFile);
  job.Log(ids::kSavingToTempFile);
  pass.StartClock();

  // The records are in file order; a cursor pairs each line with its record
  // by the position where the line begins.
  const RecordList& records = job.records();
  std::size_t cursor = 0;
  std::uint32_t saved = 0;
  std::uint32_t dropped = 0;
  std::u16string out;
  while (pass.Next()) {
    if (cursor < records.size() && records[cursor].position == pass.position()) {
      const AddressLine& record = records[cursor++];
      if (record.IsDuplicate()) {
        job.LogDetail(ids::kDetailDuplicate, static_cast<int>(pass.number()), pass.line());
        ++dropped;
      } else if (job.FormatLine(record, pass.line(), out)) {
        pass.Write(out);
        ++saved;
      } else {
        ++dropped;  // the record does not fit its line: never written
      }
    } else {
      ++dropped;  // no valid address; the loader logged it as INV
    }
    pass.AfterLine();
  }

  job.SetProgress(100);
  job.Log(ids::kProcessTime, pass.Seconds());
  // The summary counts what was written, also after a stop; a failed read or
  // write (closing the files tells of it now) leaves no result to speak of.
  if (pass.Close()) {
    job.Log(ids::kLinesSaved, static_cast<std::uint64_t>(saved));
    job.Log(ids::kDuplicatesFiltered, static_cast<int>(dropped));
  }
  return pass.CloseAndCommit(true);
}

}  // namespace plk
