// The bulk DNS check of the filter's "cannot receive mail" option against a
// dnsmasq on 127.0.0.1 (see tests/test_support/loopback_dns.h): 100,000
// distinct domains, half of them with only an A record (an MX query without
// data, then an A query), half of them nonexistent (one MX query, NXDOMAIN).
// Counters: domains and DNS queries per second. A second case answers the
// same domains from the cache file.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "maildomain/mail_domain_check.h"
#include "maildomain/mail_domain_resolver.h"
#include "test_support/loopback_dns.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

constexpr int kDomains = 100000;

struct BenchZone {
  BenchZone() : server(dir.path()) {
    std::ofstream hosts(dir / "hosts");
    for (int i = 0; i < kDomains; ++i) {
      names.push_back("d" + std::to_string(i) + ".bench.test");
      if (i % 2 == 1) hosts << "192.0.2." << (i % 250 + 1) << ' ' << names.back() << '\n';
    }
    hosts.close();
    server.AddConfig("addn-hosts=" + (dir / "hosts").string());
    std::string error;
    started = server.Start(error);
    if (!started) std::fprintf(stderr, "%s\n", error.c_str());
  }
  testing::TempDir dir;
  testing::LoopbackDnsServer server;
  std::vector<std::string> names;
  bool started = false;
};

BenchZone& Zone() {
  static BenchZone zone;
  return zone;
}

void CountDomainsAndQueries(benchmark::State& state, std::uint64_t queries) {
  state.counters["domains/s"] =
      benchmark::Counter(static_cast<double>(kDomains) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["queries/s"] =
      benchmark::Counter(static_cast<double>(queries), benchmark::Counter::kIsRate);
  state.counters["queries"] = static_cast<double>(queries);
}

void BM_ResolveDistinctDomains(benchmark::State& state) {
  BenchZone& zone = Zone();
  if (!zone.started) return state.SkipWithError("dnsmasq did not start");
  ResolverOptions options;
  options.server = zone.server.address();
  options.parallel = static_cast<int>(state.range(0));
  MailDomainResolver resolver;
  std::string error;
  if (!resolver.Init(options, error)) return state.SkipWithError(error.c_str());
  std::vector<MailVerdict> verdicts;
  std::size_t count[3] = {};
  for (auto _ : state) {
    resolver.Resolve(zone.names, verdicts, {});
    for (MailVerdict v : verdicts) ++count[static_cast<int>(v)];
  }
  state.counters["can"] = static_cast<double>(count[static_cast<int>(MailVerdict::kCan)]);
  state.counters["cannot"] = static_cast<double>(count[static_cast<int>(MailVerdict::kCannot)]);
  state.counters["unknown"] = static_cast<double>(count[static_cast<int>(MailVerdict::kUnknown)]);
  CountDomainsAndQueries(state, resolver.queries());
}
BENCHMARK(BM_ResolveDistinctDomains)
    ->Arg(64)
    ->Arg(256)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CheckDomainsFromTheCache(benchmark::State& state) {
  BenchZone& zone = Zone();
  if (!zone.started) return state.SkipWithError("dnsmasq did not start");
  MailDomainCheckOptions options;
  options.resolver.server = zone.server.address();
  options.cache_path = zone.dir / "mail-domains";
  MailDomainCheck check;
  std::string error;
  if (!check.Init(options, error)) return state.SkipWithError(error.c_str());
  std::vector<MailVerdict> verdicts;
  MailDomainTally tally;
  check.Run(zone.names, verdicts, {}, tally);  // fills the cache
  std::uint64_t queries = 0;
  for (auto _ : state) {
    check.Run(zone.names, verdicts, {}, tally);
    queries += tally.queries;
  }
  CountDomainsAndQueries(state, queries);
}
BENCHMARK(BM_CheckDomainsFromTheCache)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace plk
