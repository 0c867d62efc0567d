// plk-cli filter --check-mail-domains and plk-cli run with DelNoMail 1, end
// to end, against a dnsmasq on 127.0.0.1 (test_support/loopback_dns.h).
#include <gtest/gtest.h>

#include <chrono>

#include "test_support/cli_fixture.h"
#include "test_support/loopback_dns.h"
#include "test_support/scripted_dns_server.h"

namespace plk {
namespace {

using testing::LoopbackDnsServer;
using testing::ProgramResult;
using testing::ReadBytes;

// There is one line per DNS outcome, each address with a domain of its own, so eight domains are
// looked up and every count in the summary equals a count of lines. The ninth line has no address
// and so adds no domain.
constexpr char kList[] =
    "Ann <ann@mx.test>\n"
    "bob@a-only.test\n"
    "cy@aaaa-only.test\n"
    "dee@nullmx.test\n"
    "eve@norecords.test\n"
    "fay@missing.test\n"
    "gus@servfail.test\n"
    "hal@timeout.test\n"
    "no address here\n";
// What the wizard's filter page with the box ticked gives as well (see
// tests/wizard): the same settings, the same job; LF lines like the list.
constexpr char kKept[] =
    "Ann <ann@mx.test>\n"
    "bob@a-only.test\n"
    "cy@aaaa-only.test\n"
    "gus@servfail.test\n"
    "hal@timeout.test\n"
    "no address here\n";
// The three that can are mx, a-only and aaaa-only (an address record is enough), the three that
// cannot are nullmx, norecords and missing, and the two unknown are servfail and timeout: 3 + 3 +
// 2 = 8. Unknown domains keep their lines, so kKept lacks only three lines of kList.
constexpr char kSummary[] = "8 domains checked: 3 can receive mail, 3 cannot, 2 unknown";

class MailDomainCommandTest : public testing::CliFixture {
 protected:
  // The server is started here so that each test finds it running. A failed start is reported with
  // EXPECT because the ASSERT macros return from the function, which a constructor does not allow.
  MailDomainCommandTest() : server_(dir_.path()) {
    std::string error;
    EXPECT_TRUE(server_.Start(error)) << error;
    testing::WriteBytes(dir_ / "list.txt", kList);
  }
  // The zone check and the deletion of invalid lines are switched off, so a line missing from the
  // output can only have been dropped by the mail domain check. The 200 ms timeout with a single
  // try keeps the domain that never answers from slowing each run.
  std::vector<std::string> FilterArgs(const std::string& server) const {
    return {"filter",
            (dir_ / "list.txt").string(),
            "-o",
            (dir_ / "out.txt").string(),
            "--no-check-tld",
            "--keep-invalid",
            "--check-mail-domains",
            "--dns-server",
            server,
            "--dns-timeout",
            "200",
            "--dns-tries",
            "1"};
  }
  // A missing file and an empty one both give "", so tests that need to know that nothing was
  // written ask the file system instead.
  std::string Out() const {
    return std::filesystem::exists(dir_ / "out.txt") ? ReadBytes(dir_ / "out.txt") : "";
  }

