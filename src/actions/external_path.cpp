#include "actions/external_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "actions/exclude_list.h"
#include "actions/line_mark_merge.h"
#include "actions/line_pass.h"
#include "actions/make_rich.h"
#include "actions/remove_duplicates.h"
#include "actions/source_pass.h"
#include "actions/spilled_partitions.h"
#include "app/text.h"
#include "engine/memory_budget.h"
#include "lists/address_map.h"
#include "lists/job_clock.h"
#include "lists/line_chunk_source.h"
#include "lists/list_file.h"
#include "lists/list_parse_target.h"
#include "lists/mapped_list_file.h"
#include "lists/ordered_chunk_pipeline.h"

namespace plk {

namespace {

// The first bytes of a list that tell its average line length.
constexpr std::size_t kSampleBytes = std::size_t{1} << 20;
// The shortest line that holds an address ("a@b.cd" and its line end).
constexpr std::uint64_t kShortestAddressLine = 6;
// Spilled lines read back at a time; stop and pause are looked at between.
constexpr std::size_t kReadBatch = 4096;
// A part's lines lie all over the list, and each address compared is read
// again through the list's mapping, the kernel mapping up to 16 neighbouring
// pages at each read: the list's pages resident are looked at every few
// lines resolved (by all the parts being resolved together) and let go once
// they pass the budget's room for them (PagesRoom). Without a reading of the
// pages resident, they go every kReleasePagesEvery lines.
constexpr std::uint32_t kReleasePagesEvery = 32768;
// The most bytes one line resolved may map (16 pages of 4 KiB around it).
constexpr std::uint64_t kBytesMappedPerRead = 64 * 1024;

// The bytes of file pages resident in this process (the lists' mapped pages
// among them, and the program's own), from /proc/self/statm; 0 when it
// cannot be read.
std::uint64_t ResidentFileBytes() {
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128];
  const ssize_t got = ::read(fd, text, sizeof(text) - 1);
  ::close(fd);
  if (got <= 0) return 0;
  text[got] = '\0';
  unsigned long long size = 0, resident = 0, shared = 0;
  if (std::sscanf(text, "%llu %llu %llu", &size, &resident, &shared) != 3) return 0;
  const long page = ::sysconf(_SC_PAGESIZE);
  return page > 0 ? shared * static_cast<std::uint64_t>(page) : 0;
}

// What the spill of one list found.
struct ListSpill {
  std::uint32_t lines = 0;
  std::uint32_t skipped = 0;  // lines without a valid address
  std::uint64_t spilled = 0;  // lines with one
  bool opened = false;
  bool read_ok = true;
  FileStatus stamp;
};

// A spill file's failure, told with the system's reason.
void LogSpillFailure(JobContext& job, int error, const std::u16string& path) {
  job.LogFailure(error, ids::kCannotWriteSpillFile, path);
}

// What a worker made of one chunk of a list being spilled: its lines parsed
// and sorted by part (in line order), and the lines without a valid address.
struct SpilledChunk {
  struct Invalid {
    std::uint32_t line;  // within the chunk, from 0
    std::size_t text;    // in `texts`
    std::size_t length;
  };
  std::vector<std::vector<SpilledLine>> parts;
  std::vector<std::uint32_t> offsets;  // of each line in the chunk
  std::vector<Invalid> invalid;
  std::u16string texts;
};

// The list's progress is told, and pause and stop looked at, every this many
// lines.
constexpr std::uint32_t kSpillCheckEvery = 1024;

// Parses the list at `path` in chunks on the job's workers and spreads its
// valid lines over `parts`, each part's lines in line order. As the loaded
// list (`loaded`) it logs what the loader logs while it parses (the list
// named, its invalid lines as INV detail lines); as the source it logs
// nothing and a list that cannot be opened spills nothing (the source pass
// tells of it later). False, with the reason logged, when the loaded list
// cannot be used, a spill file cannot be written, or the job was stopped.
bool SpillList(JobContext& job, const std::u16string& path, bool loaded, SpilledPartitions& parts,
               ListSpill& spill) {
  CStdioFileEx list(job.codec(), &job.fs());
  if (!list.Open(path,
                 CStdioFileEx::modeRead | CStdioFileEx::shareDenyWrite | CStdioFileEx::typeText)) {
    if (!loaded) return true;
    job.LogFailure(list.error(), ids::kCannotOpenFileForCache, path);
    return false;
  }
  const std::int64_t length = list.GetLength();
  if (length <= 0) {
    if (!loaded) return true;
    job.Log(ids::kEmptyFile, path);
    return false;
  }
  spill.opened = true;
  spill.stamp = job.fs().Stat(PathFromUtf16(path));
  job.SetStatus(ids::kSpillingList);
  if (loaded) job.Log(ids::kCachingFileNamed, path);
  if (const int rc = parts.Create(); rc != 0) {
    LogSpillFailure(job, rc, parts.failed_path());
    return false;
  }
  // The list stays open (and its writers kept out) while its chunks are read.
  LineChunkSource source(job.fs());
  if (!source.Open(path)) {
    spill.read_ok = false;
    list.Close();
    return true;
  }
  const bool utf16 = source.utf16();
  const bool cr_list = source.cr_list();
  const TextCodec& codec = *job.codec();
  const bool keep_invalid = loaded && job.detail_logging();
  const unsigned part_count = parts.size();
  std::vector<std::u16string> buffers(std::max(job.worker_count(), 1u));

  auto work = [&](unsigned worker, const LineChunk& chunk, SpilledChunk& out) {
    out.parts.resize(part_count);
    for (auto& part : out.parts) part.clear();
    out.offsets.clear();
    out.invalid.clear();
    out.texts.clear();
    std::u16string& text = buffers[worker];
    LineChunkLines lines(chunk, utf16, codec, cr_list);
    while (lines.Next(text)) {
      const auto index = static_cast<std::uint32_t>(out.offsets.size());
      out.offsets.push_back(static_cast<std::uint32_t>(lines.offset()));
      SpilledLine line;
      line.record.position = lines.position();
      if (job.ParseLine(text, line.record)) {
        out.parts[parts.PartOf(line.record.key)].push_back(line);
      } else {
        out.invalid.push_back({index, out.texts.size(), keep_invalid ? text.size() : 0});
        if (keep_invalid) out.texts.append(text);
      }
    }
  };
  int last = -1;
  bool write_failed = false;
  auto deliver = [&](const LineChunk& chunk, SpilledChunk& out) {
    const std::uint32_t base = spill.lines;
    const auto count = static_cast<std::uint32_t>(out.offsets.size());
    for (unsigned p = 0; p < part_count; ++p) {
      std::vector<SpilledLine>& part = out.parts[p];
      if (part.empty()) continue;
      if (parts.AddToPart(p, part.data(), part.size()) != 0) {
        write_failed = true;
        return false;
      }
      spill.spilled += part.size();
    }
    spill.skipped += static_cast<std::uint32_t>(out.invalid.size());
    // The detail lines, the progress and the stop in line order, as a parse
    // line by line meets them.
    std::size_t next_invalid = 0;
    std::uint32_t check = (base / kSpillCheckEvery + 1) * kSpillCheckEvery - base;  // from 1
    for (;;) {
      const std::uint32_t invalid_at =
          next_invalid < out.invalid.size() ? out.invalid[next_invalid].line + 1 : count + 1;
      if (invalid_at > count && check > count) break;
      if (invalid_at <= check) {
        if (keep_invalid) {
          const SpilledChunk::Invalid& bad = out.invalid[next_invalid];
          job.LogDetail(ids::kDetailInvalid, static_cast<int>(base + invalid_at),
                        std::u16string_view(out.texts.data() + bad.text, bad.length));
        }
        ++next_invalid;
        continue;
      }
      const std::int64_t position = chunk.begin + out.offsets[check - 1];
      job.StepProgress(static_cast<std::uint64_t>(position), static_cast<std::uint64_t>(length),
                       last);
      job.WaitWhilePaused();
      if (job.stop_requested()) {
        spill.lines = base + check;
        return false;
      }
      check += kSpillCheckEvery;
    }
    spill.lines = base + count;
    return true;
  };
  OrderedChunkPipeline<SpilledChunk> pipeline(job.worker_count());
  if (!pipeline.Run([&](LineChunk& chunk) { return source.Next(chunk); }, work, deliver)) {
    job.job().NoteOutOfMemory();
    return false;
  }
  if (write_failed || parts.error() != 0) {
    LogSpillFailure(job, parts.error(), parts.failed_path());
    return false;
  }
  spill.read_ok = !source.failed();
  list.Close();
  if (job.stop_requested()) return false;
  for (unsigned p = 0; p < parts.size(); ++p) {
    if (const int rc = parts.part(p).StartReading(); rc != 0) {
      LogSpillFailure(job, rc, parts.part(p).path());
      return false;
    }
  }
  return true;
}

// Calls f(line) for every spilled line of `part`, in the order spilled, until
// f returns an errno value; `go_on()` is asked between batches and false
// ends the reading. 0, that value or the part's, or -1 when go_on() ended it.
template <typename F, typename GoOn>
int ForEachSpilled(SpillFile& part, std::vector<SpilledLine>& batch, F&& f, GoOn&& go_on) {
  batch.resize(kReadBatch);
  for (;;) {
    std::size_t got = 0;
    if (const int rc = part.Read(batch.data(), batch.size(), &got); rc != 0) return rc;
    if (got == 0) return 0;
    for (std::size_t i = 0; i < got; ++i) {
      if (const int rc = f(batch[i]); rc != 0) return rc;
    }
    if (!go_on()) return -1;
  }
}

// The distinct addresses of one part of the loaded list, as the loader's
// table holds them: the first record of each address.
//
// Several tables may read one mapping at the same time: each reads lines
// through the mapping's const reads with buffers of its own.
class PartTable {
 public:
  PartTable(const MappedListFile& text, AddressSyntax syntax) : text_(text), syntax_(syntax) {}

