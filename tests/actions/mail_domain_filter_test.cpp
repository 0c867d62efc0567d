// The Filter action with DelNoMail: a real dnsmasq on 127.0.0.1 answers for
// the fixture zone of test_support/loopback_dns.h.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "actions/filter_list.h"
#include "actions/mail_domain_filter.h"
#include "test_support/action_fixture.h"
#include "test_support/loopback_dns.h"

namespace plk {
namespace {

using testing::ActionFixture;
using testing::LoopbackDnsServer;

constexpr int kFilter = 7;

// One line per kind of answer; both letter cases of a domain count once.
constexpr char kList[] =
    "Ann <ann@mx.test>\r\n"
    "bob@a-only.test\r\n"
    "cy@aaaa-only.test\r\n"
    "dee@nullmx.test\r\n"
    "eve@norecords.test\r\n"
    "fay@missing.test\r\n"
    "gus@servfail.test\r\n"
    "hal@timeout.test\r\n"
    "ivy@a..test\r\n"
    "no address here\r\n"
    "Jo@MX.Test\r\n";
// Lines with an unknown verdict (servfail, timeout) stay, as does a line with no address at all.
// The two mx.test lines both stay, each in its own letter case.
constexpr char kKept[] =
    "Ann <ann@mx.test>\r\n"
    "bob@a-only.test\r\n"
    "cy@aaaa-only.test\r\n"
    "gus@servfail.test\r\n"
    "hal@timeout.test\r\n"
    "no address here\r\n"
    "Jo@MX.Test\r\n";
// Each dropped line says why.
const std::vector<std::string> kDropped = {"NOMX: Line#4: dee@nullmx.test (null MX)",
                                           "NOMX: Line#5: eve@norecords.test (no mail records)",
                                           "NOMX: Line#6: fay@missing.test (domain does not exist)",
                                           "NOMX: Line#9: ivy@a..test (domain does not exist)"};

// DelNoMail is on and DelInvalid off, so a line can go only for its domain unless a test turns on
// another filter.
class MailDomainFilterTest : public ActionFixture {
 protected:
  // Members are initialized in declaration order, so XDG_CACHE_HOME points into dir_ before the
  // server exists. Without it a run would use the cache of whoever runs the tests, and its counts
  // would depend on what that cache holds.
  MailDomainFilterTest()
      : cache_env_("XDG_CACHE_HOME", (dir_ / "cache").string()), server_(dir_.path()) {
    std::string error;
    EXPECT_TRUE(server_.Start(error)) << error;
    settings_.SetInt("EnableLog", 1);
    settings_.SetInt("FirstLevel", 0);
    settings_.SetInt("DelInvalid", 0);
    settings_.SetInt("DelNoMail", 1);
    settings_.SetString("DnsServer", U16(server_.address()));
    // One try of 200 ms keeps the wait for timeout.test short; the defaults are two tries of 2000
    // ms.
    settings_.SetInt("DnsTimeout", 200);
    settings_.SetInt("DnsTries", 1);
  }

  // For runs that must succeed: a failed one is recorded together with its log, yet out.txt is
  // still read, so the caller's comparison reports as well. Tests that expect failure call Run()
  // themselves.
  std::string Filter() {
    EXPECT_TRUE(Run(kFilter)) << ::testing::PrintToString(reporter_.Logs());
    return Read("out.txt");
  }

  testing::ScopedEnv cache_env_;
  LoopbackDnsServer server_;
};

// Filters the same list twice with one cache folder: the first run has to ask the server, the
// second has only what the first one stored.
TEST_F(MailDomainFilterTest, DropsOnlyDomainsThatCannotReceiveMailColdAndFromTheCache) {
  UseSource(kList);
  EXPECT_EQ(Filter(), kKept);
  EXPECT_EQ(reporter_.Details(), kDropped);
  // The 11 lines hold 9 domains: mx, a-only and aaaa-only can receive mail; nullmx, norecords,
  // missing and a..test cannot; servfail and timeout stay unknown.
  EXPECT_TRUE(reporter_.LogContains("9 domains checked: 3 can receive mail, 4 cannot, 2 unknown"))
      << ::testing::PrintToString(reporter_.Logs());
  EXPECT_TRUE(reporter_.LogContains("7 line(s) saved successfully, 4 email(s) filtered out"));
  // One fewer than the 9 checked, because a..test has an empty label and is judged without a
  // query.
  EXPECT_TRUE(reporter_.LogContains(
      "Mail domains: 8 asked, 0 answered from the cache, 3 can receive mail, 4 cannot, 2 unknown"));
  EXPECT_TRUE(reporter_.LogContains("DNS servers asked: " + server_.address()));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "cache" / "Quillfen" / "Postlark" / "mail-domains"));

