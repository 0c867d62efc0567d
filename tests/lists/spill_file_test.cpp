#include "lists/spill_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/temp_file_name.h"
#include "app/text.h"
#include "test_support/faulty_file_system.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

using testing::FaultyFileSystem;
using testing::TempDir;

struct Record {
  std::uint64_t key;
  std::uint32_t line;
  std::uint32_t check;
};

Record RecordFor(std::uint32_t i) { return {i * 2654435761u, i, ~i}; }

// TMPDIR pointed at a test folder for the life of the object.
class TempFolderAt {
 public:
  explicit TempFolderAt(const std::filesystem::path& folder) {
    if (const char* old = ::getenv("TMPDIR")) old_ = old, had_ = true;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~TempFolderAt() {
    if (had_) {
      ::setenv("TMPDIR", old_.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  std::string old_;
  bool had_ = false;
};

std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    files.push_back(entry.path());
  return files;
}

// Records come back in the order they were appended, whatever the sizes of
// the buffer, of the appends and of the reads; the file is a locked,
// private program temporary file in TMPDIR and goes with the object.
TEST(SpillFile, GivesBackTheRecordsInOrderAndLeavesNothing) {
  struct Case {
    std::size_t buffer_bytes;
    std::size_t append_count;
    std::size_t read_count;
    std::uint32_t records;
  };
  const Case cases[] = {
      {1 << 20, 1, 1000, 100000},  // one record at a time, large reads
      {64, 7, 3, 5000},            // blocks smaller than an append
      {sizeof(Record), 1, 1, 10},  // a block of one record
      {4096, 1, 1, 0},             // an empty file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buffer_bytes);
    TempDir dir;
    TempFolderAt tmp(dir.path());
    std::u16string path;
    {
      SpillFile spill(RealFileSystem(), sizeof(Record), c.buffer_bytes);
      ASSERT_EQ(spill.Create(), 0);
      path = spill.path();
      const std::filesystem::path file = PathFromUtf16(path);
      EXPECT_EQ(file.parent_path(), dir.path());
      EXPECT_EQ(TempFileOwnerPid(file.filename().string()), ::getpid());
      struct stat st {};
      ASSERT_EQ(::stat(file.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
      // Locked for as long as it is in use: no clean-up takes it.
      const int other = ::open(file.c_str(), O_RDONLY);
      ASSERT_GE(other, 0);
      EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
      ::close(other);

      std::vector<Record> batch;
      for (std::uint32_t i = 0; i < c.records; ++i) {
        batch.push_back(RecordFor(i));
        if (batch.size() == c.append_count || i + 1 == c.records) {
          ASSERT_EQ(spill.Append(batch.data(), batch.size()), 0);
          batch.clear();
        }
      }
      EXPECT_EQ(spill.record_count(), c.records);
      for (int pass = 0; pass < 2; ++pass) {  // read twice: StartReading rewinds
        ASSERT_EQ(spill.StartReading(), 0);
        std::vector<Record> read(c.read_count);
        std::uint32_t next = 0;
        std::size_t got = 0;
        bool same = true;
        while (spill.Read(read.data(), read.size(), &got) == 0 && got > 0) {
          for (std::size_t k = 0; k < got; ++k, ++next) {
            const Record want = RecordFor(next);
            same = same && read[k].key == want.key && read[k].line == want.line &&
                   read[k].check == want.check;
          }
        }
        EXPECT_EQ(spill.error(), 0);
        EXPECT_TRUE(same);
        EXPECT_EQ(next, c.records);
      }
      EXPECT_EQ(spill.Append(batch.data(), 0), EBADF);  // no appends while reading
    }
    EXPECT_TRUE(FilesIn(dir.path()).empty());
  }
}

// A full temporary folder: the failing write's error is returned and kept
// by every later call, and Remove() still takes the file away.
TEST(SpillFile, AFullFolderIsAnErrorThatSticksAndTheFileStillGoes) {
  for (const long long budget : {0LL, 100LL, 5000LL}) {
    SCOPED_TRACE(budget);
    TempDir dir;
    TempFolderAt tmp(dir.path());
    FaultyFileSystem fs;
    fs.write_budget = budget;
    SpillFile spill(fs, sizeof(Record), 256);
    ASSERT_EQ(spill.Create(), 0);
    int rc = 0;
    for (std::uint32_t i = 0; i < 1000 && rc == 0; ++i) {
      const Record r = RecordFor(i);
      rc = spill.Append(&r);
    }
    if (rc == 0) rc = spill.StartReading();
    EXPECT_EQ(rc, ENOSPC);
    EXPECT_EQ(spill.error(), ENOSPC);
    EXPECT_EQ(spill.StartReading(), ENOSPC);
    std::size_t got = 1;
    Record r{};
    EXPECT_EQ(spill.Read(&r, 1, &got), ENOSPC);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(spill.Remove(), 0);
    EXPECT_TRUE(FilesIn(dir.path()).empty());
  }
}

// The file cannot be made (the folder is missing, the open fails): the
// reason comes back and nothing is left.
TEST(SpillFile, ACreateThatFailsGivesTheReason) {
  TempDir dir;
  {
    TempFolderAt tmp(dir / "missing");
    SpillFile spill(RealFileSystem(), 8);
    EXPECT_EQ(spill.Create(), ENOENT);
    EXPECT_EQ(spill.Append("12345678"), ENOENT);
  }
  {
    TempFolderAt tmp(dir.path());
    FaultyFileSystem fs;
    fs.counting = true;
    fs.fail_call = 1;
    fs.fail_error = EACCES;
    SpillFile spill(fs, 8);
    EXPECT_EQ(spill.Create(), EACCES);
    // A name that is taken is never used: another one is made.
    FaultyFileSystem taken;
    taken.exclusive_collisions = 3;
    SpillFile second(taken, 8);
    EXPECT_EQ(second.Create(), 0);
    EXPECT_EQ(second.Remove(), 0);
  }
  EXPECT_TRUE(FilesIn(dir.path()).empty());
}

}  // namespace
}  // namespace plk
