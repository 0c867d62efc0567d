#include "address/decorations.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "address/unit_search.h"
#include "app/text.h"

namespace plk {
namespace {

enum class Match { kExact, kNoCase };
enum class Count { kFirst, kAll };

struct Replacement {
  std::u16string_view pattern;
  std::u16string_view replacement;  // never longer than the pattern
  Match match;
  Count count;
  // A unit of the pattern that has no other letter case: ASCII punctuation,
  // which no unit lower-cases to but itself. A text without it holds no
  // occurrence of the pattern in any letter case, so the row is skipped
  // without a search.
  char16_t anchor;
};

// Applied in this order; every row until its pattern is gone.
constexpr std::array<Replacement, 16> kDecorations = {{
    {u"@@", u"@", Match::kExact, Count::kAll, u'@'},
    {u"@#", u"@", Match::kExact, Count::kAll, u'#'},
    {u"#@", u"@", Match::kExact, Count::kAll, u'#'},
    {u"|@", u"@", Match::kExact, Count::kAll, u'|'},
    {u"!@", u"@", Match::kExact, Count::kAll, u'!'},
    {u"@LDP_NO_SPAM.", u"@", Match::kNoCase, Count::kAll, u'_'},
    {u"@SPAM=DEATH.", u"@", Match::kNoCase, Count::kAll, u'='},
    {u"mailto:", u"", Match::kNoCase, Count::kAll, u':'},
    {u"&quot;", u"\"", Match::kNoCase, Count::kAll, u'&'},
    {u"&gt;", u">", Match::kNoCase, Count::kAll, u'&'},
    {u"&lt;", u"<", Match::kNoCase, Count::kAll, u'&'},
    {u"&nbsp;", u"", Match::kNoCase, Count::kAll, u'&'},
    {u"/font", u"", Match::kNoCase, Count::kAll, u'/'},
    {u"/td", u"", Match::kNoCase, Count::kAll, u'/'},
    {u"%20", u" ", Match::kNoCase, Count::kAll, u'%'},
    {u"@subject=", u"?subject=", Match::kNoCase, Count::kAll, u'='},
}};

// Tried in this order; the longer ".nospam.please" forms come after ".nospam",
// which cannot match a text that ends in ".please".
constexpr std::array<std::u16string_view, 11> kFakeSuffixes = {
    u".yes",       u".this",     u".bounce",  u".no.more",       u".nospam",         u".no.spam",
    u".dont.spam", u".loopback", u".invalid", u".nospam.please", u".no.spam.please",
};

// The blank-framed forms come before the bare ones: otherwise "[at]" would
// take the brackets out of " [at] " and leave its blanks in the address.
constexpr std::array<Replacement, 7> kSpelledSeparators = {{
    {u"_at_", u"@", Match::kNoCase, Count::kFirst, u'_'},
    {u"_dot_", u".", Match::kNoCase, Count::kAll, u'_'},
    {u"-dot-", u".", Match::kNoCase, Count::kAll, u'-'},
    {u" [at] ", u"@", Match::kNoCase, Count::kFirst, u'['},
    {u"[at]", u"@", Match::kNoCase, Count::kFirst, u'['},
    {u" [dot] ", u".", Match::kNoCase, Count::kAll, u'['},
    {u"[dot]", u".", Match::kNoCase, Count::kAll, u'['},
}};

// Lower-cased last units of the fake suffixes: a text whose last unit (after
// a closing ">") lower-cases to none of them ends in no suffix.
constexpr std::u16string_view kFakeSuffixLastUnits = u"sedmk";

// The first occurrence of the row's pattern at or after `from`, as
// FindNoCase or find would answer. A case-insensitive occurrence holds the
// anchor exactly where the pattern has it (no other unit lower-cases to the
// anchor), so the search jumps from anchor to anchor and compares only there.
std::size_t Find(std::u16string_view text, const Replacement& row, std::size_t from) {
  if (row.match == Match::kExact) return FindText(text, row.pattern, from);
  const std::size_t length = row.pattern.size();
  const std::size_t k = row.pattern.find(row.anchor);
  if (from > text.size() || length > text.size()) return std::u16string_view::npos;
  for (std::size_t p = FindUnit(text, row.anchor, from + k); p != std::u16string_view::npos;
       p = FindUnit(text, row.anchor, p + 1)) {
    const std::size_t start = p - k;
    if (start + length > text.size()) break;
    if (EqualsNoCase(text.substr(start, length), row.pattern)) return start;
  }
  return std::u16string_view::npos;
}

// Applies one row in place. A row for all occurrences repeats until the
// pattern occurs nowhere in the text, searching again from the beginning
// after every replacement. Text before the replaced spot held no occurrence,
// so a new one can only begin up to pattern length - 1 units before it; the
// search restarts there, which finds the same occurrence as a search from the
// very beginning. Returns true when anything was replaced.
bool ApplyRow(std::u16string& text, const Replacement& row) {
  bool replaced = false;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = Find(text, row, from);
    if (at == std::u16string_view::npos) return replaced;
    text.replace(at, row.pattern.size(), row.replacement);
    replaced = true;
    if (row.count == Count::kFirst) return true;
    const std::size_t overlap = row.pattern.size() - 1;
    from = at > overlap ? at - overlap : 0;
  }
}

}  // namespace

void RemoveDecorations(std::u16string& text) {
  // No replacement writes an anchor unit that its own pattern did not hold
  // ("@@" leaves "@", "@subject=" leaves "="), so the set taken before the
  // first row stays a sound test for every later row: a unit absent at the
  // start stays absent.
  const AsciiUnitSet present(text);
  for (const Replacement& row : kDecorations) {
    if (present.Has(row.anchor)) ApplyRow(text, row);
  }
}

std::size_t FakeSuffixLength(std::u16string_view text) {
  if (!text.empty() && text.back() == u'>') text.remove_suffix(1);
  if (text.empty() ||
      kFakeSuffixLastUnits.find(ToLowerUnit(text.back())) == std::u16string_view::npos) {
    return 0;
  }
  for (std::u16string_view suffix : kFakeSuffixes) {
    if (suffix.size() < text.size() && EndsWithNoCase(text, suffix)) return suffix.size();
  }
  return 0;
}

void RemoveFakeSuffix(std::u16string& text) {
  const std::size_t cut = FakeSuffixLength(text);
  if (cut == 0) return;
  const bool closing = text.back() == u'>';
  if (closing) text.pop_back();
  text.resize(text.size() - cut);
  if (closing) text.push_back(u'>');
}

bool DecodeSpelledSeparators(std::u16string& line) {
  if (FindUnit(line, u'@') != std::u16string::npos) return false;
  const AsciiUnitSet present(line);
  bool replaced = false;
  for (const Replacement& row : kSpelledSeparators) {
    if (present.Has(row.anchor)) replaced |= ApplyRow(line, row);
  }
  return replaced;
}

}  // namespace plk
