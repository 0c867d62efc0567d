// Job: the running side of one job - its worker thread, the stop and pause
// controls, and the reports (progress, status, log and detail lines) it sends
// to its JobReporter. It is the ListJob (lists/list_job.h) the list code
// reports through. It knows nothing of lists, files or actions: the body it
// runs is given to Start(), or the owner runs the job on its own thread.
//
// Threads: Start() runs the body on a std::thread owned by this object.
// RequestStop(), SetPaused(), TogglePause(), stop_requested() and paused() may
// be called from any thread; the reports are sent synchronously on the thread
// that calls them (the worker thread, or the owner's thread when it runs the
// job itself).
//
// Nothing throws out of a job; Start() returns false when no thread could be
// made. A job that ran out of memory says so with NoteOutOfMemory(), from any
// thread; its run then ends aborted with the out-of-memory message and
// nothing is committed (job_run.h).
#ifndef PLK_ENGINE_JOB_H_
#define PLK_ENGINE_JOB_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <latch>
#include <string>
#include <string_view>
#include <thread>

#include "engine/job_reporter.h"
#include "engine/job_tally.h"
#include "lists/list_job.h"

namespace plk {

class Job final : public ListJob {
 public:
  // `reporter` may be null (the reports are dropped); it is not owned and
  // must outlive the job.
  explicit Job(JobReporter* reporter) : reporter_(reporter) {}
  ~Job() { Join(); }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  // Starts a worker thread that calls `body` and returns once the body has
  // called Started() (or ended). False when the thread could not be created;
  // the body does not run then.
  bool Start(std::function<void()> body);
  // Tells Start() that the job has begun; later calls do nothing.
  void Started();
  // Waits until the worker thread has ended. Safe to call more than once and
  // from the worker thread itself (it then returns at once).
  void Join();

  // Controls, callable from any thread.
  void RequestStop() { stop_.store(1, std::memory_order_relaxed); }
  void ClearStop() { stop_.store(0, std::memory_order_relaxed); }
  void SetPaused(bool paused) { pause_.store(paused ? 1 : 0, std::memory_order_relaxed); }
  // Returns the new state: true when now paused.
  bool TogglePause() { return pause_.fetch_xor(1, std::memory_order_relaxed) == 0; }
  bool paused() const { return pause_.load(std::memory_order_relaxed) != 0; }

  // An allocation (or a mapping) the job needed failed: the job cannot go on.
  // Callable from any thread; the caller then ends its part of the job as a
  // failure, and the job ends aborted, committing nothing.
  void NoteOutOfMemory() override { out_of_memory_.store(true, std::memory_order_relaxed); }
  bool out_of_memory() const { return out_of_memory_.load(std::memory_order_relaxed); }

  // Whether LogDetail sends detail lines; when it does not, LogDetail does
  // nothing at all (not even the formatting).
  void set_detail_logging(bool on) { detail_logging_ = on; }

  // ---- Reports (the job's own thread) ----
  // SetStatus, Log, Warn, WarnFailure, LogFailure, LogDetail and LogText
  // (list_job.h) format a message and send it to the reporter; a warning is
  // also kept in the tally.
  bool stop_requested() const override { return stop_.load(std::memory_order_relaxed) != 0; }
  bool detail_logging() const override { return detail_logging_; }
  void SetProgress(int percent) override;
  void StepProgress(std::uint64_t position, std::uint64_t total, int& last) override;
  // Sleeps in 5 ms steps while paused and not stopped.
  void WaitWhilePaused() override;
  // The last report of a job.
  void SendFinished();

  // What the job counted (job_tally.h). The job's own thread writes it; read
  // it from elsewhere only after the job has ended.
  JobTally& tally() { return tally_; }
  const JobTally& tally() const { return tally_; }

 private:
  void SendStatus(const std::u16string& text) override;
  void SendLog(const std::u16string& text, bool detail) override;
  void SendWarning(std::u16string text) override;

  JobReporter* reporter_;
  JobTally tally_;
  bool detail_logging_ = false;
  std::atomic<int> stop_{0};
  std::atomic<int> pause_{0};
  std::atomic<bool> out_of_memory_{false};
  std::latch started_{1};
  std::atomic<bool> started_sent_{false};
  std::thread thread_;
};

}  // namespace plk

#endif  // PLK_ENGINE_JOB_H_
