// A job that logs a line for every line of its list, run in the progress
// window beside the same job run as `plk-cli run` runs it (its console
// reporter printing every message, to /dev/null here): concatenate a list of
// 300,000 empty lines and one address (and, for the fixed costs, of none), keeping non-empty lines
// only, so that each empty line is one "INV: Line#N:" message. The window should stay within 1.5 x
// of the command line. Offscreen platform; its own program, plk_gui_bench, since it needs Qt.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <string>

#include "actions/action_table.h"
#include "app/settings_store.h"
#include "cli/console_reporter.h"
#include "engine/job_run.h"
#include "engine/log_file_reporter.h"
#include "gui/progress_dialog.h"
#include "lists/code_page.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

class Lists {
 public:
  explicit Lists(std::int64_t empty_lines) : tmp_("TMPDIR", dir_.path().string()) {
    std::string source = "first@example.com\n";
    source.append(static_cast<std::size_t>(empty_lines), '\n');
    testing::WriteBytes(dir_ / "source.txt", source);
    testing::WriteBytes(dir_ / "second.txt", "second@example.com\n");
  }
  JobRequest Job() const {
    JobRequest job;
    job.action = Action::kConcatenate;
    job.source = dir_.U16Path("source.txt");
    job.another_dest = true;
    job.destination = dir_.U16Path("result.txt");
    ConcatOptions options;
    options.second = dir_.U16Path("second.txt");
    options.mode = ConcatMode::kNonEmptyLines;
    job.options = options;
    return job;
  }

 private:
  testing::TempDir dir_;
  testing::ScopedEnv tmp_;
};

void BM_CommandLineRun(benchmark::State& state) {
  Lists lists(state.range(0));
  for (auto _ : state) {
    // The console's lines go to /dev/null, as from `plk-cli run >/dev/null`.
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    {
      ConsoleReporter console(false, false);
      LogFileReporter log(&console);
      JobRun job(lists.Job(), LocaleCodec(), StandardActions(), &log);
      benchmark::DoNotOptimize(job.InitInstance());
    }
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(null);
  }
}
BENCHMARK(BM_CommandLineRun)->Arg(0)->Arg(300000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProgressWindowRun(benchmark::State& state) {
  Lists lists(state.range(0));
  MemorySettingsStore store;
  for (auto _ : state) {
    CProgressDialog dialog(lists.Job(), &store, StandardActions());
    QEventLoop loop;
    QObject::connect(&dialog, &CProgressDialog::jobFinished, &loop, &QEventLoop::quit);
    dialog.show();
    if (dialog.running()) loop.exec();
    benchmark::DoNotOptimize(dialog.job_result());
    dialog.done(0);
  }
}
BENCHMARK(BM_ProgressWindowRun)->Arg(0)->Arg(300000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace plk

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
