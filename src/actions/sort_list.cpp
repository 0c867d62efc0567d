#include "actions/sort_list.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "actions/sort_key.h"
#include "actions/sort_key_runs.h"
#include "actions/sort_key_table.h"
#include "actions/source_pass.h"
#include "address/formatter.h"
#include "app/text.h"
#include "app/user_folders.h"
#include "lists/address_map.h"
#include "lists/line_end.h"
#include "lists/list_file.h"
#include "lists/mapped_list_file.h"
#include "lists/ordered_chunk_pipeline.h"

namespace plk {
namespace {

// Both loops hand out their items in chunks of this many: the workers read
// and encode the lines of a chunk, and the job's thread takes the chunks back
// in order and does everything that is reported, so that the messages,
// statuses and progress are those of a single loop.
constexpr std::size_t kChunkItems = 4096;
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
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// Beyond the memory budget the keys are sorted in runs of at most this many
// (and within the budget), so that sorting one run takes well under a second
// and a stop is seen soon.
constexpr std::size_t kMaxRunKeys = std::size_t{1} << 21;
// Runs are never shorter, however small the budget: a few tens of kilobytes
// more than it asks for, rather than a pass of the merge for every few keys.
constexpr std::size_t kMinRunKeys = 1024;
// The in-place merges of the parallel sort borrow up to half the items.
constexpr std::size_t kSortBufferPerKey = 12;

// A run of items: records while collecting, places in key order while
// writing. Beyond the memory budget the write loop's places come from the
// merge of the runs, which names their records.
struct ItemRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::vector<std::uint32_t> records;  // of places begin to end, when merged
};

// What a worker made of the records of one range while collecting.
struct CollectedPart {
  SortKeyTable keys;                   // of the kept records, in record order
  std::u16string texts;                // the dropped duplicates' lines (detail log)
  std::vector<std::size_t> text_ends;  // where each of them ends in `texts`
  std::size_t lost = kNone;            // the record whose line could not be read

  void Reset() {
    keys.Reset();
    texts.clear();
    text_ends.clear();
    lost = kNone;
  }
};

// What a worker made of one range of the sorted keys while writing.
struct WrittenPart {
  std::string output;                   // the lines, encoded, with their line ends
  std::vector<std::size_t> ends;        // where each item's output ends
  std::vector<std::uint8_t> written;    // 1 for an item whose line was written
  std::vector<std::uint32_t> replaced;  // characters of each item written as "#"
  std::size_t lost = kNone;             // the item whose line could not be read

  void Reset() {
    output.clear();
    ends.clear();
    written.clear();
    replaced.clear();
    lost = kNone;
  }
};

// Per-worker buffers for reading lines back.
struct LineBuffers {
  std::u16string line;
  std::u16string out;
  std::string bytes;
};

// State of the action shared by its phases.
struct SortRun {
  SortRun(JobContext& job_in, SourcePass& pass_in, MappedListFile& text_in, bool descending_in,
          std::size_t budget_in)
      : job(job_in),
        pass(pass_in),
        text(text_in),
        records(job_in.records()),
        descending(descending_in),
        budget(budget_in),
        buffers(job_in.worker_count() == 0 ? 1 : job_in.worker_count()) {}

  JobContext& job;
  SourcePass& pass;
  MappedListFile& text;
  const RecordList& records;
  const bool descending;
  const std::size_t budget;  // bytes for the keys; 0: no limit
  SortKeyTable keys;
  // The sorted runs, once the keys did not fit the budget.
  std::unique_ptr<SortKeyRuns> runs;
  std::vector<LineBuffers> buffers;
  std::uint32_t skipped = 0;  // duplicates dropped while collecting
  bool complete = true;       // false once a line could not be read again (or kept)

  std::size_t key_count() const { return keys.size() + (runs ? runs->keys() : 0); }

  // What the keys in the table need to be sorted in memory: the table and
  // the sort's merge buffer; the table's spare room is kept within the other
  // half of the budget.
  std::size_t KeyBytes() const { return keys.bytes_used() + keys.size() * kSortBufferPerKey; }

