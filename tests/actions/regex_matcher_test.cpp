#include "actions/regex_matcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "actions/expression_translator.h"
#include "actions/line_filter.h"
#include "app/text.h"

namespace plk {
namespace {

std::wstring Wide(std::u16string_view text) {
  std::wstring wide;
  Utf16ToWide(text, wide);
  return wide;
}

std::string Show(std::u16string_view text) {
  std::string out;
  for (const char16_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char buffer[12];
      std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
      out += buffer;
    }
  }
  return out;
}

// Expressions people write for address filters (and a few that test the
// corners of the grammar). Capital letters never match the lower-cased text;
// they stay in to show that nothing folds case.
const char16_t* const kAddressExpressions[] = {
    u".*com$",
    u".*\\.com",
    u".*@gmail\\.com",
    u".*[0-9]{2}@.*[.](com|net)",
    u".*(spam|test|mailbox).*",
    u"[a-z0-9._%+-]+@[a-z0-9.-]+\\.[a-z]{2,}",
    u"^[^@]+@(example|test)\\.(org|net)$",
    u".*\\d{5,}.*",
    u".*\\d{3}@.*",
    u".*\\b(admin|info|sales)\\b.*",
    u"(?!.*noreply).*",
    u"(?=.*@).*\\.org",
    u"(?=[a-z])(?!.*\\.\\.)[^@]+@.*",
    u".*@.*\\.(ru|cn|info|biz)",
    u"[a-z]+\\.[a-z]+@.*",
    u".*[^a-z0-9@._-].*",
    u".*\\s.*",
    u"\\w+@\\w+\\.\\w+",
    u"[\\w.]+@[\\w-]+\\.\\w{2,3}",
    u".*@(?:mail|post)[0-9]*\\..*",
    u".*?@.*?",
    u"(.*)@(.*)",
    u"[[:alpha:]]+@.*",
    u".*[[:digit:]]{3}.*",
    u"[[:alnum:]_.]+@[[:alnum:].]+",
    u"[[:space:][:punct:]]+",
    u".{1,64}@.{1,255}",
    u"[^@]*@[^@]*",
    u".*\\.co\\.uk$",
    u".*\u00e9.*",
    u"\\x41.*",
    u".*\\x40.*",
    u".*\\u00e9.*",
    u".*<.*>.*",
    u".*\\Bmail.*",
    u"\\bjohn\\b.*",
    u".*[\\s\\S]*",
    u"[\\W\\d]*",
    u".*[-a-z]+",
    u".*[a-z-]+",
    u"[\\d-]+.*",
    u"[a-c-e]+",
    u"[--/]+",
    u"[]",
    u"[^]*",
    u"[^]]*",
    u"[]a]*",
    u".*\\cA.*",
    u"a\\cab",
    u"(?:)",
    u"",
    u"a{0}",
    u"a{0}b",
    u"(?:bc){0}(?=a)a",  // PCRE2 10.42 alone says no
    u"(?:b){0,0}?(?=a).*",
    u"(a|)*b",
    u"(a*)*b",
    u"(a|ab)(c|bcd)(d*)",
    u"(a+|b+)*c",
    u"a**",
    u"a+?+",
    u"(?:a|b)??c",
    u"[\\b]",
    u"\\0",
    u"[.]*",
    u"[$^]+",
    u"a|b|",
    u"|",
    u"^$",
    u"^.*$",
    u"$^",
    u"a$|b",
    u"(^a|b)c",
    u"(?=a)",
    u"(?=^a).*",
    u"(?!$).",
    u"(?=.*\\b@).*",
    u"x*\\b.*",
    u"\\B",
    u"\\b",
    u"^.$",
    u"^..$",
    u".*\\r.*",
    u".*\\u2028.*",
    u".\\u2029?",
    u"\\uD83D\\uDE00",
    u"[\\uD800-\\uDBFF].*",
    u"[^\\x00-\\x7f]+",
    u"[\U0001F600]",
    u".*[\u00e0-\u00ff]{2}.*",
    u"}]",
    u"a{2,}b{,",    // invalid
    u"a{3,2}",      // invalid
    u"(a",          // invalid
    u"a)",          // invalid
    u"[b-a]",       // invalid
    u"[\\w-a]",     // invalid
    u"*a",          // invalid
    u"(?<=a)b",     // invalid in ECMAScript as read here
    u"\\",          // invalid
    u"\\x4",        // invalid
    u"\\u12g4",     // invalid
    u"[[:nope:]]",  // invalid
    u"[[.a.]]",
    u"[[=a=]]",
    u"(a)\\1",
    u"(.)\\1.*",
    u"(?:(a)|b)+\\1",
    u"((a+)+)\\2x",
    u"(a)|\\1b",
};

// Texts: parts of realistic addresses, and characters the expressions treat
// specially (line terminators, a surrogate pair, a lone surrogate, NUL).
std::u16string RandomText(std::mt19937& random) {
  static const std::u16string pieces[] = {
      u"a",   u"b",  u"c",      u"d",    u"x",    u"@",     u"@",          u".",
      u".",   u"1",  u"0",      u"_",    u"-",    u" ",     u"com",        u"org",
      u"net", u"co", u"uk",     u"mail", u"spam", u"john",  u"admin",      u"noreply",
      u"ru",  u"<",  u">",      u"\r",   u"\n",   u"\t",    u"\u2028",     u"\u2029",
      u"é",   u"à",  u"\u00ff", u"]",    u"$",    u"^",     u"\U0001F600", u"\xD800",
      u"\0",  u"A",  u"\b",     u"123",  u"45",   u"gmail", u"..",         u"example",
  };
  std::uniform_int_distribution<int> length(0, 9);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::u16string text;
  for (int n = length(random); n > 0; --n) text += pieces[pick(random)];
  return text;
}

std::u16string RandomAddress(std::mt19937& random) {
  static const std::u16string locals[] = {u"john.smith", u"a",       u"info",    u"admin", u"x_y-z",
                                          u"mary12345",  u"noreply", u"spam.me", u"test"};
  static const std::u16string domains[] = {u"example.com", u"gmail.com", u"mail.ru",
                                           u"post.co.uk",  u"test.org",  u"web4.net",
                                           u"x.info",      u"a..b.biz",  u"m\u00e9l.fr"};
  std::uniform_int_distribution<std::size_t> local(0, std::size(locals) - 1);
  std::uniform_int_distribution<std::size_t> domain(0, std::size(domains) - 1);
  std::uniform_int_distribution<int> digits(0, 3);
  std::u16string text = locals[local(random)];
  for (int n = digits(random); n > 0; --n) text += static_cast<char16_t>(u'0' + random() % 10);
  return text + u"@" + domains[domain(random)];
}

// A random expression of the grammar over the texts' alphabet.
class ExpressionGenerator {
 public:
  explicit ExpressionGenerator(std::mt19937& random) : random_(random) {}

