// Parsing and formatting of list lines: the per-line cost of every action.
// Each case cycles through a small set of lines so that branch prediction
// cannot learn a single line; the counters report lines per second.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "address/address_pattern.h"
#include "address/domain_lists.h"
#include "address/formatter.h"
#include "address/parser.h"

namespace plk {
namespace {

// Each ending used here is also among the zones that BM_ParsePlainWithZones adds, so a line with a
// new ending needs its zone there too if that case is to keep looking up zones the set holds.
std::vector<std::u16string> PlainLines() {
  return {u"john.smith@example.org",  u"mary-jones@mail.example.de",
          u"info@example-shop.co.uk", u"a.b.c@example.com",
          u"sales2024@example.net",   u"postmaster@example.info",
          u"j_doe+news@example.fr",   u"x@example.travel"};
}

std::vector<std::u16string> AngleLines() {
  return {u"John Smith <john.smith@example.org>", u"Mary Jones <mary@example.de>",
          u"Info Desk  <info@example-shop.co.uk>", u"J\u00f6rg M\u00fcller <jm@example.de>"};
}

// These lines feed BM_FormatQuotedName as well as the parser, so each must parse without a zone
// set, or RunFormat skips the case with an error.
std::vector<std::u16string> QuotedLines() {
  return {u"\"Smith, John\" <john.smith@example.org>", u"\"Mary Jones\" <mary@example.de>",
          u"\"Shop, Info\"   <info@example-shop.co.uk>", u"\"M\u00fcller, J.\" <jm@example.de>"};
}

// About 1,000 units of what a web page or a signature leaves in a list: words,
// punctuation, quotes and brackets, with the address near the end.
std::vector<std::u16string> NoisyLines() {
  // The fixed seed and the plain modulo give the same lines in every run. One generator serves all
  // four lines, so they differ from each other.
  std::mt19937 rng(11);
  const std::u16string_view units = u"abcdefghij klmnop,.;:-\"<>()[]'!?  \t0123";
  std::vector<std::u16string> lines;
  for (int i = 0; i < 4; ++i) {
    std::u16string line;
    while (line.size() < 1000) line.push_back(units[rng() % units.size()]);
    // The units above hold no at sign, so the only one in the line is in this address, after 1,000
    // units of noise.
    line += u" Someone <someone@example.org> trailing text";
    lines.push_back(std::move(line));
  }
  return lines;
}

// Addresses of other scripts with IDN domains, for the international syntax.
std::vector<std::u16string> InternationalLines() {
  return {u"j\u00fcrgen@b\u00fccher.de",
          u"\u0438\u0432\u0430\u043d@\u043f\u0440\u0438\u043c\u0435\u0440.\u0440\u0444",
          u"\u7528\u6237@\u4f8b\u5b50.\u5e7f\u544a",
          u"user@xn--bcher-kva.de",
          u"J\u00fcrgen M\u00fcller <J\u00dcRGEN@B\u00dcCHER.DE>",
          u"mary@gmial.com"};
}

// Times ParseLine alone: the callers build lines and zones beforehand. `lines` must not be empty,
// since lines[0] is read before the index is checked. One record serves all iterations, and a null
// `zones` parses without a zone set.
void RunParse(benchmark::State& state, const std::vector<std::u16string>& lines,
              const FirstLevelDomainSet* zones, AddressSyntax syntax = AddressSyntax::kAscii) {
  AddressLine record;
  std::size_t i = 0;
  for (auto _ : state) {
    const bool ok = ParseLine(lines[i], record, zones, syntax);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(record);
    if (++i == lines.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ParsePlain(benchmark::State& state) { RunParse(state, PlainLines(), nullptr); }
void BM_ParseAngleName(benchmark::State& state) { RunParse(state, AngleLines(), nullptr); }
void BM_ParseQuotedName(benchmark::State& state) { RunParse(state, QuotedLines(), nullptr); }
void BM_ParseNoisy(benchmark::State& state) { RunParse(state, NoisyLines(), nullptr); }
// The international syntax on ASCII lines (its fast path) and on lines of
// other scripts (ICU's normalisation, case folding and UTS #46).
void BM_ParsePlainIntl(benchmark::State& state) {
  // The lines are those of BM_ParsePlain, so the two results differ by the syntax only.
  RunParse(state, PlainLines(), nullptr, AddressSyntax::kInternational);
}
void BM_ParseAngleNameIntl(benchmark::State& state) {
  RunParse(state, AngleLines(), nullptr, AddressSyntax::kInternational);
}
void BM_ParseInternationalIntl(benchmark::State& state) {
  RunParse(state, InternationalLines(), nullptr, AddressSyntax::kInternational);
}

void BM_ParsePlainWithZones(benchmark::State& state) {
  FirstLevelDomainSet zones;
  for (const char16_t* zone :
       {u".com", u".org", u".net", u".de", u".uk", u".fr", u".info", u".travel"}) {
    zones.AddZoneLine(zone);
  }
  // Adds 1,500 distinct filler zones, so that the lookup meets a large set. The letters are the
  // base-26 digits of i, lowest first: 0 gives ".zaaa", and 1499 gives ".zrfc" (17, 5, 2). The
  // leading z keeps them apart from the real zones above.
  for (int i = 0; i < 1500; ++i) {
    std::u16string zone = u".z";
    zone += static_cast<char16_t>(u'a' + i % 26);
    zone += static_cast<char16_t>(u'a' + i / 26 % 26);
    zone += static_cast<char16_t>(u'a' + i / 676);
    zones.AddZoneLine(zone);
  }
  RunParse(state, PlainLines(), &zones);
}

// Pathological lines of the longest length the parser accepts.
void BM_ParseLongestAddressRun(benchmark::State& state) {
  std::u16string line;
  while (line.size() < kMaxLineLength) line += u"a.b@c.d-";
  // The loop adds eight units at a time and may overshoot, so the line is cut to exactly the
  // limit.
  line.resize(kMaxLineLength);
  RunParse(state, {line}, nullptr);
  // Two bytes for each UTF-16 unit, and one whole line per iteration.
  state.SetBytesProcessed(state.iterations() * line.size() * 2);
}

// Calls FindNamePattern directly on alternating quotes and blanks that end in a single "<". The
// text is cut one unit short of the limit to leave room for that bracket.
void BM_NameLongestBlanksAndQuotes(benchmark::State& state) {
  std::u16string text;
  while (text.size() < kMaxLineLength - 1) text += u"\" ";
  text.resize(kMaxLineLength - 1);
  text += u'<';
  for (auto _ : state) benchmark::DoNotOptimize(FindNamePattern(text));
  state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

// Parses every line before the clock starts, then times FormatLine alone. A record is passed
// together with the line it was parsed from, so both vectors must keep the same index.
void RunFormat(benchmark::State& state, const std::vector<std::u16string>& lines) {
  std::vector<AddressLine> records(lines.size());
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // An error set before the timed loop keeps that loop from running, so no time is reported for
    // records that were never filled.
    if (!ParseLine(lines[k], records[k], nullptr)) state.SkipWithError("line does not parse");
  }
  // Declared outside the loop so that its buffer can be reused from one line to the next.
  std::u16string out;
  std::size_t i = 0;
  for (auto _ : state) {
    const bool ok = FormatLine(records[i], lines[i], out);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(out.data());
    if (++i == lines.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FormatPlain(benchmark::State& state) { RunFormat(state, PlainLines()); }
void BM_FormatQuotedName(benchmark::State& state) { RunFormat(state, QuotedLines()); }

// A case runs only if it is registered here.
BENCHMARK(BM_ParsePlain);
BENCHMARK(BM_ParseAngleName);
BENCHMARK(BM_ParseQuotedName);
BENCHMARK(BM_ParseNoisy);
BENCHMARK(BM_ParsePlainIntl);
BENCHMARK(BM_ParseAngleNameIntl);
BENCHMARK(BM_ParseInternationalIntl);
BENCHMARK(BM_ParsePlainWithZones);
BENCHMARK(BM_ParseLongestAddressRun);
BENCHMARK(BM_NameLongestBlanksAndQuotes);
BENCHMARK(BM_FormatPlain);
BENCHMARK(BM_FormatQuotedName);

}  // namespace
}  // namespace plk
