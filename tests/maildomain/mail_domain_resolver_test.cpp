/*
 * Sends lists of names through MailDomainResolver and compares the verdicts, which come back in
 * the order of the names. Init takes the servers and limits, Resolve does the asking, and its
 * hooks report progress, hold queries back or end the run. A dnsmasq shared by one suite gives
 * ordinary answers, while scripted servers stay silent, close connections or answer without
 * authority. Other tests send no query and look at how server addresses and the system's resolver
 * file are read. Time-outs are kept short, except where the waiting itself is tested.
 */
#include "maildomain/mail_domain_resolver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <chrono>
#include <fstream>

#include "test_support/loopback_dns.h"
#include "test_support/scripted_dns_server.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

using testing::LoopbackDnsServer;

// One dnsmasq on 127.0.0.1 for the whole suite.
class MailDomainResolverTest : public ::testing::Test {
 protected:
  // Started once, as the tests only read from the zone. The pointers are static because each test
  // runs on a fixture object of its own.
  static void SetUpTestSuite() {
    dir_ = new testing::TempDir;
    server_ = new LoopbackDnsServer(dir_->path());
    std::string error;
    ASSERT_TRUE(server_->Start(error)) << error;
  }
  static void TearDownTestSuite() {
    // The server goes first: it was given the folder's path and may need it until it has ended.
    delete server_;
    delete dir_;
  }

  static ResolverOptions Options(const std::string& server) {
    ResolverOptions options;
    options.server = server;
    options.timeout_ms = 200;
    options.tries = 1;
    return options;
  }

  // Expects a run that goes to its end: a failed Init or a false result from Resolve counts as a
  // test failure. A test that stops a run early has to use a resolver of its own.
  static std::vector<MailVerdict> Resolve(const ResolverOptions& options,
                                          const std::vector<std::string>& names,
                                          const ResolveHooks& hooks = {}) {
    MailDomainResolver resolver;
    std::string error;
    EXPECT_TRUE(resolver.Init(options, error)) << error;
    std::vector<MailVerdict> verdicts;
    EXPECT_TRUE(resolver.Resolve(names, verdicts, hooks));
    return verdicts;
  }

  static testing::TempDir* dir_;
  static LoopbackDnsServer* server_;
};

testing::TempDir* MailDomainResolverTest::dir_ = nullptr;
LoopbackDnsServer* MailDomainResolverTest::server_ = nullptr;

constexpr MailVerdict kCan = MailVerdict::kCan;
constexpr MailVerdict kCannot = MailVerdict::kCannot;
constexpr MailVerdict kUnknown = MailVerdict::kUnknown;

struct ZoneCase {
  const char* name;
  MailVerdict verdict;
};
// Every kind of answer the fixture zone gives.
constexpr ZoneCase kZone[] = {
    {"mx.test", kCan},           {"a-only.test", kCan},       {"aaaa-only.test", kCan},
    {"nullmx.test", kCannot},    {"norecords.test", kCannot}, {"missing.test", kCannot},
    {"servfail.test", kUnknown}, {"refused.test", kUnknown},  {"timeout.test", kUnknown},
};

TEST_F(MailDomainResolverTest, ClassifiesEveryKindOfAnswerAlsoOneQueryAtATime) {
  std::vector<std::string> names;
  std::vector<MailVerdict> expected;
  for (const ZoneCase& c : kZone) {
    names.push_back(c.name);
    expected.push_back(c.verdict);
  }
  // With 64 at once the answers may arrive in any order and must still land at the index of their
  // name. With one at a time, a name that gets no reply must not block those after it.
  for (int parallel : {64, 1}) {
    ResolverOptions options = Options(server_->address());
    options.parallel = parallel;
    const std::vector<MailVerdict> verdicts = Resolve(options, names);
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(verdicts[i], expected[i]) << names[i] << " parallel " << parallel;
    }
  }
}

