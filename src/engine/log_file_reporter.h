// LogFileReporter: the detailed log of a job. It writes every log message and
// every detail line to the log file, each followed by CR LF, and passes the
// rest - progress, status, log messages, the end of the job - on to the
// reporter that shows the job (the console, the progress dialog). Detail lines
// stop here: they reach the file only, so showing a job never costs a call
// per detail line.
//
// Both front ends put one in front of their own reporter, so the detailed log
// has one writer, on the job's thread. The file is closed at the finished
// report, before the screen hears of it: whoever waits for the end of the job
// finds the file complete.
//
// Attach() before the job starts; the report calls then come from the job's
// thread only; ok() after the job has finished.
#ifndef PLK_ENGINE_LOG_FILE_REPORTER_H_
#define PLK_ENGINE_LOG_FILE_REPORTER_H_

#include <memory>
#include <string_view>

#include "engine/job_reporter.h"
#include "lists/list_file.h"

namespace plk {

class LogFileReporter : public JobReporter {
 public:
  // `screen` may be null (nothing is shown); it is not owned and must outlive
  // this object.
  explicit LogFileReporter(JobReporter* screen) : screen_(screen) {}
  ~LogFileReporter() override;
  LogFileReporter(const LogFileReporter&) = delete;
  LogFileReporter& operator=(const LogFileReporter&) = delete;

  // Takes over `file`, open for writing. Without a file, detail lines are
  // dropped.
  void Attach(std::unique_ptr<CStdioFileEx> file);
  bool has_file() const { return file_ != nullptr; }
  // False when a write to the log file, or its closing, failed.
  bool ok() const { return ok_; }

  void OnJobProgress(int percent) override;
  void OnJobFinished() override;
  void OnJobLog(std::u16string_view text, bool detail) override;
  void OnJobStatus(std::u16string_view text) override;

 private:
  void CloseFile();

  JobReporter* screen_;
  std::unique_ptr<CStdioFileEx> file_;
  bool ok_ = true;
};

}  // namespace plk

#endif  // PLK_ENGINE_LOG_FILE_REPORTER_H_
