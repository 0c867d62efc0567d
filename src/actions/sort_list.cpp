#include "actions/sort_list.h"

#include "actions/sort_key.h"
#include "actions/sort_key_table.h"
#include "actions/source_pass.h"
#include "engine/address_map.h"
#include "engine/mapped_list_file.h"

namespace plk {
namespace {

// How far ahead of the line being written the write loop asks for the
// records and lines it will need: both lie at random places in memory.
constexpr std::size_t kRecordLookahead = 32;
constexpr std::size_t kLineLookahead = 16;

}  // namespace

bool SortList(CProcessingThread& job) {
  AddressMap map;
  if (!job.LoadList(job.source_path(), map)) return false;

  SourcePass pass(job);
  if (!pass.Open()) return false;
  const int remove_dupes = job.settings().GetInt("SortRemoveDupes", 0);
  const int sort_type = job.settings().GetInt("SortType", 0);
  job.SetStatus(ids::kProcessingSourceFileStatus);
  pass.StartClock();
  const std::uint32_t collect_start = pass.start_tick();

  // Lines are read back through a mapping of the source: in file order while
  // collecting, in key order while writing.
  MappedListFile text;
  if (!text.Open(job.source_path(), job.codec())) {
    job.Log(ids::kCannotOpenSourceFile, job.source_path());
    return pass.CloseAndCommit(false);
  }
  auto report_lost_line = [&job](std::int64_t position) {
    job.Log(ids::kCannotReadLineAt, static_cast<std::uint64_t>(position), job.source_path());
  };

  // Collect: one key per kept record. The line number of the messages counts
  // records, i.e. valid lines.
  const RecordList& records = job.records();
  SortKeyTable keys;
  const std::size_t line_bytes = records.empty() ? 0 : pass.total() / records.size();
  keys.Reserve(records.size(), line_bytes);
  RateStatus collect_rate(job, ids::kProcessingFileRate, collect_start);
  std::u16string line;
  std::uint32_t number = 0;
  std::uint32_t skipped = 0;
  bool complete = true;  // false once a line could not be read again (or kept)
  int last = -1;
  for (std::size_t r = 0; r < records.size(); ++r) {
    const AddressLine& record = records[r];
    const bool duplicate = remove_dupes != 0 && record.IsDuplicate();
    // A dropped duplicate's text is only needed for its detail line.
    if ((!duplicate || job.detail_logging()) && !text.ReadLineAt(record.position, line)) {
      report_lost_line(record.position);
      complete = false;
      break;
    }
    ++number;
    if (duplicate) {
      job.LogDetail(ids::kDetailDuplicate, static_cast<int>(number), line);
      ++skipped;
    } else {
      const SortKeySpan span = FindSortKey(sort_type, line, record);
      if (!keys.Add(std::u16string_view(line).substr(span.offset, span.length),
                    static_cast<std::uint32_t>(r))) {
        job.Log(ids::kListTooLargeToSort, job.source_path());
        complete = false;
        break;
      }
    }
    collect_rate.AfterLine(number);
    job.StepProgress(static_cast<std::uint64_t>(record.position), pass.total(), last);
    if (job.stop_requested()) break;
  }
  job.SetProgress(100);
  job.Log(ids::kLoadTime, SecondsSince(collect_start));
  job.Log(ids::kTotalLoaded, static_cast<int>(map.size()), static_cast<int>(skipped));

  bool sorted = false;
  std::uint32_t sort_start = 0;
  if (complete && keys.size() < 2) {
    job.Log(ids::kNothingToSort);
    complete = false;  // nothing to commit
  } else if (complete && !job.stop_requested()) {
    sort_start = TickCount();
    sorted = true;
    const bool descending = job.settings().GetInt("SortReverse", 0) != 0;
    job.SetStatus(ids::kSorting);
    job.Log(ids::kSorting);
    keys.Sort(descending);
    job.SetStatus(ids::kSortingDone);
    job.Log(ids::kSortTime, SecondsSince(sort_start));

    if (!job.stop_requested()) {
      job.SetStatus(ids::kSavingResultFile);
      job.Log(ids::kSavingToTempFile);
      RateStatus save_rate(job, ids::kSavingFileRate, sort_start);
      std::u16string out;
      std::uint64_t written = 0;
      last = -1;
      // The records in key order, gathered in one pass that the processor
      // can run many memory loads ahead in; the write loop then walks them
      // in order and only the lines are read at random places.
      const std::size_t count = keys.size();
      RecordList ordered(count);
      for (std::size_t i = 0; i < count; ++i) {
        if (i + kRecordLookahead < count)
          __builtin_prefetch(&records[keys.record(i + kRecordLookahead)]);
        ordered[i] = records[keys.record(i)];
      }
      keys.Clear();
      for (std::size_t i = 0; i < count && !job.stop_requested(); ++i) {
        if (i + kLineLookahead < count) text.Prefetch(ordered[i + kLineLookahead].position);
        const AddressLine& record = ordered[i];
        if (!text.ReadLineAt(record.position, line)) {
          report_lost_line(record.position);
          complete = false;
          break;
        }
        // A record that does not fit its line (a damaged cache) is never
        // written, as in every action.
        if (job.FormatLine(record, line, out)) {
          if (!pass.Write(out)) break;  // reported when the file is closed
          ++written;
          save_rate.AfterLine(static_cast<std::uint32_t>(written));
        }
        job.StepProgress(i, count, last);
      }
      job.Log(ids::kLinesSaved, written);
      job.Log(ids::kDuplicatesFiltered, static_cast<int>(skipped));
    }
  }

  job.SetProgress(100);
  job.Log(ids::kSaveTime, SecondsSince(sorted ? sort_start : collect_start));
  text.Close();
  keys.Clear();
  // A stop, an unreadable line, a failed write or a changed source: nothing
  // is moved and the temporary file goes.
  return pass.CloseAndCommit(complete);
}

}  // namespace plk
