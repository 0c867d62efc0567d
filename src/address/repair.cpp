#include "address/repair.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

#include "address/address_chars.h"
#include "address/unit_search.h"
#include "app/text.h"

// The repair runs four stages in order:
//   A  RepairAngleBrackets   - reduce doubled or stray "<" ">" to one pair or none;
//   B  LocateAddress         - find the "@" to work around and the span of the address;
//   C  RepairAroundAtSign    - only when B found an address;
//   D  TidyUp                - always.
//
// Every rule that deletes or blanks units next to the address looks at the
// unit the address would lose first: when that is a letter or digit (of any
// script - only units from U+0080 up can be, as every ASCII letter and digit
// is an address character), the address goes on in characters the repair
// does not know, and cutting it there would make another mailbox out of it.
// The repair then stops and answers false.
//
// Positions index into w. The end of text is position w.size(): reading there
// yields kEnd through UnitAt(), and no code indexes past it. Embedded U+0000
// units are ordinary characters; only w.size() ends the text.

namespace plk {
namespace {

using Pos = std::size_t;
using SignedPos = std::ptrdiff_t;  // for walks that may end at -1

constexpr char16_t kEnd = 0;  // what lies at the end of text
constexpr char16_t kBlank = u' ';
constexpr char16_t kTab = u'\t';

// The unit at `i`, or kEnd at and beyond the end of text.
char16_t UnitAt(const std::u16string& w, Pos i) { return i < w.size() ? w[i] : kEnd; }

bool IsAngle(char16_t c) { return c == u'<' || c == u'>'; }

// Characters deleted from a domain that has no dot yet: URL and markup
// punctuation, every control and ASCII punctuation up to ",", and everything
// from "{" up (which includes all non-ASCII units).
bool IsJunk(char16_t c) {
  if (c >= 1 && c <= 44) return true;
  if (c >= 123) return true;
  return std::u16string_view(u"/:;<=>?@\\^_`").find(c) != std::u16string_view::npos;
}

bool IsParenthesis(char16_t c) { return c == u'(' || c == u')'; }
bool IsParenthesisOrBrace(char16_t c) { return c == u'(' || c == u')' || c == u'{' || c == u'}'; }

// ---------------------------------------------------------------------------
// The bracket scan shared by stages A, B and D.

struct BracketScan {
  Pos lt_count = 0;
  Pos gt_count = 0;
  Pos lt = 0;  // last "<" met before the pair closed (0 when none)
  Pos gt = 0;  // first ">" that closes an open "<" (0 when none)
  Pos at = 0;  // last "@" met inside the open pair (0 when none)
};

// Walks w[0, n) with a state that starts before any pair, becomes inside at
// each "<" met before the pair closed, and after at the first ">" met inside.
BracketScan ScanBrackets(const std::u16string& w, Pos n) {
  enum class State { kBefore, kInside, kAfter };
  State state = State::kBefore;
  BracketScan scan;
  n = std::min(n, w.size());
  // Most texts hold no angle bracket at all; two quick searches tell.
  const std::u16string_view text(w.data(), n);
  if (FindUnit(text, u'<') == std::u16string_view::npos &&
      FindUnit(text, u'>') == std::u16string_view::npos) {
    return scan;
  }
  for (Pos i = 0; i < n; ++i) {
    const char16_t c = w[i];
    if (c == u'<') {
      ++scan.lt_count;
      if (state != State::kAfter) {
        scan.lt = i;
        state = State::kInside;
      }
    } else if (c == u'>') {
      ++scan.gt_count;
      if (state == State::kInside) {
        scan.gt = i;
        state = State::kAfter;
      }
    } else if (c == u'@' && state == State::kInside) {
      scan.at = i;
    }
  }
  return scan;
}

bool HasAtSignIn(const std::u16string& w, Pos from, Pos to) {
  to = std::min(to, w.size());
  for (Pos i = from; i < to; ++i) {
    if (w[i] == u'@') return true;
  }
  return false;
}

void BlankOut(std::u16string& w, Pos from, Pos to) {
  to = std::min(to, w.size());
  for (Pos i = from; i < to; ++i) w[i] = kBlank;
}

// Deletes every unit of w[begin, end) that `is_bracket` accepts, the way a
// left-to-right walk that deletes in place does it: the unit that slides into
// the place of a deleted one is not itself tested, so of two adjacent
// brackets only the first goes. Returns how many units were deleted.
Pos DeleteBracketsSlidingIn(std::u16string& w, Pos begin, Pos end, bool (*is_bracket)(char16_t)) {
  end = std::min(end, w.size());
  if (begin >= end) return 0;
  Pos out = begin;
  Pos in = begin;
  while (in < end) {
    if (is_bracket(w[in])) {
      ++in;                              // deleted
      if (in < end) w[out++] = w[in++];  // slid in, kept untested
    } else {
      w[out++] = w[in++];
    }
  }
  const Pos deleted = end - out;
  w.erase(out, deleted);
  return deleted;
}

// ---------------------------------------------------------------------------
// Stage A: first bracket scan.

// A1: `"<name>"<address>` - the quoted name was also bracketed; drop the
// inner pair. Returns true when it applied.
bool UnbracketQuotedName(std::u16string& w, const BracketScan& scan) {
  if (scan.gt_count != 2 || scan.lt_count != 2 || scan.lt != 1) return false;
  if (UnitAt(w, 0) != u'"' || UnitAt(w, scan.gt + 1) != u'"') return false;
  // gt > lt = 1, so deleting the ">" first leaves the "<" where it was.
  w.erase(scan.gt, 1);
  w.erase(1, 1);
  return true;
}

// A2: two or more "<" or ">" - keep one pair around the address. Returns
// false when no pair closed (gt = 0) and the lone-bracket rule should run.
bool KeepOneBracketPair(std::u16string& w, const BracketScan& scan) {
  if (scan.gt == 0) return false;
  const Pos k = w.find(u'<');
  if (k == std::u16string::npos) return true;  // a closed pair implies a "<"

  // The first pair already holds the address: blank what leads up to it and
  // drop what follows it.
  if (scan.lt < scan.gt && HasAtSignIn(w, scan.lt, scan.gt)) {
    if (k < scan.lt) BlankOut(w, k, scan.lt);
    if (scan.gt + 1 < w.size()) w.resize(scan.gt + 1);
    return true;
  }

  // Otherwise bracket the first address after the first "<": j is the first
  // bracket or end after its "@", m the nearest bracket back from the "@" + 1.
  const Pos at = w.find(u'@', k);
  if (at == std::u16string::npos) return true;
  Pos j = at + 1;
  while (j < w.size() && !IsAngle(w[j])) ++j;
  Pos m = std::min(at + 1, w.size());
  while (m > 0 && !IsAngle(UnitAt(w, m))) --m;

  const bool j_is_bracket = IsAngle(UnitAt(w, j));
  const bool m_is_bracket = IsAngle(UnitAt(w, m));
  if (j_is_bracket && m_is_bracket) {
    w[j] = u'>';
    w.resize(j + 1);
    w[m] = u'<';  // m <= at + 1 <= j
  } else {
    if (j_is_bracket) w.resize(j);
    if (m_is_bracket && m < w.size()) w[m] = kBlank;
  }
  // Blank the text from the first "<" up to m, the old name; position 0 stays.
  BlankOut(w, std::max<Pos>(k, 1), m);
  return true;
}

// A3: exactly one angle bracket. After the address it is cut off with the
// junk before it; anywhere else it is deleted. Returns false, with w
// unchanged, when the junk's first unit, the one next to the address, is a
// letter or digit.
bool RemoveLoneBracket(std::u16string& w, const BracketScan& scan) {
  const bool one_bracket =
      (scan.lt_count == 0 && scan.gt_count == 1) || (scan.gt_count == 0 && scan.lt_count == 1);
  if (!one_bracket) return true;
  const Pos b = w.find_first_of(u"<>");
  if (b == std::u16string::npos) return true;
  const bool follows_address =
      w.find(u'@', b) == std::u16string::npos && w.find(u'@') != std::u16string::npos;
  if (follows_address) {
    Pos end = b;
    while (end > 0 && !IsDomainChar(w[end - 1])) --end;
    if (end < b && IsLetterOrDigit(w[end])) return false;
    w.resize(end);
  } else {
    w.erase(b, 1);
  }
  return true;
}

bool RepairAngleBrackets(std::u16string& w) {
  const BracketScan scan = ScanBrackets(w, w.size());
  if (UnbracketQuotedName(w, scan)) return true;
  if (scan.gt_count >= 2 || scan.lt_count >= 2) {
    if (KeepOneBracketPair(w, scan)) return true;
  }
  return RemoveLoneBracket(w, scan);
}

// ---------------------------------------------------------------------------
// Stage B: second bracket scan; where is the address?

// The "@" to repair around, the end of the address (its ">" or the blank,
// tab or end after it) and the position before which nothing is blanked.
struct AtSite {
  Pos at = 0;
  Pos e = 0;
  SignedPos limit = -1;
};

// B1: one "<" and one ">". Parentheses inside the pair go when there are two
// or more of each.
std::optional<AtSite> LocateBracketedAddress(std::u16string& w, const BracketScan& scan) {
  Pos gt = scan.gt;
  Pos at = scan.at;
  if (gt > scan.lt) {
    Pos open = 0;
    Pos close = 0;
    for (Pos i = scan.lt + 1; i < gt && i < w.size(); ++i) {
      if (w[i] == u'(') ++open;
      if (w[i] == u')') ++close;
    }
    if (open == close && open > 1) {
      gt -= DeleteBracketsSlidingIn(w, scan.lt + 1, gt, IsParenthesis);
      // The "@" inside the pair moved with the deletions; find it again.
      for (Pos i = scan.lt + 1; i < gt; ++i) {
        if (w[i] == u'@') at = i;
      }
    }
  }
  if (gt == 0 || at == 0 || gt >= w.size()) return std::nullopt;
  return AtSite{at, gt, static_cast<SignedPos>(scan.lt)};
}

// B2: no angle brackets. Parentheses and braces go when they pair up two or
// more times; then the single "@" gives the address, which ends at the first
// blank or tab after its domain and is limited by the blank before the word
// in front of it.
std::optional<AtSite> LocateBareAddress(std::u16string& w) {
  Pos opens = 0;
  Pos closes = 0;
  for (const char16_t c : w) {  // without branches, so that it vectorises
    opens += static_cast<Pos>((c == u'(') | (c == u'{'));
    closes += static_cast<Pos>((c == u')') | (c == u'}'));
  }
  if (opens == closes && opens > 1) {
    DeleteBracketsSlidingIn(w, 0, w.size(), IsParenthesisOrBrace);
  }
  const Pos n = w.size();

  Pos at_count = 0;
  Pos at = 0;
  for (Pos i = 0; i < n; ++i) {
    if (w[i] == u'@') {
      ++at_count;
      at = i;
    }
  }
  if (at_count != 1 || at == 0 || at + 1 >= n) return std::nullopt;

  Pos e = at + 1;
  while (e < n && w[e] == kBlank) ++e;
  while (e < n && w[e] != kBlank && w[e] != kTab) ++e;

  SignedPos limit = static_cast<SignedPos>(at) - 1;
  while (limit >= 0 && w[limit] == kBlank) --limit;
  while (limit >= 0 && w[limit] != kBlank) --limit;
  return AtSite{at, e, limit};
}

std::optional<AtSite> LocateAddress(std::u16string& w) {
  const BracketScan scan = ScanBrackets(w, w.size());
  if (scan.gt_count == 1 && scan.lt_count == 1) return LocateBracketedAddress(w, scan);
  if (scan.gt_count == 0 && scan.lt_count == 0) return LocateBareAddress(w);
  return std::nullopt;  // B3: brackets that stage A could not sort out
}

// ---------------------------------------------------------------------------
// Stage C: around the at sign. Invariant on entry and after every step:
// at < e <= w.size(), w[at] is "@", and w[e] is not a domain character (it is
// the ">" of the pair, a blank, a tab or the end of text).

// Steps 1 and 2: "john @ example.org" -> "john@example.org".
void DeleteBlanksAroundAtSign(std::u16string& w, AtSite& site) {
  Pos after = site.at + 1;
  Pos run_end = after;
  while (run_end < site.e && w[run_end] == kBlank) ++run_end;
  w.erase(after, run_end - after);
  site.e -= run_end - after;

  Pos run_start = site.at;
  while (run_start > 0 && w[run_start - 1] == kBlank) --run_start;
  const Pos before = site.at - run_start;
  w.erase(run_start, before);
  site.at -= before;
  site.e -= before;
}

// Whether `text` holds a letter or digit that is no domain character, one
// that the domain rules would delete.
bool HasDeletableLetterOrDigit(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char16_t c) { return !IsDomainChar(c) && IsLetterOrDigit(c); });
}

