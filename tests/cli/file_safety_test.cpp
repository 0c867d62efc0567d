// plk-cli on a shared machine: refusals before any work (a result that could
// not be written, a log file that is one of the job's lists), links planted
// by another user, and files as private as the list they come from.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support/cli_fixture.h"
#include "test_support/other_user.h"

namespace plk {
namespace {

using testing::kNobody;
using testing::kOtherUser;
using testing::MakeLinkOwnedBy;
using testing::ProgramResult;
using testing::ReadBytes;
using testing::WriteBytes;

constexpr char kList[] = "a@x.org\nb@x.org\na@x.org\n";

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

class FileSafetyTest : public testing::CliFixture {
 protected:
  std::string P(const std::string& name) const { return (dir_ / name).string(); }

  // plk-cli as "nobody", with `mask`; the caller gives it the files it needs.
  ProgramResult RunAsNobody(const std::vector<std::string>& args, mode_t mask = 022) {
    return testing::RunProgramAs(kNobody, PLK_CLI_PATH, args,
                                 {{"XDG_CONFIG_HOME", P("config")},
                                  {"XDG_DATA_HOME", P("data")},
                                  {"XDG_CACHE_HOME", P("cache")},
                                  {"TMPDIR", P("tmp")},
                                  {"HOME", dir_.path().string()},
                                  {"LC_ALL", "C.UTF-8"}},
                                 mask);
  }

  // Under a world-writable sticky folder, as /tmp: the scratch folder is
  // opened to everyone so that another user's files may lie in it.
  std::filesystem::path MakeSharedFolder() {
    ::chmod(dir_.path().c_str(), 0755);
    const auto shared = dir_ / "shared";
    std::filesystem::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    return shared;
  }
};

// A --log file that is one of the job's lists is refused before anything is
// written: by its path, by another path to the same file, by a hard link.
TEST_F(FileSafetyTest, LogFileThatIsOneOfTheJobsListsIsAUsageError) {
  WriteBytes(dir_ / "l.txt", kList);
  WriteBytes(dir_ / "second.txt", "c@x.org\n");
  std::filesystem::create_hard_link(dir_ / "l.txt", dir_ / "hard.txt");
  std::filesystem::create_directory(dir_ / "sub");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string log;
  };
  const std::vector<Case> cases = {
      {"the source, replaced in place", {"dedupe", P("l.txt"), "--in-place"}, P("l.txt")},
      {"the source by another path", {"dedupe", P("l.txt"), "--in-place"}, P("sub/../l.txt")},
      {"a hard link to the source", {"dedupe", P("l.txt"), "-o", P("out.txt")}, P("hard.txt")},
      {"the destination", {"dedupe", P("l.txt"), "-o", P("second.txt")}, P("second.txt")},
      {"the second list",
       {"concat", P("l.txt"), P("second.txt"), "-o", P("out.txt")},
       P("second.txt")},
      {"the exclude list",
       {"exclude", P("l.txt"), P("second.txt"), "-o", P("out.txt")},
       P("second.txt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--log", c.log});
    const ProgramResult r = Run(args);
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("--log"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadBytes(dir_ / "l.txt"), kList);
    EXPECT_EQ(ReadBytes(dir_ / "second.txt"), "c@x.org\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.txt"));
  }
  // Another file is a log as before.
  const ProgramResult r = Run({"dedupe", P("l.txt"), "-o", P("out.txt"), "--log", P("run.log")});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(ReadBytes(dir_ / "run.log").find("DUP: Line#3"), std::string::npos);
}

// A result that could not be written is refused before the list is read,
// naming the file and the system's reason.
TEST_F(FileSafetyTest, ReadOnlySourceReplacedInPlaceIsRefusedBeforeAnyWork) {
  WriteBytes(dir_ / "l.txt", kList);
  ::chmod((dir_ / "l.txt").c_str(), 0444);
  const ProgramResult r = Run({"dedupe", P("l.txt"), "--in-place"});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("Unable to write to the file '" + P("l.txt") + "': Permission denied"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("Processing the source file"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "l.txt.plkcache"));
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "tmp"));
  EXPECT_EQ(ReadBytes(dir_ / "l.txt"), kList);
}

// Each "Unable to ..." that follows a failed system call ends with the
// system's reason.
TEST_F(FileSafetyTest, FailureMessagesGiveTheSystemsReason) {
  WriteBytes(dir_ / "l.txt", kList);
  const std::string missing = ": No such file or directory";
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"poor", P("missing.txt"), "-o", P("out.txt")},
       "Unable to open source file '" + P("missing.txt") + "'" + missing},
      {{"dedupe", P("missing.txt"), "-o", P("out.txt")},
       "Unable to open file for cache: '" + P("missing.txt") + "'" + missing},
      {{"concat", P("l.txt"), P("missing.txt"), "-o", P("out.txt")},
       "Unable to open second file '" + P("missing.txt") + "'" + missing},
      {{"split", P("l.txt"), "--dir", P("nowhere")},
       "Unable to create output file '" + P("nowhere/l-000") + "'" + missing},
  };
  for (const Case& c : cases) {
    const ProgramResult r = Run(c.args);
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out << r.err;
  }
}

