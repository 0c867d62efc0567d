#include "actions/sort_list.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "actions/external_path.h"
#include "actions/sort_key.h"
#include "actions/sort_key_runs.h"
#include "actions/sort_key_table.h"
#include "actions/sort_line_runs.h"
#include "actions/source_pass.h"
#include "address/formatter.h"
#include "address/parser.h"
#include "app/text.h"
#include "app/user_folders.h"
#include "lists/address_map.h"
#include "lists/line_chunk_source.h"
#include "lists/line_end.h"
#include "lists/list_file.h"
#include "lists/mapped_list_file.h"
#include "lists/ordered_chunk_pipeline.h"
#include "lists/packed_address_line.h"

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

// Beyond the memory budget, by address: the list is read once, in chunks,
// and every valid line goes with its key and its number into runs sorted in
// memory and kept in spill files (SortLineRuns); the result is written from
// the merge of the runs. No record array, no second read of the list, no
// cache. The duplicates of an address meet in the merge: equal keys come
// together, the earliest line first.
//
// The log tells what the in-memory run tells, in its order; the lines that
// need the whole list's counts (its distinct addresses) come once the merge
// has seen them all, so they are held until then. Statuses and progress are
// reported as the work goes.
class StreamedSort {
 public:
  StreamedSort(JobContext& job, bool descending, bool remove_dupes, std::size_t budget)
      : job_(job),
        descending_(descending),
        remove_dupes_(remove_dupes),
        details_(job.detail_logging()),
        syntax_(job.address_syntax()),
        codec_(*job.codec()),
        workers_(job.worker_count() == 0 ? 1 : job.worker_count()),
        run_limit_(std::max<std::size_t>(budget / 2, kMinRunBytes)),
        runs_(job.fs(),
              std::clamp<std::size_t>(budget / (4 * (SortLineRuns::kDefaultMaxRuns + 1)),
                                      kMinRunBuffer, kMaxRunBuffer),
              descending),
        duplicates_(job.fs(), kMinRunBuffer, false),
        duplicate_limit_(std::max<std::size_t>(budget / 16, kMinRunBytes)),
        buffers_(workers_) {}

  bool Run() {
    const std::u16string& path = job_.source_path();
    // Opened as the loader opens a list it caches: its line ends and its
    // length are known before the runs begin.
    CStdioFileEx list(job_.codec(), &job_.fs());
    if (!list.Open(
            path, CStdioFileEx::modeRead | CStdioFileEx::shareDenyWrite | CStdioFileEx::typeText)) {
      job_.LogFailure(list.error(), ids::kCannotOpenFileForCache, path);
      return false;
    }
    const std::int64_t length = list.GetLength();
    if (length <= 0) {
      job_.Log(ids::kEmptyFile, path);
      return false;
    }
    {
      std::u16string first;
      list.ReadLine(first);
      line_end_ = list.line_end();
    }
    job_.NoteListRead(path);
    job_.SetStatus(ids::kCachingFile);
    job_.Log(ids::kCachingFileNamed, path);
    const std::uint32_t start = TickCount();
    job_.SetStatus(ids::kProcessingSourceFileStatus);
    const bool parsed = Parse(length, start);
    parse_seconds_ = SecondsSince(start);
    list.Close();
    if (!parsed) return Finish(Stage::kParse);
    if (number_ == 0 || job_.stop_requested()) return Finish(Stage::kParse);

    // Sort: the last run, and the merge begins.
    sort_start_ = TickCount();
    job_.SetStatus(ids::kSorting);
    if (!SpillRun()) return Finish(Stage::kSort);
    ReleaseRunMemory();
    if (!runs_.StartMerge()) {
      failure_ = ids::kCannotReadSortFile;
      failed_runs_ = &runs_;
      return Finish(Stage::kSort);
    }
    job_.SetStatus(ids::kSortingDone);
    if (job_.stop_requested()) return Finish(Stage::kSort);

    job_.SetStatus(ids::kSavingResultFile);
    // Created now, told where the in-memory run tells of it.
    if (!job_.CreateTempFile(temp_path_, temp_, false)) return Finish(Stage::kSort, false);
    temp_.SetLineEnd(line_end_);
    Write();
    return Finish(Stage::kWrite);
  }

