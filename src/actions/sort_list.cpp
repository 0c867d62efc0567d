#include "actions/sort_list.h"

#include "actions/sort_key.h"
#include "actions/sort_key_table.h"
#include "actions/source_pass.h"
#include "engine/address_map.h"
#include "engine/mapped_list_file.h"

namespace plk {
namespace {

// The write loop reads the records and lines in key order, i.e. at random
// places in memory; it asks for them this many items ahead, so that their
// loads overlap instead of waiting one after another.
constexpr std::size_t kRecordLookahead = 32;
constexpr std::size_t kLineLookahead = 16;
// The lines are read through a mapping of the source. While the keys are
// collected (in list order) its pages are let go after this many lines, so
// that the list does not stay resident beside the keys (the pages stay in the
// page cache). The write phase reads the lines in key order, all over the
// list: there a page let go is soon faulted in again, which cost about 10 %
// of the sort's time on a 10M-line list and no memory was saved.
constexpr std::size_t kReleaseEvery = std::size_t{1} << 21;

// State of the action shared by its phases.
struct SortRun {
  SortRun(JobContext& job_in, SourcePass& pass_in, MappedListFile& text_in)
      : job(job_in), pass(pass_in), text(text_in), records(job_in.records()) {}

  JobContext& job;
  SourcePass& pass;
  MappedListFile& text;
  const RecordList& records;
  SortKeyTable keys;
  std::u16string line;
  std::uint32_t skipped = 0;  // duplicates dropped while collecting
  bool complete = true;       // false once a line could not be read again (or kept)

  void ReportLostLine(std::int64_t position) {
    job.Log(ids::kCannotReadLineAt, static_cast<std::uint64_t>(position), job.source_path());
    complete = false;
  }

  // Collect: one key per kept record, the lines read in file order. The line
  // number of the messages counts records, i.e. valid lines.
  void Collect(int sort_type, bool remove_dupes, std::uint32_t start) {
    const std::size_t line_bytes = records.empty() ? 0 : pass.total() / records.size();
    keys.Reserve(records.size(), line_bytes);
    RateStatus rate(job.job(), ids::kProcessingFileRate, start);
    std::uint32_t number = 0;
    int last = -1;
    for (std::size_t r = 0; r < records.size(); ++r) {
      const AddressLine& record = records[r];
      const bool duplicate = remove_dupes && record.IsDuplicate();
      // A dropped duplicate's text is only needed for its detail line.
      if ((!duplicate || job.detail_logging()) && !text.ReadLineAt(record.position, line)) {
        ReportLostLine(record.position);
        return;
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
          return;
        }
      }
      rate.AfterLine(number);
      job.StepProgress(static_cast<std::uint64_t>(record.position), pass.total(), last);
      if (r % kReleaseEvery == kReleaseEvery - 1) text.ReleasePages();
      if (job.stop_requested()) return;
    }
  }

  // Write: every item in sorted order, its line read again by position and
  // formatted. Returns the number of lines written.
  std::uint64_t Write(std::uint32_t start) {
    RateStatus rate(job.job(), ids::kSavingFileRate, start);
    const std::size_t count = keys.size();
    std::u16string out;
    std::uint64_t written = 0;
    int last = -1;
    for (std::size_t i = 0; i < count && !job.stop_requested(); ++i) {
      if (i + kRecordLookahead < count) {
        __builtin_prefetch(&records[keys.record(i + kRecordLookahead)]);
      }
      if (i + kLineLookahead < count) {
        text.Prefetch(records[keys.record(i + kLineLookahead)].position);
      }
      const AddressLine& record = records[keys.record(i)];
      if (!text.ReadLineAt(record.position, line)) {
        ReportLostLine(record.position);
        break;
      }
      // A record that does not fit its line (a damaged cache) is never
      // written, as in every action.
      if (job.FormatLine(record, line, out)) {
        if (!pass.Write(out)) break;  // reported when the file is closed
        ++written;
        rate.AfterLine(static_cast<std::uint32_t>(written));
      }
      job.StepProgress(i, count, last);
    }
    return written;
  }
};

}  // namespace

bool SortList(JobContext& job) {
  AddressMap map;
  if (!job.LoadList(job.source_path(), map)) return false;
  // Only the number of addresses is needed from here on: the table goes
  // before the keys are built.
  const std::size_t distinct = map.size();
  map.Clear();
  job.ReleaseLoadedPages();

  SourcePass pass(job);
  if (!pass.Open()) return false;
  const SortOptions options = job.options<SortOptions>();
  const bool remove_dupes = options.remove_dupes;
  const int sort_type = options.sort_type;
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
  SortRun run(job, pass, text);
  run.Collect(sort_type, remove_dupes, collect_start);
  job.SetProgress(100);
  job.Log(ids::kLoadTime, SecondsSince(collect_start));
  job.Log(ids::kTotalLoaded, static_cast<int>(distinct), static_cast<int>(run.skipped));

  bool sorted = false;
  std::uint32_t sort_start = 0;
  if (run.complete && run.keys.size() < 2) {
    job.Log(ids::kNothingToSort);
    run.complete = false;  // nothing to commit
  } else if (run.complete && !job.stop_requested()) {
    sort_start = TickCount();
    sorted = true;
    const bool descending = options.reverse;
    job.SetStatus(ids::kSorting);
    job.Log(ids::kSorting);
    run.keys.Sort(descending, job.worker_count());
    job.SetStatus(ids::kSortingDone);
    job.Log(ids::kSortTime, SecondsSince(sort_start));

    if (!job.stop_requested()) {
      job.SetStatus(ids::kSavingResultFile);
      job.Log(ids::kSavingToTempFile);
      const std::uint64_t written = run.Write(sort_start);
      // The summary counts what was written, also after a stop; but a line
      // lost or a failed write (closing the files tells of it now) leaves no
      // result to speak of.
      if (run.complete && pass.Close()) {
        job.Log(ids::kLinesSaved, written);
        job.Log(ids::kDuplicatesFiltered, static_cast<int>(run.skipped));
      }
    }
  }

  job.SetProgress(100);
  job.Log(ids::kSaveTime, SecondsSince(sorted ? sort_start : collect_start));
  text.Close();
  run.keys.Clear();
  // A stop, an unreadable line, a failed write or a changed source: nothing
  // is moved and the temporary file goes.
  return pass.CloseAndCommit(run.complete);
}

}  // namespace plk