  // Takes the next line of the part; true when an earlier line of the part
  // holds the same address (the line is then not added).
  bool Add(const AddressLine& record) {
    const auto index = static_cast<std::uint32_t>(records_.size());
    if (map_.PeekFirst(record.key) == AddressMap::kNotFound) {
      map_.InsertNew(record.key, index);
      records_.push_back(record);
      return false;
    }
    const std::u16string_view address = AddressOf(record, text_, line_);
    const std::uint32_t earlier = map_.FindOrInsert(record.key, index, [&](std::uint32_t other) {
      return Holds(other, record.address_length, address);
    });
    if (earlier != AddressMap::kNotFound) return true;
    records_.push_back(record);
    return false;
  }

  // The index of the record holding the address of `record`, a line of
  // `source`, or AddressMap::kNotFound.
  std::uint32_t Find(const AddressLine& record, const MappedListFile& source) {
    if (map_.PeekFirst(record.key) == AddressMap::kNotFound) return AddressMap::kNotFound;
    const std::u16string_view address = AddressOf(record, source, source_line_);
    return map_.Find(record.key, [&](std::uint32_t other) {
      return Holds(other, record.address_length, address);
    });
  }

  AddressLine record(std::uint32_t index) const { return records_[index]; }
  std::size_t size() const { return records_.size(); }
  void Clear() {
    RecordList().swap(records_);
    map_.Clear();
  }

