// The fault-injecting file system is called from several threads at once, as
// the program calls a FileSystem (a job's thread and the thread hashing its
// source): every call is recorded and every injected fault happens exactly as
// many times as asked, whatever the threads do at the same moment.
#include "test_support/faulty_file_system.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "test_support/temp_dir.h"

namespace plk {
namespace {

using testing::FaultyFileSystem;
using testing::TempDir;

constexpr int kThreads = 4;
constexpr int kCallsPerThread = 2000;

TEST(FaultyFileSystemTest, KeepsItsCountsWhenCalledFromSeveralThreads) {
  TempDir dir;
  FaultyFileSystem fs;
  fs.write_budget = 3000;  // of the 8000 one-byte writes below
  fs.rename_error = EXDEV;
  fs.rename_failures = 500;
  fs.counting = true;

  std::atomic<int> written{0};
  std::atomic<int> full{0};
  std::atomic<int> renames_failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      int error = 0;
      const std::filesystem::path path = dir / ("out" + std::to_string(t) + ".txt");
      auto file = fs.Open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600, &error);
      ASSERT_NE(file, nullptr);
      for (int i = 0; i < kCallsPerThread; ++i) {
        (file->WriteAll("x", 1) == 0 ? written : full)++;
        // A missing file: the real rename fails at once, with ENOENT.
        if (fs.Rename(dir / "missing", dir / "other") == EXDEV) ++renames_failed;
        fs.Open(dir / "missing", O_RDONLY, 0, &error);
      }
      file->Close();
    });
  }
  for (std::thread& t : threads) t.join();

  const int total = kThreads * kCallsPerThread;
  EXPECT_EQ(written.load(), 3000);
  EXPECT_EQ(full.load(), total - 3000);
  EXPECT_EQ(fs.write_budget, 0);
  EXPECT_EQ(renames_failed.load(), 500);
  EXPECT_EQ(fs.rename_failures, 0);
  EXPECT_EQ(fs.opens.size(), static_cast<std::size_t>(kThreads + total));
  // Each thread: one open, then a write, a rename and an open per round, then a close.
  EXPECT_EQ(fs.calls, kThreads * 2 + total * 3);
}

}  // namespace
}  // namespace plk
