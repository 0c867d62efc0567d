// A ListJob that records every report, in order, for the tests of the list
// code: status texts, log and detail lines, warnings and progress, and
// whether the job was told it ran out of memory. A test asks for a stop with
// RequestStop() and for detail lines with set_detail_logging(); neither
// StepProgress nor WaitWhilePaused waits.
#ifndef PLK_TESTS_TEST_SUPPORT_RECORDING_LIST_JOB_H_
#define PLK_TESTS_TEST_SUPPORT_RECORDING_LIST_JOB_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/text.h"
#include "lists/job_clock.h"
#include "lists/list_job.h"

namespace plk::testing {

class RecordingListJob : public ListJob {
 public:
  bool stop_requested() const override { return stop_.load(std::memory_order_relaxed); }
  bool detail_logging() const override { return detail_logging_; }
  void SetProgress(int percent) override { progress.push_back(percent); }
  void StepProgress(std::uint64_t position, std::uint64_t total, int& last) override {
    const int percent = Percentage(position, total);
    if (percent != last) {
      last = percent;
      SetProgress(percent);
    }
  }
  void WaitWhilePaused() override {}
  void NoteOutOfMemory() override { out_of_memory_.store(true, std::memory_order_relaxed); }
  bool out_of_memory() const { return out_of_memory_.load(std::memory_order_relaxed); }

  void RequestStop() { stop_.store(true, std::memory_order_relaxed); }
  void set_detail_logging(bool on) { detail_logging_ = on; }
  void Clear() {
    statuses.clear();
    logs.clear();
    details.clear();
    warnings.clear();
    progress.clear();
  }
  // True when some log message (warnings included) contains `needle`.
  bool LogContains(std::string_view needle) const {
    for (const std::string& text : logs) {
      if (text.find(needle) != std::string::npos) return true;
    }
    return false;
  }

  std::vector<std::string> statuses;
  std::vector<std::string> logs;  // log messages and warnings, in order
  std::vector<std::string> details;
  std::vector<std::string> warnings;
  std::vector<int> progress;

 protected:
  void SendStatus(const std::u16string& text) override { statuses.push_back(Utf16ToUtf8(text)); }
  void SendLog(const std::u16string& text, bool detail) override {
    (detail ? details : logs).push_back(Utf16ToUtf8(text));
  }
  void SendWarning(std::u16string text) override {
    logs.push_back(Utf16ToUtf8(text));
    warnings.push_back(Utf16ToUtf8(text));
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> out_of_memory_{false};
  bool detail_logging_ = false;
};

}  // namespace plk::testing

#endif  // PLK_TESTS_TEST_SUPPORT_RECORDING_LIST_JOB_H_