// Steps 3 and 4: the domain is the run of domain characters after the "@".
// Junk glued into a domain without a dot is deleted; after a domain with a dot
// the rest up to e is blanked, after one without a dot every non-domain
// character up to e is deleted. Returns false when a letter or digit would be
// deleted, or would be the first unit blanked.
bool CleanDomain(std::u16string& w, AtSite& site) {
  Pos d = site.at + 1;
  Pos dots = 0;
  while (d < w.size() && IsDomainChar(w[d])) {
    if (w[d] == u'.') ++dots;
    ++d;
  }
  if (dots == 0) {
    Pos junk_end = d;
    while (junk_end < site.e && IsJunk(w[junk_end])) ++junk_end;
    if (HasDeletableLetterOrDigit(std::u16string_view(w).substr(d, junk_end - d))) return false;
    w.erase(d, junk_end - d);
    site.e -= junk_end - d;
    while (d < w.size() && IsDomainChar(w[d])) ++d;
  }

  const bool domain_has_dot =
      std::u16string_view(w).substr(site.at, d - site.at).find(u'.') != std::u16string_view::npos;
  if (domain_has_dot) {
    if (d < site.e && d < w.size() && IsLetterOrDigit(w[d])) return false;
    BlankOut(w, d, site.e);
  } else {
    // Deleting w[d] and stepping over the domain characters that slide in,
    // until d reaches e, keeps exactly the domain characters of [d, e).
    const Pos end = std::min(site.e, w.size());
    if (d < end && HasDeletableLetterOrDigit(std::u16string_view(w).substr(d, end - d))) {
      return false;
    }
    Pos out = d;
    for (Pos in = d; in < end; ++in) {
      if (IsDomainChar(w[in])) w[out++] = w[in];
    }
    w.erase(out, end - out);
    site.e = out;
  }
  return true;
}