  std::u16string Disjunction(int depth) {
    std::u16string out = Alternative(depth);
    while (Chance(12)) out += u"|" + Alternative(depth);
    return out;
  }

  // An expression, often with ".*" at either end ("contains" and the like).
  std::u16string Expression() {
    static const char16_t* const ends[] = {u".*", u".*", u".*?", u".+", u".*.*"};
    std::u16string out = Disjunction(2);
    if (Chance(35)) out = Pick(ends) + out;
    if (Chance(35)) out += Pick(ends);
    return out;
  }

 private:
  bool Chance(int percent) { return static_cast<int>(random_() % 100) < percent; }
  template <std::size_t N>
  std::u16string Pick(const char16_t* const (&items)[N]) {
    return items[random_() % N];
  }

  std::u16string Alternative(int depth) {
    std::u16string out;
    for (int n = 1 + static_cast<int>(random_() % 4); n > 0; --n) out += Term(depth);
    return out;
  }

  std::u16string Term(int depth) {
    static const char16_t* const assertions[] = {u"^", u"$", u"\\b", u"\\B"};
    static const char16_t* const quantifiers[] = {u"*",   u"+",     u"?",    u"*?",   u"+?", u"??",
                                                  u"{2}", u"{1,2}", u"{0,}", u"{1}?", u"{0}"};
    if (Chance(8)) return Pick(assertions);
    std::u16string atom = Atom(depth);
    if (Chance(35)) atom += Pick(quantifiers);
    return atom;
  }