// Includes missing.test and nullmx.test, which a working server makes "cannot". Without a reply no
// domain may be ruled out.
TEST_F(MailDomainResolverTest, NoServerMeansUnknownForEveryName) {
  std::vector<std::string> names;
  for (const ZoneCase& c : kZone) names.push_back(c.name);
  const std::vector<MailVerdict> verdicts =
      Resolve(Options(LoopbackDnsServer::DeadAddress()), names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(verdicts[i], kUnknown) << names[i];
  }
}

TEST_F(MailDomainResolverTest, ProgressCountsDomainsAndStopEndsEarly) {
  std::vector<std::string> names;
  // Fifty names that are answered at once and one that is not: 51 in all, the total that the hook
  // expects.
  for (int i = 0; i < 50; ++i) names.push_back("missing" + std::to_string(i) + ".test");
  names.push_back("timeout.test");

  std::vector<std::size_t> seen;
  ResolveHooks hooks;
  hooks.progress = [&seen](std::size_t done, std::size_t total) {
    EXPECT_EQ(total, 51u);
    seen.push_back(done);
  };
  ResolverOptions options = Options(server_->address());
  options.parallel = 4;
  Resolve(options, names, hooks);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 51u);
  // Strictly rising, so no count is reported twice, even when several answers come in together.
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);

  // A stop while the time-out is pending leaves it unknown and says so.
  options.timeout_ms = 5000;
  MailDomainResolver resolver;
  std::string error;
  ASSERT_TRUE(resolver.Init(options, error)) << error;
  std::size_t done_at_stop = 0;
  // Replaces the first hook, so the count that the stop hook reads is that of this run.
  hooks.progress = [&done_at_stop](std::size_t done, std::size_t) { done_at_stop = done; };
  // True once 50 of the 51 names are done. The one left is timeout.test, whose wait is now five
  // seconds, so the stop arrives while its query is still open.
  hooks.stop = [&done_at_stop] { return done_at_stop >= 50; };
  std::vector<MailVerdict> verdicts;
  const auto start = std::chrono::steady_clock::now();
  // False tells the caller that the run did not finish. That is what sets a stop apart from a
  // server that does not answer, where the result is still true.
  EXPECT_FALSE(resolver.Resolve(names, verdicts, hooks));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(verdicts.back(), kUnknown);
  // Answers that came in before the stop are kept.
  EXPECT_EQ(verdicts.front(), kCannot);
}

TEST_F(MailDomainResolverTest, PauseHoldsNewQueriesBack) {
  int polls = 0;
  ResolveHooks hooks;
  // Says "paused" to the first four polls and lets go at the fifth, so the resolver has to go on
  // asking the hook while it holds its queries back.
  hooks.paused = [&polls] { return ++polls < 5; };
  const std::vector<MailVerdict> verdicts =
      Resolve(Options(server_->address()), {"mx.test", "nullmx.test"}, hooks);
  EXPECT_GE(polls, 5);
  EXPECT_EQ(verdicts, (std::vector<MailVerdict>{kCan, kCannot}));
}

// Paused while queries are in flight: their answers are taken, but the bar
// holds still until the pause ends.
TEST_F(MailDomainResolverTest, PauseHoldsTheProgressToo) {
  int polls = 0;
  bool paused_now = false;
  int reported_while_paused = 0;
  std::size_t last = 0;
  ResolveHooks hooks;
  // The first poll lets queries go out, polls 2 to 29 report a pause, and the 30th ends it. The
  // result is also stored in paused_now, so that the progress hook can tell which state the
  // resolver was last given.
  hooks.paused = [&] { return paused_now = (++polls > 1 && polls < 30); };
  hooks.progress = [&](std::size_t done, std::size_t) {
    if (paused_now) ++reported_while_paused;
    last = done;
  };
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) names.push_back("missing" + std::to_string(i) + ".test");
  Resolve(Options(server_->address()), names, hooks);
  // Makes sure the pause ran its full length; otherwise a count of zero below could simply mean
  // that no pause took place.
  EXPECT_GE(polls, 30);
  EXPECT_EQ(reported_while_paused, 0);
  // Progress held back during the pause is made up for afterwards, up to all 20 names.
  EXPECT_EQ(last, names.size());
}

