#include "cli/job_runner.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <utility>

#include "app/job_settings.h"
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

int RunJob(JobSpec job_spec, std::shared_ptr<const TextCodec> codec, const JobRunOptions& options,
           const ActionRegistry& actions) {
  if (!options.log_file.empty()) job_spec.enable_log = true;
  if (options.threads >= 0) job_spec.threads = options.threads;
  if (codec == nullptr) codec = LocaleCodec();
  ConsoleReporter reporter(options.quiet, ::isatty(STDERR_FILENO) != 0);
  LogFileReporter log(&reporter);
  if (!options.log_file.empty()) {
    auto file = std::make_unique<CStdioFileEx>(codec);
    if (!file->Open(Utf8ToUtf16(options.log_file),
                    CStdioFileEx::modeCreate | CStdioFileEx::modeWrite | CStdioFileEx::typeText)) {
      std::fprintf(stderr, "plk-cli: cannot create the log file '%s'\n", options.log_file.c_str());
      return kExitUsage;
    }
    log.Attach(std::move(file));
  }
  CProcessingThread job(std::move(job_spec), codec, actions, &log);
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

int RunJob(const SettingsStore& settings, const JobRunOptions& options,
           const ActionRegistry& actions) {
  MemorySettingsStore snapshot(settings.ReadAll());
  return RunJob(ReadJobSpec(snapshot), ProgramCodec(JobSettings(&snapshot)), options, actions);
}

}  // namespace plk