  // From the cache: the same result with the server gone, and the lines
  // say where their verdict came from.
  server_.Stop();
  EXPECT_EQ(Filter(), kKept);
  const std::vector<std::string> details = reporter_.Details();
  ASSERT_EQ(details.size(), 4u);
  const std::string cached[] = {"NOMX: Line#4: dee@nullmx.test (from the cache, 20",
                                "NOMX: Line#5: eve@norecords.test (from the cache, 20",
                                "NOMX: Line#6: fay@missing.test (from the cache, 20"};
  // The expected text breaks off after the first two digits of the year, since the rest depends on
  // when the test runs.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(details[i].starts_with(cached[i])) << details[i];
  EXPECT_TRUE(details[0].ends_with(" UTC)")) << details[0];
  // a..test is judged from its name again in this run, so its reason does not turn into a cache
  // date.
  EXPECT_EQ(details[3], kDropped[3]);
  EXPECT_TRUE(reporter_.LogContains("9 domains checked: 3 can receive mail, 4 cannot, 2 unknown"));
  // Unknown verdicts are cached too: 3 that can, 3 that cannot and 2 unknown make the 8. The
  // fourth "cannot" is a..test.
  EXPECT_TRUE(reporter_.LogContains(
      "Mail domains: 0 asked, 8 answered from the cache, 3 can receive mail, 4 cannot, 2 unknown"));
}

// The cache is written through a temporary file beside it: one that a
// killed run left there is removed, with its detail line, as in the job's
// other folders.
TEST_F(MailDomainFilterTest, TemporaryFileAKilledRunLeftBesideTheCacheIsRemoved) {
  const std::filesystem::path folder = dir_ / "cache" / "Quillfen" / "Postlark";
  std::filesystem::create_directories(folder);
  // Gives a pid that belonged to a real process and no longer does. The wait below matters: until
  // it is reaped, an ended child still holds its pid.
  const pid_t dead = ::fork();
  // _exit skips the exit handlers and stream buffers copied from the parent, so the child cannot
  // print test output a second time.
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::filesystem::path stale = folder / (".plk-tmp-" + std::to_string(dead) + "-0badf00d");
  testing::WriteBytes(stale, "left behind\n");
  UseSource(kList);
  EXPECT_EQ(Filter(), kKept);
  EXPECT_FALSE(std::filesystem::exists(stale));
  const std::vector<std::string> details = reporter_.Details();
  // Searched for, not compared as a whole list, since the run also reports its four dropped lines.
  EXPECT_NE(std::find(details.begin(), details.end(),
                      "Removed the temporary file '" + stale.string() +
                          "' that an ended run left behind"),
            details.end())
      << ::testing::PrintToString(details);
}

TEST_F(MailDomainFilterTest, NoLineIsDroppedForAnUnknownAnswer) {
  server_.Stop();
  settings_.SetString("DnsServer", U16(LoopbackDnsServer::DeadAddress()));
  UseSource(kList);
  // Only the name that is no host name goes; it needs no server.
  std::string expected = kList;
  // 13 is the length of the whole line: 11 characters of address plus CR and LF.
  expected.erase(expected.find("ivy@a..test\r\n"), 13);
  EXPECT_EQ(Filter(), expected);
  EXPECT_EQ(reporter_.Details(),
            std::vector<std::string>{"NOMX: Line#9: ivy@a..test (domain does not exist)"});
  EXPECT_TRUE(reporter_.LogContains("9 domains checked: 0 can receive mail, 1 cannot, 8 unknown"));
  // Said plainly: nothing could be checked, and no line went for it.
  EXPECT_TRUE(
      reporter_.LogContains("Warning: the DNS servers did not answer, 8 domains could not "
                            "be checked; no line was dropped for them"))
      << ::testing::PrintToString(reporter_.Logs());
  EXPECT_EQ(reporter_.LastStatus(), "Complete!");
}