TEST(ParseDnsServerTest, AcceptsAddressesWithOptionalPortOnly) {
  // Port 53 is expected where the text names none. Rows marked invalid carry zeros for family and
  // port, which the loop does not look at. 65536 is one more than a port can hold. Brackets settle
  // what a colon means: "[::1:5354]" is all address and gets port 53, "[::1]:5354" is the address
  // ::1 with port 5354.
  struct Case {
    const char* text;
    bool valid;
    int family;
    int port;
  } cases[] = {
      {"127.0.0.1", true, AF_INET, 53},
      {"127.0.0.1:5353", true, AF_INET, 5353},
      {"::1", true, AF_INET6, 53},
      {"[::1]", true, AF_INET6, 53},
      {"[::1]:5353", true, AF_INET6, 5353},
      {"", false, 0, 0},
      {"dns.example.com", false, 0, 0},
      {"127.0.0.1:0", false, 0, 0},
      {"127.0.0.1:65536", false, 0, 0},
      {"127.0.0.1:53x", false, 0, 0},
      {"127.0.0.1:", false, 0, 0},
      {"[::1]5353", false, 0, 0},
      {"[::1", false, 0, 0},
      {"300.1.1.1", false, 0, 0},
      // A bare IPv6 address whose last group could be a port is ambiguous.
      {"::1:5354", false, 0, 0},
      {"fe80::1:53", false, 0, 0},
      {"[::1:5354]", true, AF_INET6, 53},
      {"[::1]:5354", true, AF_INET6, 5354},
      {"2001:db8::1", true, AF_INET6, 53},
  };
  for (const Case& c : cases) {
    DnsServerAddress address;
    EXPECT_EQ(ParseDnsServer(c.text, address), c.valid) << c.text;
    if (!c.valid) continue;
    EXPECT_EQ(address.family, c.family) << c.text;
    EXPECT_EQ(address.port, c.port) << c.text;
  }

  MailDomainResolver resolver;
  std::string error;
  EXPECT_FALSE(resolver.Init({.server = "dns.example.com"}, error));
  // The message repeats the text as given, so that the user can see which entry was refused.
  EXPECT_EQ(error, "Invalid DNS server address: dns.example.com");
}

TEST(ParseDnsServerTest, ListsAreSeparatedByCommas) {
  struct Case {
    const char* text;
    std::size_t count;  // 0: invalid
    const char* bad;
  } cases[] = {
      {"127.0.0.1:5353, [::1]:53", 2, ""},    {"127.0.0.1", 1, ""}, {"127.0.0.1,,127.0.0.2", 0, ""},
      {"127.0.0.1, ::1:5354", 0, "::1:5354"}, {"", 0, ""},          {",", 0, ""},
  };
  for (const Case& c : cases) {
    std::vector<DnsServerAddress> servers;
    std::string bad;
    EXPECT_EQ(ParseDnsServerList(c.text, servers, bad), c.count > 0) << c.text;
    EXPECT_EQ(servers.size(), c.count) << c.text;
    EXPECT_EQ(bad, c.bad) << c.text;
  }
  MailDomainResolver resolver;
  std::string error;
  ASSERT_TRUE(resolver.Init({.server = "127.0.0.1:5353,[::1]"}, error)) << error;
  // The list is written back in one form, with the port filled in, IPv6 in brackets and a blank
  // after the comma, whatever the input looked like.
  EXPECT_EQ(resolver.servers(), "127.0.0.1:5353, [::1]:53");
  EXPECT_TRUE(resolver.servers_configured());
}

