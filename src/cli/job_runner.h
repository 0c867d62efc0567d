// Running one job from the command line: the console reporter, the detailed
// log file, Ctrl-C, and the exit status.
//
// RunJob runs a job on the calling thread: a subcommand's JobRequest as it is,
// or the job a settings store describes (plk-cli run), read from it once.
// Ctrl-C (SIGINT) and SIGTERM set the job's stop flag: the job ends after the
// current line, the destination stays untouched and the temporary file is
// removed; the signal never kills the process mid-write.
//
// Before any list is read, RunJob refuses a --log file that is one of the
// job's lists (the same path or the same file: a usage error) and a job that
// could not write its result (CheckJobFiles, engine/job_file_check.h: exit
// 1, the reason on standard error).
//
// Log messages go to standard output, or to standard error when the result
// goes to standard output (JobRunOptions::result_file). With `--summary json`
// one JSON object (json_summary.h) ends the run, on the same stream as the
// messages.
//
// Exit status: 0 when the job ended "Complete!", 1 when it ended "Operation
// aborted!" (or its log file could not be written, or the result could not
// be written to standard output), 2 for a usage error.
#ifndef PLK_CLI_JOB_RUNNER_H_
#define PLK_CLI_JOB_RUNNER_H_

#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "app/settings_store.h"
#include "engine/action_registry.h"
#include "engine/job_request.h"
#include "lists/code_page.h"

namespace plk {

inline constexpr int kExitComplete = 0;
inline constexpr int kExitAborted = 1;
inline constexpr int kExitUsage = 2;

struct JobRunOptions {
  std::string log_file;
  bool quiet = false;
  int threads = -1;     // --threads N; -1 when not given (the job's stored value holds)
  std::string memory;   // --memory SIZE; empty when not given (the job's stored value holds)
  std::string summary;  // --summary FORMAT: "json", or empty for none
  // Set by the action subcommands, not by options. When not empty: the job's
  // destination, a private temporary file that is copied to standard output
  // once the job is complete, and removed in any case.
  std::string result_file;
  // What the summary names as source and destination, when not what the
  // job's values say (standard input and output are "-").
  std::optional<std::u16string> source_label;
  std::optional<std::u16string> destination_label;
};

// Adds --log FILE, --quiet, --threads N, --memory SIZE and --summary json to a
// subcommand.
void AddJobRunOptions(CLI::App* command, JobRunOptions& options);

// Runs `job_request` with the lists read and written through `codec` (null: the
// locale's). --log turns the job's detailed log on, --threads sets its worker
// count, --memory its memory budget; no settings store is read or written.
int RunJob(JobRequest job_request, std::shared_ptr<const TextCodec> codec,
           const JobRunOptions& options, const ActionRegistry& actions);
// Runs the job `settings` describes (its CodePage included), read once.
int RunJob(const SettingsStore& settings, const JobRunOptions& options,
           const ActionRegistry& actions);

}  // namespace plk

#endif  // PLK_CLI_JOB_RUNNER_H_
