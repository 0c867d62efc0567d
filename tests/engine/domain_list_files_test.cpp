/*
 * Runs the loaders of the domain lists inside a real job, and the installer of the default lists
 * against a temporary data folder. A fixture test writes a list below the redirected XDG_DATA_HOME
 * and hands RunJob a lambda, whose verdict comes back as the job's result while further results
 * leave through captured locals. Messages are looked up in a recording reporter that all runs of
 * one test share. The installer tests go without a job and compare the folder's contents, two of
 * them through a file system that records its calls or makes a chosen one fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "engine/folders.h"
#include "engine/job_run.h"
#include "test_support/action_table.h"
#include "test_support/faulty_file_system.h"
#include "test_support/recording_reporter.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

using testing::ActionTable;
using testing::ReadBytes;
using testing::RecordingReporter;
using testing::ScopedEnv;
using testing::TempDir;
using testing::WriteBytes;

// RunBody is a plain function and can capture nothing, so the lambda of the current run reaches it
// through this global.
std::function<bool(JobContext&)> g_body;
bool RunBody(JobContext& job) { return g_body(job); }

class DomainListFilesTest : public ::testing::Test {
 protected:
  DomainListFilesTest() : data_env_("XDG_DATA_HOME", (dir_ / "data").string()) {
    std::filesystem::create_directories(Folder());
  }
  // Drops the last lambda, whose captured references point at locals of a test body that has
  // already ended.
  ~DomainListFilesTest() override { g_body = nullptr; }
  std::filesystem::path Folder() const { return dir_ / "data" / "Quillfen" / "Postlark"; }
  // Nothing is written to store_, so the job takes action number 0 and finds RunBody in slot 0 of
  // the table. What the body returns becomes the result of InitInstance.
  bool RunJob(std::function<bool(JobContext&)> body) {
    g_body = std::move(body);
    ActionTable table{};
    table[0] = &RunBody;
    JobRun job(store_, table, &reporter_);
    return job.InitInstance();
  }
  // Must stay declared before data_env_, because members are built in this order and the
  // constructor takes the variable's value from dir_.
  TempDir dir_;
  ScopedEnv data_env_;
  MemorySettingsStore store_;
  RecordingReporter reporter_;
};

TEST_F(DomainListFilesTest, ZonesListWithAndWithoutByteOrderMark) {
  for (const std::string head : {"\xEF\xBB\xBF", ""}) {
    // The text after .ORG is ignored, while the blank before .net keeps that line from counting as
    // a zone.
    WriteBytes(Folder() / "Zones.txt", head + ".ORG  comment\r\n.com\r\norg\r\n .net\r\n");
    // valid_net starts as true so that the check below cannot pass without ParseLine having
    // refused the address.
    bool valid_org = false, valid_com = false, valid_net = true;
    EXPECT_TRUE(RunJob([&](JobContext& job) {
      FirstLevelDomainSet zones;
      if (!job.LoadFirstLevelDomains(zones)) return false;
      AddressLine record;
      valid_org = job.ParseLine(u"john@example.ORG", record, &zones);
      valid_com = job.ParseLine(u"john@example.com", record, &zones);
      valid_net = job.ParseLine(u"john@example.net", record, &zones);
      return true;
    }));
    EXPECT_TRUE(valid_org);
    EXPECT_TRUE(valid_com);  // the first zone survives a missing mark
    EXPECT_FALSE(valid_net);
  }
}

TEST_F(DomainListFilesTest, MissingOrEmptyZonesListFails) {
  // The constructor has made the folder but no Zones.txt, so this load finds no file.
  EXPECT_FALSE(RunJob([](JobContext& job) {
    FirstLevelDomainSet zones;
    return job.LoadFirstLevelDomains(zones);
  }));
  WriteBytes(Folder() / "Zones.txt", "\xEF\xBB\xBF# no zones at all\r\n");
  bool parsed_without_check = false;
  EXPECT_TRUE(RunJob([&](JobContext& job) {
    FirstLevelDomainSet zones;
    const bool loaded = job.LoadFirstLevelDomains(zones);
    AddressLine record;
    parsed_without_check = job.ParseLine(u"john@example.zz", record, &zones);
    // Inverted on purpose: the job succeeds only if the load failed, and the address is still
    // parsed with the empty set before that.
    return !loaded;
  }));
  EXPECT_TRUE(parsed_without_check);  // no zones loaded: no check
}

TEST_F(DomainListFilesTest, KnownDomainsListMessages) {
  const std::string path = (Folder() / "domains.txt").string();
  EXPECT_FALSE(RunJob([](JobContext& job) {
    KnownDomainTable table;
    return job.LoadKnownDomains(table);
  }));
  EXPECT_TRUE(reporter_.LogContains("Unable to load known domains list: " + path));

  // Forgets the first run's messages, so the next lookup sees only what the second run logs.
  reporter_.Clear();
  // A suffix line such as .uk opens a group but is no domain itself, so this list counts as empty.
  WriteBytes(Folder() / "domains.txt", "# only a comment\r\n.uk\r\n\r\n");
  EXPECT_FALSE(RunJob([](JobContext& job) {
    KnownDomainTable table;
    return job.LoadKnownDomains(table);
  }));
  EXPECT_TRUE(reporter_.LogContains("No domains found in known domains list (DOMAINS.TXT)"));

  // Example.CO stands in the .uk group, so an address that ends in example.co has lost its .uk.
  // The match ignores case, and the repaired line keeps its own spelling: example.co becomes
  // example.co.uk, and the blank at the end of the line goes too.
  WriteBytes(Folder() / "domains.txt", "# groups\r\n.uk\r\nExample.CO\r\n");
  std::u16string line = u"John <user@example.co> ";
  EXPECT_TRUE(RunJob([&](JobContext& job) {
    KnownDomainTable table;
    if (!job.LoadKnownDomains(table)) return false;
    table.RecoverByKnownDomains(line);
    return true;
  }));
  EXPECT_EQ(line, u"John <user@example.co.uk>");
}

TEST_F(DomainListFilesTest, MailDomainsListMessagesAndEntries) {
  const std::string path = (Folder() / "maildomains.txt").string();
  EXPECT_FALSE(RunJob([](JobContext& job) {
    DomainTypoTable table;
    return job.LoadMailDomains(table);
  }));
  EXPECT_TRUE(reporter_.LogContains("Unable to load mail domains list: " + path));

  reporter_.Clear();
  // The last line is neither blank nor a comment, yet it is not accepted as a domain, so the list
  // still counts as empty.
  WriteBytes(Folder() / "maildomains.txt", "# only a comment\r\n\r\nno domain\r\n");
  EXPECT_FALSE(RunJob([](JobContext& job) {
    DomainTypoTable table;
    return job.LoadMailDomains(table);
  }));
  EXPECT_TRUE(reporter_.LogContains("No domains found in mail domains list (MAILDOMAINS.TXT)"));

  // The mark, the blanks around the entry and its capitals must all be gone from what Find
  // returns.
  WriteBytes(Folder() / "maildomains.txt", "\xEF\xBB\xBF# mine\r\n Example.ORG \r\n");
  std::string found;
  EXPECT_TRUE(RunJob([&](JobContext& job) {
    DomainTypoTable table;
    if (!job.LoadMailDomains(table)) return false;
    // Build comes after the last entry is loaded and before the first lookup.
    table.Build();
    // The a and the m of example.org are swapped here, a typo that leads back to the listed
    // domain.
    found = table.Find("exmaple.org");
    return true;
  }));
  EXPECT_EQ(found, "example.org");
}

TEST_F(DomainListFilesTest, DefaultListsAreInstalledOnceAndNeverOverwritten) {
  // The folder goes as well, so the installer has to create it.
  std::filesystem::remove_all(dir_ / "data");
  ASSERT_TRUE(InstallDefaultDomainLists());
  const std::string zones = ReadBytes(Folder() / "Zones.txt");
  EXPECT_EQ(zones.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(zones.find("\n.com"), std::string::npos);
  EXPECT_FALSE(ReadBytes(Folder() / "domains.txt").empty());
  EXPECT_NE(ReadBytes(Folder() / "maildomains.txt").find("\ngmail.com\n"), std::string::npos);
  EXPECT_NE(ReadBytes(Folder() / "roles.txt").find("\nnoreply\n"), std::string::npos);
  // One list is now the user's own and another is gone: the second installation must keep the
  // first byte for byte and restore only what is missing.
  WriteBytes(Folder() / "domains.txt", "# mine\r\n.uk\r\nmine.co\r\n");
  std::filesystem::remove(Folder() / "Zones.txt");
  ASSERT_TRUE(InstallDefaultDomainLists());
  EXPECT_EQ(ReadBytes(Folder() / "domains.txt"), "# mine\r\n.uk\r\nmine.co\r\n");
  EXPECT_EQ(ReadBytes(Folder() / "Zones.txt"), zones);
}

// A default list is on the disk before it gets its name, and the name after:
// a power loss leaves it whole or missing, never an empty file that a later
// start would take for the user's own list.
TEST_F(DomainListFilesTest, ADefaultListIsOnTheDiskBeforeItIsNamed) {
  std::filesystem::remove_all(Folder());
  std::filesystem::create_directories(Folder());
  WriteBytes(Folder() / "domains.txt", "# mine\r\n");  // only Zones.txt is placed
  WriteBytes(Folder() / "maildomains.txt", "# mine\r\n");
  testing::FaultyFileSystem fs;
  ASSERT_TRUE(InstallDefaultDomainLists(fs));
  const std::vector<std::string>& calls = fs.durability_calls;
  const auto link = std::find_if(calls.begin(), calls.end(), [&](const std::string& call) {
    return call.starts_with("link ") && call.ends_with(" -> " + (Folder() / "Zones.txt").string());
  });
  // Guards the dereference below, which would be undefined for the end iterator.
  ASSERT_NE(link, calls.end());
  // The record reads "link TEMP -> TARGET", and 5 is the length of "link ". For "link a -> b" the
  // arrow is found at 6, so one character is taken from position 5: "a".
  const std::string temp = link->substr(5, link->find(" -> ") - 5);
  // The search stops at the link call, so a sync made only after it does not count. The folder's
  // sync is searched from the link onwards for the opposite reason.
  EXPECT_NE(std::find(calls.begin(), link, "sync " + temp), link) << "synced before linked";
  EXPECT_NE(std::find(link, calls.end(), "sync folder " + Folder().string()), calls.end());
}

// Every way of failing while a default list is placed (a full disk, and each
// file-system call in turn failing) leaves either no list or the complete
// one, and no temporary copy beside it; a later start places the list.
TEST_F(DomainListFilesTest, FailedPlacingOfADefaultListLeavesNothingBehind) {
  const std::filesystem::path shipped = FindDataFile("Zones.txt");
  ASSERT_FALSE(shipped.empty());
  const std::string zones = ReadBytes(shipped);
  auto names_in_folder = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
      names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, hence the sort. It goes by character code, which puts
    // Zones.txt before the lower-case names and a name that starts with a dot before them all.
    std::sort(names.begin(), names.end());
    return names;
  };
  auto reset = [&] {
    std::filesystem::remove_all(Folder());
    std::filesystem::create_directories(Folder());
    WriteBytes(Folder() / "domains.txt", "# mine\r\n");  // only Zones.txt is missing
    WriteBytes(Folder() / "maildomains.txt", "# mine\r\n");
    WriteBytes(Folder() / "roles.txt", "# mine\r\n");
  };
  const std::vector<std::string> only_mine = {"domains.txt", "maildomains.txt", "roles.txt"};
  const std::vector<std::string> both = {"Zones.txt", "domains.txt", "maildomains.txt", "roles.txt"};

  {
    SCOPED_TRACE("full disk");
    reset();
    testing::FaultyFileSystem full_disk;
    full_disk.write_budget = 100;
    EXPECT_FALSE(InstallDefaultDomainLists(full_disk));
    EXPECT_EQ(names_in_folder(), only_mine);
  }
  bool placed = false;
  // Each round fails one call later than the last, from a fresh folder. If an installation made 12
  // calls, rounds 1 to 12 would each break one, and round 13 would count 12 calls, fewer than 13,
  // and end the loop. The limit of 40 only keeps it finite; reaching it without a clean round
  // fails the check on placed.
  for (int call = 1; call < 40 && !placed; ++call) {
    SCOPED_TRACE("failing call " + std::to_string(call));
    reset();
    testing::FaultyFileSystem faulty;
    faulty.counting = true;
    faulty.fail_call = call;
    const bool ok = InstallDefaultDomainLists(faulty);
    std::vector<std::string> names = names_in_folder();
    if (ok && names.size() == both.size() + 1 && names[0].starts_with(".plk-tmp-")) {
      // Only removing the copy's temporary name failed, after the list was
      // in place: the next run's clean-up of stale temporary files takes it.
      names.erase(names.begin());
    }
    if (faulty.calls < call) {
      placed = true;  // every call was made and none failed
      EXPECT_TRUE(ok);
    }
    // The value of ok is left open here, since a call can fail after the list already has its
    // name.
    if (names == both) {
      EXPECT_EQ(ReadBytes(Folder() / "Zones.txt"), zones);  // complete when there
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(names, only_mine);
    }
  }
  EXPECT_TRUE(placed);
  // The later start: with a working file system the same folder gets its list, and the user's
  // files stay as they were.
  reset();
  ASSERT_TRUE(InstallDefaultDomainLists(RealFileSystem()));
  EXPECT_EQ(ReadBytes(Folder() / "Zones.txt"), zones);
  EXPECT_EQ(ReadBytes(Folder() / "domains.txt"), "# mine\r\n");
  EXPECT_EQ(names_in_folder(), both);
}

TEST(Folders, ProgramDataFolderAndUniqueNames) {
  {
    ScopedEnv data("XDG_DATA_HOME", "/srv/data");
    EXPECT_EQ(ProgramDataFolder(), u"/srv/data/Quillfen/Postlark/");
  }
  {
    // An empty XDG_DATA_HOME counts as unset, so the path is built from HOME.
    ScopedEnv data("XDG_DATA_HOME", "");
    ScopedEnv home("HOME", "/home/ann");
    EXPECT_EQ(ProgramDataFolder(), u"/home/ann/.local/share/Quillfen/Postlark/");
  }
  {
    // Without HOME the password database's home is the base, never "/".
    ScopedEnv data("XDG_DATA_HOME", "relative");
    ScopedEnv home("HOME", "");
    EXPECT_EQ(ProgramDataFolder(), HomeFolder() + u".local/share/Quillfen/Postlark/");
    EXPECT_NE(HomeFolder(), u"/");
  }
  const std::u16string a = MakeUniqueName(u"PLK_");
  // The four characters of the prefix are followed by eight more, which differ from call to call.
  EXPECT_EQ(a.size(), 12u);
  EXPECT_EQ(a.substr(0, 4), u"PLK_");
  EXPECT_NE(a, MakeUniqueName(u"PLK_"));
}

}  // namespace
}  // namespace plk
