// ListJob: what the list code needs of the job it works for - the job's
// reports (status, log, warning and detail lines, progress, the pause wait
// that comes with a progress step or stands alone), its stop request, and
// the note that the job ran out of memory. The list loader,
// the parallel parse, the parsed-list cache and the rate status report
// through it and nothing else; the engine's Job implements it.
//
// Threads: the reports are made on the job's worker thread only (the helper
// threads of the parallel parse never report); they are sent synchronously,
// on the calling thread. stop_requested() and NoteOutOfMemory() may be called
// from any thread.
//
// The report helpers format a message of the string table (LoadText) with
// FormatMessage before they send it; none fails or throws.
#ifndef PLK_LISTS_LIST_JOB_H_
#define PLK_LISTS_LIST_JOB_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "app/message_format.h"
#include "app/string_table.h"
#include "app/system_reason.h"

namespace plk {

class ListJob {
 public:
  virtual ~ListJob() = default;

  // True once the job was asked to stop; a load then ends early.
  virtual bool stop_requested() const = 0;
  // Whether detail lines are sent; when they are not, LogDetail does nothing
  // at all (not even the formatting).
  virtual bool detail_logging() const = 0;

  virtual void SetProgress(int percent) = 0;
  // Sends the percentage position x 100 / total when it differs from `last`
  // (which the caller starts at -1), then waits while the job is paused.
  virtual void StepProgress(std::uint64_t position, std::uint64_t total, int& last) = 0;
  // Waits while the job is paused and not stopped (for a step whose progress
  // is not known, such as a list still arriving).
  virtual void WaitWhilePaused() = 0;
  // An allocation (or a mapping) the job needed failed: the job cannot go on.
  // The caller then ends its part of the job as a failure; the job ends
  // aborted and commits nothing.
  virtual void NoteOutOfMemory() = 0;

  template <typename... Args>
  void SetStatus(int id, const Args&... args) {
    SendStatus(FormatMessage(LoadText(id), args...));
  }
  template <typename... Args>
  void Log(int id, const Args&... args) {
    SendLog(FormatMessage(LoadText(id), args...), false);
  }
  // A log message that is also kept as a warning of the job: something went
  // wrong without ending it.
  template <typename... Args>
  void Warn(int id, const Args&... args) {
    SendWarning(FormatMessage(LoadText(id), args...));
  }
  // Warn() for a failure of a system call, with the system's reason as
  // LogFailure() gives it.
  template <typename... Args>
  void WarnFailure(int error, int id, const Args&... args) {
    SendWarning(WithSystemReason(FormatMessage(LoadText(id), args...), error));
  }
  // Log() for a failure of a system call: the message with the system's
  // reason for `error` (an errno value) at the end of its first line.
  template <typename... Args>
  void LogFailure(int error, int id, const Args&... args) {
    SendLog(WithSystemReason(FormatMessage(LoadText(id), args...), error), false);
  }
  template <typename... Args>
  void LogDetail(int id, const Args&... args) {
    if (detail_logging()) SendLog(FormatMessage(LoadText(id), args...), true);
  }
  template <typename... Args>
  void LogText(std::u16string_view format, const Args&... args) {
    SendLog(FormatMessage(format, args...), false);
  }

 protected:
  // A status text, a log line (`detail`: a detail line, for the log file
  // only) and a warning (a log line that the job also keeps).
  virtual void SendStatus(const std::u16string& text) = 0;
  virtual void SendLog(const std::u16string& text, bool detail) = 0;
  virtual void SendWarning(std::u16string text) = 0;
};

}  // namespace plk

#endif  // PLK_LISTS_LIST_JOB_H_
