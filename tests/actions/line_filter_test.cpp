/*
 * Tests pattern matching from its smallest part up to the filter that decides which lines of a
 * list stay. A pattern list is split into lower-cased items, which are then matched as substrings
 * or wildcards; a regular expression is compiled under limits and matched against the whole text.
 * The wildcard matcher is held against a plain recursive one, which shares the hand-written cases
 * with it and then judges it on random input. The last tests run LineFilter as a caller would:
 * Init with the settings, then Keep with a line and the record parsed from it.
 */
#include "actions/line_filter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "address/parser.h"
#include "app/text.h"

namespace plk {
namespace {

// The matcher rules written out as plain recursion: exponential on patterns
// with many "*", but the definition against which WildcardMatch is checked.
bool ReferenceWildcardMatch(std::u16string_view p, std::u16string_view t) {
  // Has to come first: the tests below read p[0], which an empty pattern does not have.
  if (p.empty()) return t.empty();
  // Stands before the wildcard branches and returns at once, which gives a literal match priority.
  // With "*a" against "*ba" the two stars pair off, "a" against "ba" fails, and the star is not
  // tried again as a wildcard that takes "*b".
  if (!t.empty() && ToLowerUnit(p[0]) == ToLowerUnit(t[0])) {
    return ReferenceWildcardMatch(p.substr(1), t.substr(1));
  }
  if (p[0] == u'?') return !t.empty() && ReferenceWildcardMatch(p.substr(1), t.substr(1));
  if (p[0] == u'*') {
    // The bound is inclusive so that the star can also take the whole rest: at k == t.size() the
    // substring is empty but still valid. At k = 0 it takes nothing, which is how "*" matches "".
    for (std::size_t k = 0; k <= t.size(); ++k) {
      if (ReferenceWildcardMatch(p.substr(1), t.substr(k))) return true;
    }
  }
  return false;
}

// Converts the items back to UTF-8, so that the expected values can be plain string literals and a
// failed comparison prints readable text.
std::vector<std::string> Items(std::string_view list) {
  const PatternList items(U16(list));
  std::vector<std::string> out;
  for (const auto& item : items.items()) out.push_back(Utf16ToUtf8(item));
  return out;
}

// Runs of separators leave no empty items: ",,a ,b,,  c  " gives three items, and a list of
// separators alone gives none.
TEST(PatternListTest, ItemsAreRunsBetweenBlanksAndCommasLowerCased) {
  const struct {
    const char* list;
    std::vector<std::string> items;
  } cases[] = {
      {"SPAM, REMOVE", {"spam", "remove"}},
      {",,a ,b,,  c  ", {"a", "b", "c"}},
      {"one", {"one"}},
      {"", {}},
      {" , ,, ", {}},
      {"*@Example.ORG,j?hn@*", {"*@example.org", "j?hn@*"}},
      {"\xC3\x84RGER", {"\xC3\xA4rger"}},  // non-ASCII capitals too
      {"a\tb", {"a\tb"}},                  // only blanks and commas separate
  };
  for (const auto& c : cases) EXPECT_EQ(Items(c.list), c.items) << c.list;
}

// Capitals occur only in the lists here. The texts are already lower case, so these cases do not
// show what a capital in the text would do.
TEST(MatchSubstringsTest, SomeItemOccursInTheText) {
  const PatternList spam(u"SPAM, REMOVE");
  EXPECT_TRUE(MatchSubstrings(u"john.spam@example.org", spam));
  EXPECT_TRUE(MatchSubstrings(u"remove.me@example.org", spam));
  EXPECT_TRUE(MatchSubstrings(u"spam", spam));
  EXPECT_FALSE(MatchSubstrings(u"john@example.org", spam));
  EXPECT_FALSE(MatchSubstrings(u"spa", spam));
  EXPECT_FALSE(MatchSubstrings(u"", spam));
  // A list without items matches nothing, not even the empty text.
  EXPECT_FALSE(MatchSubstrings(u"john@example.org", PatternList(u" , ")));
  EXPECT_FALSE(MatchSubstrings(u"", PatternList()));

  // The quick test on the first two units: items of one unit, items at the
  // very end, non-ASCII items, and units whose quick-test hash collides
  // ('a' and '!' share their low six bits) but which differ.
  const struct {
    const char* list;
    const char* text;
    bool match;
  } cases[] = {
      {"q, z", "aqa", true},
      {"q, z", "aaz", true},
      {"q, z", "aaa", false},
      {"xy, z", "aax", false},  // "xy" would run past the end
      {"xy, z", "aaxy", true},
      {"!b, zz", "ab", false},
      {"!b, zz", "a!b", true},
      {"\xC3\xA4u, zz", "m\xC3\xA4use", true},
      {"\xC3\xA4x, zz", "m\xC3\xA4use", false},
  };
  // In "!b, zz" against "ab", 'a' is 0x61 and '!' is 0x21; both leave 0x21 in the low six bits and
  // the second units are equal. The quick test therefore cannot tell them apart, and only
  // comparing the units themselves gives the expected false.
  for (const auto& c : cases) {
    EXPECT_EQ(MatchSubstrings(U16(c.text), PatternList(U16(c.list))), c.match)
        << c.list << " in " << c.text;
  }
}

TEST(WildcardMatchTest, Rules) {
  const struct {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"*@example.org", "a@example.org", true},
      {"*@example.org", "user@example.com", false},
      {"j?hn@example.org", "john@example.org", true},
      {"j?hn@example.org", "jhn@example.org", false},  // "?" takes exactly one
      {"j?hn@example.org", "joohn@example.org", false},
      {"J?HN@EXAMPLE.ORG", "john@Example.org", true},  // both sides lower-cased
      {"*", "", true},
      {"**", "", true},
      {"", "", true},
      {"", "a", false},
      {"a", "", false},
      {"?", "", false},
      {"a?", "a", false},
      {"*.com", "a@b.com", true},
      {"*.com", "a@b.com.au", false},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      // A "*" or "?" meeting the same character is taken literally, with no
      // second try as a wildcard.
      {"*", "*", true},
      {"*", "**", false},
      {"*", "a*", true},  // "a" is not "*": the wildcard takes all
      {"*a", "*ba", false},
      {"?*b", "x*ab", false},
      {"??", "?a", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WildcardMatch(U16(c.pattern), U16(c.text)), c.match) << c.pattern << " vs " << c.text;
    // Runs the reference on the same cases, because the random test below takes its answers as the
    // truth. A change of the rules has to be made in both matchers.
    EXPECT_EQ(ReferenceWildcardMatch(U16(c.pattern), U16(c.text)), c.match)
        << "reference: " << c.pattern << " vs " << c.text;
  }
}

TEST(WildcardMatchTest, AgreesWithTheRecursiveDefinition) {
  // Short random patterns and texts over an alphabet that holds the two
  // wildcards on both sides, a capital, and a non-ASCII capital and its small.
  const std::u16string alphabet = u"ab*?A\u00C9\u00E9";
  // The fixed seed makes a failing round come back on the next run with the same standard library.
  // Another library may draw other patterns, as the distributions' algorithm is left to the
  // implementation.
  std::mt19937 random(20240611);
  // Both bounds are inclusive, so empty patterns and texts are drawn too. The lengths stay small
  // because the reference is exponential in the number of stars.
  std::uniform_int_distribution<int> pattern_length(0, 8);
  std::uniform_int_distribution<int> text_length(0, 9);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  int matches = 0;
  for (int round = 0; round < 200000; ++round) {
    std::u16string pattern(pattern_length(random), u' ');
    std::u16string text(text_length(random), u' ');
    for (char16_t& c : pattern) c = alphabet[pick(random)];
    for (char16_t& c : text) c = alphabet[pick(random)];
    const bool expected = ReferenceWildcardMatch(pattern, text);
    matches += expected ? 1 : 0;
    // ASSERT stops at the first mismatch; EXPECT could print a message for a large part of the
    // 200000 rounds.
    ASSERT_EQ(WildcardMatch(pattern, text), expected)
        << Utf16ToUtf8(pattern) << " vs " << Utf16ToUtf8(text);
  }
  EXPECT_GT(matches, 1000);  // the sample holds both outcomes in number
}

TEST(WildcardMatchTest, WordBoundariesOfLongTexts) {
  // Texts around the 64-bit word sizes of the position sets, and longer than
  // the examined text (a heap set).
  for (std::size_t n : {62u, 63u, 64u, 65u, 127u, 128u, 254u, 255u, 256u, 1000u}) {
    // The text has n + 1 units: n = 63 fills exactly 64, and n = 64 puts the "x" at index 64, the
    // first beyond one 64-bit word. "*x" must match at n = 1000 as well, so WildcardMatch itself
    // does not cut its text.
    const std::u16string text = std::u16string(n, u'a') + u"x";
    EXPECT_TRUE(WildcardMatch(u"*x", text)) << n;
    EXPECT_TRUE(WildcardMatch(u"*?", text)) << n;
    EXPECT_TRUE(WildcardMatch(std::u16string(n, u'?') + u"x", text)) << n;
    // One "?" more than in the line above: the n + 1 question marks use up the "x" too, and the
    // final "x" of the pattern finds no text left.
    EXPECT_FALSE(WildcardMatch(std::u16string(n + 1, u'?') + u"x", text)) << n;
    EXPECT_FALSE(WildcardMatch(u"*y", text)) << n;
    // The two "a" take two different units, the middle star spans the others up to "x", and the
    // last star takes nothing.
    EXPECT_TRUE(WildcardMatch(u"a*a*x*", text)) << n;
    EXPECT_EQ(WildcardMatch(u"*a*x", text), n >= 1) << n;
  }
}

TEST(WildcardMatchTest, ManyStarsAgainstTheLongestText) {
  // Exponential for a backtracking matcher; a bit-set step per character here.
  std::u16string pattern;
  // Each round adds one star and one required "a", so the pattern needs at least 200 units of
  // text.
  for (int i = 0; i < 200; ++i) pattern += u"*a";
  const std::u16string text(kMaxExaminedLength, u'a');
  // There is no "b" in the text, so a backtracking matcher would have to try every way to share
  // the text among the stars before it could say no.
  EXPECT_FALSE(WildcardMatch(pattern + u"*b", text));
  // The 200 "a" are found among 255 units, and the last star takes the 55 or fewer that remain.
  EXPECT_TRUE(WildcardMatch(pattern + u"*", text));
  EXPECT_FALSE(WildcardMatch(pattern + pattern, text));  // 400 "a" needed, 255 there
}

TEST(MatchWildcardsTest, SomeItemMatchesTheWholeText) {
  const PatternList list(u"*@EXAMPLE.ORG, j?hn@*");
  EXPECT_TRUE(MatchWildcards(u"a@example.org", list));
  EXPECT_TRUE(MatchWildcards(u"john@example.com", list));
  EXPECT_FALSE(MatchWildcards(u"user@example.com", list));
  EXPECT_FALSE(MatchWildcards(u"a@example.org.uk", list));
  EXPECT_FALSE(MatchWildcards(u"a@example.org", PatternList(u"")));
}

TEST(MatchRegexTest, WholeTextCaseSensitiveNoErrors) {
  const struct {
    const char* expression;
    // Held in UTF-16, unlike the expression, because one case is a lone surrogate, which valid
    // UTF-8 cannot express.
    std::u16string text;
    bool match;
  } cases[] = {
      {".*com$", u"a@example.com", true},
      {".*com$", u"a@example.org", false},
      {"com", u"a@example.com", false},    // a full match, not a search
      {".*COM", u"a@example.com", false},  // capitals never meet the lower-cased text
      {"[a-z]+@example\\.(org|net)", u"john@example.net", true},
      {"(?=.*@).*\\.org", u"a@b.org", true},   // look-ahead
      {"(?!.*spam).*", u"spam@b.org", false},  // negative look-ahead
      {"(a)\\1.*", u"aab", true},              // back-reference: the backtracking engine
      {"(a)\\1.*", u"abb", false},
      {"^.$", u"\U0001F600", true},  // a surrogate pair is one code point
      {"^..$", u"\U0001F600", false},
      {"^.$", std::u16string(1, char16_t{0xD800}), true},           // a lone surrogate is one unit
      {"(a*)*b", std::u16string(kMaxExaminedLength, u'a'), false},  // no exponential backtracking
      {"(a|aa)*c", std::u16string(kMaxExaminedLength, u'a'), false},
  };
  for (const auto& c : cases) {
    const auto expression = CompileExpression(U16(c.expression));
    // ASSERT rather than EXPECT, since the next line dereferences the result and must not run when
    // compilation was refused.
    ASSERT_TRUE(expression) << c.expression;
    EXPECT_EQ(MatchRegex(c.text, *expression), c.match) << c.expression;
  }
}

TEST(CompileExpressionTest, InvalidOrTooComplexExpressionsAreRefused) {
  // In order: an open group, an open class inside an open group, a repeat with nothing before it,
  // repeat bounds in reverse, a class range in reverse, and a single backslash with nothing to
  // escape.
  for (const char* bad : {"(", "([a-", "*a", "a{2,1}", "[b-a]", "\\"}) {
    EXPECT_FALSE(CompileExpression(U16(bad))) << bad;
  }
  EXPECT_TRUE(CompileExpression(u""));
  // The length limit is inclusive: exactly kMaxExpressionLength units compile, one more is
  // refused. A run of "a" has valid syntax, so only the length can be the reason.
  EXPECT_TRUE(CompileExpression(std::u16string(kMaxExpressionLength, u'a')));
  EXPECT_FALSE(CompileExpression(std::u16string(kMaxExpressionLength + 1, u'a')));
  EXPECT_FALSE(ExpressionWithinLimits(std::u16string(kMaxExpressionLength + 1, u'a')));

  // Wraps one "a" in `depth` groups: nested(2) is "((a))". As with the length, the nesting limit
  // itself is still accepted.
  const auto nested = [](int depth) {
    return std::u16string(depth, u'(') + u"a" + std::u16string(depth, u')');
  };
  EXPECT_TRUE(CompileExpression(nested(kMaxExpressionNesting)));
  EXPECT_FALSE(ExpressionWithinLimits(nested(kMaxExpressionNesting + 1)));
  EXPECT_FALSE(CompileExpression(nested(kMaxExpressionNesting + 1)));
  // Brackets inside a class or escaped are no groups.
  EXPECT_TRUE(ExpressionWithinLimits(u"[" + std::u16string(500, u'(') + u"]a"));
  std::u16string escaped;
  // Two units per round make 1000 in all, so this check also needs kMaxExpressionLength to be at
  // least 1000.
  for (int i = 0; i < 500; ++i) escaped += u"\\(";
  EXPECT_TRUE(ExpressionWithinLimits(escaped));
  EXPECT_TRUE(CompileExpression(escaped));
  // Groups that close again do not add up.
  std::u16string sequence;
  // The depth goes back to 0 after each "(a)", so 300 groups in a row never nest deeper than 1.
  for (int i = 0; i < 300; ++i) sequence += u"(a)";
  EXPECT_TRUE(CompileExpression(sequence));
}

// ---- LineFilter ----

struct KeepCase {
  const char* what;
  LineFilterSettings settings;
  std::u16string line;
  // True when the line stays. The filters delete, so a line that a "contain" filter matches has
  // false here.
  bool keep;
};

// Switches on only the filter that deletes matching lines. Mode 0 reads `patterns` as a substring
// list, 1 as one regular expression, 2 as a wildcard list; other settings keep their defaults.
LineFilterSettings Contain(int mode, std::u16string patterns) {
  LineFilterSettings s;
  s.delete_containing = true;
  s.contain_mode = mode;
  s.contain = std::move(patterns);
  return s;
}
// The reverse of Contain: a line is deleted when `patterns` does not match it.
LineFilterSettings NotContain(int mode, std::u16string patterns) {
  LineFilterSettings s;
  s.delete_not_containing = true;
  s.not_contain_mode = mode;
  s.not_contain = std::move(patterns);
  return s;
}
LineFilterSettings WholeLine(LineFilterSettings s) {
  s.whole_line = true;
  return s;
}
// This filter deletes from six digits before the "@" on, adjacent or not: "user12345" stays,
// "user123456" and "1a2b3c4d5e6f" go.
LineFilterSettings Digits() {
  LineFilterSettings s;
  s.delete_digits = true;
  return s;
}

// Builds a new filter per call, so no case sees the state of another. Init has to run before Keep,
// and the record must come from the same line. The checks are EXPECT because ASSERT cannot be used
// in a function that returns a value.
bool Keep(const LineFilterSettings& settings, std::u16string_view line) {
  LineFilter filter;
  LineFilter::Failure failure;
  std::u16string failed;
  EXPECT_TRUE(filter.Init(settings, failure, failed));
  AddressLine record;
  EXPECT_TRUE(ParseLine(line, record, nullptr)) << Utf16ToUtf8(line);
  return filter.Keep(line, record);
}

TEST(LineFilterTest, KeepAppliesEverySwitchedOnFilter) {
  // These must stay equal to the mode numbers that LineFilter reads from its settings.
  constexpr int kSub = 0, kRe = 1, kWild = 2;
  // Longer than the 255 units examined, so the address lies behind the cut. What the filter sees
  // is 255 times "n", which "n{255}" matches in full and in which "example" does not occur.
  const std::u16string long_name(300, u'n');
  // The pair takes units 255 and 256, so a plain cut at 255 would keep its first half. The cut has
  // to fall back to 254 units, and only then does "a{254}" match the whole text.
  const std::u16string pair_at_cut = std::u16string(254, u'a') + u"\U0001F600 <x@example.org>";
  // Empty lists work in opposite ways: nothing matches them, so "contain" deletes nothing while
  // "not contain" deletes the line. An unknown mode differs from an empty list, as it deletes
  // nothing in either filter.
  const KeepCase cases[] = {
      {"contain SPAM", Contain(kSub, u"SPAM, REMOVE"), u"john.spam@example.org", false},
      {"contain REMOVE", Contain(kSub, u"SPAM, REMOVE"), u"Remove.Me@example.org", false},
      {"contain neither", Contain(kSub, u"SPAM, REMOVE"), u"john@example.org", true},
      {"contain: empty list deletes nothing", Contain(kSub, u""), u"a@example.org", true},
      {"not-contain .*com$", NotContain(kRe, u".*com$"), u"a@example.com", true},
      {"not-contain .*com$ in brackets", NotContain(kRe, u".*com$"), u"Ann <a@example.com>", true},
      {"not-contain .*com$ other zone", NotContain(kRe, u".*com$"), u"a@example.org", false},
      {"not-contain com alone", NotContain(kRe, u"com"), u"a@example.com", false},
      {"not-contain empty substrings", NotContain(kSub, u""), u"a@example.com", false},
      {"not-contain empty wildcards", NotContain(kWild, u" , "), u"a@example.com", false},
      {"contain wildcard", Contain(kWild, u"*@example.org"), u"a@example.org", false},
      {"contain wildcard other", Contain(kWild, u"*@example.org"), u"user@example.com", true},
      {"not-contain wildcard ?", NotContain(kWild, u"j?hn@example.org"), u"John@Example.org", true},
      {"not-contain wildcard ? none", NotContain(kWild, u"j?hn@example.org"), u"jhn@example.org",
       false},
      {"name ignored without whole line", Contain(kSub, u"john"), u"John <a@example.org>", true},
      {"name counts with whole line", WholeLine(Contain(kSub, u"john")), u"John <a@example.org>",
       false},
      {"whole line regex sees the brackets", WholeLine(NotContain(kRe, u".*com>$")),
       u"Ann <a@example.com>", true},
      {"regex capital never matches", NotContain(kRe, u".*EXAMPLE.*"), u"a@EXAMPLE.com", false},
      {"unknown contain mode deletes nothing", Contain(3, u"a"), u"a@example.org", true},
      {"unknown not-contain mode deletes nothing", NotContain(-1, u"zzz"), u"a@example.org", true},
      {"6 digits", Digits(), u"user123456@example.org", false},
      {"5 digits", Digits(), u"user12345@example.org", true},
      {"digits spread out", Digits(), u"1a2b3c4d5e6f@example.org", false},
      {"digits after @ do not count", Digits(), u"user12345@example123456.org", true},
      {"digits in the name do not count", Digits(), u"Bob 1234567 <bob@example.org>", true},
      // The examined text is the first 255 units of a longer line.
      {"long line: text beyond 255 not examined", WholeLine(Contain(kSub, u"example")),
       long_name + u" <a@example.org>", true},
      {"long line: wildcard sees the cut text", WholeLine(NotContain(kWild, u"*@example.org>")),
       long_name + u" <a@example.org>", false},
      {"long line: regex on the cut text", WholeLine(NotContain(kRe, u"n{255}")),
       long_name + u" <a@example.org>", true},
      {"long line: no half surrogate pair at the cut", WholeLine(NotContain(kRe, u"a{254}")),
       pair_at_cut, true},
  };
  for (const KeepCase& c : cases) EXPECT_EQ(Keep(c.settings, c.line), c.keep) << c.what;
}

TEST(LineFilterTest, BothPatternFiltersTogether) {
  LineFilterSettings s = Contain(0, u"spam");
  s.delete_not_containing = true;
  s.not_contain_mode = 1;
  s.not_contain = u".*\\.com";
  s.delete_digits = true;
  // A line stays only if it passes the three filters. Each of the lines after this one breaks
  // exactly one rule: "spam" in the address, an ending other than ".com", and seven digits.
  EXPECT_TRUE(Keep(s, u"a@example.com"));
  EXPECT_FALSE(Keep(s, u"spam@example.com"));
  EXPECT_FALSE(Keep(s, u"a@example.org"));
  EXPECT_FALSE(Keep(s, u"a1234567@example.com"));
}

TEST(LineFilterTest, InitCompilesOnlySwitchedOnExpressions) {
  const struct {
    const char* what;
    LineFilterSettings settings;
    bool ok;
    LineFilter::Failure failure;
    std::u16string failed;
  } cases[] = {
      {"invalid contain", Contain(1, u"(a"), false, LineFilter::Failure::kInvalidExpression, u"(a"},
      {"invalid not-contain", NotContain(1, u"[z-a]"), false,
       LineFilter::Failure::kInvalidExpression, u"[z-a]"},
      {"too long", Contain(1, std::u16string(kMaxExpressionLength + 1, u'x')), false,
       LineFilter::Failure::kExpressionTooComplex, std::u16string(kMaxExpressionLength + 1, u'x')},
      {"substrings are no expression", Contain(0, u"(a"), true, LineFilter::Failure::kNone, u""},
      {"wildcards are no expression", NotContain(2, u"(a"), true, LineFilter::Failure::kNone, u""},
      {"switched off",
       [] {
         // Both expressions are invalid and both modes say regular expression, so Init can succeed
         // only by looking at the switches before it compiles.
         LineFilterSettings s = Contain(1, u"(a");
         s.delete_containing = false;
         s.not_contain_mode = 1;
         s.not_contain = u"[";
         return s;
       }(),
       true, LineFilter::Failure::kNone, u""},
      {"contain reported first",
       [] {
         // With two invalid expressions Init reports one, and it must be the "contain" one,
         // whichever way the checks are arranged inside.
         LineFilterSettings s = Contain(1, u"(first");
         s.delete_not_containing = true;
         s.not_contain_mode = 1;
         s.not_contain = u"(second";
         return s;
       }(),
       false, LineFilter::Failure::kInvalidExpression, u"(first"},
  };
  for (const auto& c : cases) {
    LineFilter filter;
    // Has no value yet, so the comparison below relies on Init to set it on success too, to kNone.
    LineFilter::Failure failure;
    std::u16string failed;
    EXPECT_EQ(filter.Init(c.settings, failure, failed), c.ok) << c.what;
    EXPECT_EQ(failure, c.failure) << c.what;
    EXPECT_EQ(failed, c.failed) << c.what;
  }
}

}  // namespace
}  // namespace plk
