/*
 * Runs one job from settings snapshot to finished report, either on its own thread or on the
 * caller's. The snapshot is taken first and the spec, codec and worker count are derived from it;
 * the action found for the spec then works through this object. Stop and pause are atomic flags
 * that a pass notices only when it checks them.
 */
#include "engine/processing_thread.h"

#include <chrono>
#include <system_error>

#include "engine/job_clock.h"
#include "engine/mapped_list_file.h"
#include "engine/thread_count.h"

namespace plk {

CProcessingThread::CProcessingThread(const SettingsStore& settings, const ActionRegistry& actions,
                                     JobReporter* reporter, FileSystem* fs)
    : store_(settings),
      actions_(actions),
      reporter_(reporter),
      fs_(fs != nullptr ? fs : &RealFileSystem()),
      settings_(&snapshot_) {}

CProcessingThread::~CProcessingThread() { Join(); }

bool CProcessingThread::Start() {
  if (thread_.joinable()) return false;
  try {
    thread_ = std::thread([this] { RunOnThread(); });
  } catch (const std::system_error&) {
    return false;
  }
  // Waits for the snapshot, so changes to the store after Start() returns do not reach this job.
  started_.wait();
  return true;
}

void CProcessingThread::Join() {
  // A thread joining itself would deadlock, so a call from the worker does nothing.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void CProcessingThread::RunOnThread() { InitInstance(); }

bool CProcessingThread::InitInstance() {
  // Everything the job reads comes from this copy, taken once.
  snapshot_.ReplaceAll(store_.ReadAll());
  spec_ = ReadJobSpec(snapshot_);
  codec_ = ProgramCodec(settings_);
  detail_logging_ = spec_.enable_log;
  worker_count_ = ThreadCount(spec_.threads);

  // Cleared before the latch opens: a stop requested after Start() returns is kept, an earlier one
  // is discarded.
  stop_.store(0, std::memory_order_relaxed);
  started_.count_down();

  SetProgress(0);
  source_path_ = spec_.source;
  RemoveStaleTempFiles();
  const std::uint32_t start = TickCount();
  bool result = false;
  const ActionRow* action = actions_.Find(spec_.action);
  if (action != nullptr && action->run != nullptr) result = action->run(*this);
  const std::uint32_t end = TickCount();
  // Stored before the finished report, since the owner may read it from then on.
  result_ = result;
  SetStatus(result ? ids::kComplete : ids::kOperationAborted);
  Log(ids::kTotalTime, SecondsBetween(start, end));
  SetProgress(100);
  if (reporter_ != nullptr) reporter_->OnJobFinished();
  return result;
}

void CProcessingThread::SendStatus(const std::u16string& text) {
  if (reporter_ != nullptr) reporter_->OnJobStatus(text);
}

void CProcessingThread::SendLog(const std::u16string& text, bool detail) {
  if (reporter_ != nullptr) reporter_->OnJobLog(text, detail);
}

void CProcessingThread::SetProgress(int percent) {
  if (reporter_ != nullptr) reporter_->OnJobProgress(percent);
}

void CProcessingThread::StepProgress(std::uint64_t position, std::uint64_t total, int& last) {
  const int percent = Percentage(position, total);
  if (percent != last) {
    last = percent;
    SetProgress(percent);
  }
  WaitWhilePaused();
}

void CProcessingThread::WaitWhilePaused() {
  // A stop also ends the wait, so a paused job can still be aborted.
  while (paused() && !stop_requested()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void CProcessingThread::ClearRecords() {
  // Swapping with an empty temporary frees the memory; clear() would keep the capacity.
  RecordList().swap(records_);
  if (loaded_text_) loaded_text_->Close();
}

}  // namespace plk
