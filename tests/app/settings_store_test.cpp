/*
 * Checks how program settings are read, written and kept, through typed accessors that sit on top
 * of a store in memory or in a TOML file. The accessor rules run against both stores. The
 * remaining tests use the file store alone: its permissions, hand-written, broken or foreign
 * files, failing writes, two processes writing at once, deletion and the default path. Each test
 * that touches a file works in its own temporary folder, and several compare the bytes on disk
 * with what the accessors return.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/file_settings_store.h"
#include "app/text.h"
#include "app/user_folders.h"
#include "test_support/other_user.h"
#include "test_support/replace_faults.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// The accessor rules hold for both stores.
class AppSettingsTest : public ::testing::TestWithParam<bool> {
 protected:
  // The parameter picks the store: true for a file in a subfolder that does not exist yet, false
  // for memory.
  void SetUp() override {
    if (GetParam()) {
      store_ = std::make_unique<FileSettingsStore>(dir_ / "Quillfen" / "Postlark.toml");
    } else {
      store_ = std::make_unique<MemorySettingsStore>();
    }
  }
  // Declared before store_, so that the store is destroyed first and its folder after it.
  TempDir dir_;
  std::unique_ptr<SettingsStore> store_;
};

// A default belongs to the call and not to the store. The same missing SortType reads as 2 and
// then as 0, so a read must not save the default it gave.
TEST_P(AppSettingsTest, EmptyStoreGivesEachCallerItsDefault) {
  AppSettings settings(store_.get());
  EXPECT_EQ(settings.GetInt("SortType", 2), 2);  // the sort page's default
  EXPECT_EQ(settings.GetInt("SortType", 0), 0);  // the engine's default
  EXPECT_EQ(settings.GetInt("SplitParam", 250), 250);
  EXPECT_EQ(settings.GetString("Mailbox", u"info"), u"info");
  EXPECT_EQ(settings.GetString("ContainS", u"SPAM, REMOVE"), u"SPAM, REMOVE");
  EXPECT_EQ(settings.GetString("Source"), u"");
}

// Nothing is converted between types: OpType holds the text "3", yet the integer read gives the
// caller's 5 and not 3.
TEST_P(AppSettingsTest, ValueOfTheOtherTypeReadsAsDefault) {
  AppSettings settings(store_.get());
  ASSERT_TRUE(settings.SetString("OpType", u"3"));
  ASSERT_TRUE(settings.SetInt("Source", 7));
  EXPECT_EQ(settings.GetInt("OpType", 5), 5);
  EXPECT_EQ(settings.GetString("Source", u"fallback"), u"fallback");
}

TEST_P(AppSettingsTest, ClearedStringStaysClearedAndValuesRoundTrip) {
  AppSettings settings(store_.get());
  // An empty string is a stored value, different from a missing one, so the caller's "info" must
  // not come back.
  ASSERT_TRUE(settings.SetString("Mailbox", u""));
  EXPECT_EQ(settings.GetString("Mailbox", u"info"), u"");
  ASSERT_TRUE(settings.SetInt("SplitParam", -12345));
  EXPECT_EQ(settings.GetInt("SplitParam", 250), -12345);
  // A letter outside ASCII and sequences that look like format placeholders must both survive the
  // round trip.
  const std::u16string path = u"/home/ann/lists/caf\u00E9 %d %s.txt";
  ASSERT_TRUE(settings.SetString("Source", path));
  EXPECT_EQ(settings.GetString("Source"), path);
  // The empty section name is the top level, where SetInt put the value; with the value gone the
  // default applies again.
  ASSERT_TRUE(store_->Remove("", "SplitParam"));
  EXPECT_EQ(settings.GetInt("SplitParam", 250), 250);
}

TEST_P(AppSettingsTest, SectionsAreSeparateFromTopLevelValues) {
  AppSettings settings(store_.get());
  ASSERT_TRUE(settings.WriteProfileString("ProgressPageDialog", "LastDir", u"/tmp/logs"));
  EXPECT_EQ(settings.GetProfileString("ProgressPageDialog", "LastDir"), u"/tmp/logs");
  EXPECT_EQ(settings.GetString("LastDir", u"none"), u"none");
  ASSERT_TRUE(settings.SetInt("OpType", 4));
  const SettingMap all = store_->ReadAll();
  // Two entries: LastDir in its section and OpType at the top level. The failed lookup of a
  // top-level LastDir has added none.
  EXPECT_EQ(all.size(), 2u);
  EXPECT_EQ(std::get<std::u16string>(all.at({"ProgressPageDialog", "LastDir"})), u"/tmp/logs");
}

// Runs the accessor tests once for each store and names the runs Memory and File instead of by
// index.
INSTANTIATE_TEST_SUITE_P(Stores, AppSettingsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

TEST(FileSettingsStore, FolderIs0700AndFile0600) {
  TempDir dir;
  FileSettingsStore store(dir / "config" / "Quillfen" / "Postlark.toml");
  // Neither folder level exists yet, so this first write has to create them along with the file.
  ASSERT_TRUE(AppSettings(&store).SetInt("OpType", 1));
  struct stat st;
  ASSERT_EQ(::stat((dir / "config" / "Quillfen").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(store.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, ::getuid());
}

TEST(FileSettingsStore, ReadsHandWrittenToml) {
  TempDir dir;
  const auto path = dir / "Postlark.toml";
  WriteBytes(path,
             "OpType = 3\n"
             "Source = \"/data/list.txt\"\n"
             "Huge = 4294967296\n"  // outside the 32-bit range
             "Ratio = 1.5\n"        // a type the program does not use
             "[ProgressPageDialog]\n"
             "LastDir = \"/home/ann\"\n");
  FileSettingsStore store(path);
  AppSettings settings(&store);
  EXPECT_EQ(settings.GetInt("OpType", 0), 3);
  EXPECT_EQ(settings.GetString("Source"), u"/data/list.txt");
  // Keeping just the low 32 bits of 4294967296 would give 0; the default of -1 shows that the
  // value is refused, not cut.
  EXPECT_EQ(settings.GetInt("Huge", -1), -1);
  EXPECT_EQ(settings.GetInt("Ratio", -1), -1);
  EXPECT_EQ(settings.GetProfileString("ProgressPageDialog", "LastDir"), u"/home/ann");
  // A write keeps every other value, the unusable ones included.
  ASSERT_TRUE(settings.SetInt("SortType", 1));
  EXPECT_EQ(settings.GetString("Source"), u"/data/list.txt");
  EXPECT_EQ(settings.GetProfileString("ProgressPageDialog", "LastDir"), u"/home/ann");
}

// A file that does not parse is left as it is by reads. Only the write that has to replace it puts
// its bytes aside in a .bad file, and names that file on stderr so the user can find the old
// settings.
TEST(FileSettingsStore, UnreadableFileIsKeptAsBadBeforeTheNextWrite) {
  TempDir dir;
  const auto path = dir / "Postlark.toml";
  const std::string garbage = "OpType = = 3\n[[[\n";
  WriteBytes(path, garbage);
  FileSettingsStore store(path);
  AppSettings settings(&store);
  EXPECT_EQ(settings.GetInt("OpType", 7), 7);  // reads give defaults
  EXPECT_EQ(ReadBytes(path), garbage);         // and change nothing
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(settings.SetInt("OpType", 2));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("Postlark.toml.bad"), std::string::npos) << said;
  EXPECT_EQ(ReadBytes(dir / "Postlark.toml.bad"), garbage);
  EXPECT_EQ(settings.GetInt("OpType", 7), 2);
}

// A settings file another user could have written is never taken for the
// user's own: a file every user may write, and a link at the settings path
// that another user owns. Reads warn once and give the defaults; the next
// write keeps the file aside and starts a private one, never writing through
// the link.
TEST(FileSettingsStore, UntrustedFileIsIgnoredWithAWarning) {
  struct Case {
    const char* name;
    bool foreign_link;
    const char* warning;
  };
  const std::vector<Case> cases = {
      {"world-writable file", false, "can be changed by every user"},
      {"another user's link", true, "is a link that another user owns"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.foreign_link && !testing::IsRoot()) continue;  // only root can make one
    TempDir dir;
    const auto path = dir / "Postlark.toml";
    const auto target = dir / "other.toml";
    const std::string planted = "OpType = 3\nSource = \"/planted.txt\"\n";
    if (c.foreign_link) {
      WriteBytes(target, planted);
      ASSERT_TRUE(testing::MakeLinkOwnedBy(target, path, testing::kOtherUser));
    } else {
      WriteBytes(path, planted);
      ::chmod(path.c_str(), 0666);
    }
    FileSettingsStore store(path);
    AppSettings settings(&store);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(settings.GetInt("OpType", 7), 7);
    EXPECT_EQ(settings.GetString("Source"), u"");
    EXPECT_TRUE(store.ReadAll().empty());
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.warning), std::string::npos) << said;
    // The first and the last occurrence are at the same offset only if the warning appears once in
    // the output of all three reads above.
    EXPECT_EQ(said.find(c.warning), said.rfind(c.warning)) << "warned more than once: " << said;

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(settings.SetInt("SortType", 1));
    said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Postlark.toml.bad"), std::string::npos) << said;
    struct stat st;
    // lstat does not follow links, so a link still standing at the path would fail the
    // regular-file check below.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(settings.GetInt("SortType", 0), 1);
    EXPECT_EQ(settings.GetInt("OpType", 7), 7);  // nothing of the old file was taken
    if (c.foreign_link) {
      EXPECT_EQ(ReadBytes(target), planted);
    }
  }
}

TEST(FileSettingsStore, WriteLeavesTheOldFileOrTheNewOneWhicheverCallFails) {
  TempDir dir;
  const auto path = dir / "Postlark.toml";
  const std::string old_text = "OpType = 3\nSource = \"/data/list.txt\"\n";
  WriteBytes(path, old_text);
  // Sets the mode whatever the umask is: a file that every user may write would be ignored and put
  // aside, and the old contents would not be carried into the new file.
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  // Each call builds a new store on the file system it is given, so nothing held by a store from
  // an earlier attempt can hide a failure.
  testing::ExpectWholeOrNothingAtEveryFault(path, old_text, [&](FileSystem& fs) {
    FileSettingsStore store(path, &fs);
    return AppSettings(&store).SetString("Destination", u"/data/out.txt");
  });
}

// Each process adds 1000 keys of its own to the same file, one write per key. A write that read
// the file before the other process replaced it, and then saved its own copy, would drop a key.
// All 2000 must be there at the end, so reading and replacing have to act as one step across
// processes.
TEST(FileSettingsStore, TwoProcessesWritingAtOnceLoseNothing) {
  TempDir dir;
  const auto path = dir / "Quillfen" / "Postlark.toml";
  constexpr int kPerProcess = 1000;
  pid_t children[2];
  for (int p = 0; p < 2; ++p) {
    children[p] = ::fork();
    ASSERT_GE(children[p], 0);
    if (children[p] == 0) {
      FileSettingsStore store(path);
      AppSettings settings(&store);
      for (int i = 0; i < kPerProcess; ++i) {
        // _exit ends the child at once, so it neither runs the parent's exit handlers nor goes on
        // into the rest of the test; a failed write reaches the parent as status 1.
        if (!settings.SetInt("P" + std::to_string(p) + "_" + std::to_string(i), i)) ::_exit(1);
      }
      ::_exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WEXITSTATUS has a meaning only for a child that exited by itself, so WIFEXITED is tested
    // first.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  FileSettingsStore store(path);
  const SettingMap all = store.ReadAll();
  EXPECT_EQ(all.size(), 2u * kPerProcess);
  for (int p = 0; p < 2; ++p) {
    // A sample of the values is enough after the count: 0, 97, 194 and so on up to 970, eleven
    // keys for each process.
    for (int i = 0; i < kPerProcess; i += 97) {
      EXPECT_EQ(
          std::get<std::int32_t>(all.at({"", "P" + std::to_string(p) + "_" + std::to_string(i)})),
          i);
    }
  }
}

TEST(FileSettingsStore, DeleteAllRemovesTheFileWithItsSections) {
  TempDir dir;
  FileSettingsStore store(dir / "Quillfen" / "Postlark.toml");
  EXPECT_TRUE(store.DeleteAll());  // nothing stored yet: nothing to do
  AppSettings settings(&store);
  settings.SetInt("SortType", 1);
  settings.WriteProfileString("ProgressPageDialog", "LastDir", u"/x");
  ASSERT_TRUE(store.DeleteAll());
  EXPECT_FALSE(std::filesystem::exists(store.path()));
  // The same AppSettings object must notice the deletion: it gives the default 2, not the 1
  // written before.
  EXPECT_EQ(settings.GetInt("SortType", 2), 2);
}

TEST(FileSettingsStore, DefaultPathFollowsXdgConfigHome) {
  {
    testing::ScopedEnv env("XDG_CONFIG_HOME", "/srv/conf");
    EXPECT_EQ(FileSettingsStore::DefaultPath(), "/srv/conf/Quillfen/Postlark.toml");
  }
  // From here on the variable is set but empty, which counts as not set: the path falls back to
  // .config under the home folder.
  testing::ScopedEnv env("XDG_CONFIG_HOME", "");
  {
    testing::ScopedEnv home("HOME", "/home/ann");
    EXPECT_EQ(FileSettingsStore::DefaultPath(), "/home/ann/.config/Quillfen/Postlark.toml");
  }
  // Without a usable HOME the user's home from the password database, the
  // same one the other folders use.
  for (const char* home_value : {"", "home/ann"}) {
    // The first value is empty and the second is a relative path, without its leading slash;
    // neither may be used as a home.
    testing::ScopedEnv home("HOME", home_value);
    EXPECT_EQ(FileSettingsStore::DefaultPath(),
              PathFromUtf16(ConfigHome()) / "Quillfen" / "Postlark.toml");
    // Appending the folders to an empty home would give this path, at the root of the file system.
    EXPECT_NE(FileSettingsStore::DefaultPath(), "/.config/Quillfen/Postlark.toml");
  }
}

}  // namespace
}  // namespace plk
