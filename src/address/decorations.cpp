#include "address/decorations.h"

#include <array>
#include <string_view>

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
};

// Applied in this order; every row until its pattern is gone.
constexpr std::array<Replacement, 16> kDecorations = {{
    {u"@@", u"@", Match::kExact, Count::kAll},
    {u"@#", u"@", Match::kExact, Count::kAll},
    {u"#@", u"@", Match::kExact, Count::kAll},
    {u"|@", u"@", Match::kExact, Count::kAll},
    {u"!@", u"@", Match::kExact, Count::kAll},
    {u"@LDP_NO_SPAM.", u"@", Match::kNoCase, Count::kAll},
    {u"@SPAM=DEATH.", u"@", Match::kNoCase, Count::kAll},
    {u"mailto:", u"", Match::kNoCase, Count::kAll},
    {u"&quot;", u"\"", Match::kNoCase, Count::kAll},
    {u"&gt;", u">", Match::kNoCase, Count::kAll},
    {u"&lt;", u"<", Match::kNoCase, Count::kAll},
    {u"&nbsp;", u"", Match::kNoCase, Count::kAll},
    {u"/font", u"", Match::kNoCase, Count::kAll},
    {u"/td", u"", Match::kNoCase, Count::kAll},
    {u"%20", u" ", Match::kNoCase, Count::kAll},
    {u"@subject=", u"?subject=", Match::kNoCase, Count::kAll},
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
    {u"_at_", u"@", Match::kNoCase, Count::kFirst},
    {u"_dot_", u".", Match::kNoCase, Count::kAll},
    {u"-dot-", u".", Match::kNoCase, Count::kAll},
    {u" [at] ", u"@", Match::kNoCase, Count::kFirst},
    {u"[at]", u"@", Match::kNoCase, Count::kFirst},
    {u" [dot] ", u".", Match::kNoCase, Count::kAll},
    {u"[dot]", u".", Match::kNoCase, Count::kAll},
}};

std::size_t Find(std::u16string_view text, const Replacement& row, std::size_t from) {
  return row.match == Match::kNoCase ? FindNoCase(text, row.pattern, from)
                                     : text.find(row.pattern, from);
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
  for (const Replacement& row : kDecorations) ApplyRow(text, row);
}

void RemoveFakeSuffix(std::u16string& text) {
  const bool closing = !text.empty() && text.back() == u'>';
  if (closing) text.pop_back();
  for (std::u16string_view suffix : kFakeSuffixes) {
    if (suffix.size() < text.size() && EndsWithNoCase(text, suffix)) {
      text.resize(text.size() - suffix.size());
      break;
    }
  }
  if (closing) text.push_back(u'>');
}

bool DecodeSpelledSeparators(std::u16string& line) {
  if (line.find(u'@') != std::u16string::npos) return false;
  bool replaced = false;
  for (const Replacement& row : kSpelledSeparators) replaced |= ApplyRow(line, row);
  return replaced;
}

}  // namespace plk
