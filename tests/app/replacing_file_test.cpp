#include "app/replacing_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "test_support/faulty_file_system.h"
#include "test_support/replace_faults.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

using testing::ExpectWholeOrNothingAtEveryFault;
using testing::FaultyFileSystem;
using testing::ReadBytes;
using testing::TempDir;
using testing::TempFilesIn;
using testing::WriteBytes;

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(WriteFileReplacing, TargetIsWholeOrUntouchedWhicheverCallFails) {
  const std::optional<std::string> targets[] = {"old contents\n", std::nullopt};
  for (const auto& old_bytes : targets) {
    SCOPED_TRACE(old_bytes ? "existing target" : "new target");
    TempDir dir;
    const std::filesystem::path target = dir / "list.txt";
    if (old_bytes) {
      WriteBytes(target, *old_bytes);
      ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    }
    ReplaceOptions options;
    options.new_mode = 0600;
    const auto write = [&](FileSystem& fs) {
      return WriteFileReplacing(fs, target, "new contents, longer than the old\n", options) == 0;
    };
    ExpectWholeOrNothingAtEveryFault(target, old_bytes, write);
    // An existing target keeps its mode; a new one gets the caller's.
    if (!old_bytes) std::filesystem::remove(target);
    ASSERT_TRUE(write(RealFileSystem()));
    EXPECT_EQ(ModeOf(target), old_bytes ? 0640u : 0600u);
  }
}

TEST(WriteFileReplacing, TemporaryFileIsPrivateHiddenAndNeverThroughALink) {
  TempDir dir;
  FaultyFileSystem fs;
  ASSERT_EQ(WriteFileReplacing(fs, dir / "a.txt", "a"), 0);
  ASSERT_EQ(fs.opens.size(), 2u);  // the temporary file, then again to set its mode
  const auto& create = fs.opens.front();
  EXPECT_EQ(create.path.parent_path(), dir.path());
  EXPECT_TRUE(create.path.filename().string().starts_with(".plk-tmp-"));
  EXPECT_EQ(create.flags & (O_CREAT | O_EXCL | O_NOFOLLOW), O_CREAT | O_EXCL | O_NOFOLLOW);
  EXPECT_EQ(create.mode, 0600u);

  // A new target without a mode of its own gets 0666 less the umask.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  EXPECT_EQ(ModeOf(dir / "a.txt"), 0666u & ~mask);

  // A name that is taken is never used: another one is tried.
  fs.exclusive_collisions = 3;
  ASSERT_EQ(WriteFileReplacing(fs, dir / "a.txt", "b"), 0);
  EXPECT_EQ(ReadBytes(dir / "a.txt"), "b");
  EXPECT_EQ(TempFilesIn(dir.path()), "");
}

TEST(WriteFileReplacing, LinkedTargetKeepsItsLinkAndWriteProtectedOneIsRefused) {
  TempDir dir;
  WriteBytes(dir / "real.toml", "old");
  std::filesystem::create_symlink("real.toml", dir / "link.toml");
  ASSERT_EQ(WriteFileReplacing(RealFileSystem(), dir / "link.toml", "new"), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.toml"));
  EXPECT_EQ(ReadBytes(dir / "real.toml"), "new");

  ASSERT_EQ(::chmod((dir / "real.toml").c_str(), 0444), 0);
  EXPECT_EQ(WriteFileReplacing(RealFileSystem(), dir / "real.toml", "newer"), EACCES);
  EXPECT_EQ(ReadBytes(dir / "real.toml"), "new");
  EXPECT_EQ(TempFilesIn(dir.path()), "");
}

TEST(ReplacingFile, FailedWriteSticksAndAbandonLeavesTheTarget) {
  TempDir dir;
  const std::filesystem::path target = dir / "cache";
  WriteBytes(target, "old");
  FaultyFileSystem fs;
  {
    ReplacingFile file(fs);
    ASSERT_EQ(file.Create(target), 0);
    fs.write_budget = 4;  // a full disk after four bytes
    EXPECT_EQ(file.Write("12345678", 8), ENOSPC);
    EXPECT_EQ(file.Write("9", 1), ENOSPC);
    EXPECT_EQ(file.Commit(), ENOSPC);
  }
  EXPECT_EQ(ReadBytes(target), "old");
  fs.write_budget = -1;
  {
    ReplacingFile file(fs);
    ASSERT_EQ(file.Create(target), 0);
    ASSERT_EQ(file.Write("new", 3), 0);
    EXPECT_TRUE(std::filesystem::exists(file.temp_path()));
  }  // destroyed uncommitted: abandoned
  EXPECT_EQ(ReadBytes(target), "old");
  EXPECT_EQ(TempFilesIn(dir.path()), "");
}

// A power loss after a replacement must leave the old file or the whole new
// one: whatever is renamed over the target was flushed before the rename, and
// the target's folder is flushed after it - for a result moved over a list
// (in place or copied across file systems) and for a file written through
// WriteFileReplacing (settings, caches).
TEST(ReplaceFile, FileIsFlushedBeforeTheRenameAndTheFolderAfterIt) {
  struct Case {
    const char* name;
    bool through_replacing_file;
    bool across_file_systems;
  };
  const Case cases[] = {
      {"result, same file system", false, false},
      {"result, another file system", false, true},
      {"written file, same file system", true, false},
      {"written file, another file system", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::create_directory(dir / "tmp");
    std::filesystem::create_directory(dir / "lists");
    const std::filesystem::path target = dir / "lists" / "list.txt";
    WriteBytes(target, "old\n");
    FaultyFileSystem fs;
    if (c.across_file_systems) {
      fs.rename_error = EXDEV;
      fs.rename_failures = 1;
    }
    if (c.through_replacing_file) {
      ASSERT_EQ(WriteFileReplacing(fs, target, "new\n"), 0);
    } else {
      WriteBytes(dir / "tmp" / "result", "new\n");
      ASSERT_EQ(ReplaceFile(fs, dir / "tmp" / "result", target), 0);
    }
    EXPECT_EQ(ReadBytes(target), "new\n");

    const std::vector<std::string>& calls = fs.durability_calls;
    const std::string rename_suffix = " -> " + target.string();
    const auto rename = std::find_if(calls.begin(), calls.end(), [&](const std::string& call) {
      return call.starts_with("rename ") && call.ends_with(rename_suffix);
    });
    ASSERT_NE(rename, calls.end()) << ::testing::PrintToString(calls);
    const std::string renamed = rename->substr(7, rename->size() - 7 - rename_suffix.size());
    EXPECT_NE(std::find(calls.begin(), rename, "sync " + renamed), rename)
        << ::testing::PrintToString(calls);
    EXPECT_NE(std::find(rename, calls.end(), "sync folder " + target.parent_path().string()),
              calls.end())
        << ::testing::PrintToString(calls);
  }
}

}  // namespace
}  // namespace plk
