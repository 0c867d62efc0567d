// plk-cli filter --check-mail-domains and plk-cli run with DelNoMail 1, end
// to end, against a dnsmasq on 127.0.0.1 (test_support/loopback_dns.h).
#include <gtest/gtest.h>

#include "test_support/cli_fixture.h"
#include "test_support/loopback_dns.h"

namespace plk {
namespace {

using testing::LoopbackDnsServer;
using testing::ProgramResult;
using testing::ReadBytes;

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
constexpr char kSummary[] = "8 domains checked: 3 can receive mail, 3 cannot, 2 unknown";

class MailDomainCommandTest : public testing::CliFixture {
 protected:
  MailDomainCommandTest() : server_(dir_.path()) {
    std::string error;
    EXPECT_TRUE(server_.Start(error)) << error;
    testing::WriteBytes(dir_ / "list.txt", kList);
  }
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
  std::string Out() const {
    return std::filesystem::exists(dir_ / "out.txt") ? ReadBytes(dir_ / "out.txt") : "";
  }

  LoopbackDnsServer server_;
};

TEST_F(MailDomainCommandTest, FilterAndRunGiveTheSameResult) {
  ProgramResult r = Run(FilterArgs(server_.address()));
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(Out(), kKept);
  EXPECT_NE(r.out.find(kSummary), std::string::npos) << r.out;

  std::filesystem::remove(dir_ / "out.txt");
  std::filesystem::remove_all(dir_ / "cache");  // asked again, not from the cache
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

TEST_F(MailDomainCommandTest, ServerDownKeepsEveryLine) {
  server_.Stop();
  const ProgramResult r = Run(FilterArgs(LoopbackDnsServer::DeadAddress()));
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(Out(), kList);
  EXPECT_NE(r.out.find("8 domains checked: 0 can receive mail, 0 cannot, 8 unknown"),
            std::string::npos)
      << r.out;
}

TEST_F(MailDomainCommandTest, BadServerOrValueIsAUsageOrJobErrorAndWritesNothing) {
  ProgramResult r = Run(FilterArgs("dns.example.com"));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE((r.out + r.err).find("Invalid DNS server address: dns.example.com"), std::string::npos)
      << r.out << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.txt"));

  std::vector<std::string> args = FilterArgs(server_.address());
  args.push_back("--dns-parallel");
  args.push_back("0");
  EXPECT_EQ(Run(args).exit_code, 2);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.txt"));
}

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
