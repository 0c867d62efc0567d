/*
 * Rewrites an expression in the std::wregex grammar as a PCRE2 pattern, or returns nothing when it
 * meets a construct it does not carry over. Translator is a recursive descent over one shared
 * cursor: Run calls Disjunction, which goes through Alternative and Term, and Group leads back to
 * Disjunction. A false from one of these methods abandons the whole translation, so the cursor and
 * the output then no longer matter. Character classes are worked out as sets of code point ranges
 * under the global locale and written out in full, so that PCRE2's own idea of a class plays no
 * part.
 */
#include "actions/expression_translator.h"

#include <algorithm>
#include <cstdint>
#include <locale>
#include <map>
#include <mutex>
#include <regex>
#include <utility>
#include <vector>

namespace plk {
namespace {

// The largest code point a text converted from UTF-16 can hold.
constexpr char32_t kMaxCodePoint = 0x10FFFF;
// PCRE2's largest repeat count.
constexpr long kMaxRepeat = 65535;

// A set of code points as sorted, disjoint, non-adjacent closed ranges.
using Ranges = std::vector<std::pair<char32_t, char32_t>>;

// Sorts the ranges and joins those that overlap or touch: a-c and d-f become a-f, because d is not
// beyond c + 1. The larger end is kept, as a range may lie inside the one before it: a-z followed
// by c-d stays a-z.
void Normalise(Ranges& ranges) {
  std::sort(ranges.begin(), ranges.end());
  Ranges merged;
  for (const auto& r : ranges) {
    if (!merged.empty() && r.first <= merged.back().second + 1) {
      merged.back().second = std::max(merged.back().second, r.second);
    } else {
      merged.push_back(r);
    }
  }
  ranges = std::move(merged);
}

// The complement of normalised ranges within [0, kMaxCodePoint].
Ranges Complement(const Ranges& ranges) {
  Ranges out;
  // The first code point not yet covered by a range or a gap. For the single range 30-39 (hex) the
  // gaps are 0-2f and 3a-10ffff.
  char32_t next = 0;
  for (const auto& r : ranges) {
    if (r.first > next) out.emplace_back(next, r.first - 1);
    next = r.second + 1;
  }
  // A range that ends at kMaxCodePoint leaves next one beyond it, and no last gap is added.
  if (next <= kMaxCodePoint) out.emplace_back(next, kMaxCodePoint);
  return out;
}

// The code points of a character class name ("d", "w", "alpha", ...) as
// std::regex_traits<wchar_t> in the global locale sees them; empty optional
// for a name the traits do not know.
std::optional<Ranges> ClassRanges(const std::wstring& name) {
  static std::mutex mutex;
  // Kept for the life of the process, because filling one entry tests every code point up to
  // kMaxCodePoint. The locale's name is part of the key, since the same class can hold other
  // characters in another locale.
  static std::map<std::pair<std::string, std::wstring>, Ranges> cache;
  const std::regex_traits<wchar_t> traits;
  const auto mask = traits.lookup_classname(name.begin(), name.end(), false);
  if (mask == std::regex_traits<wchar_t>::char_class_type()) return std::nullopt;
  std::wstring key_name;
  // The traits look names up without regard to case, so "W" and "w" share one entry. Both give the
  // positive set; the caller handles the negation.
  for (const wchar_t c : name) key_name.push_back(c < 0x80 ? std::tolower(c) : c);
  const auto key = std::make_pair(std::locale().name(), key_name);
  // Held during the scan as well, so that two threads asking for the same class do not both make
  // it. The caller receives a copy and needs no lock afterwards.
  std::lock_guard<std::mutex> lock(mutex);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  Ranges ranges;
  // The ascending walk leaves the ranges sorted, disjoint and non-adjacent, as Complement
  // requires.
  for (char32_t c = 0; c <= kMaxCodePoint; ++c) {
    if (!traits.isctype(static_cast<wchar_t>(c), mask)) continue;
    if (!ranges.empty() && ranges.back().second + 1 == c) {
      ranges.back().second = c;
    } else {
      ranges.emplace_back(c, c);
    }
  }
  return cache.emplace(key, std::move(ranges)).first->second;
}

// Writes a character as a hexadecimal escape, which has no special meaning in PCRE2 whatever the
// character is. The digits are produced lowest first and then reversed: 2d is stored as "d", "2"
// and written as \x{2d}. The do loop gives zero its one digit.
void AppendHex(std::u32string& out, char32_t c) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += U"\\x{";
  char buffer[8];
  int n = 0;
  do {
    buffer[n++] = kDigits[c & 15];
    c >>= 4;
  } while (c != 0);
  while (n > 0) out.push_back(static_cast<char32_t>(buffer[--n]));
  out += U"}";
}

// A PCRE2 class for the set; one that never matches when the set is empty.
std::u32string ClassPattern(const Ranges& ranges, bool negated) {
  // PCRE2 by default reads a "]" right after the opening "[" as a member, so an empty set cannot
  // be written as an empty class.
  if (ranges.empty()) return negated ? std::u32string(U"[\\x{0}-\\x{10ffff}]") : U"(?!)";
  std::u32string out = negated ? U"[^" : U"[";
  for (const auto& r : ranges) {
    AppendHex(out, r.first);
    if (r.second != r.first) {
      out += U"-";
      AppendHex(out, r.second);
    }
  }
  out += U"]";
  return out;
}

bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsAsciiHexDigit(wchar_t c) {
  return IsAsciiDigit(c) || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}
// Expects a character that IsAsciiHexDigit has accepted; anything else would give a meaningless
// number.
int HexValue(wchar_t c) {
  if (IsAsciiDigit(c)) return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return c - L'A' + 10;
}

// Serves one expression: the cursor is never set back to the start, so a second Run would begin
// where the first ended.
class Translator {
 public:
  explicit Translator(std::wstring_view s) : s_(s) {}