// Step 5: "mailto:john@..." -> "       john@...". Everything from the first
// non-local-part character before the "@" down to (not including) limit is
// blanked. Returns false, blanking nothing, when that character is a letter
// or digit ("jürgen@..." would become "rgen@...").
bool BlankOutLocalPartPrefix(std::u16string& w, const AtSite& site) {
  SignedPos p = static_cast<SignedPos>(site.at) - 1;
  while (p >= 0 && IsLocalPartChar(w[p])) --p;
  if (p > site.limit && p >= 0 && IsLetterOrDigit(w[p])) return false;
  for (; p > site.limit && p >= 0; --p) w[p] = kBlank;
  return true;
}

// Step 6: "example.comJohn" -> "example.com    ". The last dot before the
// first blank of the address decides; text after a .com, .net or .org is
// blanked up to a blank or e.
void BlankOutTextGluedToZone(std::u16string& w, const AtSite& site) {
  const Pos end = std::min(site.e, w.size());
  Pos r = std::u16string::npos;
  for (Pos p = site.at + 1; p < end && w[p] != kBlank; ++p) {
    if (w[p] == u'.') r = p;
  }
  if (r == std::u16string::npos) return;
  std::u16string zone;
  for (Pos p = r + 1; p < w.size() && p <= r + 3; ++p) zone.push_back(ToLowerUnit(w[p]));
  if (zone != u"com" && zone != u"net" && zone != u"org") return;
  for (Pos p = r + 4; p < end && w[p] != kBlank; ++p) w[p] = kBlank;
}