TEST(MailDomainResolverConfigTest, SaysWhenTheSystemNamesNoServer) {
  testing::TempDir dir;
  const std::string conf = (dir / "resolv.conf").string();
  for (const char* text : {"", "# nothing\nsearch example.com\n"}) {
    // The stream is a temporary and closes at the end of this statement, so the text is on disk
    // before Init reads it. Opening it also empties the file, which clears the text of the round
    // before.
    std::ofstream(conf) << text;
    MailDomainResolver resolver;
    std::string error;
    ResolverOptions options;
    options.resolv_conf = conf;
    ASSERT_TRUE(resolver.Init(options, error)) << error;
    EXPECT_FALSE(resolver.servers_configured()) << text;
    // With no server named there is still one to ask, on the local machine. servers_configured is
    // therefore the way to tell this from a file that really names that address.
    EXPECT_EQ(resolver.servers(), "127.0.0.1:53");
  }
  std::ofstream(conf) << "nameserver 127.0.0.9\n";
  MailDomainResolver resolver;
  std::string error;
  ResolverOptions options;
  options.resolv_conf = conf;
  ASSERT_TRUE(resolver.Init(options, error)) << error;
  EXPECT_TRUE(resolver.servers_configured());
  EXPECT_EQ(resolver.servers(), "127.0.0.9:53");
}

using testing::ScriptedDnsServer;

// The answers of a zone, as an authoritative server, a recursive one and a
// server that is neither give them.
void FillZone(ScriptedDnsServer& server) {
  using Name = ScriptedDnsServer::Name;
  using Kind = ScriptedDnsServer::Kind;
  // Names left out count as well: missing.mail.test, and nowhere.mail.test as the target of an
  // alias, are expected to behave as names that do not exist.
  server.Set("mx.mail.test", Name{.mx = {{10, "in.mx.mail.test"}}});
  server.Set("a.mail.test", Name{.a = true});
  server.Set("aaaa.mail.test", Name{.aaaa = true});
  // Preference 0 with an empty host is the null MX, by which a domain declares that it takes no
  // mail. The next entry adds an address, which must not outweigh that.
  server.Set("nullmx.mail.test", Name{.mx = {{0, ""}}});
  server.Set("nullmx-a.mail.test", Name{.mx = {{0, ""}}, .a = true});
  server.Set("empty.mail.test", Name{});
  server.Set("lame-1.mail.test", Name{.kind = Kind::kReferral});
  // The resolver has to judge an alias by its target, so each of the three alias entries points to
  // a different outcome: a mail host, a name that does not exist and one without records.
  server.Set("cname.mail.test", Name{.cname = "mx.mail.test"});
  server.Set("cname-gone.mail.test", Name{.cname = "nowhere.mail.test"});
  server.Set("cname-empty.mail.test", Name{.cname = "empty.mail.test"});
  // A null MX owned by another name says nothing about this one.
  server.Set("owner.mail.test", Name{.mx = {{0, ""}}, .a = true, .mx_owner = "other.mail.test"});
  server.Set("servfail.mail.test", Name{.kind = Kind::kServFail});
  server.Set("silent.mail.test", Name{.kind = Kind::kSilent});
}

