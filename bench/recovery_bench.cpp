// Line recovery over a list the way the Correct action meets it: mostly clean
// lines (nine in ten) with damaged ones among them. Each iteration recovers
// one line, copied into a reused buffer first as the action does; the lines
// are shuffled so that branch prediction cannot learn the order. The
// ListShapes cases follow the shapes of the generated benchmark lists, with
// the correction page's options.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "address/known_substrings.h"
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

// The shapes of the generated benchmark lists (bench/make_list.py) in their
// shares: bare addresses 55 %, a name before the address 17 %, a quoted name
// 12 %, blanks around 6 %, a comment after 5 %, a trailing ";" 5 %, and lines
// without an address; with `damaged_share` of them replaced by damaged lines.
std::vector<std::u16string> ListShapes(double damaged_share) {
  const std::vector<std::u16string> damaged = DamagedLines();
  const std::vector<std::u16string> invalid = {u"", u"john at web dot com", u"mary@box",
                                               u"----------"};
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> roll(0.0, 1.0);
  std::vector<std::u16string> lines;
  for (std::size_t i = 0; i < 2000; ++i) {
    const std::u16string n = std::u16string(u"user") + static_cast<char16_t>(u'a' + i % 26);
    const std::u16string address = n + u".smith" + static_cast<char16_t>(u'0' + i % 10) +
                                   u"@webmail" + static_cast<char16_t>(u'0' + i % 7) + u".com";
    const double r = roll(rng);
    if (roll(rng) < damaged_share) {
      lines.push_back(damaged[i % damaged.size()]);
    } else if (r < 0.05) {
      lines.push_back(invalid[i % invalid.size()]);
    } else if (r < 0.60) {
      lines.push_back(address);
    } else if (r < 0.77) {
      lines.push_back(u"John Smith <" + address + u">");
    } else if (r < 0.89) {
      lines.push_back(u"\"Smith, John\" <" + address + u">");
    } else if (r < 0.95) {
      lines.push_back(u"  " + address + u"  ");
    } else if (r < 0.975) {
      lines.push_back(address + u" (John)");
    } else {
      lines.push_back(address + u";");
    }
  }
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

// The correction page's choices: subject removed, mailbox "info".
RecoveryOptions PageOptions() {
  RecoveryOptions options;
  options.remove_subject = true;
  options.add_mailbox = true;
  options.mailbox = u"info";
  return options;
}

void BM_RecoverLineListShapes(benchmark::State& state) {
  RunRecovery(state, ListShapes(0.0), PageOptions());
}
BENCHMARK(BM_RecoverLineListShapes);

void BM_RecoverLineListShapesTenPercentDamaged(benchmark::State& state) {
  RunRecovery(state, ListShapes(0.1), PageOptions());
}
BENCHMARK(BM_RecoverLineListShapesTenPercentDamaged);

// The known-substring removal of the "REMOVEIT" option over the same lines.
void BM_RemoveKnownSubstringsListShapes(benchmark::State& state) {
  const std::vector<std::u16string> lines = ListShapes(0.1);
  std::u16string line;
  std::size_t i = 0;
  for (auto _ : state) {
    line.assign(lines[i]);
    RemoveKnownSubstrings(line);
    benchmark::DoNotOptimize(line.data());
    if (++i == lines.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RemoveKnownSubstringsListShapes);

}  // namespace
}  // namespace plk
