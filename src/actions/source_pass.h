// SourcePass: the part every action shares - its pass over the source list.
//
// It opens the source (status "Loading source file", "Processing the source
// file '%s'") and the temporary result file, reads the source line by line
// noting where each line begins, numbers the lines from 1, sends the rate
// status after every 10,000th line, the progress percentage and the pause
// wait after each line, and ends the loop at the end of the file or when the
// stop flag is found set after a line (or the action ended the pass, End). At
// the end it closes both files and commits the result only when nothing went
// wrong: no failed read or write, no End, memory never ran out
// (Job::out_of_memory), no list changed under the job (the
// source, a list loaded or one noted with NoteListRead: same device, inode,
// size and modification time as when first read). A complete result made
// while a list changed is kept for the user (ResultFiles::KeepResult) instead
// of replacing anything.
//
// Typical use:
//   SourcePass pass(job);
//   if (!pass.Open()) return false;
//   pass.StartClock();
//   while (pass.Next()) { ...pass.line()...; pass.Write(text); pass.AfterLine(); }
//   job.SetProgress(100); ...summary...
//   return pass.CloseAndCommit(true);
//
// Belongs to one action on the job's worker thread; End() and ended() may be
// called from any thread.
#ifndef PLK_ACTIONS_SOURCE_PASS_H_
#define PLK_ACTIONS_SOURCE_PASS_H_

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/job_context.h"
#include "lists/job_clock.h"
#include "lists/list_file.h"
#include "lists/rate_status.h"

namespace plk {

class SourcePass {
 public:
  explicit SourcePass(JobContext& job);

  // OpenSource, then (when asked) CreateTempFile. False, with the messages
  // sent, when either fails; the source is then closed again.
  bool Open(bool with_temp_file = true);

  // Notes the start of the loop: the rate and "Process time" count from here.
  // Call it after Open, before the first Next.
  void StartClock();

  // Reads the next line. False at the end of the file, after a read error,
  // or when the stop flag was set after the previous line.
  bool Next();
  // The rate status, the progress and the pause wait after the current line.
  void AfterLine();

  const std::u16string& line() const { return line_; }
  std::int64_t position() const { return position_; }
  std::uint32_t number() const { return number_; }
  std::uint64_t total() const { return total_; }
  // How the source's lines end; results keep it. Valid after Open.
  LineEnd line_end() const { return source_.line_end(); }

  // Writes one line and the source's line end (line_end()) to the temporary
  // file.
  bool Write(std::u16string_view text) { return temp_.WriteLine(text); }
  // Writes lines already encoded for the temporary file, with their line
  // ends; `encoded` tells how many and what their encoding replaced.
  bool WriteBytes(std::string_view bytes, const EncodedLines& encoded) {
    return temp_.WriteEncoded(bytes, encoded);
  }

  // For a pass whose lines are read elsewhere (the parallel line pass): the
  // line that begins at `position` counts as read, as Next() would count it.
  void CountLine(std::int64_t position) {
    position_ = position;
    ++number_;
  }
  // For a pass whose lines are read elsewhere: the next `count` lines, none
  // with a message or detail line of its own, count as read, each followed
  // by AfterLine, as CountLine and AfterLine line by line would - the rate
  // status after the same lines, each change of the progress at the line
  // that makes it - but without the calls that could do nothing: between
  // those lines only the stop flag and the pause are looked at, once.
  // `position_of(k)` is the position of the k-th of them. Returns how many
  // were counted: fewer than `count` when the pass stopped after one.
  template <typename PositionOf>
  std::size_t CountQuietLines(std::size_t count, PositionOf&& position_of);
  // Whether the stop flag (or End) was found set after a line.
  bool stopped() const { return stopped_; }
  // Looks at the stop flag and End now: true (and stopped() from then on)
  // when either is set.
  bool CheckStop() {
    if (job_.stop_requested() || ended()) stopped_ = true;
    return stopped_;
  }
  // Ends the pass early, from any thread: the action has found a reason to
  // give the run up. The loop ends after the line at which it is seen, the
  // parallel pass's workers leave their chunks, and Close() reports the pass
  // unsound, so that nothing is committed. The action logs the reason.
  void End() { ended_.store(true, std::memory_order_relaxed); }
  bool ended() const { return ended_.load(std::memory_order_relaxed); }
  // The source could not be read to its end elsewhere: logs "Unable to read
  // file '%s'"; nothing will be committed.
  void MarkReadFailed();

  double Seconds() const { return SecondsSince(start_); }
  std::uint32_t start_tick() const { return start_; }

  CStdioFileEx& source() { return source_; }

  // Closes the temporary file, then the source. False (with a message) when
  // a write or read failed or a loaded list changed.
  bool Close();
  // Whether Close() found a list the job read changed.
  bool list_changed() const { return changed_; }
  // Close(), then CommitResult with move = `move` and the files sound, and
  // deleteTemp = true; when a list changed and `move` is set, KeepResult
  // instead. Returns the commit's result (false when kept).
  bool CloseAndCommit(bool move);

 private:
  JobContext& job_;
  CStdioFileEx source_;
  CStdioFileEx temp_;
  std::u16string temp_path_;
  std::optional<RateStatus> rate_;
  std::uint64_t total_ = 0;
  std::uint32_t start_ = 0;
  std::u16string line_;
  std::int64_t position_ = 0;
  std::uint32_t number_ = 0;
  int last_percent_ = -1;
  bool stopped_ = false;
  std::atomic<bool> ended_{false};
  bool closed_ = false;
  bool sound_ = true;
  bool changed_ = false;  // a list the job read changed under it
};

template <typename PositionOf>
std::size_t SourcePass::CountQuietLines(std::size_t count, PositionOf&& position_of) {
  std::size_t done = 0;
  while (done < count && !stopped_) {
    // The last line of this step: the next one after which the rate status
    // goes out, or the last one given ...
    std::size_t last = count - 1;
    const std::size_t to_status = RateStatus::kEvery - number_ % RateStatus::kEvery;
    if (to_status - 1 < last - done) last = done + to_status - 1;
    // ... or, sooner, the first one whose progress differs from the last
    // sent (the percentage grows with the position).
    if (Percentage(static_cast<std::uint64_t>(position_of(last)), total_) != last_percent_) {
      std::size_t low = done;
      while (low < last) {
        const std::size_t middle = low + (last - low) / 2;
        if (Percentage(static_cast<std::uint64_t>(position_of(middle)), total_) != last_percent_) {
          last = middle;
        } else {
          low = middle + 1;
        }
      }
    }
    number_ += static_cast<std::uint32_t>(last - done + 1);
    position_ = position_of(last);
    AfterLine();
    done = last + 1;
  }
  return done;
}

}  // namespace plk

#endif  // PLK_ACTIONS_SOURCE_PASS_H_
