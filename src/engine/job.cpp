/*
 * Runs a job's body on a thread it owns and passes the job's reports to the reporter on the
 * calling thread. Start() blocks on a latch that Started() opens, called either by the body or by
 * the wrapper after it.
 */
#include "engine/job.h"

#include <chrono>
#include <system_error>
#include <utility>

#include "lists/job_clock.h"

namespace plk {

bool Job::Start(std::function<void()> body) {
  if (thread_.joinable()) return false;
  try {
    thread_ = std::thread([this, body = std::move(body)] {
      body();
      Started();  // a body that ended early still releases Start()
    });
  } catch (const std::system_error&) {
    return false;
  }
  started_.wait();
  return true;
}

void Job::Started() {
  // Counting the latch below zero is undefined behaviour, so the exchange lets a single call
  // through.
  if (!started_sent_.exchange(true)) started_.count_down();
}

void Job::Join() {
  // A thread that joined itself would deadlock.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void Job::SendStatus(const std::u16string& text) {
  if (reporter_ != nullptr) reporter_->OnJobStatus(text);
}

void Job::SendLog(const std::u16string& text, bool detail) {
  if (reporter_ != nullptr) reporter_->OnJobLog(text, detail);
}

void Job::SendFinished() {
  if (reporter_ != nullptr) reporter_->OnJobFinished();
}

void Job::SetProgress(int percent) {
  if (reporter_ != nullptr) reporter_->OnJobProgress(percent);
}

void Job::StepProgress(std::uint64_t position, std::uint64_t total, int& last) {
  const int percent = Percentage(position, total);
  if (percent != last) {
    last = percent;
    SetProgress(percent);
  }
  // Outside the test above, so that a pause also takes hold while the percentage stands still.
  WaitWhilePaused();
}

void Job::WaitWhilePaused() {
  while (paused() && !stop_requested()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace plk
