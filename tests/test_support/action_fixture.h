// A fixture for running jobs end to end in a scratch folder: its own
// temporary folder (TMPDIR) and data folder (XDG_DATA_HOME, holding copies of
// the shipped domain lists), an in-memory settings store and a recording
// reporter. Jobs run with the standard action table.
#ifndef PLK_TESTS_TEST_SUPPORT_ACTION_FIXTURE_H_
#define PLK_TESTS_TEST_SUPPORT_ACTION_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actions/action_table.h"
#include "app/app_settings.h"
#include "app/text.h"
#include "engine/job_request.h"
#include "engine/job_run.h"
#include "test_support/recording_reporter.h"
#include "test_support/temp_dir.h"

namespace plk::testing {

class ActionFixture : public ::testing::Test {
 protected:
  ActionFixture()
      : tmp_env_("TMPDIR", (dir_ / "tmp").string()),
        data_env_("XDG_DATA_HOME", (dir_ / "data").string()) {
    std::filesystem::create_directories(dir_ / "tmp");
    std::filesystem::create_directories(DataFolder());
    for (const char* name : {"Zones.txt", "domains.txt", "maildomains.txt", "roles.txt"}) {
      std::filesystem::copy_file(std::filesystem::path(PLK_SOURCE_DIR) / "resources" / name,
                                 DataFolder() / name);
    }
    settings_.SetInt("CodePage", 65001);
    // Jobs run on three workers, or on as many as PLK_TEST_THREADS says
    // (tests/CMakeLists.txt runs the action tests once more on one), so that
    // every case checks both paths whatever the machine's core count. A test
    // that sets Threads itself overrides this.
    const char* threads = std::getenv("PLK_TEST_THREADS");
    WriteJobThreads(threads != nullptr ? std::atoi(threads) : 3, store_);
    // PLK_TEST_INTL=1 runs every job with international addresses on
    // (tests/CMakeLists.txt runs the action tests once more so): on lists of
    // ASCII addresses the results must not change.
    const char* intl = std::getenv("PLK_TEST_INTL");
    if (intl != nullptr && std::string_view(intl) == "1") WriteJobIntlAddresses(true, store_);
  }

  std::filesystem::path DataFolder() const { return dir_ / "data" / "Quillfen" / "Postlark"; }

  // Writes `bytes` to `name` in the scratch folder; returns its path.
  std::u16string File(const std::string& name, std::string_view bytes) {
    WriteBytes(dir_ / name, bytes);
    return dir_.U16Path(name);
  }
  std::string Read(const std::string& name) const { return ReadBytes(dir_ / name); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }

  // Source list plus a destination other than the source.
  void UseSource(std::string_view bytes, const std::string& destination = "out.txt") {
    settings_.SetString("Source", File("source.txt", bytes));
    settings_.SetInt("AnotherDest", 1);
    settings_.SetString("Destination", dir_.U16Path(destination));
  }

  bool Run(int op_type) {
    reporter_.Clear();
    settings_.SetInt("OpType", op_type);
    JobRun job(store_, StandardActions(), &reporter_, fs_);
    reporter_.on_report = [this, &job](const Report& report) {
      if (hook_) hook_(job, report);
    };
    const bool result = job.InitInstance();
    reporter_.on_report = nullptr;
    tally_ = job.tally();
    return result;
  }

  // What the last run counted.
  JobTally tally_;
  // The file system the next runs use (null: the real one).
  FileSystem* fs_ = nullptr;
  // Called on the job's thread after every report of the next runs.
  std::function<void(JobRun&, const Report&)> hook_;

  // Runs `act` once, at the first status report that begins with `status`.
  void OnStatus(const std::string& status, std::function<void(JobRun&)> act) {
    auto done = std::make_shared<bool>(false);
    hook_ = [status, act, done](JobRun& job, const Report& report) {
      if (*done || report.kind != ReportKind::kStatus) return;
      if (Utf16ToUtf8(report.text).rfind(status, 0) == 0) {
        *done = true;
        act(job);
      }
    };
  }

  std::size_t TempFilesLeft() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir_ / "tmp"),
                                                  std::filesystem::directory_iterator()));
  }

  // The result a run kept for the user: the only file in the temporary
  // folder, named as a kept result; empty when there is no such file (or
  // anything else is there too).
  std::filesystem::path KeptResult() const {
    if (TempFilesLeft() != 1) return {};
    const std::filesystem::path kept = (*std::filesystem::directory_iterator(dir_ / "tmp")).path();
    const std::string name = kept.filename().string();
    return name.starts_with("postlark-result-") && name.ends_with(".txt") ? kept
                                                                          : std::filesystem::path();
  }

  TempDir dir_;
  ScopedEnv tmp_env_;
  ScopedEnv data_env_;
  MemorySettingsStore store_;
  AppSettings settings_{&store_};
  RecordingReporter reporter_;
};

}  // namespace plk::testing

#endif  // PLK_TESTS_TEST_SUPPORT_ACTION_FIXTURE_H_
