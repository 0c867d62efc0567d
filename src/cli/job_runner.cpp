#include "cli/job_runner.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/app_settings.h"
#include "app/file_system.h"
#include "app/message_format.h"
#include "app/string_table.h"
#include "app/system_reason.h"
#include "app/text.h"
#include "app/write_path.h"
#include "cli/console_reporter.h"
#include "cli/json_summary.h"
#include "engine/job_file_check.h"
#include "engine/job_request.h"
#include "engine/job_run.h"
#include "engine/log_file_reporter.h"
#include "engine/memory_budget.h"

namespace plk {
namespace {

std::atomic<JobRun*> g_running_job{nullptr};

extern "C" void OnStopSignal(int) {
  // Only an atomic store: safe inside a signal handler.
  JobRun* job = g_running_job.load();
  if (job != nullptr) job->RequestStop();
}

class StopSignals {
 public:
  explicit StopSignals(JobRun* job) {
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
std::vector<std::u16string> JobLists(const JobRequest& job) {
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
std::u16string ListOverwrittenByLog(const std::string& log_file, const JobRequest& job,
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

// The summary's action, source and destination for `job_request`.
RunReport DescribeRun(const JobRequest& job_request, const JobRunOptions& options,
                      const ActionRegistry& actions) {
  RunReport report;
  const ActionRow* row = actions.Find(job_request.action);
  if (row != nullptr && !row->cli_name.empty()) report.action = std::string(row->cli_name);
  report.source = options.source_label.value_or(job_request.source);
  if (options.destination_label) {
    report.destination = *options.destination_label;
  } else if (const auto* split = std::get_if<SplitOptions>(&job_request.options)) {
    report.destination = split->folder;
  } else {
    report.destination = job_request.another_dest ? job_request.destination : job_request.source;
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
      ->add_option("--memory", options.memory,
                   "Memory budget for the job's tables: 512M, 4G, 300K, or a number of "
                   "megabytes; 0 = automatic (half of the physical memory, the default). "
                   "Larger lists are processed through temporary files")
      ->type_name("SIZE")
      ->check(CLI::Validator(
          [](std::string& text) {
            return ParseMemorySize(text) ? std::string()
                                         : "'" + text +
                                               "' is not a size: give a whole number with K, M "
                                               "or G (512M, 4G, 300K), or megabytes";
          },
          "SIZE"));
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

int RunJob(JobRequest job_request, std::shared_ptr<const TextCodec> codec,
           const JobRunOptions& options, const ActionRegistry& actions) {
  const auto begin = std::chrono::steady_clock::now();
  // The result file is the user's nowhere: it goes whatever happens.
  RemoveOnExit result_file(options.result_file);
  const bool result_to_stdout = !options.result_file.empty();
  FILE* messages = result_to_stdout ? stderr : stdout;
  // The summary ends every run that got past the usage checks; it names the
  // job as given, before the job replaces any of its lists by copies.
  const RunReport described = DescribeRun(job_request, options, actions);
  const auto PrintSummary = [&](int code, const JobTally& tally) {
    RunReport report = described;
    report.complete = code == kExitComplete;
    report.exit_code = code;
    report.tally = tally;
    report.elapsed_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::fprintf(messages, "%s\n", JsonSummary(report).c_str());
    std::fflush(messages);
  };
  if (!options.log_file.empty()) job_request.enable_log = true;
  if (options.threads >= 0) job_request.threads = options.threads;
  if (!options.memory.empty()) {
    // Checked when the arguments were read; 0 is the automatic budget.
    const std::uint64_t bytes = ParseMemorySize(options.memory).value_or(0);
    job_request.memory_limit = 0;
    job_request.memory_limit_bytes = bytes;
  }
  if (codec == nullptr) codec = LocaleCodec();
  FileSystem& fs = RealFileSystem();
  // Every refusal comes before the log file is created and before any list
  // is read: a log file must never replace one of the job's lists, and a
  // job that could not write its result must not run for nothing.
  if (!options.log_file.empty()) {
    const std::u16string list = ListOverwrittenByLog(options.log_file, job_request, fs);
    if (!list.empty()) {
      std::fprintf(stderr, "plk-cli: --log: the log file '%s' is the job's list '%s'\n",
                   options.log_file.c_str(), Utf16ToUtf8(list).c_str());
      return kExitUsage;
    }
  }
  if (const std::u16string refusal = CheckJobFiles(job_request, fs); !refusal.empty()) {
    std::fprintf(stderr, "plk-cli: %s\n", Utf16ToUtf8(refusal).c_str());
    if (options.summary == "json") PrintSummary(kExitAborted, JobTally{});
    return kExitAborted;
  }
  ConsoleReporter reporter(options.quiet, ::isatty(STDERR_FILENO) != 0, messages);
  LogFileReporter log(&reporter);
  if (!options.log_file.empty()) {
    auto file = std::make_unique<CStdioFileEx>(codec, &fs);
    // The log repeats the list's lines: as private as the list.
    file->SetCreateMode(CreateModeLike(fs, PathFromUtf16(job_request.source)));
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
  JobRun job(std::move(job_request), codec, actions, &log);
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
  if (options.summary == "json") PrintSummary(code, job.tally());
  return code;
}

int RunJob(const SettingsStore& settings, const JobRunOptions& options,
           const ActionRegistry& actions) {
  MemorySettingsStore snapshot(settings.ReadAll());
  return RunJob(ReadJobRequest(snapshot), ProgramCodec(AppSettings(&snapshot)), options, actions);
}

}  // namespace plk