 private:
  // The address of `record`, read again from `text`; empty when the line
  // cannot be read (it then matches nothing).
  std::u16string_view AddressOf(const AddressLine& record, const MappedListFile& text,
                                std::u16string& line) {
    if (!text.ReadLineAt(record.position, line, bytes_)) return {};
    return AddressText(record, line);
  }

  // Whether record `index` holds `address` (of `length` units), letter case
  // aside, as the loader's table compares (ListParseTarget::SameAddress).
  bool Holds(std::uint32_t index, std::uint32_t length, std::u16string_view address) {
    const AddressLine other = records_[index];
    // Two forms of one international address differ in length.
    if (syntax_ == AddressSyntax::kAscii && other.address_length != length) return false;
    if (!text_.ReadLineAt(other.position, buffer_, bytes_)) return false;
    const std::u16string_view theirs = AddressText(other, buffer_);
    return !theirs.empty() && !address.empty() && SameAddressText(theirs, address, syntax_);
  }

  const MappedListFile& text_;
  AddressSyntax syntax_;
  RecordList records_;
  AddressMap map_;
  std::u16string line_;
  std::u16string source_line_;
  std::u16string buffer_;
  std::string bytes_;
};

// What the action does with one part: `loaded` is the part of the loaded
// list; `source` the same part of the source (exclude and rich).
enum class Resolve { kDuplicates, kExclude, kRich };

// What one thread that resolves parts holds.
struct Resolver {
  std::vector<SpilledLine> batch;
};

// The external path's state: the spilled parts of the loaded list and of the
// source, and the mark files.
class ExternalRun {
 public:
  ExternalRun(JobContext& job, Resolve resolve, const std::u16string& loaded_path)
      : job_(job), resolve_(resolve), loaded_path_(loaded_path) {}

