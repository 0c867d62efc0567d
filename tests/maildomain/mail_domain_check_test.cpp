/*
 * Runs the complete check, cache and resolver together, against a DNS server on the loopback
 * address. Each call of the fixture's Check builds a new MailDomainCheck, so the cache file is all
 * that carries over from one run to the next. The tests change the server, the file or the options
 * between runs and read from the tally whether answers came from the cache or from queries.
 * Stopping the server, or naming an address where none listens, separates the two sources.
 */
#include "maildomain/mail_domain_check.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support/loopback_dns.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

using testing::LoopbackDnsServer;

constexpr MailVerdict kCan = MailVerdict::kCan;
constexpr MailVerdict kCannot = MailVerdict::kCannot;
constexpr MailVerdict kUnknown = MailVerdict::kUnknown;

class MailDomainCheckTest : public ::testing::Test {
 protected:
  // EXPECT rather than ASSERT, since an ASSERT returns from the function on failure and cannot be
  // used in a constructor.
  MailDomainCheckTest() : server_(dir_.path()) {
    std::string error;
    EXPECT_TRUE(server_.Start(error)) << error;
  }

  std::filesystem::path CachePath() const { return dir_ / "cache" / "mail-domains"; }

  // By default answers are kept for seven days and unknown ones not at all. The same options serve
  // for a live and a dead server, so a test varies just the argument it is about.
  std::vector<MailVerdict> Check(const std::string& server, const std::vector<std::string>& domains,
                                 MailDomainTally& tally, int cache_days = 7,
                                 int unknown_minutes = 0) {
    MailDomainCheckOptions options;
    options.unknown_minutes = unknown_minutes;
    options.resolver.server = server;
    // Keeps the names that get no reply cheap: one wait of a fifth of a second instead of the
    // defaults.
    options.resolver.timeout_ms = 200;
    options.resolver.tries = 1;
    options.cache_days = cache_days;
    options.cache_path = CachePath();
    MailDomainCheck check;
    std::string error;
    EXPECT_TRUE(check.Init(options, error)) << error;
    std::vector<MailVerdict> verdicts;
    EXPECT_TRUE(check.Run(domains, verdicts, {}, tally));
    return verdicts;
  }

  // Declared before the server, which is built from its path. Members are destroyed in reverse
  // order, so the server goes before its folder does.
  testing::TempDir dir_;
  LoopbackDnsServer server_;
};

// Runs in step with kExpected, index by index. The two malformed names must stay last, because one
// test takes the first eight as those that are really asked about.
const std::vector<std::string> kDomains = {
    "mx.test",      "a-only.test",   "aaaa-only.test", "nullmx.test",    "norecords.test",
    "missing.test", "servfail.test", "timeout.test",   "bad..name.test", "x_y.test",
};
const std::vector<MailVerdict> kExpected = {
    kCan, kCan, kCan, kCannot, kCannot, kCannot, kUnknown, kUnknown, kCannot, kCannot,
};

TEST_F(MailDomainCheckTest, ColdThenFromTheCacheWithTheServerStopped) {
  MailDomainTally tally;
  EXPECT_EQ(Check(server_.address(), kDomains, tally), kExpected);
  EXPECT_EQ(tally.can, 3u);
  EXPECT_EQ(tally.cannot, 5u);
  EXPECT_EQ(tally.unknown, 2u);
  // Malformed names count as "cannot" as well: the five there are three from the server's answers
  // and these two, and 3 + 5 + 2 gives the ten domains.
  EXPECT_EQ(tally.invalid, 2u);
  EXPECT_EQ(tally.from_cache, 0u);
  EXPECT_TRUE(tally.cache_saved);

  // The answers come from the cache; only the unknown ones are asked again,
  // and with the server gone they stay unknown.
  const std::string address = server_.address();
  // The next run passes the address saved above, because cached answers are found only under the
  // server that gave them.
  server_.Stop();
  EXPECT_EQ(Check(address, kDomains, tally), kExpected);
  // Ten names less two malformed and two unknown. Malformed names are decided from their text and
  // do not count as cached.
  EXPECT_EQ(tally.from_cache, 6u);
  EXPECT_EQ(tally.asked, 2u);
  // A refused query is tried once more alone, in case its connection broke.
  EXPECT_GE(tally.queries, 2u);
  // Two names, each with one query and at most one repeat.
  EXPECT_LE(tally.queries, 4u);
  // The tally object is the one from the first run. Still two and not four, so a run starts its
  // counts afresh.
  EXPECT_EQ(tally.unknown, 2u);
}

