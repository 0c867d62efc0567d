#include "actions/external_path.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "actions/line_mark_merge.h"
#include "actions/make_rich.h"
#include "actions/source_pass.h"
#include "actions/spilled_partitions.h"
#include "app/text.h"
#include "engine/memory_budget.h"
#include "lists/address_map.h"
#include "lists/job_clock.h"
#include "lists/list_file.h"
#include "lists/list_parse_target.h"
#include "lists/mapped_list_file.h"

namespace plk {

namespace {

// The first bytes of a list that tell its average line length.
constexpr std::size_t kSampleBytes = std::size_t{1} << 20;
// The shortest line that holds an address ("a@b.cd" and its line end).
constexpr std::uint64_t kShortestAddressLine = 6;
// Spilled lines read back at a time; stop and pause are looked at between.
constexpr std::size_t kReadBatch = 4096;
// A part's lines lie all over the list, and each address compared is read
// again through the list's mapping: the mapped pages are let go after this
// many lines of a part, so that the pages resident stay a few hundred
// megabytes instead of growing to the whole list while a part is resolved.
constexpr std::uint32_t kReleasePagesEvery = 32768;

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

// Parses the list at `path` line by line and spreads its valid lines over
// `parts`. As the loaded list (`loaded`) it logs what the loader logs while
// it parses (the list named, its invalid lines as INV detail lines); as the
// source it logs nothing and a list that cannot be opened spills nothing
// (the source pass tells of it later). False, with the reason logged, when
// the loaded list cannot be used, a spill file cannot be written, or the
// job was stopped.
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
  std::u16string text;
  int last = -1;
  for (;;) {
    const std::int64_t position = list.GetPosition();
    if (!list.ReadLine(text)) break;
    SpilledLine line;
    line.number = ++spill.lines;
    line.record.position = position;
    if (job.ParseLine(text, line.record)) {
      if (parts.Add(line) != 0) break;
      ++spill.spilled;
    } else {
      ++spill.skipped;
      if (loaded) job.LogDetail(ids::kDetailInvalid, static_cast<int>(line.number), text);
    }
    if ((line.number & 1023u) == 0) {
      job.StepProgress(static_cast<std::uint64_t>(position), static_cast<std::uint64_t>(length),
                       last);
      job.WaitWhilePaused();
      if (job.stop_requested()) return false;
    }
  }
  if (parts.error() != 0) {
    LogSpillFailure(job, parts.error(), parts.failed_path());
    return false;
  }
  spill.read_ok = !list.failed();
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
// f returns an errno value. 0, that value or the part's, or -1 when the job
// was stopped.
template <typename F>
int ForEachSpilled(JobContext& job, SpillFile& part, F&& f) {
  std::vector<SpilledLine> batch(kReadBatch);
  for (;;) {
    std::size_t got = 0;
    if (const int rc = part.Read(batch.data(), batch.size(), &got); rc != 0) return rc;
    if (got == 0) return 0;
    for (std::size_t i = 0; i < got; ++i) {
      if (const int rc = f(batch[i]); rc != 0) return rc;
    }
    job.WaitWhilePaused();
    if (job.stop_requested()) return -1;
  }
}

// The distinct addresses of one part of the loaded list, as the loader's
// table holds them: the first record of each address.
class PartTable {
 public:
  PartTable(MappedListFile& text, AddressSyntax syntax) : text_(text), syntax_(syntax) {}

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
      return ListParseTarget::SameAddress(records_, record.address_length, address, other, text_,
                                          buffer_, syntax_);
    });
    if (earlier != AddressMap::kNotFound) return true;
    records_.push_back(record);
    return false;
  }

  // The index of the record holding the address of `record`, a line of
  // `source`, or AddressMap::kNotFound.
  std::uint32_t Find(const AddressLine& record, MappedListFile& source) {
    if (map_.PeekFirst(record.key) == AddressMap::kNotFound) return AddressMap::kNotFound;
    const std::u16string_view address = AddressOf(record, source, source_line_);
    return map_.Find(record.key, [&](std::uint32_t other) {
      return ListParseTarget::SameAddress(records_, record.address_length, address, other, text_,
                                          buffer_, syntax_);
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
  static std::u16string_view AddressOf(const AddressLine& record, MappedListFile& text,
                                       std::u16string& line) {
    if (!text.ReadLineAt(record.position, line)) return {};
    return AddressText(record, line);
  }

  MappedListFile& text_;
  AddressSyntax syntax_;
  RecordList records_;
  AddressMap map_;
  std::u16string line_;
  std::u16string source_line_;
  std::u16string buffer_;
};

// What the action does with one part: `loaded` is the part of the loaded
// list; `source` the same part of the source (exclude and rich).
enum class Resolve { kDuplicates, kExclude, kRich };

// The external path's state: the spilled parts of the loaded list and of the
// source, the mappings to read lines again, and the mark files.
class ExternalRun {
 public:
  ExternalRun(JobContext& job, Resolve resolve, const std::u16string& loaded_path)
      : job_(job), resolve_(resolve), loaded_path_(loaded_path) {}

  // Spills the lists and resolves every part; logs what the loader logs.
  // False when the job cannot go on (the reason is logged).
  bool Prepare() {
    const std::uint64_t budget = job_.memory_budget();
    const unsigned lists = resolve_ == Resolve::kDuplicates ? 1 : 2;
    plan_ = PlanSpill(EstimatedLineCount(job_, loaded_path_), budget, lists);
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
    std::uint64_t distinct = 0;
    if (!ResolveParts(distinct)) return false;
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

  // A read of a part that ended early: the reason, or nothing on a stop.
  bool PartFailed(int rc, const SpillFile& part) {
    if (rc > 0) LogSpillFailure(job_, rc, part.path());
    return false;
  }

  bool ResolveParts(std::uint64_t& distinct) {
    job_.SetStatus(ids::kMergingSpillFiles);
    const std::size_t mark_buffer = plan_.buffer_bytes;
    const NameChange change_type = resolve_ == Resolve::kRich
                                       ? job_.options<RichOptions>().change_type
                                       : NameChange::kOnlyUnnamed;
    PartTable table(loaded_text_, job_.address_syntax());
    std::uint32_t since_release = 0;
    auto release_pages = [&] {
      if (++since_release < kReleasePagesEvery) return;
      since_release = 0;
      loaded_text_.ReleasePages();
      if (source_text_.is_open()) source_text_.ReleasePages();
    };
    for (unsigned p = 0; p < loaded_parts_->size(); ++p) {
      auto marks = std::make_unique<SpillFile>(job_.fs(), sizeof(LineMark), mark_buffer);
      if (const int rc = marks->Create(); rc != 0) {
        LogSpillFailure(job_, rc, marks->path());
        return false;
      }
      SpillFile& loaded = loaded_parts_->part(p);
      const int rc = ForEachSpilled(job_, loaded, [&](const SpilledLine& line) {
        release_pages();
        const bool duplicate = table.Add(line.record);
        if (duplicate && resolve_ == Resolve::kDuplicates) {
          LineMark mark;
          mark.number = line.number;
          return marks->Append(&mark);
        }
        return 0;
      });
      if (rc != 0) return PartFailed(rc, rc > 0 && marks->error() != 0 ? *marks : loaded);
      loaded_parts_->Drop(p);
      distinct += table.size();
      if (resolve_ != Resolve::kDuplicates && source_spill_.opened) {
        SpillFile& source = source_parts_->part(p);
        const int src = ForEachSpilled(job_, source, [&](const SpilledLine& line) {
          release_pages();
          const std::uint32_t index = table.Find(line.record, source_text_);
          if (index == AddressMap::kNotFound) return 0;
          LineMark mark;
          mark.number = line.number;
          if (resolve_ == Resolve::kRich) {
            if (!DonorReplaces(change_type, table.record(index), line.record)) return 0;
            mark.donor = table.record(index);
          }
          return marks->Append(&mark);
        });
        if (src != 0) return PartFailed(src, src > 0 && marks->error() != 0 ? *marks : source);
        source_parts_->Drop(p);
      }
      table.Clear();
      loaded_text_.ReleasePages();
      if (source_text_.is_open()) source_text_.ReleasePages();
      marks_.push_back(std::move(marks));
      job_.SetProgress(static_cast<int>((p + 1) * 100 / loaded_parts_->size()));
    }
    return true;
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
  std::vector<std::unique_ptr<SpillFile>> marks_;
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
  std::uint32_t saved = 0;
  std::uint32_t duplicates = 0;
  std::uint32_t invalid = 0;
  std::u16string out;
  while (pass.Next()) {
    const std::u16string& line = pass.line();
    AddressLine record;
    record.position = pass.position();
    if (!job.ParseLine(line, record)) {
      ++invalid;
    } else if (marks.At(pass.number()) != nullptr) {
      job.LogDetail(ids::kDetailDuplicate, static_cast<int>(pass.number()), line);
      ++duplicates;
    } else if (MarksFailed(job, pass, marks)) {
      break;
    } else if (job.FormatLine(record, line, out)) {
      pass.Write(out);
      ++saved;
    } else {
      ++invalid;
    }
    pass.AfterLine();
  }
  const std::uint32_t dropped = duplicates + invalid;

  job.SetProgress(100);
  job.Log(ids::kProcessTime, pass.Seconds());
  if (pass.Close()) {
    job.Log(ids::kLinesSaved, static_cast<std::uint64_t>(saved));
    job.Log(ids::kDuplicatesFiltered, static_cast<int>(dropped));
    JobTally& tally = job.tally();
    tally.lines_read = pass.number();
    tally.lines_written = saved;
    tally.duplicates_removed = duplicates;
    tally.invalid_lines = invalid;
  }
  return pass.CloseAndCommit(true);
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
  std::uint32_t written = 0;
  std::uint32_t excluded = 0;
  std::uint32_t skipped = 0;
  std::u16string out;
  while (pass.Next()) {
    const std::u16string& line = pass.line();
    AddressLine record;
    record.position = pass.position();
    const bool valid = job.ParseLine(line, record);
    if (valid && marks.At(pass.number()) != nullptr) {
      job.LogDetail(ids::kDetailExcluded, static_cast<int>(pass.number()), line);
      ++excluded;
    } else if (MarksFailed(job, pass, marks)) {
      break;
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
  if (pass.Close() && !job.stop_requested()) {
    job.Log(ids::kLinesSaved, static_cast<std::uint64_t>(written));
    if (excluded > 0) {
      job.Log(ids::kLinesExcluded, static_cast<int>(excluded));
    } else {
      job.Log(ids::kNothingExcluded);
    }
    if (skipped > 0) job.Log(ids::kInvalidSourceLinesSkipped, static_cast<int>(skipped));
    JobTally& tally = job.tally();
    tally.lines_read = pass.number();
    tally.lines_written = written;
    tally.invalid_lines = skipped;
    tally.lines_filtered = excluded;
  }
  return pass.CloseAndCommit(true);
}

bool MakeRichExternally(JobContext& job) {
  const std::u16string donor_path = job.options<RichOptions>().donor;
  ExternalRun run(job, Resolve::kRich, donor_path);
  if (!run.Prepare()) return false;

  SourcePass pass(job);
  if (!pass.Open()) return false;
  MappedListFile donor;
  if (!donor.Open(donor_path, job.codec())) {
    job.LogFailure(donor.error(), ids::kCannotOpenDonorFile, donor_path);
    if (donor.error() == ENOMEM) job.job().NoteOutOfMemory();  // no room for the mapping
    return pass.CloseAndCommit(false);
  }
  if (donor.size() == 0) {
    job.Log(ids::kEmptyDonorFile, donor_path);
    donor.Close();
    return pass.CloseAndCommit(false);
  }
  job.Log(ids::kSavingToTempFile);
  pass.StartClock();

  LineMarkMerge marks = run.Marks();
  enum class DonorFault { kNone, kUnreadable, kChanged };
  std::uint32_t made_rich = 0;
  std::uint32_t written = 0;
  std::uint32_t skipped = 0;
  DonorFault fault = DonorFault::kNone;
  std::int64_t fault_position = 0;
  std::u16string donor_line;
  std::u16string out;
  while (pass.Next()) {
    const std::u16string& line = pass.line();
    AddressLine record;
    record.position = pass.position();
    const bool valid = job.ParseLine(line, record);
    const LineMark* mark = valid ? marks.At(pass.number()) : nullptr;
    if (MarksFailed(job, pass, marks)) break;
    if (mark != nullptr) {
      const AddressLine given = mark->donor;
      if (!donor.ReadLineAt(given.position, donor_line)) {
        fault = DonorFault::kUnreadable;
      } else if (!job.SameAddressText(AddressText(given, donor_line), AddressText(record, line)) ||
                 !job.FormatLine(given, donor_line, out)) {
        // The line at that position no longer holds the address spilled.
        fault = DonorFault::kChanged;
      }
      if (fault != DonorFault::kNone) {
        fault_position = given.position;
        break;
      }
      job.LogDetail(ids::kDetailChanged, static_cast<int>(pass.number()), line);
      ++made_rich;
      pass.Write(out);
      ++written;
    } else if (valid && job.FormatLine(record, line, out)) {
      pass.Write(out);
      ++written;
    } else {
      job.LogDetail(ids::kDetailInvalid, static_cast<int>(pass.number()), line);
      ++skipped;
    }
    pass.AfterLine();
  }

  job.SetProgress(100);
  job.Log(ids::kProcessTime, pass.Seconds());
  bool sound = pass.Close();
  if (sound && fault == DonorFault::kUnreadable) {
    job.Log(ids::kCannotReadLineAt, static_cast<std::uint64_t>(fault_position), donor_path);
  } else if (sound && fault == DonorFault::kChanged) {
    job.Log(ids::kFileChanged, donor_path);
  }
  sound = sound && fault == DonorFault::kNone;

  bool move = false;
  if (sound && !job.stop_requested()) {
    if (made_rich > 0) {
      job.Log(ids::kEmailsBecameRich, static_cast<int>(made_rich));
      job.Log(ids::kLinesSaved, static_cast<std::uint64_t>(written));
      if (skipped > 0) job.Log(ids::kInvalidSourceLinesSkipped, static_cast<int>(skipped));
      JobTally& tally = job.tally();
      tally.lines_read = pass.number();
      tally.lines_written = written;
      tally.invalid_lines = skipped;
      move = true;
    } else {
      job.Log(ids::kNoNewNames);
    }
  }
  donor.Close();
  return pass.CloseAndCommit(move);
}

}  // namespace plk
