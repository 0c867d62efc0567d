// JobRun: one run of a job - one of the nine actions applied to the lists
// its JobRequest names. It owns the parts of the job (Job: thread, controls and
// reports; ListLoader; ResultFiles) and hands the action a JobContext over
// them.
//
// Life of a job: the owner constructs it with the JobRequest to run (the wizard
// builds it from its own pages, a plk-cli subcommand from its arguments), the
// codec of the lists, the table of actions and a reporter, calls Start() (or
// InitInstance() on its own thread), and after the finished report calls
// Join(). The job runs exactly once. It keeps its own copy of the JobRequest and
// reads no settings store, so neither another window nor another program
// instance writing the settings can change what a job runs or where it
// commits its result.
//
// A caller that holds a settings store (plk-cli run, tests) may construct the
// job from the store instead: the constructor copies every value into an
// in-memory snapshot once and reads the JobRequest and the codec from that copy.
//
// Lists read from a pipe or a device are copied to temporary files before the
// action runs (streamed_lists.h).
//
// Threads: Start() runs the job on a std::thread owned by the Job.
// RequestStop(), SetPaused() and TogglePause() may be called from any thread.
// All reports reach the JobReporter synchronously on the worker thread.
//
// Failures are reported through the log and a false result; nothing throws
// out of the job. A job that runs out of memory (std::bad_alloc on its
// thread, or Job::NoteOutOfMemory from any part of it) ends aborted with "Not
// enough memory to process '%s'" (the source) and what the user can do about
// it; its destination and source stay untouched and its temporary result
// files are removed.
#ifndef PLK_ENGINE_JOB_RUN_H_
#define PLK_ENGINE_JOB_RUN_H_

#include <memory>
#include "app/file_system.h"
#include "app/settings_store.h"

#include "engine/action_registry.h"
#include "engine/job.h"
#include "engine/job_context.h"
#include "engine/job_reporter.h"
#include "engine/job_request.h"
#include "lists/code_page.h"

namespace plk {

class JobRun {
 public:
  // Runs `job_request`; `codec` reads and writes the lists (null: the locale's,
  // see ProgramCodec). `reporter` may be null (the reports are dropped); `fs`
  // null means RealFileSystem(). Neither the registry, the reporter nor the
  // file system is owned; all must outlive the job.
  JobRun(JobRequest job_request, std::shared_ptr<const TextCodec> codec,
         const ActionRegistry& actions, JobReporter* reporter, FileSystem* fs = nullptr);
  // Runs the job `settings` describes: the store is read once, here, and not
  // kept.
  JobRun(const SettingsStore& settings, const ActionRegistry& actions, JobReporter* reporter,
         FileSystem* fs = nullptr);
  ~JobRun();
  JobRun(const JobRun&) = delete;
  JobRun& operator=(const JobRun&) = delete;

  // Starts the worker thread and returns once it has begun the job. False
  // when the thread could not be created (no job runs then).
  bool Start();
  // Waits until the worker thread has ended. Safe to call more than once.
  void Join() { job_.Join(); }
  // The job body: the run function of the job's action from the
  // registry (none: the job ends aborted) with the job's JobContext, final
  // status, total time, progress 100, finished. Returns the action's result.
  bool InitInstance();

  // Controls, callable from any thread.
  void RequestStop() { job_.RequestStop(); }
  void SetPaused(bool paused) { job_.SetPaused(paused); }
  // Returns the new state: true when now paused.
  bool TogglePause() { return job_.TogglePause(); }
  bool stop_requested() const { return job_.stop_requested(); }
  bool paused() const { return job_.paused(); }
  // The action's result, valid after the finished report.
  bool result() const { return result_; }
  // What the job counted and warned of (job_tally.h), valid after the
  // finished report.
  const JobTally& tally() const { return job_.tally(); }
  // The job this object runs.
  const JobRequest& job_request() const { return job_request_; }

 private:
  ActionRegistry actions_;
  FileSystem* fs_;
  Job job_;

  // The settings an action run under another action's number reads its
  // options from: the snapshot of the store the job was read from, or empty
  // (the options' defaults) for a job given as a JobRequest.
  MemorySettingsStore snapshot_;
  JobRequest job_request_;
  std::shared_ptr<const TextCodec> codec_;
  bool result_ = false;
};

}  // namespace plk

#endif  // PLK_ENGINE_JOB_RUN_H_