TEST(MailDomainResolverScriptedTest, NoAnswerWithoutAuthorityDropsADomain) {
  using Role = ScriptedDnsServer::Role;
  // Verdicts by role: authoritative, recursive, neither.
  struct Case {
    // Indexed by the numeric value of Role, so the three columns must keep the order of that enum.
    // In the third column only names with a real MX are "can"; what rests on a missing record or a
    // null MX stays unknown.
    const char* name;
    MailVerdict verdict[3];
  } cases[] = {
      {"mx.mail.test", {kCan, kCan, kCan}},
      // Without MX the next question needs the first "no data" believed.
      {"a.mail.test", {kCan, kCan, kUnknown}},
      {"aaaa.mail.test", {kCan, kCan, kUnknown}},
      {"nullmx.mail.test", {kCannot, kCannot, kUnknown}},
      {"nullmx-a.mail.test", {kCannot, kCannot, kUnknown}},
      {"empty.mail.test", {kCannot, kCannot, kUnknown}},
      {"missing.mail.test", {kCannot, kCannot, kUnknown}},
      {"lame-1.mail.test", {kUnknown, kUnknown, kUnknown}},
      {"cname.mail.test", {kCan, kCan, kCan}},
      {"cname-gone.mail.test", {kCannot, kCannot, kUnknown}},
      {"cname-empty.mail.test", {kCannot, kCannot, kUnknown}},
      {"owner.mail.test", {kCan, kCan, kUnknown}},
      {"servfail.mail.test", {kUnknown, kUnknown, kUnknown}},
      {"silent.mail.test", {kUnknown, kUnknown, kUnknown}},
  };
  std::vector<std::string> names;
  for (const Case& c : cases) names.push_back(c.name);
  // A new server for each role, with the same zone, so a difference between the columns comes from
  // the role alone.
  for (Role role : {Role::kAuthoritative, Role::kRecursive, Role::kNeither}) {
    ScriptedDnsServer server(role);
    FillZone(server);
    ASSERT_TRUE(server.Start());
    for (int parallel : {64, 1}) {
      ResolverOptions options;
      options.server = server.address();
      options.timeout_ms = 200;
      options.tries = 1;
      options.parallel = parallel;
      MailDomainResolver resolver;
      std::string error;
      ASSERT_TRUE(resolver.Init(options, error)) << error;
      std::vector<MailVerdict> verdicts;
      EXPECT_TRUE(resolver.Resolve(names, verdicts, {}));
      // Some names get no usable reply, but others do, and a server that answers at all must not
      // be given up.
      EXPECT_FALSE(resolver.gave_up());
      for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(verdicts[i], cases[i].verdict[static_cast<int>(role)])
            << names[i] << " role " << static_cast<int>(role) << " parallel " << parallel;
      }
      // Without authority the null MX and the "no data" are not believed, so the reasons below
      // would not apply.
      if (role == Role::kNeither) continue;
      // The indices 3, 5 and 6 are nullmx, empty and missing in the table above; a row added
      // before them shifts these.
      EXPECT_EQ(resolver.reasons()[3], MailReason::kNullMx);
      EXPECT_EQ(resolver.reasons()[5], MailReason::kNoMailRecords);
      EXPECT_EQ(resolver.reasons()[6], MailReason::kNoSuchDomain);
    }
  }
}

TEST(MailDomainResolverScriptedTest, OneClosedTcpConnectionFailsOnlyItsOwnQuery) {
  using Name = ScriptedDnsServer::Name;
  ScriptedDnsServer server;
  std::vector<std::string> names = {"close.mail.test"};
  server.Set("close.mail.test", Name{.kind = ScriptedDnsServer::Kind::kTcpClose});
  // Together with close.mail.test this makes 64 names. A truncated answer makes a DNS client ask
  // again over TCP, so all of them may be using TCP when the one connection is closed.
  for (int i = 0; i < 63; ++i) {
    names.push_back("tcp" + std::to_string(i) + ".mail.test");
    server.Set(names.back(), Name{.mx = {{10, "in.mail.test"}}, .truncate = true});
  }
  ASSERT_TRUE(server.Start());
  ResolverOptions options;
  options.server = server.address();
  options.timeout_ms = 1000;
  options.tries = 2;
  MailDomainResolver resolver;
  std::string error;
  ASSERT_TRUE(resolver.Init(options, error)) << error;
  std::vector<MailVerdict> verdicts;
  EXPECT_TRUE(resolver.Resolve(names, verdicts, {}));
  // Two tries do not help this name, as it meets the same closed connection again, and it must end
  // as unknown rather than as "cannot".
  EXPECT_EQ(verdicts[0], kUnknown);
  for (std::size_t i = 1; i < names.size(); ++i) EXPECT_EQ(verdicts[i], kCan) << names[i];
}

