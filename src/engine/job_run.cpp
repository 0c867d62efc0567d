#include "engine/job_run.h"

#include <new>
#include <utility>

#include "app/app_settings.h"
#include "engine/memory_budget.h"
#include "engine/result_files.h"
#include "engine/streamed_lists.h"
#include "engine/thread_count.h"
#include "lists/job_clock.h"
#include "lists/list_cache.h"
#include "lists/list_loader.h"

namespace plk {

JobRun::JobRun(JobRequest job_request, std::shared_ptr<const TextCodec> codec,
               const ActionRegistry& actions, JobReporter* reporter, FileSystem* fs)
    : actions_(actions),
      fs_(fs != nullptr ? fs : &RealFileSystem()),
      job_(reporter),
      job_request_(std::move(job_request)),
      codec_(codec != nullptr ? std::move(codec) : LocaleCodec()) {}

JobRun::JobRun(const SettingsStore& settings, const ActionRegistry& actions, JobReporter* reporter,
               FileSystem* fs)
    : actions_(actions),
      fs_(fs != nullptr ? fs : &RealFileSystem()),
      job_(reporter),
      snapshot_(settings.ReadAll()),
      job_request_(ReadJobRequest(snapshot_)),
      codec_(ProgramCodec(AppSettings(&snapshot_))) {}

JobRun::~JobRun() { Join(); }

bool JobRun::Start() {
  return job_.Start([this] { InitInstance(); });
}

bool JobRun::InitInstance() {
  const std::shared_ptr<const TextCodec>& codec = codec_;
  job_.set_detail_logging(job_request_.enable_log);

  job_.ClearStop();
  job_.Started();

  FileListCache cache(*fs_);
  const unsigned worker_count = ThreadCount(job_request_.threads);
  ListLoader loader(job_, *fs_, codec, cache, worker_count);
  ResultFiles files(job_, *fs_, job_request_);
  JobContext context(job_, job_request_, snapshot_, *fs_, codec, loader, files, worker_count,
                     MemoryBudget(job_request_));

  job_.SetProgress(0);
  std::uint32_t start = TickCount();
  bool result = false;
  const ActionRow* action = actions_.Find(job_request_.action);
  // Lists read from a pipe or a device are read through copies, removed
  // when the job ends.
  StreamedLists streamed(job_, *fs_);
  // Memory running out on the job's own thread leaves the action as
  // std::bad_alloc, on its helper threads as Job::NoteOutOfMemory; either
  // way the job ends here, aborted, with nothing committed.
  try {
    files.RemoveStaleTempFiles();
    start = TickCount();
    if (action != nullptr && action->run != nullptr &&
        streamed.CopyJobLists(job_request_, loader,
                              action->writes_one_result && !job_request_.another_dest)) {
      result = action->run(context);
    }
  } catch (const std::bad_alloc&) {
    job_.NoteOutOfMemory();
  }
  if (job_.out_of_memory()) {
    result = false;
    // Give the memory back before anything more is reported, and leave no
    // part of a result behind.
    loader.ClearRecords();
    files.RemoveUncommitted();
    job_.Log(ids::kNotEnoughMemory, job_request_.source);
    job_.Log(ids::kNotEnoughMemoryAdvice);
  }
  const std::uint32_t end = TickCount();
  result_ = result;
  // A stopped run says why it ended before it says that it did.
  if (!result && job_.stop_requested()) job_.Log(ids::kStoppedByUser);
  job_.SetStatus(result ? ids::kComplete : ids::kOperationAborted);
  job_.Log(ids::kTotalTime, SecondsBetween(start, end));
  job_.SetProgress(100);
  job_.SendFinished();
  return result;
}

}  // namespace plk
