#include "maildomain/mail_domain_resolver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "test_support/loopback_dns.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

using testing::LoopbackDnsServer;

// One dnsmasq on 127.0.0.1 for the whole suite.
class MailDomainResolverTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing::TempDir;
    server_ = new LoopbackDnsServer(dir_->path());
    std::string error;
    ASSERT_TRUE(server_->Start(error)) << error;
  }
  static void TearDownTestSuite() {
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
  for (int parallel : {64, 1}) {
    ResolverOptions options = Options(server_->address());
    options.parallel = parallel;
    const std::vector<MailVerdict> verdicts = Resolve(options, names);
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(verdicts[i], expected[i]) << names[i] << " parallel " << parallel;
    }
  }
}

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
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);

  // A stop while the time-out is pending leaves it unknown and says so.
  options.timeout_ms = 5000;
  MailDomainResolver resolver;
  std::string error;
  ASSERT_TRUE(resolver.Init(options, error)) << error;
  std::size_t done_at_stop = 0;
  hooks.progress = [&done_at_stop](std::size_t done, std::size_t) { done_at_stop = done; };
  hooks.stop = [&done_at_stop] { return done_at_stop >= 50; };
  std::vector<MailVerdict> verdicts;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(resolver.Resolve(names, verdicts, hooks));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(verdicts.back(), kUnknown);
  EXPECT_EQ(verdicts.front(), kCannot);
}

TEST_F(MailDomainResolverTest, PauseHoldsNewQueriesBack) {
  int polls = 0;
  ResolveHooks hooks;
  hooks.paused = [&polls] { return ++polls < 5; };
  const std::vector<MailVerdict> verdicts =
      Resolve(Options(server_->address()), {"mx.test", "nullmx.test"}, hooks);
  EXPECT_GE(polls, 5);
  EXPECT_EQ(verdicts, (std::vector<MailVerdict>{kCan, kCannot}));
}

TEST(ParseDnsServerTest, AcceptsAddressesWithOptionalPortOnly) {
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
  EXPECT_EQ(error, "Invalid DNS server address: dns.example.com");
}

}  // namespace
}  // namespace plk
