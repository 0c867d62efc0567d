#include "address/deobfuscation.h"

#include <cstddef>
#include <string_view>
#include <vector>

#include "address/address_chars.h"
#include "address/address_line.h"
#include "address/parser.h"

namespace plk {
namespace {

constexpr char16_t kBlank = u' ';

constexpr char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; }

// Whether `word` (lower-case ASCII) stands at `i` of `s`, in any letter case.
bool WordAt(std::u16string_view s, std::size_t i, std::u16string_view word) {
  if (s.size() - i < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (LowerAscii(s[i + k]) != word[k]) return false;
  }
  return true;
}

constexpr char16_t ClosingOf(char16_t open) {
  return open == u'(' ? u')' : open == u'[' ? u']' : open == u'{' ? u'}' : 0;
}

// A written-out sign found in a line: the units [begin, end) it replaces.
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// "(word)", "[word]" or "{word}" at `i`, blanks allowed inside the brackets;
// the span ends after the closing bracket.
bool BracketedAt(std::u16string_view s, std::size_t i, std::u16string_view word, Span& span) {
  const char16_t close = ClosingOf(s[i]);
  if (close == 0) return false;
  std::size_t k = i + 1;
  while (k < s.size() && s[k] == kBlank) ++k;
  if (k >= s.size() || !WordAt(s, k, word)) return false;
  k += word.size();
  while (k < s.size() && s[k] == kBlank) ++k;
  if (k >= s.size() || s[k] != close) return false;
  span = {i, k + 1};
  return true;
}

// Widens `span` over the blanks on both sides.
Span WithBlanks(std::u16string_view s, Span span) {
  while (span.begin > 0 && s[span.begin - 1] == kBlank) --span.begin;
  while (span.end < s.size() && s[span.end] == kBlank) ++span.end;
  return span;
}

// The word at `i` standing alone between blanks, with a unit other than a
// blank on both sides of those blanks; the span covers the blanks.
bool BareWordAt(std::u16string_view s, std::size_t i, std::u16string_view word, Span& span) {
  if (i == 0 || s[i - 1] != kBlank || !WordAt(s, i, word)) return false;
  const std::size_t after = i + word.size();
  if (after >= s.size() || s[after] != kBlank) return false;
  span = WithBlanks(s, {i, after});
  return span.begin > 0 && span.end < s.size();
}

constexpr bool IsLabelChar(char16_t c) { return IsAsciiAlnum(c) || c == u'-'; }
constexpr bool IsAsciiLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// A top-level domain typed after a comma or after blanks: 2 to 24 ASCII
// letters from `i`, followed by neither a domain unit nor another comma. Its
// end, or 0.
std::size_t TopLevelAt(std::u16string_view s, std::size_t i) {
  std::size_t k = i;
  while (k < s.size() && IsAsciiLetter(s[k])) ++k;
  if (k - i < 2 || k - i > 24) return 0;
  // "example,com,org" is no domain with a mistyped dot.
  if (k < s.size() && (IsDomainChar(s[k]) || s[k] == u',')) return 0;
  return k;
}

// From `from` (just after the "@"), puts a "." for every written-out dot of
// the domain and for a comma or a blank-separated "." that stands for the
// domain's only dot. The positions of the dots put in go to `inserted`.
void RestoreDomainDots(std::u16string& s, std::size_t from, std::vector<std::size_t>& inserted) {
  std::size_t p = from;
  bool dotted = false;
  for (;;) {
    while (p < s.size() && (IsLabelChar(s[p]) || s[p] == u'.')) {
      dotted = dotted || s[p] == u'.';
      ++p;
    }
    if (p == from || p >= s.size() || s[p - 1] == u'.') return;
    std::size_t q = p;
    while (q < s.size() && s[q] == kBlank) ++q;
    if (q >= s.size()) return;
    Span span;
    bool found = false;
    if (BracketedAt(s, q, u"dot", span)) {
      span = WithBlanks(s, span);
      found = span.end < s.size() && IsLabelChar(s[span.end]);
    } else if (q > p && BareWordAt(s, q, u"dot", span)) {
      found = IsLabelChar(s[span.end]);
    } else if (!dotted && (s[q] == u'.' || (s[q] == u',' && q + 1 < s.size()))) {
      // "example,com" or "example .com": the domain's one dot, mistyped.
      std::size_t r = q + 1;
      if (s[q] == u'.') {
        while (r < s.size() && s[r] == kBlank) ++r;
      }
      if (TopLevelAt(s, r) != 0 && (s[q] == u',' || q > p || r > q + 1)) {
        span = {p, r};
        found = true;
      }
    }
    if (!found) return;
    s.replace(span.begin, span.end - span.begin, 1, u'.');
    inserted.push_back(span.begin);
    dotted = true;
    p = span.begin + 1;
  }
}

std::size_t CountAtSigns(std::u16string_view s) {
  std::size_t n = 0;
  for (char16_t c : s) n += c == u'@';
  return n;
}

// Whether `s` holds exactly one "@", a valid address that contains it and
// every inserted dot, and that address is no part of a longer word.
bool HoldsOneAddressAt(std::u16string_view s, std::size_t at,
                       const std::vector<std::size_t>& inserted) {
  if (CountAtSigns(s) != 1) return false;
  AddressLine record;
  if (!ParseLine(s, record, nullptr)) return false;
  const std::size_t begin = record.address_offset;
  const std::size_t end = begin + record.address_length;
  if (IsCutFromWord(s, begin, end) || at < begin || at >= end) return false;
  for (const std::size_t dot : inserted) {
    if (dot < begin || dot >= end) return false;
  }
  return true;
}

// The line with the written-out at sign `span` made an "@" and the domain's
// dots restored; empty when that gives no line with one address there.
std::u16string Rewritten(std::u16string_view line, Span span) {
  std::u16string s;
  s.reserve(line.size());
  s.append(line.substr(0, span.begin));
  s.push_back(u'@');
  s.append(line.substr(span.end));
  std::vector<std::size_t> inserted;
  RestoreDomainDots(s, span.begin + 1, inserted);
  if (!HoldsOneAddressAt(s, span.begin, inserted)) s.clear();
  return s;
}

// A line without "@": the one written-out at sign that gives an address.
bool RestoreAtSign(std::u16string& line) {
  std::vector<Span> bracketed;
  std::vector<Span> bare;
  for (std::size_t i = 0; i < line.size(); ++i) {
    Span span;
    if (BracketedAt(line, i, u"at", span)) {
      span = WithBlanks(line, span);
      if (span.begin > 0 && span.end < line.size()) bracketed.push_back(span);
    } else if (bracketed.empty() && BareWordAt(line, i, u"at", span)) {
      bare.push_back(span);
    }
  }
  std::u16string found;
  for (const Span span : bracketed.empty() ? bare : bracketed) {
    std::u16string candidate = Rewritten(line, span);
    if (candidate.empty()) continue;
    if (!found.empty()) return false;  // two ways to read the line: neither is taken
    found = std::move(candidate);
  }
  if (found.empty()) return false;
  line = std::move(found);
  return true;
}

}  // namespace

bool Deobfuscate(std::u16string& line) {
  if (line.size() > kMaxLineLength) return false;
  const std::size_t at_signs = CountAtSigns(line);
  if (at_signs == 0) return RestoreAtSign(line);
  if (at_signs != 1) return false;
  std::u16string s = line;
  std::vector<std::size_t> inserted;
  const std::size_t at = s.find(u'@');
  RestoreDomainDots(s, at + 1, inserted);
  if (inserted.empty() || !HoldsOneAddressAt(s, at, inserted)) return false;
  line = std::move(s);
  return true;
}

}  // namespace plk