// As an ordinary user: a list in a folder that user cannot write is still
// reported on, since the report writes no list.
TEST_F(FileSafetyTest, ReportOnAListTheUserCannotReplace) {
  if (!testing::IsRoot()) GTEST_SKIP() << "needs root to run plk-cli as another user";
  std::filesystem::create_directory(dir_ / "locked");
  WriteBytes(dir_ / "locked" / "l.txt", kList);
  testing::GiveTree(dir_.path(), kNobody);
  ::chown((dir_ / "locked").c_str(), 0, 0);
  ::chown((dir_ / "locked" / "l.txt").c_str(), 0, 0);
  ::chmod((dir_ / "locked").c_str(), 0755);
  ::chmod((dir_ / "locked" / "l.txt").c_str(), 0444);
  const ProgramResult r = RunAsNobody({"report", P("locked/l.txt"), "--format", "json"});
  testing::GiveTree(dir_.path(), 0);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("\"duplicates\": {\"lines\": 1,"), std::string::npos) << r.out;
  EXPECT_EQ(ReadBytes(dir_ / "locked" / "l.txt"), kList);
}

// As an ordinary user: a destination folder that user cannot write.
TEST_F(FileSafetyTest, UnwritableDestinationFolderIsRefusedBeforeAnyWork) {
  if (!testing::IsRoot()) GTEST_SKIP() << "needs root to run plk-cli as another user";
  WriteBytes(dir_ / "l.txt", kList);
  std::filesystem::create_directory(dir_ / "locked");
  testing::GiveTree(dir_.path(), kNobody);
  ::chown((dir_ / "locked").c_str(), 0, 0);
  ::chmod((dir_ / "locked").c_str(), 0755);
  const ProgramResult r = RunAsNobody({"dedupe", P("l.txt"), "-o", P("locked/out.txt")});
  testing::GiveTree(dir_.path(), 0);
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("Unable to write to the folder '" + P("locked") + "': Permission denied"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("Processing the source file"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "l.txt.plkcache"));
}

// Links another user planted in a shared sticky folder are never written
// through, for the root user and for an ordinary one; each refusal names the
// link, and the victim's file keeps its bytes.
TEST_F(FileSafetyTest, LinksPlantedByAnotherUserAreRefusedByName) {
  if (!testing::IsRoot()) GTEST_SKIP() << "another user's link can only be made as root";
  const auto shared = MakeSharedFolder();
  const auto victim = dir_ / "victim.txt";
  WriteBytes(dir_ / "l.txt", kList);
  std::filesystem::create_directory(dir_ / "tmp");
  struct Case {
    const char* name;
    std::string planted;  // the link's name in the shared folder
    std::vector<std::string> args;
    int exit_code;
  };
  const std::string link_message = "belongs to another user";
  const std::vector<Case> cases = {
      {"the destination",
       "out.txt",
       {"dedupe", P("l.txt"), "-o", (shared / "out.txt").string()},
       1},
      {"the log",
       "run.log",
       {"dedupe", P("l.txt"), "-o", P("out.txt"), "--log", (shared / "run.log").string()},
       2},
      {"a split part", "s-000", {"split", (shared / "s").string(), "--dir", shared.string()}, 1},
      {"the cache of a list",
       "c.txt.plkcache",
       {"dedupe", (shared / "c.txt").string(), "-o", P("out.txt")},
       0},
  };
  for (const bool as_root : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (as_root ? " as root" : " as an ordinary user"));
      WriteBytes(victim, "secret\n");
      ::chmod(victim.c_str(), 0600);
      WriteBytes(shared / "s", kList);
      WriteBytes(shared / "c.txt", kList);
      if (!as_root) {
        // The ordinary user's own files; the shared folder stays root's.
        testing::GiveTree(dir_.path(), kNobody);
        ::chown(shared.c_str(), 0, 0);
      }
      const auto link = shared / c.planted;
      ASSERT_TRUE(MakeLinkOwnedBy(victim, link, kOtherUser));
      const ProgramResult r = as_root ? Run(c.args) : RunAsNobody(c.args);
      testing::GiveTree(dir_.path(), 0);
      EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
      const std::string said = r.out + r.err;
      EXPECT_NE(said.find("The link '" + link.string() + "' " + link_message), std::string::npos)
          << said;
      EXPECT_EQ(ReadBytes(victim), "secret\n");
      EXPECT_TRUE(std::filesystem::is_symlink(link));
      std::filesystem::remove(link);
      std::filesystem::remove(dir_ / "out.txt");
    }
  }
}

// A private list's cache, split parts and log are private too, whatever the
// umask; an ordinary list's files keep the usual modes.
TEST_F(FileSafetyTest, FilesMadeFromAPrivateListAreAsPrivateAsTheList) {
  if (!testing::IsRoot()) GTEST_SKIP() << "needs root to run plk-cli with its own umask";
  for (const mode_t list_mode : {0600, 0640, 0644}) {
    SCOPED_TRACE(list_mode);
    std::filesystem::remove_all(dir_ / "parts");
    std::filesystem::create_directory(dir_ / "parts");
    WriteBytes(dir_ / "l.txt", kList);
    ::chmod((dir_ / "l.txt").c_str(), list_mode);
    std::filesystem::remove(dir_ / "l.txt.plkcache");
    std::filesystem::remove(dir_ / "run.log");
    testing::GiveTree(dir_.path(), kNobody);
    ProgramResult r =
        RunAsNobody({"dedupe", P("l.txt"), "-o", P("out.txt"), "--log", P("run.log")}, /*mask=*/0);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(ModeOf(dir_ / "l.txt.plkcache"), list_mode);
    EXPECT_EQ(ModeOf(dir_ / "run.log"), list_mode);
    r = RunAsNobody({"split", P("l.txt"), "--dir", P("parts")}, /*mask=*/0);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(ModeOf(dir_ / "parts" / "l-000"), list_mode);
    testing::GiveTree(dir_.path(), 0);
  }
}

}  // namespace
}  // namespace plk