  std::optional<Pcre2Translation> Run() {
    if (s_.find(L'\0') != std::wstring_view::npos) return std::nullopt;
    std::u32string body;
    std::vector<TopTerm> terms;
    top_terms_ = &terms;
    // Disjunction also stops at a ")" that no group opened, so text left over here means an
    // unbalanced expression.
    if (!Disjunction(body) || i_ != s_.size()) return std::nullopt;
    Pcre2Translation out;
    // The group makes the end anchor hold for each alternative; without it, a|b would tie just b
    // to the end. Nothing in this pattern anchors the start.
    out.pattern = U"(?:" + body + U")\\z";
    // One alternative at the top: a ".*" at either end may be dropped for
    // texts where it takes any run of characters.
    if (top_alternatives_ == 1 && !terms.empty() &&
        (terms.front().dot_star || terms.back().dot_star)) {
      std::size_t first = 0;
      std::size_t last = terms.size();
      const bool leading = terms.front().dot_star;
      if (leading) ++first;
      // The comparison keeps a lone ".*" from being taken as both ends. It counts as leading, so
      // the search pattern becomes an empty group followed by \z.
      const bool trailing = last > first && terms.back().dot_star;
      if (trailing) --last;
      std::u32string middle;
      for (std::size_t k = first; k < last; ++k) middle += terms[k].pattern;
      out.has_search = true;
      // The search must begin at the start of the text unless a leading ".*" was dropped. So "x.*"
      // gives an anchored search for x without \z, and ".*x" an unanchored one that ends in \z.
      out.search_anchored = !leading;
      out.search_pattern = U"(?:" + middle + U")" + (trailing ? U"" : U"\\z");
    }
    return out;
  }

 private:
  bool AtEnd() const { return i_ >= s_.size(); }
  wchar_t Peek() const { return s_[i_]; }

  // A term of the top level: its pattern, and whether it is ".*" or ".*?".
  struct TopTerm {
    std::u32string pattern;
    bool dot_star = false;
  };