  // Spills the lists and resolves every part; logs what the loader logs.
  // False when the job cannot go on (the reason is logged).
  bool Prepare() {
    const std::uint64_t budget = job_.memory_budget();
    const unsigned lists = resolve_ == Resolve::kDuplicates ? 1 : 2;
    plan_ = PlanSpill(EstimatedLineCount(job_, loaded_path_), budget, lists, job_.worker_count());
    const std::uint32_t start = TickCount();
    job_.NoteListRead(loaded_path_);
    loaded_parts_.emplace(job_.fs(), plan_);
    if (!SpillList(job_, loaded_path_, true, *loaded_parts_, loaded_spill_)) return false;
    if (!loaded_text_.Open(loaded_path_, job_.codec())) return MappingFailed(loaded_text_);
    if (resolve_ != Resolve::kDuplicates) {
      source_parts_.emplace(job_.fs(), plan_);
      if (!SpillList(job_, job_.source_path(), false, *source_parts_, source_spill_)) return false;
      if (source_spill_.opened && !source_text_.Open(job_.source_path(), job_.codec())) {
        return MappingFailed(source_text_);
      }
    }
    resolvers_ = std::vector<Resolver>(std::min(plan_.concurrent, loaded_parts_->size()));
    std::uint64_t distinct = 0;
    if (!ResolveParts(distinct)) return false;
    resolvers_.clear();
    job_.SetProgress(100);
    job_.Log(ids::kLoadTime, SecondsSince(start));
    job_.Log(ids::kTotalLoaded, static_cast<int>(distinct),
             static_cast<int>(loaded_spill_.skipped));
    if (!loaded_spill_.read_ok) {
      job_.Log(ids::kCannotReadFile, loaded_path_);
      return false;
    }
    if (loaded_spill_.spilled == 0 || job_.stop_requested()) return false;
    if (!SameFileVersion(loaded_spill_.stamp, job_.fs().Stat(PathFromUtf16(loaded_path_)))) {
      job_.Log(ids::kFileChanged, loaded_path_);
      return false;
    }
    job_.Log(ids::kListNotCachedOverBudget, loaded_path_);
    for (const auto& marks : marks_) {
      if (const int rc = marks->StartReading(); rc != 0) {
        LogSpillFailure(job_, rc, marks->path());
        return false;
      }
    }
    return true;
  }

  // The marks in line order, for the final pass.
  LineMarkMerge Marks() {
    std::vector<SpillFile*> files;
    for (const auto& marks : marks_) files.push_back(marks.get());
    return LineMarkMerge(std::move(files));
  }

 private:
  bool MappingFailed(MappedListFile& text) {
    job_.LogFailure(text.error(), ids::kCannotReadFile, loaded_path_);
    if (text.error() == ENOMEM) job_.job().NoteOutOfMemory();  // no room for the mapping
    return false;
  }

