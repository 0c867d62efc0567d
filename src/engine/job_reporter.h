// JobReporter: how a running job tells its owner (the progress dialog, the
// command line, a test) what it is doing. The four calls are the four job
// messages: progress percentage, end of the job, a log line (a log message, or
// a detail line for the log file only), and a new status text.
//
// Calls are made synchronously on the job's worker thread: when a call
// returns, the receiver has taken what it keeps of the text (the text is only
// valid during the call). The finished call is the last one of a job.
#ifndef PLK_ENGINE_JOB_REPORTER_H_
#define PLK_ENGINE_JOB_REPORTER_H_

#include <string_view>

namespace plk {

class JobReporter {
 public:
  virtual ~JobReporter() = default;
  // New position of the progress bar, 0 to 100.
  virtual void OnJobProgress(int percent) = 0;
  // The job is over.
  virtual void OnJobFinished() = 0;
  // One log line without line end; `detail` marks a detail line (INV, DUP...),
  // which belongs in the detailed log file only.
  virtual void OnJobLog(std::u16string_view text, bool detail) = 0;
  virtual void OnJobStatus(std::u16string_view text) = 0;
};

}  // namespace plk

#endif  // PLK_ENGINE_JOB_REPORTER_H_
