#include "actions/source_pass.h"

namespace plk {

SourcePass::SourcePass(JobContext& job)
    : job_(job), source_(job.codec(), &job.fs()), temp_(job.codec(), &job.fs()) {}

bool SourcePass::Open(bool with_temp_file) {
  if (!job_.OpenSource(source_, total_)) return false;
  if (with_temp_file && !job_.CreateTempFile(temp_path_, temp_)) {
    source_.Close();
    return false;
  }
  // OpenSource has read the first line: the result keeps the source's line
  // ends (an LF list stays LF, a CR LF list stays CR LF).
  temp_.SetLineEnd(source_.line_end());
  return true;
}

void SourcePass::StartClock() {
  start_ = TickCount();
  rate_.emplace(job_.job(), ids::kProcessingFileRate, start_);
}

bool SourcePass::Next() {
  if (stopped_) return false;
  position_ = source_.GetPosition();
  if (!source_.ReadLine(line_)) return false;
  ++number_;
  return true;
}

void SourcePass::AfterLine() {
  rate_->AfterLine(number_);
  job_.StepProgress(static_cast<std::uint64_t>(position_), total_, last_percent_);
  CheckStop();
}

void SourcePass::MarkReadFailed() {
  job_.Log(ids::kCannotReadFile, job_.source_path());
  sound_ = false;
}

bool SourcePass::Close() {
  if (closed_) return sound_;
  closed_ = true;
  if (ended() || job_.job().out_of_memory()) sound_ = false;
  if (temp_.is_open() && !job_.FinishOutputFile(temp_)) sound_ = false;
  if (!job_.CheckInputFile(source_)) sound_ = false;
  source_.Close();
  if (sound_ && !job_.stop_requested() && !job_.ListsUnchanged()) {
    sound_ = false;
    changed_ = true;
  }
  return sound_;
}

bool SourcePass::CloseAndCommit(bool move) {
  const bool sound = Close();
  // A complete result made from a list that changed meanwhile must not
  // replace anything (it may hold old and new lines at once), but it is the
  // user's work: it is kept, and the log says where.
  if (changed_ && move && !temp_path_.empty()) return job_.KeepResult(temp_path_);
  return job_.CommitResult(move && sound, true, temp_path_);
}

}  // namespace plk