  bool Disjunction(std::u32string& out) {
    // Only the outermost disjunction records its terms.
    std::vector<TopTerm>* terms = top_terms_;
    // Cleared before the first term is read, so that a Disjunction reached through Group finds
    // null and leaves the top-level list alone.
    top_terms_ = nullptr;
    if (terms != nullptr) top_alternatives_ = 1;
    if (!Alternative(out, terms)) return false;
    while (!AtEnd() && Peek() == L'|') {
      ++i_;
      out += U"|";
      if (terms != nullptr) ++top_alternatives_;
      if (!Alternative(out, nullptr)) return false;
    }
    return true;
  }

  bool Alternative(std::u32string& out, std::vector<TopTerm>* terms) {
    // The "|" or ")" is left unread for the caller. An alternative may be empty, as the middle one
    // in "a||b".
    while (!AtEnd() && Peek() != L'|' && Peek() != L')') {
      const std::size_t start = i_;
      std::u32string atom;
      bool quantifiable = false;
      if (!Term(atom, quantifiable)) return false;
      // Quantifiers may follow one another, each applying to the result so far.
      while (!AtEnd() && IsQuantifierStart(Peek())) {
        if (!quantifiable) return false;
        std::u32string quantifier;
        if (!Quantifier(quantifier)) return false;
        // X{0} matches the empty text and nothing else; PCRE2 10.42 gets
        // "(?:X){0}" before a look-ahead wrong, so it is not written at all.
        if (quantifier == U"{0}" || quantifier == U"{0}?" || quantifier == U"{0,0}" ||
            quantifier == U"{0,0}?") {
          atom = U"(?:)";
          continue;
        }
        // The group keeps stacked quantifiers apart: "a*+" becomes (?:(?:a)*)+, whereas PCRE2
        // would read a bare *+ as one possessive quantifier.
        atom = U"(?:" + atom + U")" + quantifier;
      }
      if (terms != nullptr) {
        // The source text is compared, quantifier included, so "(.*)" and ".+" do not count as a
        // droppable end.
        const std::wstring_view text = s_.substr(start, i_ - start);
        terms->push_back({atom, text == L".*" || text == L".*?"});
      }
      out += atom;
    }
    return true;
  }

  static bool IsQuantifierStart(wchar_t c) {
    return c == L'*' || c == L'+' || c == L'?' || c == L'{';
  }

  bool Quantifier(std::u32string& out) {
    const wchar_t c = s_[i_++];
    if (c == L'*' || c == L'+' || c == L'?') {
      out.push_back(static_cast<char32_t>(c));
    } else {
      long min = 0;
      if (!Count(min)) return false;
      // Counts are written back from their value, so "{00}" comes out as "{0}" and is recognised
      // by the comparison in Alternative.
      out = U"{" + Decimal(min);
      if (!AtEnd() && Peek() == L',') {
        ++i_;
        out += U",";
        // Without digits after the comma, as in "{2,}", the repeat has no upper bound. A maximum
        // below the minimum, as in "{3,2}", is refused.
        if (!AtEnd() && IsAsciiDigit(Peek())) {
          long max = 0;
          if (!Count(max) || max < min) return false;
          out += Decimal(max);
        }
      }
      if (AtEnd() || Peek() != L'}') return false;
      ++i_;
      out += U"}";
    }
    if (!AtEnd() && Peek() == L'?') {
      ++i_;
      out += U"?";  // lazy
    }
    return true;
  }

  bool Count(long& value) {
    if (AtEnd() || !IsAsciiDigit(Peek())) return false;
    value = 0;
    while (!AtEnd() && IsAsciiDigit(Peek())) {
      value = value * 10 + (Peek() - L'0');
      // Tested after each digit, so the value is at most 65535 before it is multiplied and cannot
      // overflow a long. 65536 is refused.
      if (value > kMaxRepeat) return false;
      ++i_;
    }
    return true;
  }

  static std::u32string Decimal(long n) {
    std::u32string out;
    for (const char c : std::to_string(n)) out.push_back(static_cast<char32_t>(c));
    return out;
  }

  static std::u32string Literal(char32_t c) {
    std::u32string out;
    AppendHex(out, c);
    return out;
  }

