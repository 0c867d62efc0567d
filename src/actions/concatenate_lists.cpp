#include "actions/concatenate_lists.h"

#include <cstdint>
#include <string>

#include "actions/source_pass.h"
#include "lists/job_clock.h"
#include "lists/list_file.h"
#include "lists/rate_status.h"

namespace plk {
namespace {

// Whether a line of `length` characters (blanks included, line end not) is
// copied under ConcatType `concat_type`.
bool Copies(ConcatMode concat_type, std::size_t length) {
  switch (concat_type) {
    case ConcatMode::kAllLines:
      return true;
    case ConcatMode::kNonEmptyLines:
      return length != 0;
    case ConcatMode::kLongLines:
      return length > 5;
    default:
      return false;
  }
}

class Concatenation {
 public:
  Concatenation(JobContext& job, SourcePass& pass)
      : job_(job), pass_(pass), concat_type_(job.options<ConcatOptions>().mode) {}

  // The source's lines. A line left out shows in the log. False when the
  // source could not be read or the result not written to the end.
  bool CopySource() {
    bool written = true;
    while (pass_.Next()) {
      ++source_lines_;
      const std::u16string& line = pass_.line();
      if (Copies(concat_type_, line.size())) {
        if (!pass_.Write(line)) {
          written = false;  // reported when the temporary file is closed
          break;
        }
        ++copied_;
      } else {
        job_.Log(ids::kDetailInvalid, static_cast<int>(pass_.number()), line);
      }
      pass_.AfterLine();
    }
    job_.SetProgress(100);
    job_.Log(ids::kProcessTime, pass_.Seconds());
    // A failed read is reported with the other failures when the pass is
    // closed; the file itself is not needed any more.
    const bool read = !pass_.source().failed();
    pass_.source().Close();
    return written && read;
  }

  // The second file's lines, appended to the result. A line left out is a
  // detail line only. False when the file failed part-way through (the
  // result would be incomplete); a missing or empty file is not a failure.
  bool CopySecondFile() {
    job_.Log(ids::kLinesProcessed, static_cast<int>(source_lines_));
    const std::u16string path = job_.options<ConcatOptions>().second;
    CStdioFileEx second(job_.codec(), &job_.fs());
    if (!second.Open(
            path, CStdioFileEx::modeRead | CStdioFileEx::shareDenyWrite | CStdioFileEx::typeText)) {
      job_.LogFailure(second.error(), ids::kCannotOpenSecondFile, path);
      return true;
    }
    // A second file that changes before the commit (it may be the source
    // too) leaves the result uncommitted.
    job_.NoteListRead(path);
    const std::int64_t length = second.GetLength();
    if (length <= 0) {
      second.Close();
      job_.Log(ids::kEmptyFile, path);
      return true;
    }
    job_.Log(ids::kProcessingSecondFile, path);
    const std::uint32_t start = TickCount();
    RateStatus rate(job_.job(), ids::kProcessingFileRate, start);
    const auto total = static_cast<std::uint64_t>(length);
    int last_percent = -1;
    std::u16string line;
    bool written = true;
    for (;;) {
      const std::int64_t position = second.GetPosition();
      if (!second.ReadLine(line)) break;
      ++second_lines_;
      if (Copies(concat_type_, line.size())) {
        if (!pass_.Write(line)) {
          written = false;
          break;
        }
        ++copied_;
      } else {
        job_.LogDetail(ids::kDetailInvalid, static_cast<int>(second_lines_), line);
      }
      rate.AfterLine(second_lines_);
      job_.StepProgress(static_cast<std::uint64_t>(position), total, last_percent);
      if (job_.stop_requested()) break;
    }
    job_.SetProgress(100);
    job_.Log(ids::kProcessTime, SecondsSince(start));
    const bool read = job_.CheckInputFile(second);
    second.Close();
    // The temporary file, so that a failed write is told now and the summary
    // only tells of a result that is about to be committed.
    const bool closed = pass_.Close();
    // A result whose lists changed meanwhile is still whole: it is kept
    // instead of committed (SourcePass::CloseAndCommit).
    const bool complete = written && read && (closed || pass_.list_changed());
    if (complete && closed && !job_.stop_requested()) {
      job_.Log(ids::kLinesProcessed, static_cast<int>(second_lines_));
      const std::uint32_t skipped = source_lines_ + second_lines_ - copied_;
      JobTally& tally = job_.tally();
      tally.lines_read = std::uint64_t{source_lines_} + second_lines_;
      tally.lines_written = copied_;
      tally.invalid_lines = skipped;
      if (skipped == 0) {
        job_.Log(ids::kLinesSaved, static_cast<std::uint64_t>(copied_));
      } else {
        job_.Log(ids::kSavedAndSkipped, static_cast<int>(copied_), static_cast<int>(skipped));
      }
    }
    return complete;
  }

 private:
  JobContext& job_;
  SourcePass& pass_;
  const ConcatMode concat_type_;
  std::uint32_t source_lines_ = 0;
  std::uint32_t second_lines_ = 0;
  std::uint32_t copied_ = 0;
};

}  // namespace

bool ConcatenateLists(JobContext& job) {
  SourcePass pass(job);
  if (!pass.Open()) return false;
  Concatenation concatenation(job, pass);
  pass.StartClock();
  // After a stop or a failure the second file is not read; the commit then
  // moves nothing and removes the temporary file.
  bool complete = concatenation.CopySource();
  if (complete && !job.stop_requested()) complete = concatenation.CopySecondFile();
  return pass.CloseAndCommit(complete);
}

}  // namespace plk
