// Lists that are not regular files: which ones are copied, the copy's place
// in the job and its removal, a FIFO's writer waited for, a stop that ends
// the wait, and the list parsed while it arrives (the same records as from a
// file, the copy complete at the end, faults of the copy and stops midway).
#include "engine/streamed_lists.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "engine/job.h"
#include "lists/address_map.h"
#include "lists/code_page.h"
#include "lists/line_chunk_source.h"
#include "lists/list_cache.h"
#include "lists/list_loader.h"
#include "test_support/faulty_file_system.h"
#include "test_support/recording_reporter.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

using testing::FaultyFileSystem;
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
  JobRequest job_request;
  job_request.source = PathToUtf16(fifo);
  job_request.another_dest = true;
  // The same FIFO twice: its bytes come once, both lists get them.
  job_request.options = ExcludeOptions{};
  std::get<ExcludeOptions>(job_request.options).exclude = PathToUtf16(fifo);
  std::thread writer([&fifo] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the reader waits
    std::ofstream out(fifo, std::ios::binary);
    out << "b@x.org\r\n";
  });
  {
    StreamedLists streamed(job_, RealFileSystem());
    ASSERT_TRUE(streamed.CopyJobLists(job_request, loader_, false));
    writer.join();
    const std::u16string copy = std::get<ExcludeOptions>(job_request.options).exclude;
    EXPECT_EQ(job_request.source, copy);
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
  JobRequest job_request;
  job_request.source = PathToUtf16(dir_ / "pipe");
  StreamedLists streamed(job_, RealFileSystem());
  EXPECT_FALSE(streamed.CopyJobLists(job_request, loader_, true));
  EXPECT_TRUE(reporter_.LogContains("the result cannot replace it"));
  EXPECT_EQ(TempFiles(), 0u);
}

TEST_F(StreamedListsTest, AStopEndsTheWaitForAWriter) {
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  JobRequest job_request;
  job_request.source = PathToUtf16(dir_ / "pipe");
  job_request.another_dest = true;
  std::thread stopper([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    job_.RequestStop();
  });
  const auto start = std::chrono::steady_clock::now();
  {
    StreamedLists streamed(job_, RealFileSystem());
    EXPECT_FALSE(streamed.CopyJobLists(job_request, loader_, false));
  }
  stopper.join();
  // A hang would never get here; the bound is only against a wait that
  // ignores the flag for long.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(TempFiles(), 0u);
}

// A list of `lines` lines in several chunks: addresses that come back later
// in another letter case (across chunk ends), names, lines without an
// address, and lines longer than most.
std::string MakeList(int lines, const std::string& end) {
  std::string list;
  for (int i = 0; i < lines; ++i) {
    const int n = i % 7 == 3 ? i / 2 : i;
    switch (i % 5) {
      case 0:
        list += "user" + std::to_string(n) + "@Example.org";
        break;
      case 1:
        list += "Name " + std::to_string(i) + " <USER" + std::to_string(n) + "@example.ORG>";
        break;
      case 2:
        list += "no address here " + std::to_string(i);
        break;
      case 3:
        list += std::string(200 + i % 50, 'x') + " user" + std::to_string(n / 3) + "@example.org";
        break;
      default:
        list += "other" + std::to_string(n % 1000) + "@mail.example.net";
    }
    list += end;
  }
  return list;
}