  std::u16string Atom(int depth) {
    static const char16_t* const atoms[] = {
        u"a",       u"b",          u"x",       u"@",      u"\\.",    u".",    u"1",
        u"com",     u"\\d",        u"\\w",     u"\\s",    u"\\W",    u"\\D",  u"[ab]",
        u"[^a]",    u"[a-c]",      u"[^@.]",   u"[\\d.]", u"[\\W_]", u"[-.]", u"\\x40",
        u"\\u00e9", u"\\r",        u"\\u2028", u"[^]",    u"[]",     u"\\0",  u"[[:alpha:]]",
        u"é",       u"\U0001F600", u"\\uD800"};
    if (depth > 0 && Chance(25)) {
      static const char16_t* const opens[] = {u"(", u"(?:", u"(?=", u"(?!"};
      std::u16string open = Pick(opens);
      return open + Disjunction(depth - 1) + u")";
    }
    if (depth > 0 && Chance(3)) return u"\\1";
    return Pick(atoms);
  }

  std::mt19937& random_;
};

struct Comparison {
  int expressions = 0;
  int valid = 0;
  int on_pcre2 = 0;
  int matches = 0;
  int texts = 0;
  int too_costly = 0;
};

// Compiles `expression` on std::wregex (the reference) and on the matcher
// and compares every text's full match; returns false at the first
// difference (reported).
bool Compare(const std::u16string& expression, const std::vector<std::u16string>& texts,
             Comparison& seen) {
  ++seen.expressions;
  const std::optional<std::wregex> reference = CompileExpression(expression);
  RegexMatcher matcher;
  const bool compiled = matcher.Compile(Wide(expression));
  EXPECT_EQ(compiled, reference.has_value()) << "validity of " << Show(expression);
  if (compiled != reference.has_value()) return false;
  if (!compiled) return true;
  ++seen.valid;
  if (matcher.uses_pcre2()) ++seen.on_pcre2;
  for (const std::u16string& text : texts) {
    const bool expected = MatchRegex(text, *reference);
    const MatchOutcome outcome = matcher.Match(Wide(text));
    ++seen.texts;
    // The one intended difference: a match that runs out of its budget is
    // given up (and counted as no match by the filter), where std::wregex
    // goes on for as long as it takes. Rare here, on short texts.
    if (outcome == MatchOutcome::kTooCostly) {
      ++seen.too_costly;
      continue;
    }
    if (outcome != (expected ? MatchOutcome::kMatch : MatchOutcome::kNoMatch)) {
      ADD_FAILURE() << Show(expression) << " on \"" << Show(text) << "\": std::wregex says "
                    << expected << ", the matcher " << static_cast<int>(outcome)
                    << (matcher.uses_pcre2() ? " (PCRE2)" : " (fallback)");
      return false;
    }
    seen.matches += expected ? 1 : 0;
  }
  return true;
}

TEST(RegexMatcherTest, SameMatchesAsStdWregexOnAddressExpressions) {
  std::mt19937 random(20261214);
  std::vector<std::u16string> texts;
  for (int i = 0; i < 150; ++i) texts.push_back(RandomAddress(random));
  for (int i = 0; i < 150; ++i) texts.push_back(RandomText(random));
  texts.push_back(u"");
  Comparison seen;
  for (const char16_t* expression : kAddressExpressions) {
    std::vector<std::u16string> own = texts;
    Compare(expression, own, seen);
  }
  // Most expressions run on PCRE2; both outcomes occur in number.
  EXPECT_GT(seen.on_pcre2, seen.valid * 8 / 10);
  EXPECT_GT(seen.matches, 2000);
  EXPECT_GT(seen.texts - seen.matches, 2000);
  EXPECT_EQ(seen.too_costly, 0);
}

TEST(RegexMatcherTest, SameMatchesAsStdWregexOnGeneratedExpressions) {
  std::mt19937 random(4711);
  ExpressionGenerator generator(random);
  Comparison seen;
  int failures = 0;
  for (int round = 0; round < 1500 && failures < 10; ++round) {
    const std::u16string expression = generator.Expression();
    std::vector<std::u16string> texts;
    for (int i = 0; i < 40; ++i) texts.push_back(RandomText(random));
    if (!Compare(expression, texts, seen)) ++failures;
  }
  EXPECT_GT(seen.valid, 1000);
  EXPECT_GT(seen.on_pcre2, seen.valid * 8 / 10);
  EXPECT_GT(seen.matches, 1000);
  EXPECT_LT(seen.too_costly, seen.texts / 1000);
}

// ---- Bounded work ----

// The classic expressions that make a backtracking engine take exponential
// (or high polynomial) time, on texts that almost match.
struct CostlyCase {
  const char16_t* expression;
  std::u16string text;
};

std::vector<CostlyCase> CostlyCases() {
  const std::u16string as(kMaxExaminedLength, u'a');
  const std::u16string line = u"aaaaaaaaaa <aaaaaaaaaaaaaaaaaaaa@example0.com>";
  const std::u16string address = u"aaaaaaaaaaaaaaaaaaaa@example0.com";
  return {
      {u"((a+)+)\\2x", line},
      {u"((a+)+)\\2x", address},
      {u"((a+)+)\\2x", as},
      {u"(a*)*b", as},
      {u"(a|aa)+$", as + u"b"},
      {u"(a|aa)+c", as},
      {u"(x+x+)+y", std::u16string(kMaxExaminedLength, u'x')},
      {u"(a+)+b", as},
      {u"(.*a){20}", as + u"b"},
      {u".*.*.*.*.*.*=", as},
      {u"(\\w+\\s?)+$", std::u16string(60, u'w') + u"!"},
      {u"(([a-z])+.)+[A-Z]([a-z])+", as},
      {u"(a|a)+\\1b", as},
      {u"(.*)(.*)(.*)(.*)\\4\\3\\2\\1x", as},
  };
}

TEST(RegexMatcherTest, PathologicalExpressionsAreBoundedPerLine) {
  for (const CostlyCase& c : CostlyCases()) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.Compile(Wide(c.expression))) << Show(c.expression);
    const auto start = std::chrono::steady_clock::now();
    const MatchOutcome outcome = matcher.Match(Wide(c.text));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // None of these texts matches: either no match or given up, never a
    // match, and never more work than the budget.
    EXPECT_NE(outcome, MatchOutcome::kMatch) << Show(c.expression);
    EXPECT_NE(outcome, MatchOutcome::kStopped) << Show(c.expression);
    EXPECT_LE(matcher.fallback_steps(), RegexMatcher::kFallbackStepLimit) << Show(c.expression);
    // A hang detector, not a speed measurement: unbounded, these run for
    // minutes or longer.
    EXPECT_LT(seconds, 10.0) << Show(c.expression);
  }
}

