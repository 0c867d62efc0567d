#include "address/address_pattern.h"

#include <array>
#include <cstdint>

namespace plk {
namespace {

// Character classes of the two expressions, for the ASCII range. Nothing at or
// above U+0080 belongs to the address classes.
enum : std::uint8_t {
  kLocal = 1,   // [A-Za-z0-9._%+-]
  kDomain = 2,  // [A-Za-z0-9.-]
  kAlpha = 4,   // [A-Za-z]
  kSpace = 8,   // ASCII part of \s
};

constexpr std::array<std::uint8_t, 128> MakeClassTable() {
  std::array<std::uint8_t, 128> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kLocal | kDomain | kAlpha;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kLocal | kDomain | kAlpha;
  for (int c = '0'; c <= '9'; ++c) t[c] = kLocal | kDomain;
  t['.'] = kLocal | kDomain;
  t['-'] = kLocal | kDomain;
  t['_'] = kLocal;
  t['%'] = kLocal;
  t['+'] = kLocal;
  for (int c : {'\t', '\n', '\v', '\f', '\r', ' '}) t[c] = kSpace;
  return t;
}

constexpr std::array<std::uint8_t, 128> kClasses = MakeClassTable();

inline bool InClass(char16_t c, std::uint8_t cls) { return c < 128 && (kClasses[c] & cls) != 0; }

// Largest label of letters the address expression takes after its last dot.
constexpr std::size_t kMaxLastLabel = 64;

// Matches [A-Za-z0-9.-]+\.[A-Za-z]{2,64} at `q` (just after an "@"); returns
// the end of the match, or 0 when there is none (a match never ends at 0).
//
// The greedy run of domain characters backs off one unit at a time until a dot
// follows it with at least two letters after the dot, so the match uses the
// last such dot of the run (not the first unit of the run: the run needs one
// unit of its own). The letters then take as many as there are, up to 64.
std::size_t MatchDomain(const char16_t* p, std::size_t n, std::size_t q) {
  std::size_t e = q;
  while (e < n && InClass(p[e], kDomain)) ++e;
  if (e < q + 4) return 0;  // at least one unit, the dot and two letters
  for (std::size_t j = e - 3;; --j) {
    if (p[j] == u'.' && InClass(p[j + 1], kAlpha) && InClass(p[j + 2], kAlpha)) {
      std::size_t end = j + 3;
      const std::size_t limit = j + 1 + kMaxLastLabel;
      while (end < e && end < limit && InClass(p[end], kAlpha)) ++end;
      return end;
    }
    if (j == q + 1) return 0;
  }
}

// End of the run of white space that begins at a position, remembering the
// last run found so that repeated questions about one run cost nothing.
// Correct for questions in any order; linear overall when they move forward.
class SpaceRun {
 public:
  explicit SpaceRun(std::u16string_view text) : text_(text) {}
  std::size_t End(std::size_t x) {
    if (x >= from_ && x <= end_) return end_;
    std::size_t e = x;
    while (e < text_.size() && IsEcmaSpace(text_[e])) ++e;
    from_ = x;
    end_ = e;
    return e;
  }

 private:
  std::u16string_view text_;
  std::size_t from_ = 1;  // empty: from_ > end_
  std::size_t end_ = 0;
};

// End of the run of [^"<] units that begins at a position: the first double
// quote or "<" at or after it, or the text length. Cached like SpaceRun.
class NameRun {
 public:
  explicit NameRun(std::u16string_view text) : text_(text) {}
  std::size_t End(std::size_t x) {
    if (x >= from_ && x <= end_) return end_;
    std::size_t e = x;
    while (e < text_.size() && text_[e] != u'"' && text_[e] != u'<') ++e;
    from_ = x;
    end_ = e;
    return e;
  }

