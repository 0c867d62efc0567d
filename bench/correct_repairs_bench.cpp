// The correction's opt-in repairs per line, as the Correct action meets them
// after the recovery: the typo lookup (the parser finds the address, its
// domain is lower-cased and looked up in the shipped mail domains list) and
// the de-obfuscation, over list shapes with common providers' domains, one
// line in twenty mistyped. Each iteration handles one line copied into a
// reused buffer; the lines are shuffled.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "address/address_line.h"
#include "address/deobfuscation.h"
#include "address/domain_typo_table.h"
#include "address/parser.h"
#include "app/text.h"

namespace plk {
namespace {

DomainTypoTable ShippedTable() {
  DomainTypoTable table;
  std::ifstream in(std::string(PLK_SOURCE_DIR) + "/resources/maildomains.txt");
  std::string line;
  while (std::getline(in, line)) table.AddLine(Utf8ToUtf16(line));
  table.Build();
  return table;
}

std::vector<std::u16string> Lines() {
  const std::vector<std::u16string> domains = {
      u"gmail.com", u"yahoo.com", u"hotmail.com", u"example.org",   u"web.de",
      u"orange.fr", u"mail.ru",   u"qq.com",      u"company.co.uk", u"outlook.com"};
  const std::vector<std::u16string> typos = {u"gmial.com", u"yaho.com", u"hotmial.com",
                                             u"gmail.con", u"outlook.co"};
  std::mt19937 rng(5);
  std::vector<std::u16string> lines;
  for (std::size_t i = 0; i < 2000; ++i) {
    const std::u16string mailbox = u"user" + Utf8ToUtf16(std::to_string(i));
    const std::u16string domain = i % 20 == 0 ? typos[i / 20 % typos.size()] : domains[i % 10];
    const std::u16string address = mailbox + u"@" + domain;
    lines.push_back(i % 3 == 0 ? u"John Smith <" + address + u">" : address);
  }
  std::shuffle(lines.begin(), lines.end(), rng);
  return lines;
}

void BM_DomainTypoLookup(benchmark::State& state) {
  const DomainTypoTable table = ShippedTable();
  const std::vector<std::u16string> lines = Lines();
  std::u16string line;
  std::string domain;
  std::size_t i = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    line.assign(lines[i]);
    AddressLine record;
    if (ParseLine(line, record, nullptr)) {
      const std::u16string_view address = AddressText(record, line);
      const std::size_t at = address.rfind(u'@');
      domain.clear();
      for (char16_t c : address.substr(at + 1)) {
        domain.push_back(static_cast<char>(ToLowerAscii(c)));
      }
      found += !table.Find(domain).empty();
    }
    benchmark::DoNotOptimize(found);
    if (++i == lines.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DomainTypoLookup);

void BM_DomainTypoTableBuild(benchmark::State& state) {
  for (auto _ : state) {
    DomainTypoTable table = ShippedTable();
    benchmark::DoNotOptimize(table.size());
  }
}
BENCHMARK(BM_DomainTypoTableBuild)->Unit(benchmark::kMillisecond);

void BM_Deobfuscate(benchmark::State& state) {
  std::vector<std::u16string> lines = Lines();
  for (std::size_t i = 0; i < lines.size(); i += 25) {
    lines[i] = u"user" + Utf8ToUtf16(std::to_string(i)) + u" (at) example (dot) org";
  }
  std::u16string line;
  std::size_t i = 0;
  for (auto _ : state) {
    line.assign(lines[i]);
    Deobfuscate(line);
    benchmark::DoNotOptimize(line.data());
    if (++i == lines.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Deobfuscate);

}  // namespace
}  // namespace plk