TEST(RegexMatcherTest, BackReferenceBlowUpIsGivenUpAsTooCostly) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Compile(L"((a+)+)\\2x"));
  EXPECT_FALSE(matcher.uses_pcre2());  // back-references stay on std::wregex
  // The address of "aaaaaaaaaa <aaaaaaaaaaaaaaaaaaaa@example0.com>": 2^20
  // ways to cut the a's before the "@" fails them all.
  EXPECT_EQ(matcher.Match(L"aaaaaaaaaaaaaaaaaaaa@example0.com"), MatchOutcome::kTooCostly);
  EXPECT_EQ(matcher.fallback_steps(), RegexMatcher::kFallbackStepLimit);
  // The same expression still answers where the work is small.
  EXPECT_EQ(matcher.Match(L"aaax"), MatchOutcome::kMatch);
  EXPECT_EQ(matcher.Match(L"aab"), MatchOutcome::kNoMatch);
}

TEST(RegexMatcherTest, StopEndsAMatchInProgress) {
  for (const CostlyCase& c : CostlyCases()) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.Compile(Wide(c.expression)));
    int asked = 0;
    matcher.SetStopTest([&asked] { return ++asked >= 2; });
    const MatchOutcome outcome = matcher.Match(Wide(c.text));
    if (outcome == MatchOutcome::kNoMatch) continue;  // finished before a check
    EXPECT_EQ(outcome, MatchOutcome::kStopped) << Show(c.expression);
    // Ended at the second check, long before the budget.
    EXPECT_LE(matcher.fallback_steps(), 2 * RegexMatcher::kStopCheckInterval) << Show(c.expression);
  }
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Compile(L"((a+)+)\\2x"));
  matcher.SetStopTest([] { return true; });
  EXPECT_EQ(matcher.Match(std::wstring(kMaxExaminedLength, L'a')), MatchOutcome::kStopped);
  EXPECT_EQ(matcher.fallback_steps(), RegexMatcher::kStopCheckInterval);
}