  // As a member of the derived class it is destroyed before the base's dir_, so the server goes
  // away while the folder it was given still exists.
  LoopbackDnsServer server_;
};

TEST_F(MailDomainCommandTest, FilterAndRunGiveTheSameResult) {
  ProgramResult r = Run(FilterArgs(server_.address()));
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(Out(), kKept);
  EXPECT_NE(r.out.find(kSummary), std::string::npos) << r.out;

  // Without this the second comparison could pass on the file left by the first run.
  std::filesystem::remove(dir_ / "out.txt");
  std::filesystem::remove_all(dir_ / "cache");  // asked again, not from the cache
  // The same job in stored settings: FirstLevel=0 stands for --no-check-tld, DelInvalid=0 for
  // --keep-invalid and DelNoMail=1 for --check-mail-domains. A change to FilterArgs needs the
  // matching change here, or the two runs no longer compare the same job.
  r = Run({"run",
           "--set",
           "OpType=7",
           "--set",
           "Source=" + (dir_ / "list.txt").string(),
           "--set",
           "AnotherDest=1",
           "--set",
           "Destination=" + (dir_ / "out.txt").string(),
           "--set",
           "FirstLevel=0",
           "--set",
           "DelInvalid=0",
           "--set",
           "DelNoMail=1",
           "--set",
           "DnsServer=" + server_.address(),
           "--set",
           "DnsTimeout=200",
           "--set",
           "DnsTries=1"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(Out(), kKept);
  EXPECT_NE(r.out.find(kSummary), std::string::npos) << r.out;
}

// A server that cannot be reached makes all eight domains unknown, not unable to receive mail, so
// the output equals the input and the run still counts as a success.
TEST_F(MailDomainCommandTest, ServerDownKeepsEveryLine) {
  server_.Stop();
  const ProgramResult r = Run(FilterArgs(LoopbackDnsServer::DeadAddress()));
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(Out(), kList);
  EXPECT_NE(r.out.find("8 domains checked: 0 can receive mail, 0 cannot, 8 unknown"),
            std::string::npos)
      << r.out;
}

TEST_F(MailDomainCommandTest, BadServerOrValueIsAUsageErrorAndWritesNothing) {
  // A null server means the running one from the fixture, so that the option is the only thing
  // wrong. Where option is set, value must be set too, because it is turned into a std::string.
  struct Case {
    const char* server;
    const char* option;  // with a value out of range, or null
    const char* value;
    const char* said;
  } cases[] = {
      {"dns.example.com", nullptr, nullptr, "invalid DNS server address 'dns.example.com'"},
      // Address ::1:5354 on port 53, or ::1 on port 5354? Brackets say.
      {"::1:5354", nullptr, nullptr, "[::1]:5353"},
      {"", nullptr, nullptr, "--dns-server: no address given"},
      {"127.0.0.1, x", nullptr, nullptr, "'x'"},
      {nullptr, "--dns-parallel", "0", "--dns-parallel"},
      {nullptr, "--dns-tries", "11", "--dns-tries"},
      {nullptr, "--dns-tries", "0", "--dns-tries"},
      {nullptr, "--dns-timeout", "99", "--dns-timeout"},
      {nullptr, "--dns-timeout", "30001", "--dns-timeout"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = FilterArgs(c.server != nullptr ? c.server : server_.address());
    if (c.option != nullptr) {
      args.push_back(c.option);
      args.push_back(c.value);
    }
    const ProgramResult r = Run(args);
    EXPECT_EQ(r.exit_code, 2) << c.said << r.out << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    // The check holds because no earlier run in this test writes out.txt; the one run that
    // succeeds has to stay after the loop.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.txt")) << c.said;
  }
  // The bounds themselves are fine.
  std::vector<std::string> args = FilterArgs(server_.address());
  // The values are replaced in place, so each option is still given once. Together with the cases
  // above this pins the edges: a timeout of 99 is refused and 100 accepted, 11 tries are refused
  // and 10 accepted. The loop stops one short of the end so that args[i + 1] exists.
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--dns-timeout") args[i + 1] = "100";
    if (args[i] == "--dns-tries") args[i + 1] = "10";
  }
  const ProgramResult r = Run(args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST_F(MailDomainCommandTest, DnsOptionsWithoutTheCheckDrawAWarning) {
  const ProgramResult r =
      Run({"filter", (dir_ / "list.txt").string(), "-o", (dir_ / "out.txt").string(),
           "--no-check-tld", "--keep-invalid", "--dns-timeout", "500", "--dns-refresh"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("warning: --dns-timeout has no effect without --check-mail-domains"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("warning: --dns-refresh has no effect"), std::string::npos) << r.err;
  // With the check off nothing is looked up, and the other two filters are off as well, so even
  // the domains that cannot receive mail keep their lines.
  EXPECT_EQ(Out(), kList);
  // With the check, no warning.
  EXPECT_EQ(Run(FilterArgs(server_.address())).err.find("warning"), std::string::npos);
}

// A name delegated to a server that does not exist: the authoritative
// server's referral says nothing about its mail, so the line stays.
TEST_F(MailDomainCommandTest, ReferralKeepsTheLine) {
  // The answer is scripted for the one name before the server starts. The domain must be counted
  // as unknown: taking a referral without records for "no mail" would drop the line.
  testing::ScriptedDnsServer authority;
  authority.Set("lame-1.mail.test", {.kind = testing::ScriptedDnsServer::Kind::kReferral});
  ASSERT_TRUE(authority.Start());
  testing::WriteBytes(dir_ / "l.txt", "a@lame-1.mail.test\n");
  const ProgramResult r =
      Run({"filter", (dir_ / "l.txt").string(), "-o", (dir_ / "out.txt").string(), "--no-check-tld",
           "--check-mail-domains", "--dns-server", authority.address()});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(Out(), "a@lame-1.mail.test\n");
  EXPECT_NE(r.out.find("1 domains checked: 0 can receive mail, 0 cannot, 1 unknown"),
            std::string::npos)
      << r.out;
}

TEST_F(MailDomainCommandTest, SilentResolverEndsSoonWithAWarningAndKeepsEveryLine) {
  testing::ScriptedDnsServer silent;
  silent.SetSilent(true);
  ASSERT_TRUE(silent.Start());
  std::string list;
  // Every line has a different domain, d0 to d999, so no answer can be shared and each one would
  // need its own wait if the program did not give up early.
  for (int i = 0; i < 1000; ++i) list += "u@d" + std::to_string(i) + ".mail.test\n";
  testing::WriteBytes(dir_ / "l.txt", list);
  const auto start = std::chrono::steady_clock::now();
  const ProgramResult r =
      Run({"filter", (dir_ / "l.txt").string(), "-o", (dir_ / "out.txt").string(), "--no-check-tld",
           "--check-mail-domains", "--dns-server", silent.address()});
  // The limit covers the whole program run with the default timeout and tries, as no --dns-timeout
  // or --dns-tries is passed.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(Out(), list);
  EXPECT_NE(r.out.find("Warning: the DNS servers did not answer, 1000 domains could not be "
                       "checked; no line was dropped for them"),
            std::string::npos)
      << r.out;
}

// DnsParallel is not among the arguments, so its 64 shows that --save also writes values left at
// their default; DnsTimeout shows the 200 that was given.
TEST_F(MailDomainCommandTest, SaveStoresTheOptionAndTheDnsValues) {
  std::vector<std::string> args = FilterArgs(server_.address());
  args.push_back("--save");
  ASSERT_EQ(Run(args).exit_code, 0);
  const ProgramResult shown = Run({"settings", "show"});
  EXPECT_NE(shown.out.find("DelNoMail = 1 (integer)"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("DnsServer = \"" + server_.address() + "\""), std::string::npos);
  EXPECT_NE(shown.out.find("DnsTimeout = 200 (integer)"), std::string::npos);
  EXPECT_NE(shown.out.find("DnsParallel = 64 (integer)"), std::string::npos);
}

}  // namespace
}  // namespace plk

namespace plk {
namespace {

// Reuses the server, the list and kSummary under a suite name of its own.
class ReportMailDomainTest : public MailDomainCommandTest {};

TEST_F(ReportMailDomainTest, ReportCountsTheDomainsThatCannotReceiveMail) {
  ProgramResult r =
      Run({"report", (dir_ / "list.txt").string(), "--format", "json", "--check-mail-domains",
           "--dns-server", server_.address(), "--dns-timeout", "200", "--dns-tries", "1"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // The summary is looked for on stderr here, unlike in the filter tests, because stdout carries
  // the JSON report.
  EXPECT_NE(r.err.find(kSummary), std::string::npos) << r.err;
  // Both figures are 3 because each domain that cannot receive mail stands on exactly one line of
  // the list.
  EXPECT_NE(r.out.find("\"domains_without_mail\": 3, \"lines_without_mail\": 3"), std::string::npos)
      << r.out;
  // Without the check the figures are not counted, and DNS is not asked.
  r = Run({"report", (dir_ / "list.txt").string(), "--format", "json"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("\"domains_without_mail\": null, \"lines_without_mail\": null"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.err.find("domains checked"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace plk
