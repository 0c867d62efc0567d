// Which links a write may follow: the kernel's protected-symlinks rule,
// applied by the program itself to every part of the path, and the replacing
// write that relies on it.
#include "app/write_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "app/replacing_file.h"
#include "test_support/other_user.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

using testing::kOtherUser;
using testing::MakeLinkOwnedBy;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// A victim's private file, and three folders every user may write: a sticky
// one (as /tmp), a sticky one that the other user owns, and one that is not
// sticky.
class WritePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::IsRoot()) GTEST_SKIP() << "another user's link can only be made as root";
    WriteBytes(victim_, "secret\n");
    ::chmod(victim_.c_str(), 0600);
    for (const char* name : {"shared", "theirs", "plain"}) {
      std::filesystem::create_directory(dir_ / name);
    }
    ::chmod((dir_ / "shared").c_str(), 01777);
    ::chmod((dir_ / "theirs").c_str(), 01777);
    ::chown((dir_ / "theirs").c_str(), kOtherUser, kOtherUser);
    ::chmod((dir_ / "plain").c_str(), 0777);
  }

  TempDir dir_;
  const std::filesystem::path victim_ = dir_ / "victim.txt";
};

TEST_F(WritePathTest, FollowsOnlyTheLinksTheKernelRuleAllows) {
  struct Case {
    const char* name;
    std::filesystem::path link;  // made to point at `to`
    std::filesystem::path to;
    uid_t owner;
    std::filesystem::path written;  // the path given to the resolver
    std::filesystem::path expected;
    std::filesystem::path refused;  // empty: followed
  };
  const uid_t me = ::geteuid();
  const std::vector<Case> cases = {
      {"own link in a sticky shared folder",
       dir_ / "shared/mine",
       victim_,
       me,
       dir_ / "shared/mine",
       victim_,
       {}},
      {"another user's link in a sticky shared folder",
       dir_ / "shared/planted",
       victim_,
       kOtherUser,
       dir_ / "shared/planted",
       {},
       dir_ / "shared/planted"},
      {"another user's link in a folder that is not sticky",
       dir_ / "plain/planted",
       victim_,
       kOtherUser,
       dir_ / "plain/planted",
       victim_,
       {}},
      {"a link of the shared folder's owner",
       dir_ / "theirs/planted",
       victim_,
       kOtherUser,
       dir_ / "theirs/planted",
       victim_,
       {}},
      {"another user's link to a folder on the way",
       dir_ / "shared/folder",
       dir_.path(),
       kOtherUser,
       dir_ / "shared/folder/victim.txt",
       {},
       dir_ / "shared/folder"},
      {"a relative own link with ..",
       dir_ / "shared/up",
       "../victim.txt",
       me,
       dir_ / "shared/up",
       victim_,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(MakeLinkOwnedBy(c.to, c.link, c.owner));
    std::filesystem::path resolved, refused;
    const int rc = ResolveForWriting(RealFileSystem(), c.written, &resolved, &refused);
    if (c.refused.empty()) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(resolved, c.expected);
      EXPECT_TRUE(refused.empty());
    } else {
      EXPECT_EQ(rc, EACCES);
      EXPECT_EQ(refused, c.refused);
    }
  }

  // A chain: the user's own link that leads to a planted one is refused at
  // the planted one.
  ASSERT_TRUE(MakeLinkOwnedBy(dir_ / "shared/planted", dir_ / "plain/mine", me));
  std::filesystem::path resolved, refused;
  EXPECT_EQ(ResolveForWriting(RealFileSystem(), dir_ / "plain/mine", &resolved, &refused), EACCES);
  EXPECT_EQ(refused, dir_ / "shared/planted");

  // A file that does not exist yet resolves to itself.
  EXPECT_EQ(ResolveForWriting(RealFileSystem(), dir_ / "shared/new.txt", &resolved, &refused), 0);
  EXPECT_EQ(resolved, dir_ / "shared/new.txt");
}

TEST_F(WritePathTest, AReplacingWriteNeverGoesThroughAPlantedLink) {
  ASSERT_TRUE(MakeLinkOwnedBy(victim_, dir_ / "shared/Postlark.toml", kOtherUser));
  EXPECT_EQ(WriteFileReplacing(RealFileSystem(), dir_ / "shared/Postlark.toml", "planted\n"),
            EACCES);
  EXPECT_EQ(ReadBytes(victim_), "secret\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "shared/Postlark.toml"));

  // The user's own link in the same folder still has its target replaced.
  ASSERT_TRUE(MakeLinkOwnedBy(victim_, dir_ / "shared/mine.toml", ::geteuid()));
  EXPECT_EQ(WriteFileReplacing(RealFileSystem(), dir_ / "shared/mine.toml", "new\n"), 0);
  EXPECT_EQ(ReadBytes(victim_), "new\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "shared/mine.toml"));
}

}  // namespace
}  // namespace plk