TEST(TranslateToPcre2Test, KeepsWhatPcre2CannotSayOnStdWregex) {
  // Each of these stays on std::wregex (no pattern); the differential tests
  // show that the matcher still answers as std::wregex does.
  for (const wchar_t* expression :
       {L"(a)\\1", L"(?=^a)", L"(?=\\ba)", L"(?!a\\B)", L"[[.a.]]", L"[[=a=]]", L"a{70000}"}) {
    EXPECT_FALSE(TranslateToPcre2(expression)) << std::wstring(expression).size();
  }
  EXPECT_FALSE(TranslateToPcre2(std::wstring(L"a\0b", 3)));
  // ".*" at either end of a single alternative allows the search form.
  const struct {
    const wchar_t* expression;
    bool search;
    bool anchored;
  } searches[] = {
      {L".*com$", true, false}, {L".*(spam|test).*", true, false},
      {L"a.*", true, true},     {L".*", true, false},
      {L".*a|b", false, false}, {L".*+a", false, false},
      {L"(.*)a", false, false}, {L"a.+", false, false},
  };
  for (const auto& c : searches) {
    const auto translation = TranslateToPcre2(c.expression);
    ASSERT_TRUE(translation);
    EXPECT_EQ(translation->has_search, c.search) << std::wstring(c.expression).size();
    if (c.search) {
      EXPECT_EQ(translation->search_anchored, c.anchored);
    }
  }
  // Literals reach PCRE2 only as code points: its own syntax cannot be
  // smuggled in.
  const auto pattern = TranslateToPcre2(L"(*LIMIT_MATCH=99999999)\\Q(?C1)\\E");
  EXPECT_FALSE(pattern);  // "(*" is a quantifier with nothing to repeat
  const auto escaped = TranslateToPcre2(L"\\(\\*LIMIT_MATCH=9\\)\\Qa\\E");
  ASSERT_TRUE(escaped);
  EXPECT_EQ(escaped->pattern.find(U"(*"), std::u32string::npos);
  EXPECT_EQ(escaped->pattern.find(U"\\Q"), std::u32string::npos);
}

}  // namespace
}  // namespace plk
