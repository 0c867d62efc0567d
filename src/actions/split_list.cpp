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
#include "actions/split_parts.h"
#include "app/text.h"
#include "app/write_path.h"
#include "lists/list_file.h"

namespace plk {
namespace {

// Messages take "%i" as int; a count past its range is shown as the largest.
int AsInt(std::int64_t n) { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

class Splitter {
 public:
  Splitter(JobContext& job, SourcePass& pass)
      : job_(job),
        pass_(pass),
        name_add_(job.options<SplitOptions>().naming),
        files_(job.codec(), &job.fs(), OpenFileBound(name_add_)),
        // The parts hold the list's addresses: no one may read them who may
        // not read the list.
        parts_(job.fs(), CreateModeLike(job.fs(), PathFromUtf16(job.source_path()))) {
    const SplitOptions options = job.options<SplitOptions>();
    param_ = options.param;
    // Kept in 64 bits: SplitParam x 1024 does not fit 32 bits for large
    // values, and a wrapped limit would never split.
    limit_bytes_ = static_cast<std::int64_t>(param_) * 1024;
    criterion_ = options.criterion;
    folder_ = options.folder;
    stem_ = FileStem(job.source_path());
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

  // After the loop: closes the source and the output files; when the run is
  // complete moves the parts into place and sends the summary. Returns
  // whether the run is complete.
  bool Finish() {
    job_.SetProgress(100);
    job_.Log(ids::kSaveTime, pass_.Seconds());
    if (!pass_.Close()) failed_ = true;  // the source: a failed read is reported
    if (out_ != nullptr) {
      job_.LogDetail(ids::kOutputFileClosed, out_path_, AsInt(file_bytes_),
                     static_cast<int>(file_lines_));
      out_ = nullptr;
    }
    // The current file first, then the others kept open.
    for (std::unique_ptr<CStdioFileEx>& file : files_.TakeAll()) CloseFile(*file);
    // Only a complete split puts its parts in place; any other run leaves
    // the folder as it was, so its summary would name files that are not
    // there. Decided once: a stop that comes after the parts moved changes
    // nothing.
    bool complete = !failed_ && !job_.stop_requested();
    if (complete) {
      std::u16string failed_target;
      if (!parts_.CommitAll(failed_target)) {
        job_.Log(ids::kCannotWriteFile, failed_target);
        complete = false;
      }
    }
    parts_.AbandonAll();
    if (complete) {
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
    return complete;
  }

 private:
  bool TakeValidLine(const std::u16string& line, const AddressLine& record,
                     const std::u16string& formatted) {
    const AddressParts parts = SplitAddressParts(
        std::u16string_view(line).substr(record.address_offset, record.address_length));
    if (criterion_ == SplitCriterion::kBySize) Encode(formatted);
    // Invalid lines held back because the current file was full go to the
    // next file, which this line begins.
    if (out_ == nullptr || pending_from_ || BeginsNewFile(parts)) {
      if (!StartFile(parts, record.position)) return false;
    }
    if (!Write(formatted, criterion_ == SplitCriterion::kBySize ? &encoded_ : nullptr))
      return false;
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
  //
  // Split by size: an invalid line that would take the current file past the
  // limit is held back the same way, for the file the next valid line
  // begins, so that no file passes the size the user chose unless one line
  // alone does.
  bool TakeInvalidLine(const std::u16string& line) {
    if (out_ != nullptr && !pending_from_ && criterion_ == SplitCriterion::kBySize) {
      Encode(line);
      if (file_bytes_ > 0 && WouldPassLimit()) pending_from_ = pass_.position();
    }
    if (out_ == nullptr || pending_from_) {
      if (!pending_from_) pending_from_ = pass_.position();
      return true;
    }
    if (!Write(line, criterion_ == SplitCriterion::kBySize ? &encoded_ : nullptr)) return false;
    ++invalid_written_;
    return true;
  }

  // Encodes `text` into encoded_, as it will be written (split by size only:
  // the limit is on the bytes of the file).
  void Encode(std::u16string_view text) {
    encoded_.clear();
    job_.codec()->Encode(text, encoded_);
  }
  // Whether the line in encoded_, with its line end, would take the current
  // file past the limit.
  bool WouldPassLimit() const {
    const auto line_bytes =
        static_cast<std::int64_t>(encoded_.size() + LineEndBytes(pass_.line_end()).size());
    return file_bytes_ + line_bytes > limit_bytes_;
  }

  bool BeginsNewFile(const AddressParts& parts) const {
    switch (criterion_) {
      case SplitCriterion::kBySize:
        return WouldPassLimit();
      case SplitCriterion::kByCount:
        return static_cast<std::int64_t>(file_valid_) >= param_;
      case SplitCriterion::kByFirstLevel:
        return !EqualsNoCase(parts.first_level, first_level_ref_);
      case SplitCriterion::kBySecondLevel:
        return !EqualsNoCase(parts.second_level, second_level_ref_);
      case SplitCriterion::kByMailbox:
        return !EqualsNoCase(parts.mailbox, mailbox_ref_);
      default:
        return false;
    }
  }

  // The suffix of a new file's name; fills the reference of its own kind.
  std::u16string NextSuffix(const AddressParts& parts) {
    switch (name_add_) {
      case SplitNaming::kNumber:
        // Part k of every run is named k, so that a second split into the
        // same folder appends its part k to part k.
        return Utf8ToUtf16(fmt::format("{:03d}", files_numbered_++));
      case SplitNaming::kFirstLevel:
        first_level_ref_.assign(parts.first_level);
        return ToLower(parts.first_level);
      case SplitNaming::kSecondLevel:
        second_level_ref_.assign(parts.second_level);
        return ToLower(parts.second_level);
      case SplitNaming::kMailbox:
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
  static std::size_t OpenFileBound(SplitNaming name_add) {
    switch (name_add) {
      case SplitNaming::kFirstLevel:
      case SplitNaming::kSecondLevel:
      case SplitNaming::kMailbox:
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
      job_.Log(ids::kOutputFileClosed, out_path_, AsInt(file_bytes_),
               static_cast<int>(file_lines_));
      out_ = nullptr;
    }
    file_bytes_ = 0;
    file_valid_ = 0;
    file_lines_ = 0;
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

  // Opens the part of out_path_ as the current file, closing the least
  // recently used file first when the bound is reached (or the process runs
  // out of descriptors). The part is written to its temporary file
  // (split_parts.h), made when the path is first named in this run.
  bool OpenFile() {
    if (files_.full() && !CloseLeastRecent()) return false;
    std::unique_ptr<FileHandle> started;
    std::ptrdiff_t part = parts_.Find(out_path_);
    if (part < 0) {
      if (!StartPart(started)) return false;
      part = parts_.Find(out_path_);
    }
    const std::u16string& temp = parts_.TempOf(part);
    int error = 0;
    // A part just started is written through the file it was made with.
    out_ = started ? files_.Adopt(out_path_, std::move(started), temp, error)
                   : Reopen(part, temp, error);
    while (out_ == nullptr && (error == EMFILE || error == ENFILE) && files_.size() > 0) {
      if (!CloseLeastRecent()) return false;
      out_ = Reopen(part, temp, error);
    }
    if (out_ == nullptr) {
      job_.LogFailure(error, ids::kCannotCreateOutputFile, out_path_);
      failed_ = true;
      return false;
    }
    out_->SetLineEnd(pass_.line_end());
    return true;
  }

  // Opens the temporary file `temp` of out_path_'s part (number `part`) into
  // the cache; the part's folder was resolved when the part was started, so
  // a reopen walks no path.
  CStdioFileEx* Reopen(std::ptrdiff_t part, const std::u16string& temp, int& error) {
    std::unique_ptr<FileHandle> handle = parts_.Reopen(part, error);
    if (!handle) return nullptr;
    return files_.Adopt(out_path_, std::move(handle), temp, error);
  }

  // Makes the temporary file of a part named for the first time, handed
  // over open in `started`. Only paths where nothing existed count as
  // created files.
  bool StartPart(std::unique_ptr<FileHandle>& started) {
    std::u16string temp;
    bool existed = false;
    int error = 0;
    std::filesystem::path refused_link;
    SplitParts::Failure failure;
    for (;;) {
      failure = parts_.Start(out_path_, LineEndBytes(pass_.line_end()), temp, existed, error,
                             refused_link, &started);
      if (failure == SplitParts::Failure::kNone || (error != EMFILE && error != ENFILE) ||
          files_.size() == 0) {
        break;
      }
      if (!CloseLeastRecent()) return false;
    }
    switch (failure) {
      case SplitParts::Failure::kNone:
        if (!existed) ++files_created_;
        return true;
      case SplitParts::Failure::kCannotRead:
        job_.LogFailure(error, ids::kCannotReadFile, out_path_);
        break;
      case SplitParts::Failure::kCannotWrite:
        job_.LogFailure(error, ids::kCannotWriteFile, out_path_);
        break;
      case SplitParts::Failure::kCannotCreate:
        if (!refused_link.empty()) job_.Log(ids::kForeignLinkRefused, PathToUtf16(refused_link));
        job_.LogFailure(error, ids::kCannotCreateOutputFile, out_path_);
        break;
    }
    failed_ = true;
    return false;
  }

  bool CloseLeastRecent() {
    const std::unique_ptr<CStdioFileEx> file = files_.TakeLeastRecent();
    return file == nullptr || CloseFile(*file);
  }

  // Writes a line and its line end; the file's counts are of the bytes and
  // lines really written. With `encoded` (the line as Encode() made it) those
  // bytes are written, so the line is encoded once.
  bool Write(std::u16string_view text, const std::string* encoded = nullptr) {
    const std::int64_t before = out_->GetPosition();
    const bool written = encoded != nullptr ? out_->WriteRaw(*encoded) &&
                                                  out_->WriteRaw(LineEndBytes(pass_.line_end()))
                                            : out_->WriteLine(text);
    if (!written) {
      failed_ = true;  // the close reports it
      return false;
    }
    file_bytes_ += out_->GetPosition() - before;
    ++file_lines_;
    return true;
  }

  // Closes a part's temporary file; a failed write is reported under the
  // part's own name.
  bool CloseFile(CStdioFileEx& file) {
    if (file.Close()) return true;
    job_.LogFailure(file.error(), ids::kCannotWriteFile, parts_.TargetOf(file.path()));
    failed_ = true;
    return false;
  }

  JobContext& job_;
  SourcePass& pass_;
  SplitNaming name_add_ = SplitNaming::kNumber;
  // The output files kept open; out_ is the current one among them (null
  // before the first file and after a file could not be opened).
  OutputFileCache files_;
  // The temporary files of the parts, moved into place by Finish().
  SplitParts parts_;
  CStdioFileEx* out_ = nullptr;
  std::u16string out_path_;

  std::int32_t param_ = 0;
  std::int64_t limit_bytes_ = 0;
  SplitCriterion criterion_ = SplitCriterion::kBySize;
  std::u16string folder_;
  std::u16string stem_;

  std::u16string first_level_ref_;
  std::u16string second_level_ref_;
  std::u16string mailbox_ref_;

  // The current file: bytes and lines written to it in this run, and how
  // many of those lines hold an address.
  std::int64_t file_bytes_ = 0;
  std::uint32_t file_lines_ = 0;
  std::uint32_t file_valid_ = 0;
  // The line last Encode()d, for split by size.
  std::string encoded_;
  std::uint32_t valid_written_ = 0;
  std::uint32_t invalid_written_ = 0;
  std::uint32_t files_created_ = 0;
  std::uint32_t files_numbered_ = 0;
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
