// Every kind of mail domain, generated into a zone that a real
// authoritative server (nsd) serves, asked directly and through a recursive
// one (dnsmasq forwarding the zone to it): the verdicts must match what the
// zone file says, and no domain that can receive mail, or whose answer is
// not known, may ever be "cannot".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maildomain/mail_domain_resolver.h"
#include "test_support/loopback_dns.h"
#include "test_support/loopback_nsd.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

constexpr MailVerdict kCan = MailVerdict::kCan;
constexpr MailVerdict kCannot = MailVerdict::kCannot;
constexpr MailVerdict kUnknown = MailVerdict::kUnknown;

struct DomainClass {
  const char* label;    // the names are <label>-<i>.mail.test
  const char* records;  // zone lines, "@" standing for the name's label
  MailVerdict authoritative;
  MailVerdict recursive;
};

// clang-format off
constexpr DomainClass kClasses[] = {
    {"mx", "@ IN MX 10 in.@.mail.test.\nin.@ IN A 192.0.2.1\n", kCan, kCan},
    {"mx-out", "@ IN MX 10 mail.example.invalid.\n", kCan, kCan},
    {"a", "@ IN A 192.0.2.2\n", kCan, kCan},
    {"aaaa", "@ IN AAAA 2001:db8::1\n", kCan, kCan},
    {"nullmx", "@ IN MX 0 .\n", kCannot, kCannot},
    {"nullmx-a", "@ IN MX 0 .\n@ IN A 192.0.2.3\n", kCannot, kCannot},
    {"txt", "@ IN TXT \"no mail\"\n", kCannot, kCannot},
    {"missing", "", kCannot, kCannot},
    // Delegated to a server that does not exist: a referral.
    {"lame", "@ IN NS ns.@.nowhere.invalid.\n", kUnknown, kUnknown},
    {"cname", "@ IN CNAME mx-0.mail.test.\n", kCan, kCan},
    {"cname-a", "@ IN CNAME a-0.mail.test.\n", kCan, kCan},
    {"cname-gone", "@ IN CNAME gone-@.mail.test.\n", kCannot, kCannot},
    {"cname-txt", "@ IN CNAME txt-0.mail.test.\n", kCannot, kCannot},
    {"cname-null", "@ IN CNAME nullmx-0.mail.test.\n", kCannot, kCannot},
    // Out of the zone: the authoritative server cannot say; the forwarder
    // passes on that nothing is there.
    {"cname-out", "@ IN CNAME x.outside.invalid.\n", kUnknown, kCannot},
};
// clang-format on
constexpr int kPerClass = 6;

std::string Replace(std::string text, const std::string& label) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
    text.replace(at, 1, label);
    at += label.size();
  }
  return text;
}

TEST(MailDomainReferenceTest, EveryClassAgreesWithTheZoneAuthoritativeAndRecursive) {
  testing::TempDir dir;
  std::string zone;
  std::vector<std::string> names;
  std::vector<const DomainClass*> classes;
  for (const DomainClass& c : kClasses) {
    for (int i = 0; i < kPerClass; ++i) {
      const std::string label = std::string(c.label) + "-" + std::to_string(i);
      zone += Replace(c.records, label);
      names.push_back(label + ".mail.test");
      classes.push_back(&c);
    }
  }
  testing::LoopbackNsd nsd(dir / "nsd");
  std::string error;
  ASSERT_TRUE(nsd.Start(zone, error)) << error;
  testing::LoopbackDnsServer recursive(dir.path());
  recursive.AddConfig("server=/mail.test/127.0.0.1#" + std::to_string(nsd.port()));
  ASSERT_TRUE(recursive.Start(error)) << error;

  for (bool through_recursive : {false, true}) {
    for (int parallel : {64, 3}) {
      ResolverOptions options;
      options.server = through_recursive ? recursive.address() : nsd.address();
      options.parallel = parallel;
      options.timeout_ms = 1000;
      MailDomainResolver resolver;
      ASSERT_TRUE(resolver.Init(options, error)) << error;
      std::vector<MailVerdict> verdicts;
      EXPECT_TRUE(resolver.Resolve(names, verdicts, {}));
      for (std::size_t i = 0; i < names.size(); ++i) {
        const MailVerdict expected =
            through_recursive ? classes[i]->recursive : classes[i]->authoritative;
        EXPECT_EQ(verdicts[i], expected)
            << names[i] << (through_recursive ? " recursive" : " authoritative") << " parallel "
            << parallel;
      }
    }
  }
}

}  // namespace
}  // namespace plk
