// The match tests of the Filter action on typical examined texts: substring
// lists, wildcard lists (also with many "*"), and regular expressions on the
// RegexMatcher (PCRE2) beside the plain std::wregex path it replaced.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "actions/line_filter.h"
#include "actions/regex_matcher.h"
#include "app/text.h"

namespace plk {
namespace {

const std::vector<std::u16string>& Addresses() {
  static const std::vector<std::u16string> addresses = {
      u"john.smith4711@mailcloud260.com", u"fatima_ivanova.308412@corppost489.fr",
      u"zbrown4792@techweb751.co.uk",     u"emma_jones.519899@postlink355.ru",
      u"mia.berg8371@weblink725.com.au",  u"peter.silva66760@datamail102.net",
      u"clee4901@linkcorp204.nl",         u"john9705065@postshop856.org",
  };
  return addresses;
}

void BM_MatchSubstrings(benchmark::State& state) {
  const PatternList list(u"spam, test, mailbox");
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(MatchSubstrings(Addresses()[i++ % Addresses().size()], list));
  }
}
BENCHMARK(BM_MatchSubstrings);

void BM_MatchWildcards(benchmark::State& state) {
  const PatternList list(u"*@*.com, j?hn*@*, *mail*.org");
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(MatchWildcards(Addresses()[i++ % Addresses().size()], list));
  }
}
BENCHMARK(BM_MatchWildcards);

// Patterns of N "*a" pairs and a final "b" against 255 "a": exponential for a
// backtracking matcher.
void BM_WildcardManyStars(benchmark::State& state) {
  std::u16string pattern;
  for (int i = 0; i < state.range(0); ++i) pattern += u"*a";
  pattern += u"*b";
  const std::u16string text(kMaxExaminedLength, u'a');
  for (auto _ : state) benchmark::DoNotOptimize(WildcardMatch(pattern, text));
}
BENCHMARK(BM_WildcardManyStars)->Arg(4)->Arg(32)->Arg(128);

void BM_MatchRegex(benchmark::State& state, const char16_t* expression) {
  const auto compiled = CompileExpression(expression);
  std::vector<std::wstring> wide(Addresses().size());
  for (std::size_t i = 0; i < wide.size(); ++i) Utf16ToWide(Addresses()[i], wide[i]);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(MatchRegex(std::wstring_view(wide[i++ % wide.size()]), *compiled));
  }
}
BENCHMARK_CAPTURE(BM_MatchRegex, com_end, u".*com$");
BENCHMARK_CAPTURE(BM_MatchRegex, alternation, u".*(spam|test|mailbox).*");
BENCHMARK_CAPTURE(BM_MatchRegex, two_digits_at, u".*[0-9]{2}@.*[.](com|net)");
BENCHMARK_CAPTURE(BM_MatchRegex, backreference, u"(.)\\1.*");

// The same expressions on the RegexMatcher, from the UTF-16 examined text
// (the conversion to code points is part of every match).
void BM_RegexMatcher(benchmark::State& state, const char16_t* expression) {
  std::wstring wide_expression;
  Utf16ToWide(expression, wide_expression);
  RegexMatcher matcher;
  if (!matcher.Compile(wide_expression)) {
    state.SkipWithError("invalid expression");
    return;
  }
  std::wstring wide;
  std::size_t i = 0;
  for (auto _ : state) {
    Utf16ToWide(Addresses()[i++ % Addresses().size()], wide);
    benchmark::DoNotOptimize(matcher.Match(wide));
  }
  state.SetLabel(matcher.uses_pcre2() ? "pcre2" : "std::wregex");
}
BENCHMARK_CAPTURE(BM_RegexMatcher, com_end, u".*com$");
BENCHMARK_CAPTURE(BM_RegexMatcher, alternation, u".*(spam|test|mailbox).*");
BENCHMARK_CAPTURE(BM_RegexMatcher, two_digits_at, u".*[0-9]{2}@.*[.](com|net)");
BENCHMARK_CAPTURE(BM_RegexMatcher, word_boundary, u".*\\b(admin|info|sales)\\b.*");
BENCHMARK_CAPTURE(BM_RegexMatcher, backreference, u"(.)\\1.*");

// Compiling an expression (once per run): the class ranges of \w are looked
// up through the locale the first time.
void BM_RegexMatcherCompile(benchmark::State& state) {
  for (auto _ : state) {
    RegexMatcher matcher;
    benchmark::DoNotOptimize(matcher.Compile(L"[\\w.]+@[\\w-]+\\.\\w{2,3}"));
  }
}
BENCHMARK(BM_RegexMatcherCompile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace plk
