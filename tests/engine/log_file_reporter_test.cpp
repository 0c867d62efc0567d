/*
 * Checks a reporter that stands between a job and the screen's reporter and can also write the log
 * to a file. The tests run the same short action, Talk, through a JobRun and compare what the file
 * holds with what the screen was sent. A file has to be attached before the run, and without one
 * the reporter only passes reports on.
 */
#include "engine/log_file_reporter.h"

#include <gtest/gtest.h>

#include <memory>

#include "lists/code_page.h"
#include "engine/job_run.h"
#include "test_support/faulty_file_system.h"
#include "test_support/recording_reporter.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

using testing::ReadBytes;
using testing::RecordingReporter;
using testing::TempDir;

class LogFileReporterTest : public ::testing::Test {
 protected:
  // The file system goes to the log file alone, so a fault injected here does not touch the job
  // itself.
  std::unique_ptr<CStdioFileEx> NewFile(FileSystem* fs = nullptr) {
    auto file = std::make_unique<CStdioFileEx>(CodecForCodePage(kCodePageUtf8), fs);
    EXPECT_TRUE(file->Open(dir_.U16Path("job.log"), CStdioFileEx::modeCreate |
                                                        CStdioFileEx::modeWrite |
                                                        CStdioFileEx::typeText));
    return file;
  }
  // A job that sends two log messages, a detail line between them, a status
  // and progress.
  static bool Talk(JobContext& job) {
    job.SetStatus(ids::kLoadingSourceFile);
    job.LogText(u"first %s", std::u16string(u"m\u00e9ssage"));
    job.LogDetail(ids::kDetailInvalid, 1, std::u16string(u"junk"));
    job.SetProgress(50);
    job.LogText(u"second");
    return true;
  }
  bool RunJob(JobReporter* reporter) {
    ActionTable table{};
    table[0] = &Talk;
    JobRun job(store_, table, reporter);
    return job.InitInstance();
  }

  TempDir dir_;
  MemorySettingsStore store_;
  RecordingReporter screen_;
};

TEST_F(LogFileReporterTest, DetailLinesReachTheFileOnly) {
  // Turns on detailed logging; without it the job would not send Talk's detail line at all.
  store_.Write("", "EnableLog", SettingValue(1));
  LogFileReporter log(&screen_);
  log.Attach(NewFile());
  // Filled from inside the final report, so it shows that the file was written out by then and not
  // only when the reporter is destroyed.
  std::string at_finish;
  screen_.on_report = [&](const testing::Report& report) {
    // The file is complete when the screen hears of the end.
    if (report.kind == testing::ReportKind::kFinished) at_finish = ReadBytes(dir_ / "job.log");
  };
  EXPECT_TRUE(RunJob(&log));
  EXPECT_TRUE(log.ok());
  // The detail line keeps its place between the messages; status and progress are not written.
  const std::string expected =
      "first m\xC3\xA9ssage\nINV: Line#1: junk\nsecond\nTotal time 0.00 second(s)\n";
  EXPECT_EQ(at_finish, expected);
  EXPECT_EQ(ReadBytes(dir_ / "job.log"), expected);
  EXPECT_TRUE(screen_.Details().empty());
  EXPECT_EQ(screen_.Logs(), (std::vector<std::string>{"first m\xC3\xA9ssage", "second",
                                                      "Total time 0.00 second(s)"}));
  EXPECT_EQ(screen_.Statuses(), (std::vector<std::string>{"Loading source file", "Complete!"}));
  EXPECT_EQ(screen_.Progress(), (std::vector<int>{0, 50, 100}));
  EXPECT_EQ(screen_.reports().back().kind, testing::ReportKind::kFinished);
}

TEST_F(LogFileReporterTest, WithoutAFileDetailLinesAreDropped) {
  store_.Write("", "EnableLog", SettingValue(1));
  LogFileReporter log(&screen_);
  EXPECT_TRUE(RunJob(&log));
  EXPECT_FALSE(log.has_file());
  EXPECT_TRUE(log.ok());
  EXPECT_TRUE(screen_.Details().empty());
  // Talk's two messages and the total time.
  EXPECT_EQ(screen_.Logs().size(), 3u);
}

TEST_F(LogFileReporterTest, AFailedWriteIsReported) {
  testing::FaultyFileSystem fs;
  // Four bytes do not even hold the word "first".
  fs.write_budget = 4;  // the disk fills up within the first line
  LogFileReporter log(&screen_);
  log.Attach(NewFile(&fs));
  // A log that cannot be written does not fail the job; only ok() tells of it.
  EXPECT_TRUE(RunJob(&log));
  EXPECT_FALSE(log.ok());
  EXPECT_EQ(screen_.Logs().size(), 3u);  // the screen still shows everything
}

}  // namespace
}  // namespace plk
