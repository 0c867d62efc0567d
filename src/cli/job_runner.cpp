#include "cli/job_runner.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "app/text.h"
#include "cli/console_reporter.h"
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
}

int RunJob(MemorySettingsStore& settings, const JobRunOptions& options,
           const ActionRegistry& actions) {
  if (!options.log_file.empty()) WriteJobLogging(true, settings);
  if (options.threads >= 0) WriteJobThreads(options.threads, settings);
  JobSettings accessor(&settings);
  ConsoleReporter reporter(options.quiet, ::isatty(STDERR_FILENO) != 0);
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
  if (!log.ok()) {
    std::fprintf(stderr, "plk-cli: the log file '%s' could not be written completely\n",
                 options.log_file.c_str());
    return kExitAborted;
  }
  return result ? kExitComplete : kExitAborted;
}

}  // namespace plk