  // Whether a resolver goes on: false once the job is stopped or another
  // resolver failed; waits while the job is paused.
  bool GoOn() {
    while (job_.paused() && !job_.stop_requested() && !failed_.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !job_.stop_requested() && !failed_.load();
  }

  // Notes the first failure of a resolver (an errno value and its file).
  void Fail(int error, const std::u16string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (error_ == 0) {
      error_ = error;
      failed_path_ = path;
    }
    failed_.store(true);
    changed_.notify_all();
  }

  // Counts a line resolved; every check_every_ lines, the list's pages go
  // when more of them are resident than the budget leaves room for. The
  // mappings are read-only views of the files: a page let go while another
  // resolver reads it is read again from the page cache.
  void CountLine() {
    const std::uint64_t count = lines_resolved_.fetch_add(1, std::memory_order_relaxed) + 1;
    if (count % check_every_ != 0) return;
    if (pages_base_ == 0) {
      if (count % kReleasePagesEvery == 0) ReleasePages();
      return;
    }
    const std::uint64_t resident = ResidentFileBytes();
    if (resident == 0 || resident > pages_base_ + pages_room_) ReleasePages();
  }
  void ReleasePages() {
    loaded_text_.ReleasePages();
    if (source_text_.is_open()) source_text_.ReleasePages();
  }

  // Resolves part `p` with `resolver`: 0, an errno value (noted with Fail),
  // or -1 when the job was stopped.
  int ResolvePart(unsigned p, Resolver& resolver, std::uint64_t& distinct) {
    const NameChange change_type = resolve_ == Resolve::kRich
                                       ? job_.options<RichOptions>().change_type
                                       : NameChange::kOnlyUnnamed;
    SpillFile& marks = *marks_[p];
    PartTable table(loaded_text_, job_.address_syntax());
    auto go_on = [this] { return GoOn(); };
    SpillFile& loaded = loaded_parts_->part(p);
    const int rc = ForEachSpilled(
        loaded, resolver.batch,
        [&](const SpilledLine& line) {
          CountLine();
          const bool duplicate = table.Add(line.record);
          if (duplicate && resolve_ == Resolve::kDuplicates) {
            LineMark mark;
            mark.position = line.record.position;
            return marks.Append(&mark);
          }
          return 0;
        },
        go_on);
    if (rc != 0) {
      if (rc > 0) Fail(rc, marks.error() != 0 ? marks.path() : loaded.path());
      return rc;
    }
    distinct = table.size();
    loaded_parts_->Drop(p);
    if (resolve_ != Resolve::kDuplicates && source_spill_.opened) {
      SpillFile& source = source_parts_->part(p);
      const int src = ForEachSpilled(
          source, resolver.batch,
          [&](const SpilledLine& line) {
            CountLine();
            const std::uint32_t index = table.Find(line.record, source_text_);
            if (index == AddressMap::kNotFound) return 0;
            LineMark mark;
            mark.position = line.record.position;
            if (resolve_ == Resolve::kRich) {
              if (!DonorReplaces(change_type, table.record(index), line.record)) return 0;
              mark.donor = table.record(index);
            }
            return marks.Append(&mark);
          },
          go_on);
      if (src != 0) {
        if (src > 0) Fail(src, marks.error() != 0 ? marks.path() : source.path());
        return src;
      }
      source_parts_->Drop(p);
    }
    table.Clear();
    ReleasePages();
    return 0;
  }

  // Takes parts in turn until none is left, the job is stopped or a
  // resolver failed.
  void ResolveLoop(Resolver& resolver) {
    try {
      for (;;) {
        if (!GoOn()) return;
        const unsigned p = next_part_.fetch_add(1);
        if (p >= loaded_parts_->size()) return;
        std::uint64_t distinct = 0;
        if (ResolvePart(p, resolver, distinct) != 0) return;
        std::lock_guard<std::mutex> lock(mutex_);
        distinct_ += distinct;
        ++resolved_;
        changed_.notify_all();
      }
    } catch (const std::bad_alloc&) {
      out_of_memory_.store(true);
      Fail(ENOMEM, {});
    }
  }

  // Resolves the parts, several at a time on threads of their own (as many
  // as the plan lets side by side), while the job's thread tells the
  // progress.
  bool ResolveParts(std::uint64_t& distinct) {
    job_.SetStatus(ids::kMergingSpillFiles);
    const unsigned part_count = loaded_parts_->size();
    for (unsigned p = 0; p < part_count; ++p) {
      auto marks =
          std::make_unique<SpillFile>(job_.fs(), sizeof(LineMark), plan_.mark_buffer_bytes);
      if (const int rc = marks->Create(); rc != 0) {
        LogSpillFailure(job_, rc, marks->path());
        return false;
      }
      marks_.push_back(std::move(marks));
    }
    // The pages may grow by check_every_ reads of kBytesMappedPerRead between
    // two looks: a quarter of their room.
    pages_room_ = PagesRoom(job_.memory_budget());
    check_every_ = static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>(pages_room_ / 4 / kBytesMappedPerRead, 64, kReleasePagesEvery));
    ReleasePages();
    pages_base_ = ResidentFileBytes();
    std::vector<std::thread> threads;
    if (resolvers_.size() > 1) {
      for (Resolver& resolver : resolvers_) {
        try {
          threads.emplace_back([this, &resolver] { ResolveLoop(resolver); });
        } catch (const std::system_error&) {
          break;  // go on with the threads there are
        }
      }
    }
    if (threads.empty()) {
      // On the job's thread, part after part.
      for (;;) {
        const unsigned before = resolved_;
        ResolveLoopOnce();
        if (resolved_ == before) break;
        job_.SetProgress(static_cast<int>(resolved_ * 100 / part_count));
      }
    } else {
      std::unique_lock<std::mutex> lock(mutex_);
      unsigned told = 0;
      while (resolved_ < part_count && !failed_.load()) {
        changed_.wait_for(lock, std::chrono::milliseconds(50));
        if (job_.stop_requested()) break;
        if (resolved_ != told) {
          told = resolved_;
          lock.unlock();
          job_.SetProgress(static_cast<int>(told * 100 / part_count));
          lock.lock();
        }
      }
      lock.unlock();
      for (std::thread& thread : threads) thread.join();
    }
    if (out_of_memory_.load()) {
      job_.job().NoteOutOfMemory();
      return false;
    }
    if (error_ != 0) {
      LogSpillFailure(job_, error_, failed_path_);
      return false;
    }
    if (job_.stop_requested() || resolved_ < part_count) return false;
    distinct = distinct_;
    return true;
  }