// The setting takes an address, so a host name is refused. The complaint has to be the very first
// log message, ahead of any about files.
TEST_F(MailDomainFilterTest, InvalidServerFailsBeforeAnyFileIsOpened) {
  UseSource(kList);
  testing::WriteBytes(dir_ / "out.txt", "old\r\n");
  settings_.SetString("DnsServer", u"dns.example.com");
  EXPECT_FALSE(Run(kFilter));
  const std::vector<std::string> logs = reporter_.Logs();
  ASSERT_FALSE(logs.empty());
  EXPECT_EQ(logs[0], "Invalid DNS server address: dns.example.com");
  EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
  EXPECT_EQ(Read("out.txt"), "old\r\n");

  // Switched off, the same setting is never looked at.
  settings_.SetInt("DelNoMail", 0);
  // With the check off even ivy@a..test stays, so the whole list comes through.
  EXPECT_EQ(Filter(), kList);
}

TEST_F(MailDomainFilterTest, StopWhileCheckingLeavesTheDestination) {
  UseSource(kList);
  testing::WriteBytes(dir_ / "out.txt", "old\r\n");
  // Far longer than the fixture's 200 ms, so that the query for timeout.test is still open when
  // the stop arrives.
  settings_.SetInt("DnsTimeout", 5000);
  OnStatus("Checking mail domains", [](JobRun& job) { job.RequestStop(); });
  EXPECT_FALSE(Run(kFilter));
  EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
  EXPECT_EQ(Read("out.txt"), "old\r\n");
  EXPECT_EQ(TempFilesLeft(), 0u);
  EXPECT_TRUE(reporter_.Details().empty());
}

TEST_F(MailDomainFilterTest, WorksWithTheOtherFilters) {
  // Invalid lines go by DelInvalid, patterns by their filter; the domain
  // check adds its own FIL lines in line order.
  settings_.SetInt("DelInvalid", 1);
  settings_.SetInt("DelContain", 1);
  settings_.SetInt("Contain", 0);
  settings_.SetString("ContainS", u"bob");
  UseSource(kList);
  EXPECT_EQ(Filter(),
            "Ann <ann@mx.test>\r\n"
            "cy@aaaa-only.test\r\n"
            "gus@servfail.test\r\n"
            "hal@timeout.test\r\n"
            "Jo@MX.Test\r\n");
  // The domain check's four lines carry NOMX, the other two filters' lines carry FIL, and all are
  // merged by line number. ivy@a..test passes DelInvalid and goes only for its domain.
  EXPECT_EQ(reporter_.Details(),
            (std::vector<std::string>{"FIL: Line#2: bob@a-only.test", kDropped[0], kDropped[1],
                                      kDropped[2], kDropped[3], "FIL: Line#10: no address here"}));
}

TEST(MailDomainFilterSettingsTest, DefaultsAndStoredValues) {
  MemorySettingsStore store;
  MailDomainFilterSettings s = ToMailDomainFilterSettings(ReadActionOptions<FilterOptions>(store));
  EXPECT_FALSE(s.enabled);
  EXPECT_EQ(s.check.resolver.server, "");
  EXPECT_EQ(s.check.resolver.parallel, 64);
  EXPECT_EQ(s.check.resolver.timeout_ms, 2000);
  EXPECT_EQ(s.check.resolver.tries, 2);
  EXPECT_EQ(s.check.cache_days, 7);
  EXPECT_EQ(s.check.unknown_minutes, 60);
  EXPECT_FALSE(s.check.refresh);
  AppSettings settings(&store);
  settings.SetInt("DnsUnknownMinutes", 5);
  settings.SetInt("DnsRefresh", 1);
  settings.SetInt("DelNoMail", 1);
  settings.SetString("DnsServer", u"[::1]:5353");
  settings.SetInt("DnsParallel", 8);
  settings.SetInt("DnsCacheDays", 0);
  // The options are read anew because s is a copy of the earlier reading and does not follow the
  // store.
  s = ToMailDomainFilterSettings(ReadActionOptions<FilterOptions>(store));
  EXPECT_TRUE(s.enabled);
  EXPECT_EQ(s.check.resolver.server, "[::1]:5353");
  EXPECT_EQ(s.check.resolver.parallel, 8);
  // Zero counts as a stored value and does not fall back to the default of 7.
  EXPECT_EQ(s.check.cache_days, 0);
  EXPECT_EQ(s.check.unknown_minutes, 5);
  EXPECT_TRUE(s.check.refresh);
}

}  // namespace
}  // namespace plk
