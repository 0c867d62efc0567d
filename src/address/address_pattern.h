// Exact matchers for the two fixed ECMAScript expressions of the line parser,
// written out by hand so that a line costs one linear scan and no allocation:
//
//   address  (<?)([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,64})
//   name     \s*("?)([^"<]+)"?\s+<
//
// Each function answers what std::regex_search with that expression
// (ECMAScript grammar, case-sensitive) answers: the leftmost match, with the
// greedy, backtracking choices of that engine, including the groups. `\s` is
// ECMAScript white space: tab, LF, VT, FF, CR, space, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000 and U+FEFF. Text is
// taken unit by unit (a surrogate is one unit that no class but [^"<] holds).
//
// Both run in time linear in the text length for any input, use no recursion
// and allocate nothing. No match is std::nullopt; nothing throws. Positions are
// indexes into the text passed in, in UTF-16 units.
//
// Pure functions; thread-safe.
#ifndef PLK_ADDRESS_ADDRESS_PATTERN_H_
#define PLK_ADDRESS_ADDRESS_PATTERN_H_

#include <cstddef>
#include <optional>
#include <string_view>

namespace plk {

// A match of the address expression. Group 1 is the optional "<" directly in
// front of the address, group 2 the address.
struct AddressMatch {
  bool angle = false;      // group 1 is "<" (it stands at start - 1)
  std::size_t start = 0;   // start of group 2
  std::size_t length = 0;  // length of group 2

  std::size_t match_start() const { return angle ? start - 1 : start; }
  std::size_t match_end() const { return start + length; }
};

// A match of the name expression. Group 1 is the optional opening double
// quote, group 2 the name; the whole match ends just after a "<".
struct NameMatch {
  bool quoted = false;          // group 1 is a double quote (at start - 1)
  std::size_t start = 0;        // start of group 2
  std::size_t length = 0;       // length of group 2
  std::size_t match_start = 0;  // start of the whole match
  std::size_t match_end = 0;    // one past the "<" that ends the match
};

// ECMAScript white space (the \s class), unit by unit.
bool IsEcmaSpace(char16_t c);

// Whether `c` belongs to the local part of the address expression,
// [A-Za-z0-9._%+-].
bool IsAddressLocalUnit(char16_t c);

// Leftmost match of the address expression in `text`.
std::optional<AddressMatch> FindAddressPattern(std::u16string_view text);

// Leftmost match of the name expression in `text`. The parser passes the line
// from its start up to and including the "<" in front of the address.
std::optional<NameMatch> FindNamePattern(std::u16string_view text);

}  // namespace plk

#endif  // PLK_ADDRESS_ADDRESS_PATTERN_H_
