#include "engine/stale_temp_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/temp_file_lock.h"
#include "app/temp_file_name.h"
#include "app/text.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// The id of a process that has ended (a child that exited and was reaped).
pid_t DeadPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

std::string NameFor(pid_t pid, bool hidden = false) {
  return std::string(hidden ? "." : "") + "plk-tmp-" + std::to_string(pid) + "-0badf00d";
}

TEST(TempFileName, CarriesTheOwnerPid) {
  for (const auto visibility : {TempFileVisibility::kVisible, TempFileVisibility::kHidden}) {
    const std::string name = Utf16ToUtf8(MakeTempFileName(visibility));
    EXPECT_EQ(name.starts_with('.'), visibility == TempFileVisibility::kHidden) << name;
    EXPECT_EQ(TempFileOwnerPid(name), ::getpid()) << name;
  }
  EXPECT_NE(MakeTempFileName(), MakeTempFileName());  // the random part

  const struct {
    const char* name;
    std::optional<pid_t> pid;
  } cases[] = {
      {"plk-tmp-123-0badf00d", 123},
      {".plk-tmp-123-0badf00d", 123},
      {"plk-tmp-123-0BADF00D", std::nullopt},  // the digits are lower case
      {"plk-tmp-123-0badf00", std::nullopt},
      {"plk-tmp-123-0badf00d0", std::nullopt},
      {"plk-tmp-123-0badf00d.log", std::nullopt},
      {"plk-tmp--0badf00d", std::nullopt},
      {"plk-tmp-0-0badf00d", std::nullopt},
      {"plk-tmp-+12-0badf00d", std::nullopt},
      {"plk-tmp-99999999999-0badf00d", std::nullopt},
      {"..plk-tmp-123-0badf00d", std::nullopt},
      {"plk-test-Ab12Cd", std::nullopt},
      {"0badf00d", std::nullopt},
      {"list.txt.plkcache", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TempFileOwnerPid(c.name), c.pid) << c.name;
}

TEST(StaleTempFiles, OnlyOwnRegularFilesOfEndedProcessesAreRemoved) {
  TempDir dir;
  const pid_t dead = DeadPid();
  ASSERT_FALSE(ProcessRuns(dead));
  ASSERT_TRUE(ProcessRuns(::getppid()));

  WriteBytes(dir / NameFor(dead), "stale result\n");
  WriteBytes(dir / NameFor(dead, /*hidden=*/true), "stale copy\n");
  WriteBytes(dir / NameFor(::getppid()), "a running job's result\n");
  WriteBytes(dir / NameFor(::getpid()), "this process's own\n");
  WriteBytes(dir / "list.txt", "not a temporary file\n");
  // A link with a temporary name of an ended process: the link is not
  // followed, and the file it points to stays.
  WriteBytes(dir / "victim.txt", "precious\n");
  const std::string link = "plk-tmp-" + std::to_string(dead) + "-00000001";
  std::filesystem::create_symlink(dir / "victim.txt", dir / link);
  const std::string folder = "plk-tmp-" + std::to_string(dead) + "-00000002";
  std::filesystem::create_directory(dir / folder);
  // Another user's file (only root can make one).
  const std::string foreign = "plk-tmp-" + std::to_string(dead) + "-00000003";
  WriteBytes(dir / foreign, "another user's\n");
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((dir / foreign).c_str(), 4321, 4321), 0);
  }

  auto removed = RemoveStaleTempFiles(dir.path());
  std::sort(removed.begin(), removed.end());
  std::vector<std::filesystem::path> expected = {dir / NameFor(dead), dir / NameFor(dead, true)};
  if (!root) expected.push_back(dir / foreign);  // then it is this user's own
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(removed, expected);

  EXPECT_FALSE(std::filesystem::exists(dir / NameFor(dead)));
  EXPECT_EQ(ReadBytes(dir / NameFor(::getppid())), "a running job's result\n");
  EXPECT_EQ(ReadBytes(dir / NameFor(::getpid())), "this process's own\n");
  EXPECT_EQ(ReadBytes(dir / "list.txt"), "not a temporary file\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / link));
  EXPECT_EQ(ReadBytes(dir / "victim.txt"), "precious\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir / folder));
  if (root) {
    EXPECT_EQ(ReadBytes(dir / foreign), "another user's\n");
  } else {
    GTEST_SKIP() << "another user's file can only be made as root";
  }
}

// A job in another PID namespace sharing the folder has an id that means
// nothing here (or another process's): its file's lock is what tells that it
// still runs. A kept result is never a temporary file, whoever made it.
TEST(StaleTempFiles, LockedFilesAndKeptResultsStay) {
  TempDir dir;
  const pid_t dead = DeadPid();
  ASSERT_FALSE(ProcessRuns(dead));
  const std::filesystem::path live = dir / NameFor(dead);
  const std::filesystem::path live_hidden = dir / NameFor(dead, /*hidden=*/true);
  WriteBytes(live, "a live job's result\n");
  WriteBytes(live_hidden, "a live job's cache\n");
  const std::string kept_name = Utf16ToUtf8(MakeKeptResultName());
  EXPECT_FALSE(TempFileOwnerPid(kept_name).has_value()) << kept_name;
  EXPECT_TRUE(kept_name.starts_with("postlark-result-") && kept_name.ends_with(".txt"))
      << kept_name;
  WriteBytes(dir / kept_name, "kept results\n");

  {
    TempFileLock result_lock;
    TempFileLock cache_lock;
    ASSERT_EQ(result_lock.Take(live), 0);
    ASSERT_EQ(cache_lock.Take(live_hidden), 0);
    EXPECT_TRUE(RemoveStaleTempFiles(dir.path()).empty());
    EXPECT_EQ(ReadBytes(live), "a live job's result\n");
    EXPECT_EQ(ReadBytes(live_hidden), "a live job's cache\n");
  }  // the job ends: its locks go with it

  auto removed = RemoveStaleTempFiles(dir.path());
  std::sort(removed.begin(), removed.end());
  std::vector<std::filesystem::path> expected = {live, live_hidden};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(removed, expected);
  EXPECT_EQ(ReadBytes(dir / kept_name), "kept results\n");

  // A lock taken on a file a clean-up removed first protects nothing: it is
  // refused, and the maker makes another file.
  TempFileLock late;
  EXPECT_EQ(late.Take(live), ENOENT);
  EXPECT_FALSE(late.held());
}

// A lock taken through the descriptor a file was created with outlives that
// descriptor: the file stays through a clean-up until the lock goes. A file
// a clean-up removed before the lock is refused.
TEST(StaleTempFiles, LockOnTheCreatingDescriptorOutlivesIt) {
  TempDir dir;
  const std::filesystem::path path = dir / NameFor(DeadPid(), /*hidden=*/true);
  int error = 0;
  std::unique_ptr<FileHandle> created =
      RealFileSystem().Open(path, O_WRONLY | O_CREAT | O_EXCL, 0600, &error);
  ASSERT_NE(created, nullptr) << error;
  ASSERT_EQ(created->WriteAll("part\n", 5), 0);
  {
    TempFileLock lock;
    ASSERT_EQ(lock.Take(*created, path), 0);
    EXPECT_TRUE(lock.held());
    ASSERT_EQ(created->Close(), 0);
    EXPECT_TRUE(RemoveStaleTempFiles(dir.path()).empty());
    EXPECT_EQ(ReadBytes(path), "part\n");
  }
  EXPECT_EQ(RemoveStaleTempFiles(dir.path()), std::vector<std::filesystem::path>{path});

  created = RealFileSystem().Open(path, O_WRONLY | O_CREAT | O_EXCL, 0600, &error);
  ASSERT_NE(created, nullptr) << error;
  EXPECT_EQ(RemoveStaleTempFiles(dir.path()), std::vector<std::filesystem::path>{path});
  TempFileLock late;
  EXPECT_EQ(late.Take(*created, path), ENOENT);
  EXPECT_FALSE(late.held());
}

TEST(StaleTempFiles, MissingFolderRemovesNothing) {
  TempDir dir;
  EXPECT_TRUE(RemoveStaleTempFiles(dir / "missing").empty());
  EXPECT_TRUE(RemoveStaleTempFiles("").empty());
}

}  // namespace
}  // namespace plk
