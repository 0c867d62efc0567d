// Lists that are not regular files: which ones are copied, the copy's place
// in the job and its removal, a FIFO's writer waited for, and a stop that
// ends the wait.
#include "engine/streamed_lists.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "lists/code_page.h"
#include "engine/job.h"
#include "lists/list_cache.h"
#include "lists/list_loader.h"
#include "test_support/recording_reporter.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

using testing::ReadBytes;
using testing::RecordingReporter;
using testing::ScopedEnv;
using testing::TempDir;
using testing::WriteBytes;

class StreamedListsTest : public ::testing::Test {
 protected:
  StreamedListsTest()
      : temp_env_("TMPDIR", (dir_ / "tmp").string()),
        job_(&reporter_),
        cache_(RealFileSystem()),
        loader_(job_, RealFileSystem(), CodecForCodePage(kCodePageUtf8), cache_) {
    std::filesystem::create_directories(dir_ / "tmp");
  }
  std::size_t TempFiles() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir_ / "tmp"),
                                                  std::filesystem::directory_iterator()));
  }

  TempDir dir_;
  ScopedEnv temp_env_;
  RecordingReporter reporter_;
  Job job_;
  FileListCache cache_;
  ListLoader loader_;
};

TEST_F(StreamedListsTest, WhichListsAreCopied) {
  WriteBytes(dir_ / "list.txt", "a@x.org\n");
  std::filesystem::create_directories(dir_ / "folder");
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir_ / "list.txt", dir_ / "link.txt");
  struct Case {
    std::filesystem::path path;
    bool streamed;
  };
  const Case cases[] = {
      {dir_ / "list.txt", false}, {dir_ / "link.txt", false},  {dir_ / "folder", false},
      {dir_ / "missing", false},  {dir_ / "pipe", true},       {"/dev/null", true},
      {"/dev/stdin", true},       {"/proc/self/status", true}, {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StreamedLists::IsStreamed(RealFileSystem(), PathToUtf16(c.path)), c.streamed)
        << c.path;
  }
}

TEST_F(StreamedListsTest, AFifoIsCopiedUsedOnceAndRemoved) {
  const auto fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  JobSpec job_spec;
  job_spec.source = PathToUtf16(fifo);
  job_spec.another_dest = true;
  // The same FIFO twice: its bytes come once, both lists get them.
  job_spec.options = ExcludeOptions{};
  std::get<ExcludeOptions>(job_spec.options).exclude = PathToUtf16(fifo);
  std::thread writer([&fifo] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the reader waits
    std::ofstream out(fifo, std::ios::binary);
    out << "b@x.org\r\n";
  });
  {
    StreamedLists streamed(job_, RealFileSystem());
    ASSERT_TRUE(streamed.CopyJobLists(job_spec, loader_, false));
    writer.join();
    const std::u16string copy = std::get<ExcludeOptions>(job_spec.options).exclude;
    EXPECT_EQ(job_spec.source, copy);
    EXPECT_EQ(PathFromUtf16(copy).parent_path(), dir_ / "tmp");
    EXPECT_EQ(ReadBytes(PathFromUtf16(copy)), "b@x.org\r\n");
    struct stat st;
    ASSERT_EQ(::stat(PathFromUtf16(copy).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(TempFiles(), 1u);
  }
  EXPECT_EQ(TempFiles(), 0u);
}

TEST_F(StreamedListsTest, AStreamedSourceIsNeverReplaced) {
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  JobSpec job_spec;
  job_spec.source = PathToUtf16(dir_ / "pipe");
  StreamedLists streamed(job_, RealFileSystem());
  EXPECT_FALSE(streamed.CopyJobLists(job_spec, loader_, true));
  EXPECT_TRUE(reporter_.LogContains("the result cannot replace it"));
  EXPECT_EQ(TempFiles(), 0u);
}

TEST_F(StreamedListsTest, AStopEndsTheWaitForAWriter) {
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  JobSpec job_spec;
  job_spec.source = PathToUtf16(dir_ / "pipe");
  job_spec.another_dest = true;
  std::thread stopper([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    job_.RequestStop();
  });
  const auto start = std::chrono::steady_clock::now();
  {
    StreamedLists streamed(job_, RealFileSystem());
    EXPECT_FALSE(streamed.CopyJobLists(job_spec, loader_, false));
  }
  stopper.join();
  // A hang would never get here; the bound is only against a wait that
  // ignores the flag for long.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(TempFiles(), 0u);
}

}  // namespace
}  // namespace plk
