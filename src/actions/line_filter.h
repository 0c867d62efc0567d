// LineFilter: the filters of the Filter action and the test that applies them
// to one parsed line, plus the three pure match tests it is built from.
//
// A line is examined through its "examined text": the address of the line
// (or, with the whole-line switch, the whole line), cut to its first
// kMaxExaminedLength UTF-16 units and lower-cased with ToLowerUnit. The
// contain filter rejects a line whose text matches the contain patterns; the
// not-contain filter rejects a line whose text does not match the not-contain
// patterns; the digits filter rejects an address with more than five ASCII
// digits before its "@". Patterns are read in one of three modes:
//   - substrings: a list of items, some item occurs in the text;
//   - regular expression: ECMAScript, case-sensitive (so a capital letter in
//     the expression never matches the lower-cased text), the whole text must
//     match;
//   - wildcards: a list of items, some item matches the whole text, "?" for
//     any one character and "*" for any run (see WildcardMatch).
// Any other mode value switches its filter off.
//
// Regular expressions run on a RegexMatcher (regex_matcher.h): PCRE2 with the
// meaning of std::wregex, and std::wregex itself for what PCRE2 cannot take,
// with the work of every match bounded. Texts are converted from UTF-16 to
// wchar_t code points (surrogate pairs joined; a lone surrogate stays as its
// own value). A line whose match was given up as too costly is never dropped
// by either pattern filter (a match that could not be decided is no reason to
// delete data): the pattern filters pass it, and the filter remembers it
// (TakeTooCostly) and the processor time that match took (TakeGivenUpTime) so that the
// action can say so and bound the run; a stop test (SetStopTest) ends a long
// match early. Expressions longer than
// kMaxExpressionLength units or nested deeper than kMaxExpressionNesting
// groups are refused before compiling: the library's compiler recurses once
// per term and per group and would overflow the stack on them.
//
// CompileExpression and MatchRegex are the plain std::wregex path, without
// bounds: the reference the matcher is measured and tested against.
//
// Ownership and threads: a LineFilter owns its compiled expressions, its
// pattern lists and two fixed work buffers; Keep() writes those buffers, so
// one filter belongs to one thread. The free functions are pure and
// thread-safe. Nothing here throws but std::bad_alloc (memory ran out while
// matching: the job ends rather than count the line as not matching);
// other matching errors count as no match, and construction failures are
// reported by LineFilter::Init's result.
#ifndef PLK_ACTIONS_LINE_FILTER_H_
#define PLK_ACTIONS_LINE_FILTER_H_

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "actions/regex_matcher.h"
#include "address/address_line.h"
#include "engine/job_request.h"

namespace plk {

// The longest examined text, in UTF-16 units.
inline constexpr std::size_t kMaxExaminedLength = 255;
// Expressions beyond these bounds are refused (see above).
inline constexpr std::size_t kMaxExpressionLength = 2048;
inline constexpr int kMaxExpressionNesting = 100;

// The items of a substring or wildcard list: the runs of characters between
// blanks (U+0020) and commas, in order, each lower-cased with ToLowerUnit;
// empty runs are skipped. A list without items matches nothing.
class PatternList {
 public:
  PatternList() = default;
  explicit PatternList(std::u16string_view list);
  const std::vector<std::u16string>& items() const { return items_; }
  bool empty() const { return items_.empty(); }
  // Whether some item may begin with the units `c0` `c1` (`c1` is 0 at the
  // end of the text): a quick first test on a hash of the two units, which
  // may answer true wrongly but never false wrongly.
  bool MayStartWith(char16_t c0, char16_t c1) const {
    const unsigned bit = StartHash(c0, c1);
    return ((starts_[bit / 64] >> (bit % 64)) & 1) != 0;
  }

 private:
  static unsigned StartHash(char16_t c0, char16_t c1) { return (c0 & 63u) << 6 | (c1 & 63u); }
  void SetStart(char16_t c0, char16_t c1);