 private:
  enum class Stage { kParse, kSort, kWrite };

  static constexpr std::size_t kMinRunBytes = std::size_t{64} << 10;
  static constexpr std::size_t kMinRunBuffer = std::size_t{4} << 10;
  static constexpr std::size_t kMaxRunBuffer = std::size_t{1} << 20;
  // Bytes a line takes in a run in memory beside its key and its text: its
  // number, where its text ends, the sort's merge buffer.
  static constexpr std::size_t kLineOverhead = 4 + sizeof(std::size_t) + kSortBufferPerKey;

  // What a worker made of one chunk of the list.
  struct ParsedChunk {
    SortKeyTable keys;                   // of the valid lines, in order
    std::string lines;                   // their bytes
    std::vector<std::size_t> line_ends;  // where each ends in `lines`
    std::vector<std::uint8_t> valid;     // per line of the chunk
    std::u16string invalid;              // the invalid lines' texts (detail lines)
    std::vector<std::size_t> invalid_ends;

    void Reset() {
      keys.Reset();
      lines.clear();
      line_ends.clear();
      valid.clear();
      invalid.clear();
      invalid_ends.clear();
    }
  };

  // Lines in merged order, without the dropped duplicates.
  struct MergedRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string lines;
    std::vector<std::size_t> ends;
  };

  struct WorkerBuffers {
    std::u16string line;
    std::u16string out;
  };

  // Parses the list into runs. False after a failure (kept in failure_), a
  // stop or when memory ran out.
  bool Parse(std::int64_t length, std::uint32_t start) {
    LineChunkSource source(job_.fs());
    if (!source.Open(job_.source_path())) {
      read_failed_ = true;
      return false;
    }
    utf16_ = source.utf16();
    const bool cr_list = source.cr_list();
    auto work = [&](unsigned worker, const LineChunk& chunk, ParsedChunk& part) {
      part.Reset();
      std::u16string& text = buffers_[worker].line;
      LineChunkLines lines(chunk, utf16_, codec_, cr_list);
      std::string_view bytes;
      while (lines.NextBytes(bytes)) {
        lines.Decode(bytes, text);
        AddressLine record;
        if (ParseLine(text, record, nullptr, syntax_) && PackedAddressLine::Fits(record)) {
          const SortKeySpan span = FindSortKey(SortKey::kAddress, text, record);
          part.keys.Add(std::u16string_view(text).substr(span.offset, span.length), 0);
          part.lines.append(bytes);
          part.line_ends.push_back(part.lines.size());
          part.valid.push_back(1);
        } else {
          part.valid.push_back(0);
          if (details_) {
            part.invalid.append(text);
            part.invalid_ends.push_back(part.invalid.size());
          }
        }
      }
    };

    RateStatus rate(job_.job(), ids::kProcessingFileRate, start);
    int last = -1;
    std::uint32_t line_number = 0;
    bool went_on = true;
    auto deliver = [&](const LineChunk& chunk, ParsedChunk& part) {
      if (!reserved_ && !part.line_ends.empty()) ReserveRun(part);
      std::size_t key = 0;
      std::size_t invalid = 0;
      for (const std::uint8_t valid : part.valid) {
        ++line_number;
        if (valid == 0) {
          ++invalid_lines_;
          if (details_) {
            const std::size_t from = invalid == 0 ? 0 : part.invalid_ends[invalid - 1];
            job_.LogDetail(
                ids::kDetailInvalid, static_cast<int>(line_number),
                std::u16string_view(part.invalid).substr(from, part.invalid_ends[invalid] - from));
            ++invalid;
          }
          continue;
        }
        ++number_;
        const std::size_t from = key == 0 ? 0 : part.line_ends[key - 1];
        if (!keys_.AddFrom(part.keys, key, static_cast<std::uint32_t>(numbers_.size()))) {
          failure_ = ids::kListTooLargeToSort;
          went_on = false;
          return false;
        }
        numbers_.push_back(number_);
        lines_.append(std::string_view(part.lines).substr(from, part.line_ends[key] - from));
        line_ends_.push_back(lines_.size());
        ++key;
        rate.AfterLine(number_);
        if (RunBytes() >= run_limit_ && keys_.size() >= kMinRunKeys && !SpillRun()) {
          went_on = false;
          return false;
        }
      }
      job_.StepProgress(static_cast<std::uint64_t>(chunk.begin) + chunk.bytes.size(),
                        static_cast<std::uint64_t>(length), last);
      job_.WaitWhilePaused();
      return !job_.stop_requested();
    };
    OrderedChunkPipeline<ParsedChunk> pipeline(job_.worker_count());
    if (!pipeline.Run([&](LineChunk& chunk) { return source.Next(chunk); }, work, deliver)) {
      job_.job().NoteOutOfMemory();
      return false;
    }
    if (source.failed()) {
      read_failed_ = true;
      return false;
    }
    job_.SetProgress(100);
    return went_on && !job_.stop_requested();
  }

  // Room for a run, judged by the lines of the first chunk, so that the
  // run's buffers do not grow (for a while twice their size) as it fills.
  void ReserveRun(const ParsedChunk& part) {
    reserved_ = true;
    const std::size_t count = part.line_ends.size();
    const double per_line = static_cast<double>(part.keys.bytes_used() + part.lines.size()) /
                                static_cast<double>(count) +
                            static_cast<double>(kLineOverhead);
    const auto lines =
        static_cast<std::size_t>(static_cast<double>(run_limit_) / per_line * 1.05) + 16;
    const std::size_t line_bytes = part.lines.size() / count + 1;
    keys_.Reserve(lines, line_bytes);
    numbers_.reserve(lines);
    line_ends_.reserve(lines);
    lines_.reserve(lines * line_bytes + line_bytes * 64);
  }

  std::size_t RunBytes() const {
    return keys_.bytes_used() + lines_.size() + keys_.size() * kLineOverhead;
  }

  // Sorts the lines in memory and writes them as one more run: the workers
  // encode the entries in pieces, which are written in order.
  bool SpillRun() {
    if (keys_.size() == 0) return true;
    if (!keys_.Sort(descending_, job_.worker_count())) {
      job_.job().NoteOutOfMemory();
      return false;
    }
    auto stop = [this] { return job_.stop_requested(); };
    if (!runs_.BeginRun(stop)) {
      if (!runs_.stopped()) {
        failure_ = ids::kCannotWriteSortFile;
        failed_runs_ = &runs_;
      }
      return false;
    }
    struct Piece {
      std::string bytes;
      std::string key;
      std::string previous;
    };
    auto work = [this](unsigned, const ItemRange& range, Piece& piece) {
      piece.bytes.clear();
      piece.previous.clear();
      if (range.begin > 0) keys_.AppendKeyBytes(range.begin - 1, piece.previous);
      for (std::size_t i = range.begin; i < range.end; ++i) {
        const std::uint32_t local = keys_.record(i);
        piece.key.clear();
        keys_.AppendKeyBytes(i, piece.key);
        const std::size_t from = local == 0 ? 0 : line_ends_[local - 1];
        SortLineRuns::EncodeEntry(
            piece.bytes, piece.previous,
            SortLineRuns::Entry{numbers_[local], piece.key,
                                std::string_view(lines_).substr(from, line_ends_[local] - from)});
        piece.previous.swap(piece.key);
      }
    };
    bool written = true;
    auto deliver = [&](const ItemRange& range, Piece& piece) {
      if (!runs_.AppendEncoded(piece.bytes, range.end - range.begin)) {
        written = false;
        return false;
      }
      return !job_.stop_requested();
    };
    OrderedChunkPipeline<Piece, ItemRange> pipeline(job_.worker_count());
    if (!pipeline.Run(SortRun::Ranges(keys_.size()), work, deliver)) {
      job_.job().NoteOutOfMemory();
      return false;
    }
    if (!written) {
      failure_ = ids::kCannotWriteSortFile;
      failed_runs_ = &runs_;
      return false;
    }
    if (job_.stop_requested()) return false;
    runs_.EndRun();
    keys_.Reset();
    numbers_.clear();
    lines_.clear();
    line_ends_.clear();
    return true;
  }

  void ReleaseRunMemory() {
    keys_.Clear();
    std::vector<std::uint32_t>().swap(numbers_);
    std::string().swap(lines_);
    std::vector<std::size_t>().swap(line_ends_);
  }

  // The address of a line of the list, parsed again; empty when it has none.
  std::u16string_view AddressOf(std::string_view bytes, std::u16string& text) const {
    DecodeListLine(bytes.data(), bytes.size(), utf16_, codec_, text);
    AddressLine record;
    if (!ParseLine(text, record, nullptr, syntax_)) return {};
    return AddressText(record, text);
  }

  // Whether the line `bytes`, whose key equals the key of the lines of the
  // group at hand, holds the address of one of the group's kept lines: the
  // comparison the loader makes, letter case aside.
  bool SameAsGroup(std::string_view bytes) {
    if (!utf16_ && group_ascii_ && IsPlainAscii(bytes)) return true;  // equal keys: same address
    const std::u16string_view address = AddressOf(bytes, line_);
    for (std::size_t g = 0; g < group_size_; ++g) {
      const std::u16string_view kept = AddressOf(group_lines_[g], other_line_);
      if (job_.SameAddressText(address, kept)) return true;
    }
    return false;
  }

  // Takes the next merged entry into the group of its key; true when it is
  // a later line of an address already kept.
  bool IsDuplicate(const SortLineRuns::Entry& entry) {
    if (have_group_ && entry.key == group_key_ && SameAsGroup(entry.line)) return true;
    if (!have_group_ || entry.key != group_key_) {
      have_group_ = true;
      group_key_.assign(entry.key);
      group_size_ = 0;
      group_ascii_ = true;
    }
    if (group_size_ == group_lines_.size()) group_lines_.emplace_back();
    group_lines_[group_size_++].assign(entry.line);
    group_ascii_ = group_ascii_ && IsPlainAscii(entry.line);
    ++distinct_;
    return false;
  }

  // A dropped duplicate, for its detail line in line order.
  bool NoteDuplicate(const SortLineRuns::Entry& entry) {
    dropped_numbers_.push_back(entry.number);
    dropped_lines_.append(entry.line);
    dropped_ends_.push_back(dropped_lines_.size());
    if (dropped_lines_.size() + dropped_numbers_.size() * 16 < duplicate_limit_) return true;
    return SpillDuplicates();
  }

  // The duplicates noted, in line order: as one run, or as they are.
  std::vector<std::size_t> DuplicateOrder() const {
    std::vector<std::size_t> order(dropped_numbers_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
      return dropped_numbers_[a] < dropped_numbers_[b];
    });
    return order;
  }

  std::string_view DroppedLine(std::size_t i) const {
    const std::size_t from = i == 0 ? 0 : dropped_ends_[i - 1];
    return std::string_view(dropped_lines_).substr(from, dropped_ends_[i] - from);
  }

  bool SpillDuplicates() {
    const std::vector<std::size_t> order = DuplicateOrder();
    const bool added = duplicates_.AddRun(
        order.size(),
        [&](std::size_t i, SortLineRuns::Entry& entry) {
          const std::uint32_t number = dropped_numbers_[order[i]];
          key_.assign({static_cast<char>(number >> 24), static_cast<char>((number >> 16) & 0xFF),
                       static_cast<char>((number >> 8) & 0xFF), static_cast<char>(number & 0xFF)});
          entry.number = number;
          entry.key = key_;
          entry.line = DroppedLine(order[i]);
        },
        [] { return false; });
    if (!added) {
      failure_ = ids::kCannotWriteSortFile;
      failed_runs_ = &duplicates_;
      return false;
    }
    dropped_numbers_.clear();
    dropped_lines_.clear();
    dropped_ends_.clear();
    return true;
  }

  // The detail lines of the dropped duplicates, in line order.
  bool LogDuplicates() {
    std::u16string text;
    if (duplicates_.runs() == 0) {
      for (const std::size_t i : DuplicateOrder()) {
        const std::string_view line = DroppedLine(i);
        DecodeListLine(line.data(), line.size(), utf16_, codec_, text);
        job_.LogDetail(ids::kDetailDuplicate, static_cast<int>(dropped_numbers_[i]), text);
      }
      return true;
    }
    if (!SpillDuplicates() || !duplicates_.StartMerge()) {
      if (failure_ == 0) {
        failure_ = ids::kCannotReadSortFile;
        failed_runs_ = &duplicates_;
      }
      return false;
    }
    for (;;) {
      SortLineRuns::Entry entry;
      bool done = false;
      if (!duplicates_.Next(entry, &done)) {
        failure_ = ids::kCannotReadSortFile;
        failed_runs_ = &duplicates_;
        return false;
      }
      if (done) return true;
      DecodeListLine(entry.line.data(), entry.line.size(), utf16_, codec_, text);
      job_.LogDetail(ids::kDetailDuplicate, static_cast<int>(entry.number), text);
    }
  }

  // Write: the merged lines, each parsed again and formatted as in memory.
  void Write() {
    const std::string_view line_end = LineEndBytes(line_end_);
    const bool copy_bare_lines =
        job_.worker_count() > 1 && !utf16_ && codec_.code_page() == kCodePageUtf8;
    auto work = [&](unsigned worker, const MergedRange& range, WrittenPart& part) {
      part.Reset();
      WorkerBuffers& buffer = buffers_[worker];
      for (std::size_t i = 0; i < range.ends.size(); ++i) {
        const std::size_t from = i == 0 ? 0 : range.ends[i - 1];
        std::string_view bytes = std::string_view(range.lines).substr(from, range.ends[i] - from);
        DecodeListLine(bytes.data(), bytes.size(), utf16_, codec_, buffer.line);
        AddressLine record;
        const bool parsed = ParseLine(buffer.line, record, nullptr, syntax_);
        if (copy_bare_lines && parsed) {
          std::string_view content = bytes;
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
        const bool fits = parsed && job_.FormatLine(record, buffer.line, buffer.out);
        std::size_t replaced = 0;
        if (fits) {
          replaced = codec_.Encode(buffer.out, part.output);
          part.output.append(line_end);
        }
        part.ends.push_back(part.output.size());
        part.written.push_back(fits ? 1 : 0);
        part.replaced.push_back(static_cast<std::uint32_t>(replaced));
      }
    };

    RateStatus rate(job_.job(), ids::kSavingFileRate, sort_start_);
    const std::uint64_t count = runs_.entries();
    int last = -1;
    auto deliver = [&](const MergedRange& range, WrittenPart& part) {
      std::size_t done = 0;
      bool go_on = true;
      EncodedLines encoded;
      for (std::size_t i = range.begin; i < range.end; ++i, ++done) {
        if (job_.stop_requested()) {
          go_on = false;
          break;
        }
        if (part.written[done] != 0) {
          encoded.Add(part.replaced[done]);
          ++written_;
          rate.AfterLine(static_cast<std::uint32_t>(written_));
        }
        job_.StepProgress(i, count, last);
      }
      const std::size_t bytes = done == 0 ? 0 : part.ends[done - 1];
      // A failed write is reported when the file is closed.
      if (!temp_.WriteEncoded(std::string_view(part.output).substr(0, bytes), encoded)) {
        write_failed_ = true;
        return false;
      }
      return go_on;
    };
    // The merged lines: the pipeline asks for one range at a time, in order.
    bool merge_failed = false;
    auto read = [&, next = std::size_t{0}](MergedRange& range) mutable {
      range.lines.clear();
      range.ends.clear();
      while (range.ends.size() < kChunkItems) {
        SortLineRuns::Entry entry;
        bool done = false;
        if (!runs_.Next(entry, &done)) {
          merge_failed = true;
          return false;
        }
        if (done) break;
        ++merged_;
        if (IsDuplicate(entry) && remove_dupes_) {
          ++skipped_;
          if (details_ && !NoteDuplicate(entry)) {
            merge_failed = true;
            return false;
          }
          if ((skipped_ & 0x3FFFu) == 0 && job_.stop_requested()) return false;
          continue;
        }
        range.lines.append(entry.line);
        range.ends.push_back(range.lines.size());
      }
      if (range.ends.empty()) {
        merge_done_ = true;
        return false;
      }
      range.begin = next;
      range.end = next + range.ends.size();
      next = range.end;
      return true;
    };
    OrderedChunkPipeline<WrittenPart, MergedRange> pipeline(job_.worker_count());
    if (!pipeline.Run(read, work, deliver)) job_.job().NoteOutOfMemory();
    if (merge_failed && failure_ == 0) {
      failure_ = ids::kCannotReadSortFile;
      failed_runs_ = &runs_;
    }
  }

  void LogFailure() {
    if (failure_ == ids::kListTooLargeToSort) {
      job_.Log(ids::kListTooLargeToSort, job_.source_path());
      return;
    }
    job_.LogFailure(failed_runs_->error(), failure_, failed_runs_->path());
    if (failed_runs_->error() == ENOSPC || failed_runs_->error() == EDQUOT) {
      job_.Log(ids::kSortFolderFull, TempFolder());
    }
  }

  // The log of the stages reached, as the in-memory run tells them, and the
  // end: the result committed only after a complete write.
  bool Finish(Stage stage, bool temp_ok = true) {
    // What the loader tells of the list.
    job_.Log(ids::kLoadTime, parse_seconds_);
    job_.Log(ids::kTotalLoaded, static_cast<int>(distinct_), static_cast<int>(invalid_lines_));
    bool complete = true;
    if (read_failed_) {
      job_.Log(ids::kCannotReadFile, job_.source_path());
      complete = false;
    } else if (stage == Stage::kParse && failure_ != 0) {
      LogFailure();
      complete = false;
    } else if (number_ == 0 || (stage == Stage::kParse && job_.stop_requested())) {
      complete = false;
    }
    if (!complete || job_.job().out_of_memory()) {
      if (stage == Stage::kParse && !job_.stop_requested() && !job_.job().out_of_memory()) {
        // nothing more to tell
      }
      runs_.Close();
      return false;
    }
    job_.Log(ids::kListNotCachedOverBudget, job_.source_path());
    job_.Log(ids::kProcessingSourceFile, job_.source_path());
    if (!temp_path_.empty()) job_.Log(ids::kTempFileCreated);
    // What the sort tells.
    const bool merged = stage == Stage::kWrite && merge_done_ && failure_ == 0;
    if (details_ && remove_dupes_ && !LogDuplicates()) complete = false;
    job_.Log(ids::kLoadTime, parse_seconds_);
    job_.Log(ids::kTotalLoaded, static_cast<int>(distinct_), static_cast<int>(skipped_));
    const std::uint64_t kept = merged ? merged_ - (remove_dupes_ ? skipped_ : 0) : number_;
    if (complete && merged && kept < 2) {
      job_.Log(ids::kNothingToSort);
      complete = false;
      job_.Log(ids::kSaveTime, parse_seconds_);
      temp_.Close();
      runs_.Close();
      return job_.CommitResult(false, true, temp_path_);
    }
    job_.Log(ids::kSorting);
    job_.Log(ids::kSortTime, SecondsSince(sort_start_));
    if (stage == Stage::kSort && failure_ != 0) {
      LogFailure();
      complete = false;
    }
    if (stage == Stage::kWrite) {
      job_.Log(ids::kSavingToTempFile);
      if (failure_ != 0) {
        LogFailure();
        complete = false;
      }
      // Closing the result tells of a failed write (a full disk) too.
      const bool finished = temp_.is_open() && job_.FinishOutputFile(temp_);
      if (complete && !write_failed_ && finished) {
        job_.Log(ids::kLinesSaved, written_);
        job_.Log(ids::kDuplicatesFiltered, static_cast<int>(skipped_));
        JobTally& tally = job_.tally();
        tally.lines_written = written_;
        tally.duplicates_removed = skipped_;
      } else {
        complete = false;
      }
    } else {
      complete = false;
    }
    job_.SetProgress(100);
    job_.Log(ids::kSaveTime, SecondsSince(sort_start_));
    runs_.Close();
    duplicates_.Close();
    if (temp_.is_open()) temp_.Close();
    if (!temp_ok || temp_path_.empty()) return false;
    if (complete && !job_.stop_requested() && !job_.ListsUnchanged()) {
      return job_.KeepResult(temp_path_);
    }
    return job_.CommitResult(complete && merged, true, temp_path_);
  }

  JobContext& job_;
  const bool descending_;
  const bool remove_dupes_;
  const bool details_;
  const AddressSyntax syntax_;
  const TextCodec& codec_;
  const unsigned workers_;
  const std::size_t run_limit_;
  SortLineRuns runs_;
  SortLineRuns duplicates_;
  const std::size_t duplicate_limit_;
  std::vector<WorkerBuffers> buffers_;
  LineEnd line_end_ = LineEnd::kCrLf;
  bool utf16_ = false;
  bool reserved_ = false;

  // The run being filled.
  SortKeyTable keys_;  // records: the places in numbers_ and line_ends_
  std::vector<std::uint32_t> numbers_;
  std::string lines_;
  std::vector<std::size_t> line_ends_;
  std::string key_;  // scratch

  // The group of equal keys at hand in the merge.
  bool have_group_ = false;
  std::string group_key_;
  std::vector<std::string> group_lines_;  // its kept lines
  std::size_t group_size_ = 0;
  bool group_ascii_ = true;
  std::u16string line_;
  std::u16string other_line_;

  // Dropped duplicates not yet in a run.
  std::vector<std::uint32_t> dropped_numbers_;
  std::string dropped_lines_;
  std::vector<std::size_t> dropped_ends_;

  CStdioFileEx temp_{job_.codec(), &job_.fs()};
  std::u16string temp_path_;

  std::uint32_t number_ = 0;  // valid lines
  std::uint64_t invalid_lines_ = 0;
  std::uint64_t distinct_ = 0;
  std::uint64_t merged_ = 0;
  std::uint64_t skipped_ = 0;
  std::uint64_t written_ = 0;
  std::uint32_t sort_start_ = 0;
  double parse_seconds_ = 0;
  int failure_ = 0;
  const SortLineRuns* failed_runs_ = nullptr;
  bool read_failed_ = false;
  bool write_failed_ = false;
  bool merge_done_ = false;
};

}  // namespace

bool SortList(JobContext& job) {
  // Beyond the memory budget, a sort by address streams the list through
  // sorted runs of its lines, without loading it.
  {
    const SortOptions options = job.options<SortOptions>();
    if (options.sort_type == SortKey::kAddress && NeedsExternalPath(job, job.source_path())) {
      const std::size_t budget = static_cast<std::size_t>(
          std::min<std::uint64_t>(job.memory_budget(), std::numeric_limits<std::size_t>::max()));
      StreamedSort sort(job, options.reverse, options.remove_dupes, budget);
      return sort.Run();
    }
  }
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