 private:
  std::u16string_view text_;
  std::size_t from_ = 1;
  std::size_t end_ = 0;
};

}  // namespace

bool IsAddressLocalUnit(char16_t c) { return InClass(c, kLocal); }

bool IsEcmaSpace(char16_t c) {
  if (c < 128) return (kClasses[c] & kSpace) != 0;
  switch (c) {
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::optional<AddressMatch> FindAddressPattern(std::u16string_view text) {
  // "@" belongs to neither class, so a match is a whole maximal run of local
  // characters ended by an "@", then a domain that matches after it. Every
  // start inside one run meets the same "@" and the same domain, so the run's
  // first unit (or a "<" just before it) is the leftmost start. Runs are
  // tried in order of their "@"; each unit is looked at a bounded number of
  // times.
  const char16_t* p = text.data();
  const std::size_t n = text.size();
  std::size_t at = 0;
  while ((at = text.find(u'@', at)) != std::u16string_view::npos) {
    std::size_t start = at;
    while (start > 0 && InClass(p[start - 1], kLocal)) --start;
    if (start < at) {
      if (const std::size_t end = MatchDomain(p, n, at + 1); end != 0) {
        AddressMatch m;
        m.angle = start > 0 && p[start - 1] == u'<';
        m.start = start;
        m.length = end - start;
        return m;
      }
    }
    ++at;
  }
  return std::nullopt;
}

std::optional<NameMatch> FindNamePattern(std::u16string_view text) {
  // For a start s, let P be the first unit after the white space at s.
  //
  // Whatever the first two parts take, group 2 is a run of [^"<] units that
  // starts at some g and is cut back greedily from the end E of the whole
  // [^"<] run at g. What may follow group 2 at its end r is either a quote,
  // white space and "<" (only possible when r = E and the unit at E is that
  // quote), or white space and "<" (only possible when the white space
  // reaches E and "<" stands at E; greedily r = E - 1). Which choice of \s*
  // and "? wins then depends on the unit at P:
  //   - a double quote: first group 1 = quote and group 2 from P + 1; else,
  //     if there is white space before P, group 2 = the single blank at P - 1
  //     when the quote at P is followed by white space and "<";
  //   - "<": group 2 = the blank at P - 2 when two or more blanks precede it;
  //   - any other unit: group 2 from P, as above;
  //   - the end of the text: no match from here or later.
  // When start s fails, every start up to P fails as well, so the search goes
  // on at P + 1. The run ends are cached, so the scan stays linear.
  const std::size_t n = text.size();
  SpaceRun lead(text);
  SpaceRun after_quote(text);
  NameRun names(text);

  // Quote at q followed by one or more white-space units and "<": returns the
  // end of the match (one past the "<"), or 0.
  auto quote_tail = [&](std::size_t q) -> std::size_t {
    if (q >= n || text[q] != u'"') return 0;
    const std::size_t f = after_quote.End(q + 1);
    return (f > q + 1 && f < n && text[f] == u'<') ? f + 1 : 0;
  };
  // Group 2 from g, with E the end of the [^"<] run at g (E > g).
  auto group_from = [&](std::size_t s, std::size_t g, std::size_t e,
                        bool quoted) -> std::optional<NameMatch> {
    NameMatch m;
    m.quoted = quoted;
    m.start = g;
    m.match_start = s;
    if (const std::size_t end = quote_tail(e); end != 0) {
      m.length = e - g;
      m.match_end = end;
      return m;
    }
    if (e < n && text[e] == u'<' && e >= g + 2 && IsEcmaSpace(text[e - 1])) {
      m.length = e - 1 - g;
      m.match_end = e + 1;
      return m;
    }
    return std::nullopt;
  };

  for (std::size_t s = 0; s < n;) {
    const std::size_t P = lead.End(s);
    if (P == n) break;
    const char16_t c = text[P];
    if (c == u'"') {
      const std::size_t g = P + 1;
      const std::size_t e = names.End(g);
      if (e > g) {
        if (auto m = group_from(s, g, e, true)) return m;
      }
      if (P > s) {
        if (const std::size_t end = quote_tail(P); end != 0) {
          return NameMatch{false, P - 1, 1, s, end};
        }
      }
    } else if (c == u'<') {
      if (P >= s + 2) return NameMatch{false, P - 2, 1, s, P + 1};
    } else {
      if (auto m = group_from(s, P, names.End(P), false)) return m;
    }
    s = P + 1;
  }
  return std::nullopt;
}

}  // namespace plk