  // The word class of \b and \B, as std::wregex tests it.
  static std::optional<std::u32string> WordBoundary(bool negated) {
    // The class is spelled out in look-arounds because PCRE2's own \b has its own notion of a word
    // character. At either end of the text the positive look-around fails and the negative one
    // holds, so the outside counts as a non-word character.
    const auto word = ClassRanges(L"w");
    if (!word) return std::nullopt;
    const std::u32string w = ClassPattern(*word, false);
    if (negated) return U"(?:(?<=" + w + U")(?=" + w + U")|(?<!" + w + U")(?!" + w + U"))";
    return U"(?:(?<=" + w + U")(?!" + w + U")|(?<!" + w + U")(?=" + w + U"))";
  }

  // Called with at least one character left, which Alternative has checked.
  bool Term(std::u32string& out, bool& quantifiable) {
    const wchar_t c = s_[i_++];
    quantifiable = true;
    switch (c) {
      case L'^':
        // The reason is the one given for \b in Escape: \A would hold only at the real start of
        // the text, not at the look-ahead's.
        if (lookahead_depth_ > 0) return false;
        quantifiable = false;
        out = U"\\A";
        return true;
      case L'$':
        quantifiable = false;
        // PCRE2's own $ would by default also match before a final newline; \z does not.
        out = U"\\z";
        return true;
      case L'.':
        // The line terminators are listed, so the result does not depend on the newline setting
        // PCRE2 was built or called with.
        out = U"[^\\x{a}\\x{d}\\x{2028}\\x{2029}]";
        return true;
      case L'(':
        return Group(out, quantifiable);
      case L'[':
        return Bracket(out);
      case L'\\':
        return Escape(out, quantifiable);
      case L'*':
      case L'+':
      case L'?':
      case L'{':
        return false;  // a quantifier with nothing to repeat
      default:
        out = Literal(static_cast<char32_t>(c));
        return true;
    }
  }

  // Reads a group after its "(". Capturing groups become non-capturing ones, which changes no
  // match here because back references are refused.
  bool Group(std::u32string& out, bool& quantifiable) {
    std::u32string open = U"(?:";
    bool lookahead = false;
    if (!AtEnd() && Peek() == L'?') {
      ++i_;
      if (AtEnd()) return false;
      const wchar_t kind = s_[i_++];
      if (kind == L'=') {
        open = U"(?=";
        lookahead = true;
      } else if (kind == L'!') {
        open = U"(?!";
        lookahead = true;
      } else if (kind != L':') {
        return false;
      }
    }
    // A depth rather than a flag, since look-aheads can nest and leaving the inner one must not
    // end the outer. A plain group inside a look-ahead keeps the depth.
    if (lookahead) ++lookahead_depth_;
    std::u32string body;
    const bool ok = Disjunction(body);
    if (lookahead) --lookahead_depth_;
    if (!ok || AtEnd() || Peek() != L')') return false;
    ++i_;
    out = open + body + U")";
    quantifiable = !lookahead;
    return true;
  }

