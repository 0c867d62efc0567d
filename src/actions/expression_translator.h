// TranslateToPcre2: rewrites a regular expression of the ECMAScript grammar,
// as the standard library's std::wregex reads it, into a PCRE2 pattern for
// the 32-bit library that accepts exactly the same texts when matched
// anchored at both ends (a full match) on code points.
//
// The translation follows the standard library's own reading, quirks
// included: "\cX" is the character X, "[]" matches nothing and "[^]" any
// character, "." any character but LF, CR, U+2028 and U+2029, "\0" is NUL,
// "\b" inside brackets is a backspace, "^" and "$" are the start and end of
// the text. Character classes (\d, \s, \w, [:name:] and their negations, and
// the word characters of \b) are resolved through std::regex_traits<wchar_t>
// in the global locale, the same lookups std::wregex makes, and written out
// as explicit code-point ranges. Every literal is written as \x{...}, so no
// text of the expression reaches PCRE2 unescaped.
//
// Returns no pattern for what cannot be rewritten with the same meaning, so
// the caller keeps std::wregex for it: back-references (std::wregex resets
// and compares groups in its own way), "^" and "\b"/"\B" inside a look-ahead
// (std::wregex runs a look-ahead as a new search that begins at its own
// position), collating elements and equivalence classes ("[.x.]",
// "[=x=]"), repeat counts beyond PCRE2's 65535, NUL characters, and anything
// std::wregex would refuse. The caller must only translate expressions that
// std::wregex compiled.
//
// Thread-safe: the class ranges are computed once per class and locale and
// kept in a process-wide cache behind a mutex.
#ifndef PLK_ACTIONS_EXPRESSION_TRANSLATOR_H_
#define PLK_ACTIONS_EXPRESSION_TRANSLATOR_H_

#include <optional>
#include <string>
#include <string_view>

namespace plk {

struct Pcre2Translation {
  // The full-match pattern (32-bit code units). It does not anchor its
  // start: compile it with PCRE2_ANCHORED (it ends in \z).
  std::u32string pattern;
  // For an expression that begins or ends with ".*" (the usual way to say
  // "contains"), a cheaper pattern for texts without line terminators (LF,
  // CR, U+2028, U+2029), where ".*" takes any run of characters: the
  // expression without those ".*", searched for anywhere (a leading ".*")
  // and up to the end or not (a trailing ".*"). Empty when there is none.
  std::u32string search_pattern;
  bool has_search = false;
  // Whether the search must begin at the start of the text (no leading
  // ".*"): compile it with PCRE2_ANCHORED then.
  bool search_anchored = false;
};

// The PCRE2 patterns for `expression`, or nothing when the expression must
// stay on std::wregex.
std::optional<Pcre2Translation> TranslateToPcre2(std::wstring_view expression);

}  // namespace plk

#endif  // PLK_ACTIONS_EXPRESSION_TRANSLATOR_H_
