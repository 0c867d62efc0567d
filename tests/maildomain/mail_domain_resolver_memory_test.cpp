// MailDomainResolver when c-ares cannot allocate: the library's allocators
// are replaced (ares_library_init_mem) by ones that fail while a test asks
// them to and are malloc, realloc and free otherwise.
#include <ares.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "maildomain/mail_domain_resolver.h"
#include "test_support/loopback_dns.h"

namespace plk {
namespace {

std::atomic<bool> g_fail{false};

void* FailingMalloc(std::size_t size) { return g_fail ? nullptr : std::malloc(size); }
void* FailingRealloc(void* p, std::size_t size) { return g_fail ? nullptr : std::realloc(p, size); }
void Free(void* p) { std::free(p); }

// A name whose question cannot be made for lack of memory is no answer about
// the domain: the run ends at once, false and out_of_memory(), every name
// unknown and unchecked - rather than going on and calling it unanswered. The
// next run starts clean.
TEST(MailDomainResolverMemoryTest, RunEndsWhenCAresRunsOutOfMemory) {
  ASSERT_EQ(ares_library_init_mem(ARES_LIB_INIT_ALL, FailingMalloc, Free, FailingRealloc),
            ARES_SUCCESS);
  ResolverOptions options;
  options.server = testing::LoopbackDnsServer::DeadAddress();
  options.timeout_ms = 100;
  options.tries = 1;
  MailDomainResolver resolver;
  std::string error;
  ASSERT_TRUE(resolver.Init(options, error)) << error;
  const std::vector<std::string> names = {"a.test", "b.test", "c.test"};
  std::vector<MailVerdict> verdicts;

  g_fail = true;
  const bool complete = resolver.Resolve(names, verdicts, {});
  g_fail = false;
  EXPECT_FALSE(complete);
  EXPECT_TRUE(resolver.out_of_memory());
  ASSERT_EQ(verdicts.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(verdicts[i], MailVerdict::kUnknown) << names[i];
    EXPECT_EQ(resolver.reasons()[i], MailReason::kNotChecked) << names[i];
  }

  EXPECT_TRUE(resolver.Resolve(names, verdicts, {}));
  EXPECT_FALSE(resolver.out_of_memory());
  ares_library_cleanup();
}

}  // namespace
}  // namespace plk