  // A character escape shared by both contexts: sets `value` and returns
  // true for an escape that stands for one character.
  enum class EscapeKind { kChar, kClass, kWordBoundary, kBackReference, kInvalid };
  EscapeKind ReadEscape(bool in_bracket, char32_t& value, wchar_t& letter) {
    if (AtEnd()) return EscapeKind::kInvalid;
    const wchar_t c = s_[i_++];
    letter = c;
    switch (c) {
      case L'0':
        value = 0;
        return EscapeKind::kChar;
      case L'b':
        if (!in_bracket) return EscapeKind::kWordBoundary;
        value = 0x08;
        return EscapeKind::kChar;
      case L'B':
        // A word boundary is a position, not a character, so it cannot be a member of a bracket.
        return in_bracket ? EscapeKind::kInvalid : EscapeKind::kWordBoundary;
      case L'f':
        value = 0x0C;
        return EscapeKind::kChar;
      case L'n':
        value = 0x0A;
        return EscapeKind::kChar;
      case L'r':
        value = 0x0D;
        return EscapeKind::kChar;
      case L't':
        value = 0x09;
        return EscapeKind::kChar;
      case L'v':
        value = 0x0B;
        return EscapeKind::kChar;
      case L'd':
      case L'D':
      case L's':
      case L'S':
      case L'w':
      case L'W':
        return EscapeKind::kClass;
      case L'c':
        // std::wregex takes "\cX" as the character X itself.
        if (AtEnd()) return EscapeKind::kInvalid;
        value = static_cast<char32_t>(s_[i_++]);
        return EscapeKind::kChar;
      case L'x':
      case L'u': {
        const int digits = c == L'x' ? 2 : 4;
        char32_t v = 0;
        // Exactly two or four digits are needed: "\x41" gives 4 * 16 + 1 = 65, while "\x4"
        // followed by a non-digit is refused.
        for (int k = 0; k < digits; ++k) {
          if (AtEnd() || !IsAsciiHexDigit(Peek())) return EscapeKind::kInvalid;
          v = v * 16 + HexValue(s_[i_++]);
        }
        value = v;
        return EscapeKind::kChar;
      }
      default:
        // Only 1 to 9 get here, as 0 was handled above. Other characters stand for themselves, so
        // "\." is a plain dot.
        if (IsAsciiDigit(c)) return EscapeKind::kBackReference;
        value = static_cast<char32_t>(c);
        return EscapeKind::kChar;
    }
  }

  // ClassRanges returns the positive set for either case of the letter; `negated` tells the caller
  // to use its complement.
  static std::optional<Ranges> QuotedClass(wchar_t letter, bool& negated) {
    negated = letter == L'D' || letter == L'S' || letter == L'W';
    return ClassRanges(std::wstring(1, letter));
  }

  bool Escape(std::u32string& out, bool& quantifiable) {
    char32_t value = 0;
    wchar_t letter = 0;
    switch (ReadEscape(false, value, letter)) {
      case EscapeKind::kChar:
        out = Literal(value);
        return true;
      case EscapeKind::kClass: {
        bool negated = false;
        const auto ranges = QuotedClass(letter, negated);
        if (!ranges) return false;
        out = ClassPattern(*ranges, negated);
        return true;
      }
      case EscapeKind::kWordBoundary: {
        // Inside a look-ahead std::wregex takes the look-ahead's position as
        // the start of the text.
        if (lookahead_depth_ > 0) return false;
        const auto pattern = WordBoundary(letter == L'B');
        if (!pattern) return false;
        out = *pattern;
        quantifiable = false;
        return true;
      }
      case EscapeKind::kBackReference:
      case EscapeKind::kInvalid:
        return false;
    }
    return false;
  }

  // One item of a bracket expression, as std::wregex's scanner cuts it.
  enum class ItemKind { kChar, kDash, kEnd, kClass, kNamedClass, kUnsupported };
  // Sets `value` for kChar, and `ranges` with `negated` for the two class kinds. An escaped dash
  // or bracket comes back as kChar, so only bare ones can form a range or end the expression.
  ItemKind BracketItem(char32_t& value, std::optional<Ranges>& ranges, bool& negated) {
    if (AtEnd()) return ItemKind::kUnsupported;
    const wchar_t c = s_[i_++];
    if (c == L'-') return ItemKind::kDash;
    if (c == L']') return ItemKind::kEnd;
    // A "[" followed by anything else is an ordinary member.
    if (c == L'[' && !AtEnd() && (Peek() == L'.' || Peek() == L'=' || Peek() == L':')) {
      const wchar_t kind = s_[i_++];
      if (kind != L':') return ItemKind::kUnsupported;
      const std::size_t close = s_.find(L":]", i_);
      if (close == std::wstring_view::npos) return ItemKind::kUnsupported;
      const std::wstring name(s_.substr(i_, close - i_));
      // Moves past the closing ":]", so "[:alpha:]" is consumed whole and its "]" does not end the
      // bracket.
      i_ = close + 2;
      ranges = ClassRanges(name);
      negated = false;
      return ranges ? ItemKind::kNamedClass : ItemKind::kUnsupported;
    }
    if (c == L'\\') {
      wchar_t letter = 0;
      switch (ReadEscape(true, value, letter)) {
        case EscapeKind::kChar:
          return ItemKind::kChar;
        case EscapeKind::kClass:
          ranges = QuotedClass(letter, negated);
          return ranges ? ItemKind::kClass : ItemKind::kUnsupported;
        default:
          return ItemKind::kUnsupported;
      }
    }
    value = static_cast<char32_t>(c);
    return ItemKind::kChar;
  }