TEST_F(MailDomainCheckTest, ServerStoppedWithoutCacheMeansAllUnknownButInvalidNames) {
  server_.Stop();
  MailDomainTally tally;
  const std::vector<MailVerdict> verdicts =
      Check(LoopbackDnsServer::DeadAddress(), kDomains, tally);
  for (std::size_t i = 0; i < kDomains.size(); ++i) {
    EXPECT_EQ(verdicts[i], i < 8 ? kUnknown : kCannot) << kDomains[i];
  }
  // Nothing unknown was cached: the file holds no answer.
  MailDomainCache cache(CachePath());
  // The file is written even with nothing to keep, so loading it gives kLoaded with no entries,
  // not kMissing.
  ASSERT_EQ(cache.Load(), MailDomainCache::LoadResult::kLoaded);
  EXPECT_EQ(cache.size(), 0u);
}

TEST_F(MailDomainCheckTest, InvalidNamesAreNeverAskedAbout) {
  MailDomainTally tally;
  // The last name has 254 characters, one more than the 253 that a DNS name may have in text form.
  const std::vector<std::string> bad = {"-a.test", "a..test", "10.0.0.1", "localhost",
                                        std::string(254, 'a')};
  const std::vector<MailVerdict> verdicts = Check(server_.address(), bad, tally);
  EXPECT_EQ(verdicts, std::vector<MailVerdict>(bad.size(), kCannot));
  // The server is running here, so zero queries shows that the verdicts were reached without it.
  EXPECT_EQ(tally.queries, 0u);
  EXPECT_EQ(tally.invalid, bad.size());
}

TEST_F(MailDomainCheckTest, OldOrDamagedCacheIsAskedAgainAndNoCacheDaysMeansNoCache) {
  MailDomainTally tally;
  std::filesystem::create_directories(CachePath().parent_path());
  // "missing.test" cached long ago as able to receive mail: asked again.
  testing::WriteBytes(CachePath(), "postlark-mail-domains 1\n1000 c missing.test\nend 1\n");
  EXPECT_EQ(Check(server_.address(), {"missing.test"}, tally), std::vector<MailVerdict>{kCannot});
  EXPECT_EQ(tally.queries, 1u);

  testing::WriteBytes(CachePath(), "garbage\n");
  EXPECT_EQ(Check(server_.address(), {"mx.test"}, tally), std::vector<MailVerdict>{kCan});
  EXPECT_TRUE(tally.cache_damaged);
  EXPECT_TRUE(tally.cache_saved);
  MailDomainCache rebuilt(CachePath());
  EXPECT_EQ(rebuilt.Load(), MailDomainCache::LoadResult::kLoaded);
  // Only mx.test is left; the garbage replaced the earlier answer for missing.test, and nothing
  // brings that back.
  EXPECT_EQ(rebuilt.size(), 1u);

  // Cache switched off: always asked, the file left alone.
  const std::string before = testing::ReadBytes(CachePath());
  EXPECT_EQ(Check(server_.address(), {"mx.test"}, tally, 0), std::vector<MailVerdict>{kCan});
  // The file holds a fresh answer for mx.test from this same server, yet a query goes out, since
  // zero days turns off reading as well as writing.
  EXPECT_EQ(tally.queries, 1u);
  EXPECT_FALSE(tally.cache_used);
  EXPECT_EQ(testing::ReadBytes(CachePath()), before);
}

