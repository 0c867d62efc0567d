#include "actions/split_list.h"

#include <fmt/format.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>

#include "actions/output_file_cache.h"
#include "actions/percent_escapes.h"
#include "actions/source_pass.h"
#include "actions/split_naming.h"
#include "app/text.h"
#include "app/write_path.h"
#include "engine/list_file.h"

namespace plk {
namespace {

enum SplitCriterion {
  kBySize = 0,
  kByCount = 1,
  kByFirstLevel = 2,
  kBySecondLevel = 3,
  kByMailbox = 4,
};

enum NameAdd {
  kNameByNumber = 0,
  kNameByFirstLevel = 1,
  kNameBySecondLevel = 2,
  kNameByMailbox = 3,
};

// Messages take "%i" as int; a count past its range is shown as the largest.
int AsInt(std::int64_t n) { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

class Splitter {
 public:
  Splitter(JobContext& job, SourcePass& pass)
      : job_(job),
        pass_(pass),
        name_add_(job.options<SplitOptions>().naming),
        files_(job.codec(), &job.fs(), OpenFileBound(name_add_)) {
    const SplitOptions options = job.options<SplitOptions>();
    param_ = options.param;
    // Kept in 64 bits: SplitParam x 1024 does not fit 32 bits for large
    // values, and a wrapped limit would never split.
    limit_chars_ = static_cast<std::int64_t>(param_) * 1024;
    criterion_ = options.criterion;
    folder_ = options.folder;
    stem_ = FileStem(job.source_path());
    // The parts hold the list's addresses: no one may read them who may not
    // read the list.
    files_.SetCreateMode(CreateModeLike(job.fs(), PathFromUtf16(job.source_path())));
  }

  // The line loop; ends at the end of the source, after a stop, or when an
  // output file cannot be created or written.
  void Run() {
    std::u16string line;
    std::u16string formatted;
    while (pass_.Next()) {
      line = DecodePercentEscapes(pass_.line(), *job_.codec());
      TrimBlanks(line);
      AddressLine record;
      record.position = pass_.position();
      if (job_.ParseLine(line, record) && job_.FormatLine(record, line, formatted)) {
        if (!TakeValidLine(line, record, formatted)) break;
      } else if (!line.empty()) {
        job_.LogDetail(ids::kDetailInvalid, static_cast<int>(pass_.number()), line);
        if (!TakeInvalidLine(line)) break;
      }
      pass_.AfterLine();
    }
  }

  // After the loop: closes the source and the last output file, sends the
  // summary unless stopped, and returns whether the run is complete.
  bool Finish() {
    job_.SetProgress(100);
    job_.Log(ids::kSaveTime, pass_.Seconds());
    if (!pass_.Close()) failed_ = true;  // the source: a failed read is reported
    if (out_ != nullptr) {
      job_.LogDetail(ids::kOutputFileClosed, out_path_, AsInt(file_chars_),
                     static_cast<int>(file_valid_));
      out_ = nullptr;
    }
    // The current file first, then the others kept open.
    for (std::unique_ptr<CStdioFileEx>& file : files_.TakeAll()) CloseFile(*file);
    if (!job_.stop_requested()) {
      if (valid_written_ > 0)
        job_.Log(ids::kLinesSaved, static_cast<std::uint64_t>(valid_written_));
      if (invalid_written_ > 0) {
        job_.Log(ids::kSavedWithErrorsAsIs, static_cast<int>(valid_written_),
                 static_cast<int>(invalid_written_));
      }
      job_.Log(ids::kOutputFilesCreated, static_cast<int>(files_created_));
      JobTally& tally = job_.tally();
      tally.lines_read = pass_.number();
      tally.lines_written = std::uint64_t{valid_written_} + invalid_written_;
      tally.invalid_lines = invalid_written_;
      tally.files_created = files_created_;
    }
    // Nothing to move and no temporary file: this only cleans up.
    job_.CommitResult(false, false, std::u16string());
    return !failed_ && !job_.stop_requested();
  }

 private:
  bool TakeValidLine(const std::u16string& line, const AddressLine& record,
                     const std::u16string& formatted) {
    const AddressParts parts = SplitAddressParts(
        std::u16string_view(line).substr(record.address_offset, record.address_length));
    if (out_ == nullptr || BeginsNewFile(parts, formatted.size())) {
      if (!StartFile(parts, record.position)) return false;
    }
    if (!Write(formatted)) return false;
    ++file_valid_;
    ++valid_written_;
    return true;
  }

  // A non-empty line without a valid address goes, as it is, into the file
  // open at the time. Before the first valid line no file is open yet; those
  // lines are not dropped but kept for the first file, which takes them
  // ahead of its first address once it is opened. Only where they begin is
  // remembered (they are read from the source again then), so a long run of
  // such lines costs no memory. With no valid line at all no file is ever
  // opened and they are not written anywhere.
  bool TakeInvalidLine(const std::u16string& line) {
    if (out_ == nullptr) {
      if (!pending_from_) pending_from_ = pass_.position();
      return true;
    }
    if (!Write(line)) return false;
    ++invalid_written_;
    return true;
  }

  bool BeginsNewFile(const AddressParts& parts, std::size_t formatted_length) const {
    switch (criterion_) {
      case kBySize:
        return file_chars_ + static_cast<std::int64_t>(formatted_length) > limit_chars_;
      case kByCount:
        return static_cast<std::int64_t>(file_valid_) >= param_;
      case kByFirstLevel:
        return !EqualsNoCase(parts.first_level, first_level_ref_);
      case kBySecondLevel:
        return !EqualsNoCase(parts.second_level, second_level_ref_);
      case kByMailbox:
        return !EqualsNoCase(parts.mailbox, mailbox_ref_);
      default:
        return false;
    }
  }

  // The suffix of a new file's name; fills the reference of its own kind.
  std::u16string NextSuffix(const AddressParts& parts) {
    switch (name_add_) {
      case kNameByNumber:
        return Utf8ToUtf16(fmt::format("{:03d}", files_created_));
      case kNameByFirstLevel:
        first_level_ref_.assign(parts.first_level);
        return ToLower(parts.first_level);
      case kNameBySecondLevel:
        second_level_ref_.assign(parts.second_level);
        return ToLower(parts.second_level);
      case kNameByMailbox:
        mailbox_ref_.assign(parts.mailbox);
        return ToLower(parts.mailbox);
      default:
        return std::u16string();
    }
  }

  // How many output files stay open between lines. Files named by a value
  // of the address come back whenever that value does (an unsorted list), so
  // they are kept open, up to a bound. A numbered file never comes back
  // after the next one began, so it is closed then, as soon as it is done,
  // which also reports a failed write before the next file is created; only
  // a file named exactly as the next (no suffix, or a number that already
  // existed) stays open for it.
  static std::size_t OpenFileBound(int name_add) {
    switch (name_add) {
      case kNameByFirstLevel:
      case kNameBySecondLevel:
      case kNameByMailbox:
        return OutputFileCache::DefaultCapacity();
      default:
        return 1;
    }
  }

  // Ends the current file (with its log message) and opens the next one for
  // the valid line that begins at `line_position`; a file still open from
  // before is taken up where it was left.
  bool StartFile(const AddressParts& parts, std::int64_t line_position) {
    if (out_ != nullptr) {
      job_.Log(ids::kOutputFileClosed, out_path_, AsInt(file_chars_),
               static_cast<int>(file_valid_));
      out_ = nullptr;
    }
    file_chars_ = 0;
    file_valid_ = 0;
    // Domain and mailbox values are compared without regard to case, so the
    // names they give are lower-cased: a file system that tells case apart
    // would otherwise spread one domain over "x-COM" and "x-com".
    out_path_ = JoinOutputPath(folder_, OutputFileName(stem_, NextSuffix(parts)));
    out_ = files_.Find(out_path_);
    if (out_ == nullptr && !OpenFile()) return false;
    job_.LogDetail(ids::kOutputFileCreated, out_path_);
    if (pending_from_) return WritePendingLines(line_position);
    return true;
  }

  // Writes the invalid lines that came before the first valid line (which
  // begins at `until`) into the file just opened, decoded as they were.
  bool WritePendingLines(std::int64_t until) {
    const std::int64_t from = *pending_from_;
    pending_from_.reset();
    CStdioFileEx reader(job_.codec(), &job_.fs());
    if (!reader.Open(job_.source_path(), CStdioFileEx::modeRead | CStdioFileEx::shareDenyWrite |
                                             CStdioFileEx::typeText) ||
        !reader.Seek(from, CStdioFileEx::begin)) {
      job_.Log(ids::kCannotReadFile, job_.source_path());
      failed_ = true;
      return false;
    }
    std::u16string raw;
    while (reader.GetPosition() < until && reader.ReadLine(raw)) {
      std::u16string line = DecodePercentEscapes(raw, *job_.codec());
      TrimBlanks(line);
      if (line.empty()) continue;
      if (!Write(line)) return false;
      ++invalid_written_;
    }
    if (!job_.CheckInputFile(reader)) {
      failed_ = true;
      return false;
    }
    return true;
  }

  // Opens out_path_ as the current file, closing the least recently used
  // file first when the bound is reached (or the process runs out of
  // descriptors).
  bool OpenFile() {
    if (files_.full() && !CloseLeastRecent()) return false;
    // Only paths where nothing existed count as created files. A path that
    // cannot be examined (no permission on the folder) counts as new; the
    // open below then fails and says so.
    if (!job_.fs().Stat(PathFromUtf16(out_path_), /*follow_links=*/false).exists) {
      ++files_created_;
    }
    int error = 0;
    std::filesystem::path refused_link;
    out_ = files_.Open(out_path_, error, &refused_link);
    while (out_ == nullptr && (error == EMFILE || error == ENFILE) && files_.size() > 0) {
      if (!CloseLeastRecent()) return false;
      out_ = files_.Open(out_path_, error, &refused_link);
    }
    if (out_ == nullptr) {
      if (!refused_link.empty()) job_.Log(ids::kForeignLinkRefused, PathToUtf16(refused_link));
      job_.LogFailure(error, ids::kCannotCreateOutputFile, out_path_);
      failed_ = true;
      return false;
    }
    out_->SetLineEnd(pass_.line_end());
    return true;
  }

  bool CloseLeastRecent() {
    const std::unique_ptr<CStdioFileEx> file = files_.TakeLeastRecent();
    return file == nullptr || CloseFile(*file);
  }

  bool Write(std::u16string_view text) {
    if (!out_->WriteLine(text)) {
      failed_ = true;  // the close reports it
      return false;
    }
    file_chars_ += static_cast<std::int64_t>(text.size() + LineEndBytes(pass_.line_end()).size());
    return true;
  }

  bool CloseFile(CStdioFileEx& file) {
    if (job_.FinishOutputFile(file)) return true;
    failed_ = true;
    return false;
  }

  JobContext& job_;
  SourcePass& pass_;
  std::int32_t name_add_ = 0;
  // The output files kept open; out_ is the current one among them (null
  // before the first file and after a file could not be opened).
  OutputFileCache files_;
  CStdioFileEx* out_ = nullptr;
  std::u16string out_path_;

  std::int32_t param_ = 0;
  std::int64_t limit_chars_ = 0;
  std::int32_t criterion_ = 0;
  std::u16string folder_;
  std::u16string stem_;

  std::u16string first_level_ref_;
  std::u16string second_level_ref_;
  std::u16string mailbox_ref_;

  std::int64_t file_chars_ = 0;
  std::uint32_t file_valid_ = 0;
  std::uint32_t valid_written_ = 0;
  std::uint32_t invalid_written_ = 0;
  std::uint32_t files_created_ = 0;
  std::optional<std::int64_t> pending_from_;
  bool failed_ = false;
};

}  // namespace

bool SplitList(JobContext& job) {
  SourcePass pass(job);
  if (!pass.Open(/*with_temp_file=*/false)) return false;
  Splitter splitter(job, pass);
  pass.StartClock();
  splitter.Run();
  return splitter.Finish();
}

}  // namespace plk