std::string Utf16(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (const char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// Writes `bytes` into the FIFO at `path` in pieces of odd sizes. After
// `pause_after` bytes it waits (up to 10 s) for `go_on` before it writes the
// rest, and with `hold` it keeps the FIFO open at the end until `go_on`.
void FeedFifo(const std::filesystem::path& path, const std::string& bytes, std::size_t pause_after,
              const std::function<bool()>& go_on, bool hold = false) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  auto wait = [&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!go_on() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  std::size_t done = 0;
  bool paused = false;
  while (done < bytes.size()) {
    if (!paused && done >= pause_after) {
      paused = true;
      wait();
    }
    const std::size_t piece = std::min<std::size_t>(bytes.size() - done, 7919);
    const ssize_t n = ::write(fd, bytes.data() + done, piece);
    if (n <= 0) break;  // the reader is gone
    done += static_cast<std::size_t>(n);
  }
  if (hold) wait();
  ::close(fd);
}

bool SameRecords(const RecordList& a, const RecordList& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const AddressLine& x = a[i];
    const AddressLine& y = b[i];
    if (x.position != y.position || x.key != y.key || x.flags != y.flags ||
        x.address_offset != y.address_offset || x.address_length != y.address_length ||
        x.name_offset != y.name_offset || x.name_length != y.name_length) {
      return false;
    }
  }
  return true;
}

class StreamedLoadTest : public StreamedListsTest {
 protected:
  StreamedLoadTest() : parallel_(job_, RealFileSystem(), codec_, cache_, 3) {
    ::signal(SIGPIPE, SIG_IGN);  // a writer whose reader went gets EPIPE
  }
  ~StreamedLoadTest() override { ::signal(SIGPIPE, SIG_DFL); }

  // A dedupe job of the FIFO at dir_/pipe.
  JobRequest PipeJob() {
    EXPECT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
    JobRequest job_request;
    job_request.source = PathToUtf16(dir_ / "pipe");
    job_request.another_dest = true;
    job_request.options = DedupeOptions{};
    return job_request;
  }
  bool CachingStarted() const { return reporter_.LogContains("Caching file"); }

  std::shared_ptr<const TextCodec> codec_ = CodecForCodePage(kCodePageUtf8);
  ListLoader parallel_;
};

TEST_F(StreamedLoadTest, AListIsParsedWhileItArrivesAsFromAFile) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"LF", MakeList(50000, "\n")},
      {"CR LF, no last line end", MakeList(50001, "\r\n") + "last@x.org"},
      {"CR", MakeList(50000, "\r")},
      {"UTF-8 mark", "\xEF\xBB\xBF" + MakeList(50000, "\n")},
      {"UTF-16LE", Utf16(MakeList(25000, "\r\n"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.bytes.size(), 3 * LineChunkSource::kDefaultChunkBytes);
    // What a load of the same bytes as a file gives, on one thread.
    WriteBytes(dir_ / "list.txt", c.bytes);
    AddressMap file_map;
    ASSERT_TRUE(loader_.LoadList(PathToUtf16(dir_ / "list.txt"), file_map));
    const RecordList expected = loader_.records();
    loader_.ClearRecords();
    std::filesystem::remove(dir_ / "list.txt.plkcache");

    reporter_.Clear();
    JobRequest job_request = PipeJob();
    // The writer holds back the rest of the list until the load has begun:
    // a load that waited for the end would never see it begin.
    std::atomic<bool> began_early{false};
    std::thread writer([&] {
      FeedFifo(dir_ / "pipe", c.bytes, 2 * LineChunkSource::kDefaultChunkBytes, [&] {
        began_early = CachingStarted();
        return began_early.load();
      });
    });
    {
      // A loader of its own: it checks every list it loaded before.
      ListLoader parallel(job_, RealFileSystem(), codec_, cache_, 3);
      StreamedLists streamed(job_, RealFileSystem());
      // No ASSERT while the writer runs: its thread must be joined.
      const bool copied = streamed.CopyJobLists(job_request, parallel, false);
      EXPECT_TRUE(copied);
      AddressMap map;
      EXPECT_TRUE(copied && parallel.LoadList(job_request.source, map));
      writer.join();
      EXPECT_TRUE(began_early);
      EXPECT_TRUE(SameRecords(parallel.records(), expected));
      EXPECT_EQ(map.size(), file_map.size());
      // The copy is complete and unchanged since the load; no cache was made.
      EXPECT_EQ(ReadBytes(PathFromUtf16(job_request.source)), c.bytes);
      EXPECT_TRUE(parallel.LoadedListsUnchanged());
      EXPECT_FALSE(std::filesystem::exists(PathFromUtf16(job_request.source + u".plkcache")));
      parallel.ClearRecords();
    }
    EXPECT_EQ(TempFiles(), 0u);
    std::filesystem::remove(dir_ / "pipe");
  }
}

TEST_F(StreamedLoadTest, ACopyThatCannotBeWrittenEndsTheLoad) {
  FaultyFileSystem fs;
  fs.write_budget = 1500000;  // the disk fills in the second chunk
  JobRequest job_request = PipeJob();
  const std::string list = MakeList(30000, "\n");
  std::thread writer([&] { FeedFifo(dir_ / "pipe", list, 0, [] { return true; }); });
  {
    StreamedLists streamed(job_, fs);
    const bool copied = streamed.CopyJobLists(job_request, parallel_, false);
    EXPECT_TRUE(copied);
    AddressMap map;
    EXPECT_FALSE(copied && parallel_.LoadList(job_request.source, map));
    writer.join();
    EXPECT_TRUE(reporter_.LogContains("Unable to write to file '" +
                                      PathFromUtf16(job_request.source).string() + "'"));
    // Nothing counts as loaded.
    EXPECT_FALSE(reporter_.LogContains("Total loaded"));
  }
  EXPECT_EQ(TempFiles(), 0u);
}

TEST_F(StreamedLoadTest, AStopEndsTheWaitForTheRestOfTheList) {
  JobRequest job_request = PipeJob();
  const std::string list = MakeList(30000, "\n");
  std::atomic<bool> done{false};
  // Half the list, then the writer stays silent with the FIFO open.
  std::thread writer([&] {
    FeedFifo(
        dir_ / "pipe", list.substr(0, list.size() / 2), list.size(), [&] { return done.load(); },
        true);
  });
  std::thread stopper([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!CachingStarted() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    job_.RequestStop();
  });
  const auto start = std::chrono::steady_clock::now();
  {
    StreamedLists streamed(job_, RealFileSystem());
    const bool copied = streamed.CopyJobLists(job_request, parallel_, false);
    EXPECT_TRUE(copied);
    AddressMap map;
    EXPECT_FALSE(copied && parallel_.LoadList(job_request.source, map));
    EXPECT_TRUE(CachingStarted());
    EXPECT_FALSE(reporter_.LogContains("Unable to read"));
  }
  // The bound is only against a wait that ignores the flag for long.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  done = true;
  stopper.join();
  writer.join();
  EXPECT_EQ(TempFiles(), 0u);
}

}  // namespace
}  // namespace plk