TEST_F(MailDomainCheckTest, UnknownIsRememberedBrieflyPerServerAndRefreshAsksAgain) {
  const std::vector<std::string> domains = {"mx.test", "timeout.test"};
  const std::vector<MailVerdict> expected = {kCan, kUnknown};
  MailDomainTally tally;
  // The last argument keeps unknown answers for 60 minutes. timeout.test is therefore cached too,
  // which the fixture's default would not do.
  EXPECT_EQ(Check(server_.address(), domains, tally, 7, 60), expected);
  EXPECT_EQ(tally.asked, 2u);
  // A re-run soon after waits for nothing.
  EXPECT_EQ(Check(server_.address(), domains, tally, 7, 60), expected);
  EXPECT_EQ(tally.from_cache, 2u);
  EXPECT_EQ(tally.asked, 0u);
  EXPECT_EQ(tally.queries, 0u);

  // "Check again": every domain asked, the answers cached anew.
  MailDomainCheckOptions options;
  // Set up by hand because Check offers neither the refresh option nor the list of details.
  options.resolver.server = server_.address();
  options.resolver.timeout_ms = 200;
  options.resolver.tries = 1;
  options.cache_path = CachePath();
  options.refresh = true;
  MailDomainCheck check;
  std::string error;
  ASSERT_TRUE(check.Init(options, error)) << error;
  std::vector<MailVerdict> verdicts;
  std::vector<MailDomainDetail> details;
  EXPECT_TRUE(check.Run(domains, verdicts, {}, tally, &details));
  EXPECT_EQ(verdicts, expected);
  // Both answers are minutes old at most and would have been used without refresh.
  EXPECT_EQ(tally.from_cache, 0u);
  EXPECT_EQ(tally.asked, 2u);
  EXPECT_EQ(details[0].reason, MailReason::kMx);
  EXPECT_FALSE(details[0].cached);

  // Another server's answers are not taken: with it dead, all unknown, and
  // what the dead one did not answer is not remembered.
  const std::string dead = LoopbackDnsServer::DeadAddress();
  EXPECT_EQ(Check(dead, domains, tally, 7, 60), (std::vector<MailVerdict>{kUnknown, kUnknown}));
  EXPECT_EQ(tally.from_cache, 0u);
  EXPECT_TRUE(tally.gave_up);
  // The run against the dead server saved the file as well, and this server's answer for mx.test
  // had to survive that.
  EXPECT_EQ(Check(server_.address(), {"mx.test"}, tally, 7, 60), std::vector<MailVerdict>{kCan});
  EXPECT_EQ(tally.from_cache, 1u);
  Check(dead, {"mx.test"}, tally, 7, 60);
  EXPECT_EQ(tally.from_cache, 0u);
  // Had the dead server's unknown been remembered, it would be served here, as unknown answers may
  // be kept for 60 minutes.
  EXPECT_EQ(tally.asked, 1u);
}

TEST_F(MailDomainCheckTest, PlantedAnswerInAWorldWritableCacheIsNotBelieved) {
  std::filesystem::create_directories(CachePath().parent_path());
  // The time is the real one, since Run takes no time argument, and the server is the one about to
  // be asked. Neither age nor server can then be the reason for passing over the entry.
  testing::WriteBytes(CachePath(), "postlark-mail-domains 2\n" +
                                       std::to_string(std::time(nullptr)) + " n " +
                                       server_.address() + " mx.test\nend 1\n");
  ::chmod(CachePath().c_str(), 0666);
  MailDomainTally tally;
  EXPECT_EQ(Check(server_.address(), {"mx.test"}, tally), std::vector<MailVerdict>{kCan});
  EXPECT_TRUE(tally.cache_unsafe);
  // One query proves that the verdict came from the server and not from the file.
  EXPECT_EQ(tally.queries, 1u);
  struct stat st;
  ASSERT_EQ(::stat(CachePath().c_str(), &st), 0);
  // The save put a private file in the place of the one that others could write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace plk