  // Whether the keys collected so far are to be sorted and put in a run: when
  // they reach half the budget, or, once there are runs (or the keys of
  // `done` of the records let the whole list's keys be expected beyond it),
  // when the table holds a run's number of keys.
  bool RunFull(std::size_t done) const {
    if (budget == 0 || keys.size() < kMinRunKeys) return false;
    if (KeyBytes() >= budget / 2) return true;
    if (keys.size() < kMaxRunKeys) return false;
    if (runs) return true;
    const double expected = static_cast<double>(KeyBytes()) * static_cast<double>(records.size()) /
                            static_cast<double>(done == 0 ? 1 : done);
    return expected >= static_cast<double>(budget / 2);
  }

  void ReportSortFileFailure(int id) {
    job.LogFailure(runs->error(), id, runs->path());
    if (runs->error() == ENOSPC || runs->error() == EDQUOT)
      job.Log(ids::kSortFolderFull, TempFolder());
    complete = false;
  }

  // Sorts the keys in the table and writes them as one more run. False after
  // a stop, a failure (logged) or when memory ran out.
  bool SpillRun() {
    if (!runs) {
      runs = std::make_unique<SortKeyRuns>(job.fs(), budget, descending);
    }
    if (!keys.Sort(descending, job.worker_count())) {
      OutOfMemory();
      return false;
    }
    if (!runs->AddRun(keys, [this] { return job.stop_requested(); })) {
      if (!runs->stopped()) ReportSortFileFailure(ids::kCannotWriteSortFile);
      return false;
    }
    keys.Reset();
    return true;
  }

  // Memory ran out on one of the threads: nothing is committed.
  void OutOfMemory() {
    job.job().NoteOutOfMemory();
    complete = false;
  }

  void ReportLostLine(std::int64_t position) {
    job.Log(ids::kCannotReadLineAt, static_cast<std::uint64_t>(position), job.source_path());
    complete = false;
  }

  // Hands out the ranges of `count` items in order.
  static auto Ranges(std::size_t count) {
    return [count, next = std::size_t{0}](ItemRange& range) mutable {
      if (next >= count) return false;
      range.begin = next;
      range.end = std::min(count, next + kChunkItems);
      next = range.end;
      return true;
    };
  }

  // Collect: one key per kept record, the lines read in file order. The line
  // number of the messages counts records, i.e. valid lines.
  void Collect(SortKey sort_type, bool remove_dupes, std::uint32_t start) {
    const std::size_t line_bytes = records.empty() ? 0 : pass.total() / records.size();
    // With a budget, room for what one run may hold at most.
    std::size_t reserve = records.size();
    if (budget != 0) reserve = std::min(reserve, budget / 2 / (32 + kSortBufferPerKey));
    keys.Reserve(reserve, line_bytes);
    const bool details = job.detail_logging();

    // A dropped duplicate's text is only needed for its detail line.
    auto work = [&](unsigned worker, const ItemRange& range, CollectedPart& part) {
      part.Reset();
      LineBuffers& buffer = buffers[worker];
      for (std::size_t r = range.begin; r < range.end; ++r) {
        const AddressLine record = records[r];
        const bool duplicate = remove_dupes && record.IsDuplicate();
        if (duplicate && !details) continue;
        if (!text.ReadLineAt(record.position, buffer.line, buffer.bytes)) {
          part.lost = r;
          return;
        }
        if (duplicate) {
          part.texts.append(buffer.line);
          part.text_ends.push_back(part.texts.size());
        } else {
          const SortKeySpan span = FindSortKey(sort_type, buffer.line, record);
          // A part holds a few thousand keys: it is never full.
          part.keys.Add(std::u16string_view(buffer.line).substr(span.offset, span.length),
                        static_cast<std::uint32_t>(r));
        }
      }
    };

    RateStatus rate(job.job(), ids::kProcessingFileRate, start);
    std::uint32_t number = 0;
    int last = -1;
    auto deliver = [&](const ItemRange& range, CollectedPart& part) {
      std::size_t key = 0;
      std::size_t duplicate_text = 0;
      for (std::size_t r = range.begin; r < range.end; ++r) {
        const AddressLine record = records[r];
        if (r == part.lost) {
          ReportLostLine(record.position);
          return false;
        }
        ++number;
        if (remove_dupes && record.IsDuplicate()) {
          if (details) {
            const std::size_t from = duplicate_text == 0 ? 0 : part.text_ends[duplicate_text - 1];
            job.LogDetail(ids::kDetailDuplicate, static_cast<int>(number),
                          std::u16string_view(part.texts)
                              .substr(from, part.text_ends[duplicate_text] - from));
            ++duplicate_text;
          }
          ++skipped;
        } else if (!keys.AddFrom(part.keys, key++)) {
          job.Log(ids::kListTooLargeToSort, job.source_path());
          complete = false;
          return false;
        } else if (RunFull(r + 1) && !SpillRun()) {
          return false;
        }
        rate.AfterLine(number);
        job.StepProgress(static_cast<std::uint64_t>(record.position), pass.total(), last);
        if (r % kReleaseEvery == kReleaseEvery - 1) text.ReleasePages();
        if (job.stop_requested()) return false;
      }
      return true;
    };
    OrderedChunkPipeline<CollectedPart, ItemRange> pipeline(job.worker_count());
    if (!pipeline.Run(Ranges(records.size()), work, deliver)) OutOfMemory();
  }

