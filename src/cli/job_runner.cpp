#include "cli/job_runner.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/file_system.h"
#include "app/job_settings.h"
#include "app/message_format.h"
#include "app/string_table.h"
#include "app/system_reason.h"
#include "app/text.h"
#include "app/write_path.h"
#include "cli/console_reporter.h"
#include "engine/job_file_check.h"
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

// The lists a job reads or writes, by the paths the job names.
std::vector<std::u16string> JobLists(const JobSpec& job) {
  std::vector<std::u16string> lists = {job.source};
  if (job.another_dest) lists.push_back(job.destination);
  if (const auto* concat = std::get_if<ConcatOptions>(&job.options))
    lists.push_back(concat->second);
  if (const auto* exclude = std::get_if<ExcludeOptions>(&job.options)) {
    lists.push_back(exclude->exclude);
  }
  if (const auto* rich = std::get_if<RichOptions>(&job.options)) lists.push_back(rich->donor);
  return lists;
}

std::filesystem::path NormalPath(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path normal = std::filesystem::weakly_canonical(path, ec);
  return ec ? std::filesystem::absolute(path, ec).lexically_normal() : normal;
}

// The job's list that `log_file` would overwrite: the same path, or the same
// file under another name (a hard link, a symbolic link); "" when none.
std::u16string ListOverwrittenByLog(const std::string& log_file, const JobSpec& job,
                                    FileSystem& fs) {
  const std::filesystem::path log = PathFromUtf16(Utf8ToUtf16(log_file));
  const FileStatus log_status = fs.Stat(log);
  const std::filesystem::path log_normal = NormalPath(log);
  for (const std::u16string& list : JobLists(job)) {
    if (list.empty()) continue;
    const std::filesystem::path path = PathFromUtf16(list);
    if (NormalPath(path) == log_normal) return list;
    const FileStatus status = fs.Stat(path);
    if (log_status.exists && status.exists && status.device == log_status.device &&
        status.inode == log_status.inode) {
      return list;
    }
  }
  return {};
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
}

int RunJob(JobSpec job_spec, std::shared_ptr<const TextCodec> codec, const JobRunOptions& options,
           const ActionRegistry& actions) {
  if (!options.log_file.empty()) job_spec.enable_log = true;
  if (options.threads >= 0) job_spec.threads = options.threads;
  if (codec == nullptr) codec = LocaleCodec();
  FileSystem& fs = RealFileSystem();
  const JobSpec& spec = job_spec;
  // Every refusal comes before the log file is created and before any list
  // is read: a log file must never replace one of the job's lists, and a
  // job that could not write its result must not run for nothing.
  if (!options.log_file.empty()) {
    const std::u16string list = ListOverwrittenByLog(options.log_file, spec, fs);
    if (!list.empty()) {
      std::fprintf(stderr, "plk-cli: --log: the log file '%s' is the job's list '%s'\n",
                   options.log_file.c_str(), Utf16ToUtf8(list).c_str());
      return kExitUsage;
    }
  }
  if (const std::u16string refusal = CheckJobFiles(spec, fs); !refusal.empty()) {
    std::fprintf(stderr, "plk-cli: %s\n", Utf16ToUtf8(refusal).c_str());
    return kExitAborted;
  }
  ConsoleReporter reporter(options.quiet, ::isatty(STDERR_FILENO) != 0);
  LogFileReporter log(&reporter);
  if (!options.log_file.empty()) {
    auto file = std::make_unique<CStdioFileEx>(codec, &fs);
    // The log repeats the list's lines: as private as the list.
    file->SetCreateMode(CreateModeLike(fs, PathFromUtf16(spec.source)));
    if (!file->Open(Utf8ToUtf16(options.log_file),
                    CStdioFileEx::modeCreate | CStdioFileEx::modeWrite | CStdioFileEx::typeText)) {
      if (!file->refused_link().empty()) {
        std::fprintf(stderr, "plk-cli: %s\n",
                     Utf16ToUtf8(FormatMessage(LoadText(ids::kForeignLinkRefused),
                                               PathToUtf16(file->refused_link())))
                         .c_str());
      }
      std::fprintf(stderr, "plk-cli: cannot create the log file '%s': %s\n",
                   options.log_file.c_str(), Utf16ToUtf8(SystemReason(file->error())).c_str());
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
