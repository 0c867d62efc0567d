// Line recovery over a list the way the Correct action meets it: mostly clean
// lines (nine in ten) with damaged ones among them. Each iteration recovers
// one line, copied into a reused buffer first as the action does; the lines
// are shuffled so that branch prediction cannot learn the order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "address/recovery.h"

namespace plk {
namespace {

std::vector<std::u16string> CleanLines() {
  return {u"john.smith@example.org",
          u"mary-jones@mail.example.de",
          u"info@example-shop.co.uk",
          u"John Smith <john.smith@example.org>",
          u"Mary Jones <mary@example.de>",
          u"\"Smith, John\" <john.smith@example.org>",
          u"\"Mary Jones\" <mary@example.de>",
          u"sales2024@example.net",
          u"J\u00f6rg M\u00fcller <jm@example.de>",
          u"postmaster@example.info"};
}

std::vector<std::u16string> DamagedLines() {
  return {u"<a href=\"mailto:john@example.org\">John Smith</a>",
          u"&quot;John Smith&quot; &lt;john@example.org&gt;",
          u"mailto:john@example.org?subject=Hi&body=Hello%20there",
          u"john [at] example [dot] org",
          u"john_at_example_dot_org",
          u"John Smith <<john@example.org>>",
          u"john@example.org <John Smith>",
          u"Smith, John <john@example.com>",
          u"john@example.org http://www.example.org/",
          u"John%20Smith <john%40example.org>",
          u"john@example.org.nospam",
          u"jane@example.org john@example.org",
          u"example.org"};
}

// 1,000 lines, 900 clean and 100 damaged, in a fixed random order.
std::vector<std::u16string> MixedList() {
  const std::vector<std::u16string> clean = CleanLines();
  const std::vector<std::u16string> damaged = DamagedLines();
  std::vector<std::u16string> lines;
  for (std::size_t i = 0; i < 900; ++i) lines.push_back(clean[i % clean.size()]);
  for (std::size_t i = 0; i < 100; ++i) lines.push_back(damaged[i % damaged.size()]);
  std::mt19937 rng(7);
  std::shuffle(lines.begin(), lines.end(), rng);
  return lines;
}

void RunRecovery(benchmark::State& state, const std::vector<std::u16string>& lines,
                 const RecoveryOptions& options) {
  std::u16string line;
  std::size_t i = 0;
  for (auto _ : state) {
    line.assign(lines[i]);
    RecoverLine(line, options);
    benchmark::DoNotOptimize(line.data());
    if (++i == lines.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_RecoverLineMixed(benchmark::State& state) {
  const std::vector<std::u16string> lines = MixedList();
  RunRecovery(state, lines, RecoveryOptions{});
}
BENCHMARK(BM_RecoverLineMixed);

void BM_RecoverLineMixedAllOptions(benchmark::State& state) {
  const std::vector<std::u16string> lines = MixedList();
  RecoveryOptions options;
  options.remove_custom = true;
  options.custom = u"NOSPAM";
  options.remove_subject = true;
  options.add_mailbox = true;
  options.mailbox = u"info";
  RunRecovery(state, lines, options);
}
BENCHMARK(BM_RecoverLineMixedAllOptions);

void BM_RecoverLineClean(benchmark::State& state) {
  RunRecovery(state, CleanLines(), RecoveryOptions{});
}
BENCHMARK(BM_RecoverLineClean);

void BM_RecoverLineDamaged(benchmark::State& state) {
  RunRecovery(state, DamagedLines(), RecoveryOptions{});
}
BENCHMARK(BM_RecoverLineDamaged);

}  // namespace
}  // namespace plk