  // Sorts the keys: in memory, or, when runs were written, the last run,
  // and starts the merge of the runs. False after a stop, a failure or when
  // memory ran out.
  bool Sort() {
    if (!runs) {
      if (keys.Sort(descending, job.worker_count())) return true;
      OutOfMemory();
      return false;
    }
    if (keys.size() > 0 && !SpillRun()) return false;
    keys.Clear();  // the merge needs the room
    if (!runs->StartMerge()) {
      ReportSortFileFailure(ids::kCannotReadSortFile);
      return false;
    }
    return true;
  }

  // Write: every item in sorted order, its line read again by position and
  // formatted. Returns the number of lines written.
  std::uint64_t Write(std::uint32_t start) {
    const std::size_t count = key_count();
    const bool merged = runs != nullptr;
    // The record at place `i` of `range`.
    auto record_at = [this, merged](const ItemRange& range, std::size_t i) {
      return merged ? range.records[i - range.begin] : keys.record(i);
    };
    // Merged places are known a range at a time.
    auto known = [merged, count](const ItemRange& range) { return merged ? range.end : count; };
    const TextCodec& codec = *job.codec();
    // The result keeps the source's line ends, as SourcePass::Write does.
    const std::string_view line_end = LineEndBytes(pass.line_end());
    // With several workers, a line of a UTF-8 list that is its address alone
    // in plain ASCII is copied as read: formatting gives it back unchanged.
    // One worker decodes and formats every line, as the other actions' plain
    // loops do, so the two paths can be compared.
    const bool copy_bare_lines =
        job.worker_count() > 1 && !text.unicode() && codec.code_page() == kCodePageUtf8;

    auto work = [&](unsigned worker, const ItemRange& range, WrittenPart& part) {
      part.Reset();
      LineBuffers& buffer = buffers[worker];
      const std::size_t ahead = known(range);
      for (std::size_t i = range.begin; i < range.end; ++i) {
        if (i + kRecordLookahead < ahead) {
          __builtin_prefetch(&records[record_at(range, i + kRecordLookahead)]);
        }
        if (i + kLineLookahead < ahead) {
          text.Prefetch(records[record_at(range, i + kLineLookahead)].position());
        }
        const AddressLine record = records[record_at(range, i)];
        if (!text.ReadLineBytesAt(record.position, buffer.bytes)) {
          part.lost = i;
          return;
        }
        if (copy_bare_lines) {
          std::string_view content = buffer.bytes;
          if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
          if (IsPlainAscii(content) && FormatsAsItsLine(record, content.size())) {
            part.output.append(content);
            part.output.append(line_end);
            part.ends.push_back(part.output.size());
            part.written.push_back(1);
            part.replaced.push_back(0);
            continue;
          }
        }
        DecodeListLine(buffer.bytes.data(), buffer.bytes.size(), text.unicode(), codec,
                       buffer.line);
        // A record that does not fit its line (a damaged cache) is never
        // written, as in every action.
        const bool fits = job.FormatLine(record, buffer.line, buffer.out);
        std::size_t replaced = 0;
        if (fits) {
          replaced = codec.Encode(buffer.out, part.output);
          part.output.append(line_end);
        }
        part.ends.push_back(part.output.size());
        part.written.push_back(fits ? 1 : 0);
        part.replaced.push_back(static_cast<std::uint32_t>(replaced));
      }
    };

    RateStatus rate(job.job(), ids::kSavingFileRate, start);
    std::uint64_t written = 0;
    int last = -1;
    auto deliver = [&](const ItemRange& range, WrittenPart& part) {
      // The lines up to a stop, a lost line or the end of the range go to
      // the file in one write.
      std::size_t done = 0;
      bool go_on = true;
      EncodedLines encoded;
      for (std::size_t i = range.begin; i < range.end; ++i, ++done) {
        if (job.stop_requested()) {
          go_on = false;
          break;
        }
        if (i == part.lost) {
          ReportLostLine(records[record_at(range, i)].position());
          go_on = false;
          break;
        }
        if (part.written[done] != 0) {
          encoded.Add(part.replaced[done]);
          ++written;
          rate.AfterLine(static_cast<std::uint32_t>(written));
        }
        job.StepProgress(i, count, last);
      }
      const std::size_t bytes = done == 0 ? 0 : part.ends[done - 1];
      // A failed write is reported when the file is closed.
      if (!pass.WriteBytes(std::string_view(part.output).substr(0, bytes), encoded)) return false;
      return go_on;
    };
    // The merged places: the pipeline asks for one range at a time.
    bool merge_failed = false;
    auto merged_ranges = [this, &merge_failed, next = std::size_t{0}](ItemRange& range) mutable {
      if (!runs->Next(kChunkItems, range.records)) {
        merge_failed = true;
        return false;
      }
      if (range.records.empty()) return false;
      range.begin = next;
      range.end = next + range.records.size();
      next = range.end;
      return true;
    };
    OrderedChunkPipeline<WrittenPart, ItemRange> pipeline(job.worker_count());
    const bool ran = merged ? pipeline.Run(merged_ranges, work, deliver)
                            : pipeline.Run(Ranges(count), work, deliver);
    if (!ran) OutOfMemory();
    if (merge_failed) ReportSortFileFailure(ids::kCannotReadSortFile);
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
  const SortKey sort_type = options.sort_type;
  job.SetStatus(ids::kProcessingSourceFileStatus);
  pass.StartClock();
  const std::uint32_t collect_start = pass.start_tick();

  // Lines are read back through a mapping of the source: in file order while
  // collecting, in key order while writing.
  MappedListFile text;
  if (!text.Open(job.source_path(), job.codec())) {
    job.LogFailure(text.error(), ids::kCannotOpenSourceFile, job.source_path());
    if (text.error() == ENOMEM) job.job().NoteOutOfMemory();  // no room for the mapping
    return pass.CloseAndCommit(false);
  }
  // The keys' share of the budget; no more than the address space holds.
  const std::size_t budget = static_cast<std::size_t>(
      std::min<std::uint64_t>(job.memory_budget(), std::numeric_limits<std::size_t>::max()));
  SortRun run(job, pass, text, options.reverse, budget);
  run.Collect(sort_type, remove_dupes, collect_start);
  job.SetProgress(100);
  job.Log(ids::kLoadTime, SecondsSince(collect_start));
  job.Log(ids::kTotalLoaded, static_cast<int>(distinct), static_cast<int>(run.skipped));

  bool sorted = false;
  std::uint32_t sort_start = 0;
  if (run.complete && run.key_count() < 2) {
    job.Log(ids::kNothingToSort);
    run.complete = false;  // nothing to commit
  } else if (run.complete && !job.stop_requested()) {
    sort_start = TickCount();
    sorted = true;
    job.SetStatus(ids::kSorting);
    job.Log(ids::kSorting);
    run.Sort();
    job.SetStatus(ids::kSortingDone);
    job.Log(ids::kSortTime, SecondsSince(sort_start));

    if (run.complete && !job.stop_requested()) {
      job.SetStatus(ids::kSavingResultFile);
      job.Log(ids::kSavingToTempFile);
      const std::uint64_t written = run.Write(sort_start);
      // The summary counts what was written, also after a stop; but a line
      // lost or a failed write (closing the files tells of it now) leaves no
      // result to speak of.
      if (run.complete && pass.Close()) {
        job.Log(ids::kLinesSaved, written);
        job.Log(ids::kDuplicatesFiltered, static_cast<int>(run.skipped));
        // Lines without an address are not among the records: the lines read
        // are not counted here.
        JobTally& tally = job.tally();
        tally.lines_written = written;
        tally.duplicates_removed = run.skipped;
      }
    }
  }

  job.SetProgress(100);
  job.Log(ids::kSaveTime, SecondsSince(sorted ? sort_start : collect_start));
  text.Close();
  run.keys.Clear();
  if (run.runs) run.runs->Close();
  // A stop, an unreadable line, a failed write or a changed source: nothing
  // is moved and the temporary file goes.
  return pass.CloseAndCommit(run.complete);
}

}  // namespace plk