  // Resolves the next part on the job's thread (nothing when none is left,
  // the job is stopped or a part failed).
  void ResolveLoopOnce() {
    if (!GoOn()) return;
    const unsigned p = next_part_.fetch_add(1);
    if (p >= loaded_parts_->size()) return;
    std::uint64_t distinct = 0;
    if (ResolvePart(p, resolvers_.front(), distinct) != 0) return;
    distinct_ += distinct;
    ++resolved_;
  }

  JobContext& job_;
  Resolve resolve_;
  std::u16string loaded_path_;
  SpillPlan plan_;
  std::optional<SpilledPartitions> loaded_parts_;
  std::optional<SpilledPartitions> source_parts_;
  ListSpill loaded_spill_;
  ListSpill source_spill_;
  MappedListFile loaded_text_;
  MappedListFile source_text_;
  std::vector<Resolver> resolvers_;
  std::vector<std::unique_ptr<SpillFile>> marks_;
  // The resolvers' shared state.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<unsigned> next_part_{0};
  std::atomic<std::uint64_t> lines_resolved_{0};
  // The file pages resident before the parts are resolved (0: unknown), the
  // room the lists' pages get above them, and how often that is looked at.
  std::uint64_t pages_base_ = 0;
  std::uint64_t pages_room_ = 0;
  std::uint32_t check_every_ = kReleasePagesEvery;
  std::atomic<bool> failed_{false};
  std::atomic<bool> out_of_memory_{false};
  unsigned resolved_ = 0;       // guarded by mutex_
  std::uint64_t distinct_ = 0;  // guarded by mutex_
  int error_ = 0;               // guarded by mutex_
  std::u16string failed_path_;  // guarded by mutex_
};

// The marks of the final pass as the line pass asks for them (its hooks):
// on one worker line by line from the merge; on several, each chunk takes
// its marks as it is read, in chunk order, and its worker walks them.
class ChunkMarks {
 public:
  // Lines of kinds from `ends_from` on end the pass.
  ChunkMarks(LineMarkMerge& merge, unsigned workers, std::uint8_t ends_from = kLineKinds)
      : merge_(merge),
        single_(workers <= 1),
        cursors_(std::max(workers, 1u)),
        ends_from_(ends_from) {}

  bool Read(const LineChunk& chunk) {
    std::vector<LineMark>* marks;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      marks = &by_chunk_[&chunk];
    }
    merge_.Take(chunk.begin + static_cast<std::int64_t>(chunk.bytes.size()), *marks);
    return merge_.error() == 0;
  }
  void Begin(unsigned worker, const LineChunk& chunk) {
    std::lock_guard<std::mutex> lock(mutex_);
    cursors_[worker] = {&by_chunk_[&chunk], 0};
  }
  bool EndsPass(std::uint8_t kind) const { return kind >= ends_from_; }

  // The mark of the line at `position`, decided by `worker`, or null.
  const LineMark* At(unsigned worker, std::int64_t position) {
    if (single_) return merge_.At(position);
    Cursor& cursor = cursors_[worker];
    const std::vector<LineMark>& marks = *cursor.marks;
    while (cursor.next < marks.size() && marks[cursor.next].position < position) ++cursor.next;
    if (cursor.next < marks.size() && marks[cursor.next].position == position) {
      return &marks[cursor.next++];
    }
    return nullptr;
  }