// Step 7: trailing "-", "." and blanks of the address are deleted. e stands
// on what ends the address (its ">", the blank or tab after a bare address,
// or the end of text), so the walk starts one back from it; deleting at e
// itself would glue the next word onto the domain.
void DeleteTrailingMarks(std::u16string& w, AtSite& site) {
  Pos e = std::min(site.e, w.size());
  const char16_t end_char = UnitAt(w, e);
  if (end_char == u'>' || end_char == kBlank || end_char == kTab || e == w.size()) {
    if (e == 0) return;
    --e;
  }
  // w[at] is "@", so the run stops above it.
  Pos run_start = e + 1;
  while (run_start > site.at + 1) {
    const char16_t c = w[run_start - 1];
    if (c != u'-' && c != u'.' && c != kBlank) break;
    --run_start;
  }
  if (run_start <= e) w.erase(run_start, e + 1 - run_start);
  site.e = run_start > 0 ? run_start - 1 : 0;
}

bool RepairAroundAtSign(std::u16string& w, AtSite site) {
  DeleteBlanksAroundAtSign(w, site);
  if (!CleanDomain(w, site) || !BlankOutLocalPartPrefix(w, site)) return false;
  BlankOutTextGluedToZone(w, site);
  DeleteTrailingMarks(w, site);
  return true;
}

