// ConsoleReporter: shows a running job on the terminal.
//
// - Log messages are printed as lines on standard output, or on the stream
//   given (standard error when the result goes to standard output).
// - When standard error is a terminal, the status text and a progress bar are
//   drawn there as one line that is redrawn in place; otherwise status and
//   progress are not shown.
// - With `quiet`, nothing is printed while the job runs; if the job ends
//   aborted, its log messages are printed to standard error then, so the
//   cause is shown: the last kMaxKeptMessages of them (a job can send one
//   per line, such as split's message at every change of file, and keeping
//   them all would grow without bound), after a line that says how many
//   earlier ones are left out.
// - Detail lines are not shown; the detailed log file is written by a
//   LogFileReporter in front of this reporter.
//
// Text reaches the console in the locale's encoding. Calls come from the job's
// thread; the object must not be used from two threads at once.
#ifndef PLK_CLI_CONSOLE_REPORTER_H_
#define PLK_CLI_CONSOLE_REPORTER_H_

#include <cstddef>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/job_reporter.h"
#include "lists/list_file.h"

namespace plk {

class ConsoleReporter : public JobReporter {
 public:
  static constexpr std::size_t kMaxKeptMessages = 1000;

  ConsoleReporter(bool quiet, bool interactive, std::FILE* messages = stdout);
  ~ConsoleReporter() override;

  void OnJobProgress(int percent) override;
  void OnJobFinished() override;
  void OnJobLog(std::u16string_view text, bool detail) override;
  void OnJobStatus(std::u16string_view text) override;

  // Prints what a quiet run keeps for an aborted job; call after the job.
  void Conclude(bool succeeded);

 private:
  void ClearLine();
  void DrawLine();
  std::string ToConsole(std::u16string_view text) const;

  bool quiet_;
  bool interactive_;
  std::FILE* messages_;
  int percent_ = 0;
  std::u16string status_;
  bool line_drawn_ = false;
  std::deque<std::u16string> kept_;
  std::size_t dropped_ = 0;
};

}  // namespace plk

#endif  // PLK_CLI_CONSOLE_REPORTER_H_