  // A bracket expression after its "[", built as std::wregex builds it: a
  // pending single character that a following "-" may turn into a range.
  bool Bracket(std::u32string& out) {
    bool negated_bracket = false;
    if (!AtEnd() && Peek() == L'^') {
      ++i_;
      negated_bracket = true;
    }
    Ranges set;
    // A single character that a following "-" may still turn into a range.
    bool has_pending = false;
    char32_t pending = 0;
    bool last_was_class = false;
    const auto flush = [&] {
      if (has_pending) set.emplace_back(pending, pending);
      has_pending = false;
    };
    bool first = true;
    for (;;) {
      char32_t value = 0;
      std::optional<Ranges> ranges;
      bool negated = false;
      const ItemKind kind = BracketItem(value, ranges, negated);
      if (kind == ItemKind::kUnsupported) return false;
      // Also taken for the very first item, so "[]" is an empty set that matches nothing and "[^]"
      // matches one character of any kind.
      if (kind == ItemKind::kEnd) break;
      if (kind == ItemKind::kChar) {
        flush();
        pending = value;
        has_pending = true;
        last_was_class = false;
      } else if (kind == ItemKind::kClass || kind == ItemKind::kNamedClass) {
        flush();
        // The complement is made here because the class may stand beside other members: "[\D5]"
        // needs the union of the non-digits and 5.
        const Ranges add = negated ? Complement(*ranges) : *ranges;
        set.insert(set.end(), add.begin(), add.end());
        last_was_class = true;
      } else if (first) {
        pending = U'-';  // a leading dash is a character
        has_pending = true;
        last_was_class = false;
      } else {
        // A dash: "-]" is a character, after a character a range follows,
        // after a class it is an error, elsewhere a character.
        if (!AtEnd() && Peek() == L']') {
          flush();
          set.emplace_back(U'-', U'-');
          ++i_;
          break;
        }
        if (last_was_class) return false;
        if (has_pending) {
          char32_t end = 0;
          std::optional<Ranges> end_ranges;
          bool end_negated = false;
          const std::size_t at = i_;
          const ItemKind end_kind = BracketItem(end, end_ranges, end_negated);
          // A dash may itself end a range: "[+--]" runs from + to -.
          if (end_kind == ItemKind::kDash) {
            end = U'-';
          } else if (end_kind != ItemKind::kChar) {
            i_ = at;
            return false;
          }
          if (pending > end) return false;
          set.emplace_back(pending, end);
          // The start is used up by the range, so the second dash of "[a-c-e]" finds nothing
          // pending and becomes a member, which gives a-c, the dash and e.
          has_pending = false;
          last_was_class = false;
        } else {
          pending = U'-';
          has_pending = true;
          last_was_class = false;
        }
      }
      first = false;
    }
    flush();
    // The members come in source order and may overlap; "[d-ka-f]" is written as the one range
    // a-k.
    Normalise(set);
    out = ClassPattern(set, negated_bracket);
    return true;
  }

  std::wstring_view s_;
  // Index of the next unread character.
  std::size_t i_ = 0;
  int lookahead_depth_ = 0;
  // Points at a local of Run, and is non-null only until the outermost Disjunction takes it over.
  std::vector<TopTerm>* top_terms_ = nullptr;
  int top_alternatives_ = 0;
};

}  // namespace

std::optional<Pcre2Translation> TranslateToPcre2(std::wstring_view expression) {
  return Translator(expression).Run();
}

}  // namespace plk