TEST(MailDomainResolverScriptedTest, SilentServerIsGivenUpAndEachTryWaitsOnce) {
  ScriptedDnsServer server;
  server.SetSilent(true);
  ASSERT_TRUE(server.Start());
  std::vector<std::string> names;
  for (int i = 0; i < 1000; ++i) names.push_back("d" + std::to_string(i) + ".mail.test");

  // The defaults: 2 s a try, 2 tries.
  ResolverOptions options;
  // Nothing else is set, since the test is about what the defaults cost.
  options.server = server.address();
  MailDomainResolver resolver;
  std::string error;
  ASSERT_TRUE(resolver.Init(options, error)) << error;
  std::vector<MailVerdict> verdicts;
  std::size_t last_done = 0;
  ResolveHooks hooks;
  hooks.progress = [&last_done](std::size_t done, std::size_t) { last_done = done; };
  auto start = std::chrono::steady_clock::now();
  // Giving up still counts as a finished run: the result is true and gave_up tells the difference.
  EXPECT_TRUE(resolver.Resolve(names, verdicts, hooks));
  // Two tries of 2 s cost about 4 s. Going through all 1000 names, 64 at a time, would take 16
  // rounds of that, over a minute.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_TRUE(resolver.gave_up());
  EXPECT_EQ(verdicts, std::vector<MailVerdict>(names.size(), kUnknown));
  // The last name was not asked at all. Its verdict is unknown like the others, and the reason
  // tells it apart from a name that got no reply.
  EXPECT_EQ(resolver.reasons().back(), MailReason::kNotChecked);
  // Names passed over count as done, so a progress bar reaches its end.
  EXPECT_EQ(last_done, names.size());
  // 64 names with two tries each make 128 queries, where asking for all would take 2000.
  EXPECT_LE(resolver.queries(), 64u * 2u);

  // Ten tries of 200 ms cost about 2 s, not 200 ms x (2^10 - 1).
  options.timeout_ms = 200;
  options.tries = 10;
  MailDomainResolver patient;
  ASSERT_TRUE(patient.Init(options, error)) << error;
  start = std::chrono::steady_clock::now();
  EXPECT_TRUE(patient.Resolve({"one.mail.test"}, verdicts, {}));
  // Waits that doubled with each try would add up to 200 ms x 1023, well over three minutes, so
  // this bound tells the two apart with room for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
  // Each try counts as a query, even when the name is the same.
  EXPECT_EQ(patient.queries(), 10u);
  EXPECT_TRUE(patient.gave_up());
}

TEST(MailDomainResolverScriptedTest, ServersAreTriedInTurn) {
  ScriptedDnsServer silent;
  silent.SetSilent(true);
  ScriptedDnsServer good;
  FillZone(good);
  ASSERT_TRUE(silent.Start());
  ASSERT_TRUE(good.Start());
  // The first server fails in two ways: one listens and says nothing, which costs a time-out,
  // while at the other address there is no server. The lists also differ in the blank after the
  // comma.
  for (const std::string& list : {silent.address() + "," + good.address(),
                                  LoopbackDnsServer::DeadAddress() + ", " + good.address()}) {
    ResolverOptions options;
    options.server = list;
    options.timeout_ms = 200;
    // One try still has to reach the second server; if it were used up on the first, both names
    // would stay unknown.
    options.tries = 1;
    MailDomainResolver resolver;
    std::string error;
    ASSERT_TRUE(resolver.Init(options, error)) << error;
    std::vector<MailVerdict> verdicts;
    EXPECT_TRUE(resolver.Resolve({"mx.mail.test", "missing.mail.test"}, verdicts, {}));
    // The second name matters too: a "cannot" from the good server must count in full although the
    // server before it gave no reply.
    EXPECT_EQ(verdicts, (std::vector<MailVerdict>{kCan, kCannot})) << list;
  }
}

}  // namespace
}  // namespace plk
