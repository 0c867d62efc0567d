// The list loader and the job on their own: a loader over a cache held in
// memory, and the job's thread, progress and pause.
#include "lists/list_loader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "lists/address_map.h"
#include "lists/code_page.h"
#include "engine/job.h"
#include "test_support/recording_reporter.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

using testing::RecordingReporter;
using testing::TempDir;
using testing::WriteBytes;

// A cache in memory: what the loader stores, and what it asks for.
class MemoryListCache : public ListCache {
 public:
  std::u16string Where(const std::u16string& list_path) const override {
    return list_path + u" (memory)";
  }
  bool MayHave(const std::u16string& list_path) const override {
    return kept.count(list_path) != 0;
  }
  bool Load(const std::u16string& list_path, const std::u16string& digest, const MappedListFile&,
            RecordList& records, Job&) override {
    ++loads;
    const auto it = kept.find(list_path);
    if (it == kept.end() || it->second.first != digest) return false;
    records = it->second.second;
    return true;
  }
  bool Save(const std::u16string& list_path, const std::u16string& digest,
            const RecordList& records, Job&) override {
    kept[list_path] = {digest, records};
    return true;
  }

  std::map<std::u16string, std::pair<std::u16string, RecordList>> kept;
  int loads = 0;
};

class ListLoaderTest : public ::testing::Test {
 protected:
  ListLoaderTest() : job_(&reporter_), loader_(job_, RealFileSystem(), Utf8Codec(), cache_) {}

  static std::shared_ptr<const TextCodec> Utf8Codec() { return CodecForCodePage(kCodePageUtf8); }

  TempDir dir_;
  RecordingReporter reporter_;
  Job job_;
  MemoryListCache cache_;
  ListLoader loader_;
};

TEST_F(ListLoaderTest, ParsesOnceThenLoadsFromTheCache) {
  WriteBytes(dir_ / "list.txt",
             "ann@example.com\r\nnot an address\r\nAnn <ANN@Example.com>\r\nbob@example.org\r\n");
  const std::u16string path = dir_.U16Path("list.txt");
  AddressMap map;
  ASSERT_TRUE(loader_.LoadList(path, map));
  ASSERT_EQ(cache_.kept.size(), 1u);
  const RecordList parsed = loader_.records();
  ASSERT_EQ(parsed.size(), 3u);  // the invalid line has no record
  EXPECT_FALSE(parsed[0].IsDuplicate());
  EXPECT_TRUE(parsed[1].IsDuplicate());  // the same address, other case
  EXPECT_FALSE(parsed[2].IsDuplicate());
  EXPECT_EQ(map.size(), 2u);

  // The same bytes again: the records come from the cache, nothing is parsed.
  reporter_.Clear();
  AddressMap again;
  ASSERT_TRUE(loader_.LoadList(path, again));
  EXPECT_FALSE(reporter_.LogContains("Caching file"));
  ASSERT_EQ(loader_.records().size(), parsed.size());
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    EXPECT_EQ(loader_.records()[i].position, parsed[i].position);
    EXPECT_EQ(loader_.records()[i].flags, parsed[i].flags);
  }
  EXPECT_EQ(again.size(), 2u);
  EXPECT_NE(loader_.FindLoadedAddress(again, parsed[1], u"Ann <ANN@Example.com>"),
            AddressMap::kNotFound);

  // Other bytes: the cache's digest no longer matches and the list is parsed.
  WriteBytes(dir_ / "list.txt", "carl@example.net\r\n");
  AddressMap changed;
  ASSERT_TRUE(loader_.LoadList(path, changed));
  EXPECT_EQ(loader_.records().size(), 1u);
  EXPECT_EQ(cache_.loads, 3);
}

TEST_F(ListLoaderTest, AListWithoutCacheIsParsedEveryTimeOnOneWorkerOrMany) {
  WriteBytes(dir_ / "copy.txt", "ann@example.com\nAnn <ann@example.com>\nbob@example.org\n");
  const std::u16string path = dir_.U16Path("copy.txt");
  for (const unsigned workers : {1u, 3u}) {
    MemoryListCache cache;
    ListLoader loader(job_, RealFileSystem(), Utf8Codec(), cache, workers);
    loader.SkipCacheFor(path);
    for (int run = 0; run < 2; ++run) {
      reporter_.Clear();
      AddressMap map;
      ASSERT_TRUE(loader.LoadList(path, map)) << workers;
      EXPECT_TRUE(reporter_.LogContains("Caching file")) << workers << " run " << run;
      EXPECT_EQ(map.size(), 2u);
      ASSERT_EQ(loader.records().size(), 3u);
      EXPECT_TRUE(loader.records()[1].IsDuplicate());
    }
    // Neither looked for nor written.
    EXPECT_TRUE(cache.kept.empty()) << workers;
    EXPECT_EQ(cache.loads, 0) << workers;
  }
}

TEST_F(ListLoaderTest, NoValidLineOrNoListFails) {
  WriteBytes(dir_ / "junk.txt", "no address\r\nnone here either\r\n");
  AddressMap map;
  EXPECT_FALSE(loader_.LoadList(dir_.U16Path("junk.txt"), map));
  EXPECT_FALSE(loader_.LoadList(dir_.U16Path("missing.txt"), map));
  EXPECT_TRUE(cache_.kept.empty());
}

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

}  // namespace
}  // namespace plk