  std::vector<std::u16string> items_;
  // A bit per hash of the first two units of some item.
  std::array<std::uint64_t, 64> starts_{};
};

// True when some item of `list` occurs in `text`. `text` must already be
// lower-cased (the items are).
bool MatchSubstrings(std::u16string_view text, const PatternList& list);

// True when `expression` matches the whole of `text` (a full match, not a
// search). Any error while matching counts as no match.
bool MatchRegex(std::u16string_view text, const std::wregex& expression);
// The same on a text already converted to code points.
bool MatchRegex(std::wstring_view text, const std::wregex& expression);

// True when some item of `list` matches the whole of `text` by WildcardMatch.
bool MatchWildcards(std::u16string_view text, const PatternList& list);

// Whether `pattern` matches the whole of `text`, comparing the two after
// ToLowerUnit, by these rules applied at each step:
//   1. at the end of the pattern the match holds exactly when the text ends
//      too;
//   2. a pattern character equal to the text character steps past both -
//      also a "*" or "?" that meets the same character in the text, which is
//      then taken literally;
//   3. otherwise "?" takes any one text character (none left: no match);
//   4. otherwise "*" tries the rest of the pattern from the current text
//      character and from every later one, up to the end of the text;
//   5. any other difference fails.
// Runs in O(pattern length x text length / 64) at worst: the set of text
// positions that the pattern prefix can reach is carried as a bit set, so no
// pattern, however many "*" it holds, takes exponential time.
bool WildcardMatch(std::u16string_view pattern, std::u16string_view text);

// Converts UTF-16 to code points in `out` (replacing its contents): surrogate
// pairs become one code point, a lone surrogate keeps its value.
void Utf16ToWide(std::u16string_view text, std::wstring& out);

// Compiles an ECMAScript expression (case-sensitive) for MatchRegex. Empty
// result when the expression is invalid, too long or nested too deeply.
std::optional<std::wregex> CompileExpression(std::u16string_view expression);

// Whether `expression` stays within kMaxExpressionLength units and
// kMaxExpressionNesting levels of groups.
bool ExpressionWithinLimits(std::u16string_view expression);

// The filter settings of one run (the job settings named in the comments).
struct LineFilterSettings {
  int contain_mode = 0;                // Contain, a PatternKind number
  int not_contain_mode = 0;            // NContain, a PatternKind number
  bool delete_containing = false;      // DelContain
  bool delete_not_containing = false;  // DelNContain
  bool delete_digits = false;          // DelDigits
  bool whole_line = false;             // ApplyEmail
  std::u16string contain;              // ContainS
  std::u16string not_contain;          // NContainS
};

class LineFilter {
 public:
  // Why Init failed.
  enum class Failure { kNone, kInvalidExpression, kExpressionTooComplex };

  LineFilter() = default;
  LineFilter(const LineFilter&) = delete;
  LineFilter& operator=(const LineFilter&) = delete;

  // Takes the settings and compiles the expression of each switched-on
  // regular-expression filter, the contain expression first. An expression of
  // a filter that is switched off is never compiled. Returns false when an
  // expression cannot be used; `failure` and `failed_expression` then tell
  // which and why. On false the filter must not be used.
  bool Init(const LineFilterSettings& settings, Failure& failure,
            std::u16string& failed_expression);

  // True when the line passes every switched-on filter. `line` is the line as
  // read; `record` its parse (a valid address).
  bool Keep(std::u16string_view line, const AddressLine& record);

  // Whether Keep depends on the line's text alone, not on where its address
  // is: with the whole-line switch (or no pattern filter) and without the
  // digits filter. Then Keep(line, record) == PassesPatterns(line) for every
  // valid line, so a caller need not parse a line whose fate is the same
  // whether it is valid or not.
  bool DecidedByLineText() const {
    return !delete_digits_ && (whole_line_ || (!contain_.on && !not_contain_.on));
  }
  // The contain and not-contain filters alone, applied to `source` (the
  // address, or the whole line with the whole-line switch). True also when a
  // match of either filter was given up on `source`.
  bool PassesPatterns(std::u16string_view source);

  // `stopped` is asked during long regular-expression matches; when it
  // answers true the match ends as no match (the caller then ends the run and
  // commits nothing).
  void SetStopTest(const std::function<bool()>& stopped);

  // Whether a regular-expression match was given up as too costly (and the
  // line passed) since the last call; clears the mark.
  bool TakeTooCostly() {
    const bool was = too_costly_;
    too_costly_ = false;
    return was;
  }
  // The expression of the last match given up (empty before the first).
  const std::u16string& given_up_expression() const { return *given_up_expression_; }
  // The processor time spent in matches that were given up since the last
  // call (the calling thread's, so a busy machine does not inflate it); clears
  // it.
  std::chrono::nanoseconds TakeGivenUpTime() {
    const std::chrono::nanoseconds spent = given_up_time_;
    given_up_time_ = std::chrono::nanoseconds(0);
    return spent;
  }

 private:
  // One of the two pattern filters.
  struct PatternFilter {
    bool on = false;  // switched on and with a known mode
    PatternKind mode = PatternKind::kSubstrings;
    PatternList list;
    std::unique_ptr<RegexMatcher> matcher;
    std::u16string expression;  // as the settings hold it (regular expressions)
  };
  bool Init(PatternFilter& filter, bool on, int mode, const std::u16string& patterns,
            Failure& failure, std::u16string& failed_expression);
  MatchOutcome Matches(const PatternFilter& filter, std::u16string_view text);

  PatternFilter contain_;
  PatternFilter not_contain_;
  bool delete_digits_ = false;
  bool whole_line_ = false;
  // The examined text, and its code points for the regular expressions.
  std::array<char16_t, kMaxExaminedLength> text_{};
  std::wstring wide_;
  bool wide_ready_ = false;
  bool too_costly_ = false;
  std::chrono::nanoseconds given_up_time_{0};
  const std::u16string* given_up_expression_ = &kNoExpression;
  static const std::u16string kNoExpression;
};

}  // namespace plk

#endif  // PLK_ACTIONS_LINE_FILTER_H_