 private:
  struct Cursor {
    const std::vector<LineMark>* marks = nullptr;
    std::size_t next = 0;
  };
  LineMarkMerge& merge_;
  bool single_;
  std::vector<Cursor> cursors_;
  std::uint8_t ends_from_;
  std::mutex mutex_;
  // The marks of the chunk each slot of the pass holds, by the slot's chunk.
  std::unordered_map<const LineChunk*, std::vector<LineMark>> by_chunk_;
};

// A mark file that could not be read back ends the final pass: nothing is
// committed.
bool MarksFailed(JobContext& job, SourcePass& pass, const LineMarkMerge& marks) {
  if (marks.error() == 0) return false;
  LogSpillFailure(job, marks.error(), marks.failed_path());
  pass.End();
  return true;
}

}  // namespace

std::uint64_t EstimatedLineCount(JobContext& job, const std::u16string& path) {
  const FileStatus status = job.fs().Stat(PathFromUtf16(path));
  if (!status.exists || status.size <= 0) return 0;
  const auto size = static_cast<std::uint64_t>(status.size);
  int error = 0;
  std::unique_ptr<FileHandle> file = job.fs().Open(PathFromUtf16(path), O_RDONLY, 0, &error);
  if (file == nullptr) return size / kShortestAddressLine + 1;
  std::vector<char> sample(static_cast<std::size_t>(std::min<std::uint64_t>(size, kSampleBytes)));
  std::size_t got = 0;
  while (got < sample.size()) {
    const long n = file->Read(sample.data() + got, sample.size() - got, &error);
    if (n < 0 && error == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  file->Close();
  if (got == 0) return size / kShortestAddressLine + 1;
  const auto lf =
      static_cast<std::uint64_t>(std::count(sample.begin(), sample.begin() + got, '\n'));
  const auto cr =
      static_cast<std::uint64_t>(std::count(sample.begin(), sample.begin() + got, '\r'));
  const std::uint64_t ends = std::max(lf, cr) + 1;
  return got >= size ? ends : ends * (size / got + 1);
}

bool NeedsExternalPath(JobContext& job, const std::u16string& path) {
  const std::uint64_t budget = job.memory_budget();
  const FileStatus status = job.fs().Stat(PathFromUtf16(path));
  // Only a regular file that is there and complete (not a copy of a pipe
  // still arriving): anything else goes the usual way and gets its usual
  // message.
  if (job.loader().SkipsCacheFor(path)) return false;
  if (!status.exists || !status.is_regular || status.size <= 0) return false;
  // No list of this size could hold more lines: no need to look inside.
  const std::uint64_t most = static_cast<std::uint64_t>(status.size) / kShortestAddressLine + 1;
  if (!ExceedsMemoryBudget(most, kInMemoryBytesPerLine, budget)) return false;
  return ExceedsMemoryBudget(EstimatedLineCount(job, path), kInMemoryBytesPerLine, budget);
}

bool RemoveDuplicatesExternally(JobContext& job) {
  ExternalRun run(job, Resolve::kDuplicates, job.source_path());
  if (!run.Prepare()) return false;

  SourcePass pass(job);
  if (!pass.Open()) return false;
  job.SetStatus(ids::kSavingResultFile);
  job.Log(ids::kSavingToTempFile);
  pass.StartClock();
  LineMarkMerge marks = run.Marks();
  ChunkMarks chunk_marks(marks, job.worker_count());
  std::vector<std::u16string> outs(std::max(job.worker_count(), 1u));
  auto decide = [&](unsigned worker, std::u16string_view line, std::int64_t position,
                    LineSink& sink) -> std::uint8_t {
    AddressLine record;
    record.position = position;
    if (!job.ParseLine(line, record))
      return DecideDedupeLine(job, nullptr, false, line, outs[worker], sink);
    const bool duplicate = chunk_marks.At(worker, position) != nullptr;
    if (marks.error() != 0 && job.worker_count() <= 1) pass.End();
    return DecideDedupeLine(job, &record, duplicate, line, outs[worker], sink);
  };
  LineCounts counts;
  RunLinePass(job, pass, decide, counts, NoGlance{}, chunk_marks);
  MarksFailed(job, pass, marks);
  return FinishDedupePass(job, pass, counts);
}

bool ExcludeListExternally(JobContext& job) {
  const std::u16string exclude_path = job.options<ExcludeOptions>().exclude;
  ExternalRun run(job, Resolve::kExclude, exclude_path);
  if (!run.Prepare()) return false;

  SourcePass pass(job);
  if (!pass.Open()) return false;
  job.Log(ids::kSavingToTempFile);
  job.SetStatus(ids::kSavingResultFile);
  pass.StartClock();
  LineMarkMerge marks = run.Marks();
  ChunkMarks chunk_marks(marks, job.worker_count());
  std::vector<std::u16string> outs(std::max(job.worker_count(), 1u));
  auto decide = [&](unsigned worker, std::u16string_view line, std::int64_t position,
                    LineSink& sink) -> std::uint8_t {
    AddressLine record;
    record.position = position;
    const bool valid = job.ParseLine(line, record);
    const bool excluded = valid && chunk_marks.At(worker, position) != nullptr;
    if (marks.error() != 0 && job.worker_count() <= 1) pass.End();
    return DecideExcludeLine(job, valid, record, excluded, line, outs[worker], sink);
  };
  LineCounts counts;
  RunLinePass(job, pass, decide, counts, NoGlance{}, chunk_marks);
  MarksFailed(job, pass, marks);
  return FinishExcludePass(job, pass, counts);
}

bool MakeRichExternally(JobContext& job) {
  const std::u16string donor_path = job.options<RichOptions>().donor;
  ExternalRun run(job, Resolve::kRich, donor_path);
  if (!run.Prepare()) return false;

  SourcePass pass(job);
  if (!pass.Open()) return false;
  // Each worker reads the donor's lines again through a mapping of its own.
  struct Reader {
    MappedListFile donor;
    std::u16string donor_line;
    std::u16string out;
  };
  std::vector<Reader> readers(std::max(job.worker_count(), 1u));
  for (Reader& reader : readers) {
    if (!reader.donor.Open(donor_path, job.codec())) {
      job.LogFailure(reader.donor.error(), ids::kCannotOpenDonorFile, donor_path);
      if (reader.donor.error() == ENOMEM) job.job().NoteOutOfMemory();  // no room for the mapping
      return pass.CloseAndCommit(false);
    }
    if (reader.donor.size() == 0) {
      job.Log(ids::kEmptyDonorFile, donor_path);
      return pass.CloseAndCommit(false);
    }
  }
  job.Log(ids::kSavingToTempFile);
  pass.StartClock();

  LineMarkMerge marks = run.Marks();
  ChunkMarks chunk_marks(marks, job.worker_count(), kRichDonorUnreadable);
  // The donor fault of the first line that met one (the pass ends there).
  std::mutex fault_mutex;
  std::int64_t fault_line = -1;
  std::int64_t fault_position = 0;
  auto decide = [&](unsigned worker, std::u16string_view line, std::int64_t position,
                    LineSink& sink) -> std::uint8_t {
    Reader& reader = readers[worker];
    AddressLine record;
    record.position = position;
    const bool valid = job.ParseLine(line, record);
    const LineMark* mark = valid ? chunk_marks.At(worker, position) : nullptr;
    if (marks.error() != 0 && job.worker_count() <= 1) {
      pass.End();
      return kRichSkipped;  // not counted: nothing is committed
    }
    const std::uint8_t kind =
        DecideRichLine(job, valid, record, mark != nullptr ? &mark->donor : nullptr, line,
                       reader.donor, reader.donor_line, reader.out, sink);
    if (chunk_marks.EndsPass(kind)) {
      std::lock_guard<std::mutex> lock(fault_mutex);
      if (fault_line < 0 || position < fault_line) {
        fault_line = position;
        fault_position = mark->donor.position;
      }
    }
    return kind;
  };
  LineCounts counts;
  RunLinePass(job, pass, decide, counts, NoGlance{}, chunk_marks);
  MarksFailed(job, pass, marks);
  // The pass ended at the first line that met a fault, if it got that far.
  std::uint8_t fault = kRichWritten;
  if (counts[kRichDonorUnreadable] > 0) {
    fault = kRichDonorUnreadable;
  } else if (counts[kRichDonorChanged] > 0) {
    fault = kRichDonorChanged;
  }
  const bool move = RichPassCommits(job, pass, counts, fault, fault_position, donor_path);
  for (Reader& reader : readers) reader.donor.Close();
  return pass.CloseAndCommit(move);
}

}  // namespace plk
