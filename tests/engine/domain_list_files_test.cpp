#include <gtest/gtest.h>

#include <functional>

#include "engine/folders.h"
#include "engine/job_run.h"
#include "test_support/action_table.h"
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

std::function<bool(JobContext&)> g_body;
bool RunBody(JobContext& job) { return g_body(job); }

class DomainListFilesTest : public ::testing::Test {
 protected:
  DomainListFilesTest() : data_env_("XDG_DATA_HOME", (dir_ / "data").string()) {
    std::filesystem::create_directories(Folder());
  }
  ~DomainListFilesTest() override { g_body = nullptr; }
  std::filesystem::path Folder() const { return dir_ / "data" / "Quillfen" / "Postlark"; }
  bool RunJob(std::function<bool(JobContext&)> body) {
    g_body = std::move(body);
    ActionTable table{};
    table[0] = &RunBody;
    JobRun job(store_, table, &reporter_);
    return job.InitInstance();
  }
  TempDir dir_;
  ScopedEnv data_env_;
  MemorySettingsStore store_;
  RecordingReporter reporter_;
};

TEST_F(DomainListFilesTest, ZonesListWithAndWithoutByteOrderMark) {
  for (const std::string head : {"\xEF\xBB\xBF", ""}) {
    WriteBytes(Folder() / "Zones.txt", head + ".ORG  comment\r\n.com\r\norg\r\n .net\r\n");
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

  reporter_.Clear();
  WriteBytes(Folder() / "domains.txt", "# only a comment\r\n.uk\r\n\r\n");
  EXPECT_FALSE(RunJob([](JobContext& job) {
    KnownDomainTable table;
    return job.LoadKnownDomains(table);
  }));
  EXPECT_TRUE(reporter_.LogContains("No domains found in known domains list (DOMAINS.TXT)"));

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

TEST_F(DomainListFilesTest, DefaultListsAreInstalledOnceAndNeverOverwritten) {
  std::filesystem::remove_all(dir_ / "data");
  ASSERT_TRUE(InstallDefaultDomainLists());
  const std::string zones = ReadBytes(Folder() / "Zones.txt");
  EXPECT_EQ(zones.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(zones.find("\n.com"), std::string::npos);
  EXPECT_FALSE(ReadBytes(Folder() / "domains.txt").empty());
  WriteBytes(Folder() / "domains.txt", "# mine\r\n.uk\r\nmine.co\r\n");
  std::filesystem::remove(Folder() / "Zones.txt");
  ASSERT_TRUE(InstallDefaultDomainLists());
  EXPECT_EQ(ReadBytes(Folder() / "domains.txt"), "# mine\r\n.uk\r\nmine.co\r\n");
  EXPECT_EQ(ReadBytes(Folder() / "Zones.txt"), zones);
}

TEST(Folders, LinuxLocationsWithOneTrailingSeparator) {
  {
    ScopedEnv tmp("TMPDIR", "/var/tmp//");
    EXPECT_EQ(GetFolderPath(kFolderTemp), u"/var/tmp/");
  }
  {
    ScopedEnv tmp("TMPDIR", "");
    EXPECT_EQ(GetFolderPath(kFolderTemp), u"/tmp/");
  }
  {
    ScopedEnv data("XDG_DATA_HOME", "/srv/data");
    EXPECT_EQ(GetFolderPath(kFolderLocalAppData), u"/srv/data/");
    EXPECT_EQ(ProgramDataFolder(), u"/srv/data/Quillfen/Postlark/");
  }
  {
    ScopedEnv data("XDG_DATA_HOME", "");
    ScopedEnv home("HOME", "/home/ann");
    EXPECT_EQ(GetFolderPath(kFolderLocalAppData), u"/home/ann/.local/share/");
    const std::u16string documents = GetFolderPath(kFolderDocuments);
    EXPECT_FALSE(documents.empty());
    EXPECT_EQ(documents.back(), u'/');
  }
  EXPECT_EQ(GetFolderPath(kFolderWindows), u"");
  const std::u16string a = MakeUniqueName(u"PLK_");
  EXPECT_EQ(a.size(), 12u);
  EXPECT_EQ(a.substr(0, 4), u"PLK_");
  EXPECT_NE(a, MakeUniqueName(u"PLK_"));
}

}  // namespace
}  // namespace plk
