// The job on its own: its thread, progress and pause, and the reports the
// list code sends it through ListJob.
#include "engine/job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/string_table.h"
#include "app/text.h"
#include "test_support/recording_reporter.h"

namespace plk {
namespace {

using testing::RecordingReporter;

TEST(JobThreadTest, RunsItsBodyOnItsThreadAndSendsEachPercentOnce) {
  RecordingReporter reporter;
  Job job(&reporter);
  std::thread::id body_thread;
  ASSERT_TRUE(job.Start([&] {
    body_thread = std::this_thread::get_id();
    job.Started();
    int last = -1;
    for (std::uint64_t i = 0; i <= 1000; ++i) job.StepProgress(i, 1000, last);
    job.SendFinished();
  }));
  job.Join();
  EXPECT_NE(body_thread, std::this_thread::get_id());
  const std::vector<int> progress = reporter.Progress();
  ASSERT_EQ(progress.size(), 101u);
  for (int i = 0; i <= 100; ++i) EXPECT_EQ(progress[i], i);
}

TEST(JobThreadTest, PauseHoldsTheBodyUntilResumedOrStopped) {
  Job job(nullptr);
  std::atomic<int> steps{0};
  job.SetPaused(true);
  ASSERT_TRUE(job.Start([&] {
    job.Started();
    int last = -1;
    while (!job.stop_requested()) {
      job.StepProgress(1, 2, last);
      ++steps;
    }
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(steps.load(), 0);
  EXPECT_FALSE(job.TogglePause());  // now running
  while (steps.load() == 0) std::this_thread::yield();
  EXPECT_TRUE(job.TogglePause());  // paused again
  job.RequestStop();               // a stop ends a pause
  job.Join();
}

// What the list code sends through ListJob reaches the job's reporter; a
// warning is also kept in the tally; detail lines only while detail logging
// is on; the stop request is the job's own.
TEST(JobAsListJobTest, ReportsReachTheReporterAndWarningsTheTally) {
  RecordingReporter reporter;
  Job job(&reporter);
  ListJob& lists = job;
  lists.SetStatus(ids::kCachingFile);
  lists.Log(ids::kEmptyFile, std::u16string(u"a.txt"));
  lists.Warn(ids::kCannotWriteCache, std::u16string(u"a.txt.plkcache"));
  lists.LogDetail(ids::kDetailInvalid, 1, std::u16string(u"dropped"));
  job.set_detail_logging(true);
  lists.LogDetail(ids::kDetailInvalid, 2, std::u16string(u"kept"));
  int last = -1;
  lists.StepProgress(1, 4, last);
  lists.StepProgress(1, 4, last);
  EXPECT_FALSE(lists.stop_requested());
  job.RequestStop();
  EXPECT_TRUE(lists.stop_requested());

  EXPECT_EQ(reporter.Statuses(),
            std::vector<std::string>{Utf16ToUtf8(LoadText(ids::kCachingFile))});
  ASSERT_EQ(reporter.Logs().size(), 2u);
  EXPECT_NE(reporter.Logs()[1].find("a.txt.plkcache"), std::string::npos);
  EXPECT_EQ(reporter.Details(), std::vector<std::string>{"INV: Line#2: kept"});
  EXPECT_EQ(reporter.Progress(), std::vector<int>{25});
  ASSERT_EQ(job.tally().warnings.size(), 1u);
  EXPECT_EQ(Utf16ToUtf8(job.tally().warnings[0]), reporter.Logs()[1]);
}

}  // namespace
}  // namespace plk