// ---------------------------------------------------------------------------
// Stage D: final tidy.

// Step 1 (CollapseBlanks): replacing runs of four blanks by one until none is
// left and then pairs by one until none is left ends with every run of blanks
// one long.

// Step 2.
void DeleteLeadingBlanks(std::u16string& w) {
  Pos n = 0;
  while (n < w.size() && w[n] == kBlank) ++n;
  w.erase(0, n);
}

// Step 3: trailing blanks, "-" and "." go; the first character always stays.
void DeleteTrailingBlanksAndMarks(std::u16string& w) {
  while (w.size() > 1) {
    const char16_t c = w.back();
    if (c != kBlank && c != u'-' && c != u'.') break;
    w.pop_back();
  }
}

// Step 4: with one pair around an address, the blanks after the domain and
// between the local part and what precedes it go; a lone ">" goes.
void TightenBracketedAddress(std::u16string& w) {
  const BracketScan scan = ScanBrackets(w, w.size());
  if (scan.lt_count == 1 && scan.gt_count == 1 && scan.gt != 0 && scan.at != 0) {
    Pos p = scan.at + 1;
    while (p < w.size() && w[p] != kBlank && w[p] != u'>') ++p;
    if (p < w.size() && w[p] == kBlank) {
      Pos q = p;
      while (q < w.size() && w[q] == kBlank) ++q;
      w.erase(p, q - p);
    }

    Pos u = scan.at - 1;
    while (u > 0 && w[u] != kBlank && w[u] != u'<') --u;
    if (u > 0 && w[u] == kBlank) {
      Pos v = u;
      while (v > 0 && w[v] == kBlank) --v;
      if (v != u) w.erase(v + 1, u - v);
    }
  } else if (scan.lt_count == 0 && scan.gt_count == 1) {
    w.erase(w.find(u'>'), 1);
  }
}

// Step 5: "John<john@...>" -> "John <john@...>". This is the one insertion.
void SeparateNameFromBracket(std::u16string& w) {
  const Pos lt = w.find(u'<', 1);
  if (lt != std::u16string::npos && w[lt - 1] != kBlank) w.insert(lt, 1, kBlank);
}

void TidyUp(std::u16string& w) {
  CollapseBlanks(w);
  DeleteLeadingBlanks(w);
  DeleteTrailingBlanksAndMarks(w);
  TightenBracketedAddress(w);
  SeparateNameFromBracket(w);
}

}  // namespace

bool RepairStructure(std::u16string& w) {
  if (!w.empty()) {
    if (!RepairAngleBrackets(w)) return false;
    const std::optional<AtSite> site = LocateAddress(w);
    if (site && !RepairAroundAtSign(w, *site)) return false;
  }
  TidyUp(w);
  return true;
}

}  // namespace plk
