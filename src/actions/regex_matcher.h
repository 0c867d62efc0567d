// RegexMatcher: the compiled expression of the Filter action's
// regular-expression mode and its full-match test, with the work of one
// match bounded.
//
// The meaning is that of std::wregex with the ECMAScript grammar,
// case-sensitive, matching the whole text, on code points (a surrogate pair
// is one character, a lone surrogate keeps its value). Two engines give it:
//   - PCRE2 (32-bit code units, JIT-compiled) runs every expression that
//     TranslateToPcre2 can rewrite with the same meaning (an expression
//     "contains" written as ".*x.*" runs as a search for x on texts without
//     line terminators, which PCRE2 does far faster); a match stops at
//     kPcre2MatchLimit backtracking steps (and a bounded depth, heap and JIT
//     stack). A line that reaches a limit is matched again on the fallback
//     engine, which needs no backtracking for such expressions.
//   - std::wregex (the standard library's engine, as the action used it
//     before) runs what PCRE2 cannot take, back-references above all, and
//     the lines PCRE2 gave up on. Expressions without back-references run on
//     the library's breadth-first engine (polynomial time); those with
//     back-references on its backtracking engine. Every character test of
//     this engine is counted through its traits class; at kFallbackStepLimit
//     tests the match is given up.
// A match given up is no verdict: Match() says kTooCostly. The stop
// test (SetStopTest) is asked when PCRE2 gives up and every
// kStopCheckInterval character tests of the fallback engine; when it answers
// true the match ends at once with kStopped.
//
// What stays unbounded: the fallback engine's compilation (bounded by the
// expression limits of line_filter.h and the library's own state limit) and,
// on its backtracking engine, paths through empty alternatives that test no
// character at all (such as "(|)(|)...(|)" against the end of the text);
// each such path is short, but their number is not counted.
//
// Ownership and threads: a RegexMatcher owns its compiled code and match
// buffers; Match() writes them, so one matcher belongs to one thread. Nothing
// throws out of it but std::bad_alloc, when memory runs out while matching:
// the job ends then rather than count the line as not matching.
#ifndef PLK_ACTIONS_REGEX_MATCHER_H_
#define PLK_ACTIONS_REGEX_MATCHER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <string_view>

namespace plk {

enum class MatchOutcome { kNoMatch, kMatch, kTooCostly, kStopped };

// Counts the character tests of the fallback engine: the traits class of its
// std::basic_regex. Apart from the counting (and the identity transform
// through which the counting reaches ranges and back-references) it is
// std::regex_traits<wchar_t>.
class CountingRegexTraits : public std::regex_traits<wchar_t> {
 public:
  wchar_t translate(wchar_t c) const {
    Step();
    return c;
  }
  template <typename It>
  string_type transform(It first, It last) const {
    Step();
    return string_type(first, last);
  }

 private:
  static void Step();
};

using CountedRegex = std::basic_regex<wchar_t, CountingRegexTraits>;

class RegexMatcher {
 public:
  // Backtracking steps of one PCRE2 match (its match limit).
  static constexpr std::uint32_t kPcre2MatchLimit = 1'000'000;
  // Character tests of one fallback match.
  static constexpr std::int64_t kFallbackStepLimit = 4'000'000;
  static constexpr std::uint32_t kStopCheckInterval = 4096;

  RegexMatcher();
  ~RegexMatcher();
  RegexMatcher(const RegexMatcher&) = delete;
  RegexMatcher& operator=(const RegexMatcher&) = delete;

  // Compiles an ECMAScript expression (already converted to code points).
  // False when std::wregex would refuse it; the matcher is then unusable.
  // Call at most once.
  bool Compile(std::wstring_view expression);

  // `stopped` is asked now and then during long matches; empty: never.
  void SetStopTest(std::function<bool()> stopped) { stopped_ = std::move(stopped); }

  // Whether the expression matches the whole of `text`.
  MatchOutcome Match(std::wstring_view text);

  // Whether PCRE2 runs this expression (else only the fallback engine).
  bool uses_pcre2() const { return pcre2_ != nullptr; }
  // Character tests the fallback engine made in the last Match (0 when it
  // did not run).
  std::int64_t fallback_steps() const { return fallback_steps_; }

 private:
  struct Pcre2;
  MatchOutcome MatchFallback(std::wstring_view text);

  std::unique_ptr<Pcre2> pcre2_;
  // The same without a leading or trailing ".*", for texts without line
  // terminators (see expression_translator.h); null when there is none.
  std::unique_ptr<Pcre2> pcre2_search_;
  std::unique_ptr<CountedRegex> fallback_;
  std::function<bool()> stopped_;
  std::int64_t fallback_steps_ = 0;
};

}  // namespace plk

#endif  // PLK_ACTIONS_REGEX_MATCHER_H_
