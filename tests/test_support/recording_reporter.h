// A JobReporter that records every report, in order, for tests.
#ifndef PLK_TESTS_TEST_SUPPORT_RECORDING_REPORTER_H_
#define PLK_TESTS_TEST_SUPPORT_RECORDING_REPORTER_H_

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/text.h"
#include "engine/job_reporter.h"

namespace plk::testing {

// Which of the four JobReporter calls a report was.
enum class ReportKind { kProgress, kFinished, kLog, kStatus };

struct Report {
  ReportKind kind;
  int percent = 0;
  std::u16string text;
  bool detail = false;
};

class RecordingReporter : public JobReporter {
 public:
  void OnJobProgress(int percent) override { Add({ReportKind::kProgress, percent, {}, false}); }
  void OnJobFinished() override { Add({ReportKind::kFinished, 0, {}, false}); }
  void OnJobLog(std::u16string_view text, bool detail) override {
    Add({ReportKind::kLog, 0, std::u16string(text), detail});
  }
  void OnJobStatus(std::u16string_view text) override {
    Add({ReportKind::kStatus, 0, std::u16string(text), false});
  }

  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    reports_.clear();
  }

  std::vector<Report> reports() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
  }
  // Texts of one kind, in order (log messages without detail lines, or only
  // detail lines).
  std::vector<std::string> Logs() const { return Texts(ReportKind::kLog, false); }
  std::vector<std::string> Details() const { return Texts(ReportKind::kLog, true); }
  std::vector<std::string> Statuses() const { return Texts(ReportKind::kStatus, false); }
  std::vector<int> Progress() const {
    std::vector<int> out;
    for (const Report& r : reports()) {
      if (r.kind == ReportKind::kProgress) out.push_back(r.percent);
    }
    return out;
  }
  std::string LastStatus() const {
    auto all = Statuses();
    return all.empty() ? std::string() : all.back();
  }
  // True when some log message contains `needle`.
  bool LogContains(std::string_view needle) const {
    for (const std::string& text : Logs()) {
      if (text.find(needle) != std::string::npos) return true;
    }
    return false;
  }

  // Called (on the job's thread) after each report is recorded.
  std::function<void(const Report&)> on_report;

 private:
  void Add(Report report) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      reports_.push_back(report);
    }
    if (on_report) on_report(report);
  }
  std::vector<std::string> Texts(ReportKind kind, bool detail) const {
    std::vector<std::string> out;
    for (const Report& r : reports()) {
      if (r.kind == kind && r.detail == detail) out.push_back(Utf16ToUtf8(r.text));
    }
    return out;
  }

  mutable std::mutex mutex_;
  std::vector<Report> reports_;
};

}  // namespace plk::testing

#endif  // PLK_TESTS_TEST_SUPPORT_RECORDING_REPORTER_H_
