#include "cli/job_runner.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <variant>
#include <vector>

#include "app/text.h"
#include "cli/console_reporter.h"
#include "cli/json_summary.h"
#include "engine/job_spec.h"
#include "engine/log_file_reporter.h"
#include "engine/processing_thread.h"

namespace plk {
namespace {

std::atomic<CProcessingThread*> g_running_job{nullptr};

extern "C" void OnStopSignal(int) {
  // Only an atomic store: safe inside a signal handler.
  CProcessingThread* job = g_running_job.load();
  if (job != nullptr) job->RequestStop();
}

class StopSignals {
 public:
  explicit StopSignals(CProcessingThread* job) {
    g_running_job.store(job);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESETHAND: a second Ctrl-C stops again, never kills
    sigaction(SIGINT, &action, &old_int_);
    sigaction(SIGTERM, &action, &old_term_);
  }
  ~StopSignals() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
    g_running_job.store(nullptr);
  }

 private:
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
};

// Removes a file when it goes.
class RemoveOnExit {
 public:
  explicit RemoveOnExit(std::string path) : path_(std::move(path)) {}
  ~RemoveOnExit() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  RemoveOnExit(const RemoveOnExit&) = delete;
  RemoveOnExit& operator=(const RemoveOnExit&) = delete;

 private:
  std::string path_;
};

// Copies the file at `path` to standard output; false when it cannot be read
// or a write fails (a closed pipe, a full disk).
bool CopyToStandardOutput(const std::string& path) {
  std::fflush(stdout);
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::vector<char> buffer(1 << 20);
  bool ok = true;
  for (;;) {
    const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file);
    const char* p = buffer.data();
    std::size_t left = n;
    while (ok && left > 0) {
      const ssize_t written = ::write(STDOUT_FILENO, p, left);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        ok = false;
        break;
      }
      p += written;
      left -= static_cast<std::size_t>(written);
    }
    if (!ok || n < buffer.size()) break;
  }
  if (std::ferror(file)) ok = false;
  std::fclose(file);
  return ok;
}

// The summary's action, source and destination for the job `settings` hold.
RunReport DescribeRun(const SettingsStore& settings, const JobRunOptions& options,
                      const ActionRegistry& actions) {
  RunReport report;
  const JobSpec spec = ReadJobSpec(settings);
  const ActionRow* row = actions.Find(spec.action);
  if (row != nullptr && !row->cli_name.empty()) report.action = std::string(row->cli_name);
  report.source = options.source_label.value_or(spec.source);
  if (options.destination_label) {
    report.destination = *options.destination_label;
  } else if (const auto* split = std::get_if<SplitOptions>(&spec.options)) {
    report.destination = split->folder;
  } else {
    report.destination = spec.another_dest ? spec.destination : spec.source;
  }
  return report;
}

}  // namespace

void AddJobRunOptions(CLI::App* command, JobRunOptions& options) {
  command
      ->add_option("--log", options.log_file,
                   "Write the detailed log (every log message and detail line) to FILE")
      ->type_name("FILE");
  command->add_flag("--quiet", options.quiet, "Print only errors");
  command
      ->add_option("--threads", options.threads,
                   "Worker threads: 0 = every core (the default), 1 = a single thread")
      ->type_name("N")
      ->check(CLI::Range(0, 1024));
  command
      ->add_option("--summary", options.summary,
                   "At the end, print a summary for scripts: json, one JSON object on its "
                   "own line (on standard error when the result goes to standard output) "
                   "with the fields action, source, destination, status (complete or "
                   "aborted), exit_code, lines_read, lines_written, invalid_lines, "
                   "duplicates_removed, lines_corrected, lines_filtered, files_created "
                   "(null where the action does not count it), elapsed_seconds and "
                   "warnings (a list of texts)")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"json"}));
}

int RunJob(MemorySettingsStore& settings, const JobRunOptions& options,
           const ActionRegistry& actions) {
  const auto begin = std::chrono::steady_clock::now();
  // The result file is the user's nowhere: it goes whatever happens.
  RemoveOnExit result_file(options.result_file);
  const bool result_to_stdout = !options.result_file.empty();
  FILE* messages = result_to_stdout ? stderr : stdout;
  if (!options.log_file.empty()) WriteJobLogging(true, settings);
  if (options.threads >= 0) WriteJobThreads(options.threads, settings);
  JobSettings accessor(&settings);
  ConsoleReporter reporter(options.quiet, ::isatty(STDERR_FILENO) != 0, messages);
  LogFileReporter log(&reporter);
  if (!options.log_file.empty()) {
    auto file = std::make_unique<CStdioFileEx>(ProgramCodec(accessor));
    if (!file->Open(Utf8ToUtf16(options.log_file),
                    CStdioFileEx::modeCreate | CStdioFileEx::modeWrite | CStdioFileEx::typeText)) {
      std::fprintf(stderr, "plk-cli: cannot create the log file '%s'\n", options.log_file.c_str());
      return kExitUsage;
    }
    log.Attach(std::move(file));
  }
  CProcessingThread job(settings, actions, &log);
  bool result;
  {
    StopSignals signals(&job);
    result = job.InitInstance();
  }
  reporter.Conclude(result);
  int code = result ? kExitComplete : kExitAborted;
  if (!log.ok()) {
    std::fprintf(stderr, "plk-cli: the log file '%s' could not be written completely\n",
                 options.log_file.c_str());
    code = kExitAborted;
  }
  // Only a complete result reaches standard output: a failed run writes
  // nothing there.
  if (result_to_stdout && code == kExitComplete && !CopyToStandardOutput(options.result_file)) {
    std::fprintf(stderr, "plk-cli: the result could not be written to standard output\n");
    code = kExitAborted;
  }
  if (options.summary == "json") {
    RunReport report = DescribeRun(settings, options, actions);
    report.complete = code == kExitComplete;
    report.exit_code = code;
    report.tally = job.tally();
    report.elapsed_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::fprintf(messages, "%s\n", JsonSummary(report).c_str());
    std::fflush(messages);
  }
  return code;
}

}  // namespace plk
