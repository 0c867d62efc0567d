#include "address/recovery.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "address/address_chars.h"
#include "address/address_pattern.h"
#include "address/decorations.h"
#include "address/repair.h"
#include "address/unit_search.h"
#include "app/text.h"

// One pass runs the rules below in this order:
//
//   whole line   RemoveCustomSubstring, CutWebAddressAfterMail,
//                DecodeEncodedAtSign, MoveAddressIntoBrackets (may restart),
//                ChooseWorkingText (picks the working text W)
//   W            SplitSeparatedAddresses, RemoveDecorations,
//                RemoveFakeSuffix, CollapseBlanks
//   whole line   DecodeSpelledSeparators (may restart)
//   W            RepairStructure
//   whole line   only when nothing asked for a restart:
//                DropRepeatedAddresses, CutSubject,
//                AddMailboxToBareDomain (may restart)
//
// W is a tail of the line: everything from the index ChooseWorkingText
// returns. The rules on W work on a copy that is spliced back over the tail.
// The index stays fixed for the whole pass, like a pointer into the line; a
// line that became shorter than the index has an empty W.

namespace plk {
namespace {

using Pos = std::size_t;
constexpr Pos kNone = std::u16string::npos;

// The rewrites that build a new line (the name-and-address form, the mailbox
// before a bare domain) work in buffers of this many units, terminator
// included; a result that would not fit is not made.
constexpr std::size_t kWorkBufferUnits = 300;

constexpr char16_t kBlank = u' ';

bool AllDomainChars(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), IsDomainChar);
}

// A host name as the mailbox rule accepts it: longer than three units, with
// a dot, nothing but domain characters.
bool LooksLikeDomain(std::u16string_view text) {
  return text.size() > 3 && text.find(u'.') != std::u16string_view::npos && AllDomainChars(text);
}

bool Contains(std::u16string_view text, char16_t c) {
  return text.find(c) != std::u16string_view::npos;
}

// ---------------------------------------------------------------------------
// Whole line, before the working text is chosen.

// Deletes every occurrence of the user's custom text, including those that
// a deletion forms ("aabb" loses "ab" twice). One left-to-right sweep: the
// kept text never holds an occurrence, so the next one to delete is the first
// to end, which, all occurrences being of one length, is also the first to
// begin - the one a search from the beginning would find.
void RemoveCustomSubstring(std::u16string& line, const RecoveryOptions& options) {
  if (!options.remove_custom || options.custom.empty()) return;
  const std::u16string_view custom(options.custom);
  if (FindText(line, custom) == kNone) return;
  Pos kept = 0;
  for (Pos in = 0; in < line.size(); ++in) {
    line[kept++] = line[in];
    if (kept >= custom.size() &&
        std::u16string_view(line).substr(kept - custom.size(), custom.size()) == custom) {
      kept -= custom.size();
    }
  }
  line.resize(kept);
}

// "john@example.org http://www.example.org/" -> "john@example.org". A web
// address (the first of "http", "www." or "://" that occurs at all) after the
// only at sign ends the line right after the domain, keeping a ">" or quote
// that closes it. Returns false, cutting nothing, when the domain goes on in
// a letter or digit that is no domain character.
bool CutWebAddressAfterMail(std::u16string& line) {
  Pos web = FindText(line, u"http");
  if (web == kNone) web = FindText(line, u"www.");
  if (web == kNone) web = FindText(line, u"://");
  if (web == kNone) return true;
  const Pos at = FindUnit(line, u'@');
  if (at == kNone || at > web || FindUnit(line, u'@', web) != kNone) return true;
  Pos end = at + 1;
  while (end < line.size() && IsDomainChar(line[end])) ++end;
  if (end - (at + 1) <= 3) return true;
  if (end < line.size() && IsLetterOrDigit(line[end])) return false;
  while (end < line.size() && (line[end] == u'>' || line[end] == u'"')) ++end;
  line.resize(end);
  return true;
}

// Where the first "<" and the first "@" of the line are, and the first "@"
// after that "<" (each kNone when absent).
struct BracketSites {
  Pos lt = kNone;
  Pos at = kNone;
  Pos at_in_brackets = kNone;
};

// "John <john%40example.org>" -> "John <john@example.org>": inside brackets
// without an at sign, the first "%40" becomes one.
BracketSites DecodeEncodedAtSign(std::u16string& line) {
  BracketSites sites;
  sites.lt = FindUnit(line, u'<');
  sites.at = FindUnit(line, u'@');
  if (sites.lt == kNone) return sites;
  if (FindUnit(line, u'@', sites.lt + 1) == kNone) {
    const Pos encoded = FindText(line, u"%40", sites.lt + 1);
    if (encoded != kNone) {
      line.replace(encoded, 3, u"@");
      sites.at = FindUnit(line, u'@');
    }
  }
  sites.at_in_brackets = FindUnit(line, u'@', sites.lt + 1);
  return sites;
}

// The text after the "<" without its trailing ">" and blanks. With
// `keep_first` the first unit is never removed.
std::u16string_view NameInBrackets(std::u16string_view after_lt, bool keep_first) {
  const Pos floor = keep_first && !after_lt.empty() ? 1 : 0;
  Pos end = after_lt.size();
  while (end > floor && (after_lt[end - 1] == u'>' || after_lt[end - 1] == kBlank)) --end;
  return after_lt.substr(0, end);
}

// The text before the "<" without trailing blanks, quotes and apostrophes,
// then without leading quotes and apostrophes.
std::u16string_view AddressBeforeBrackets(std::u16string_view before_lt) {
  Pos end = before_lt.size();
  while (end > 0 && std::u16string_view(u" \"'").find(before_lt[end - 1]) != kNone) --end;
  Pos begin = 0;
  while (begin < end && (before_lt[begin] == u'"' || before_lt[begin] == u'\'')) ++begin;
  return before_lt.substr(begin, end - begin);
}

// "john@example.org <John Smith>" -> "\"John Smith\" <john@example.org>": the
// address stands in front of the brackets and the name (or a truncated copy
// of the address) inside them. Returns true when the line was rewritten.
bool MoveAddressIntoBrackets(std::u16string& line, const BracketSites& sites) {
  if (sites.lt == kNone || sites.at == kNone || sites.at > sites.lt) return false;
  if (line.size() >= kWorkBufferUnits) return false;
  const std::u16string_view text(line);
  const std::u16string_view address = AddressBeforeBrackets(text.substr(0, sites.lt));
  const std::u16string_view after_lt = text.substr(sites.lt + 1);

  std::u16string_view name;
  bool rewrite = false;
  if (sites.at_in_brackets == kNone) {
    // Nothing like an address inside the brackets: a name.
    name = NameInBrackets(after_lt, /*keep_first=*/true);
    rewrite = address.size() > 4;
  } else {
    // A truncated copy of the address in front: its domain stops before the
    // first dot that the address in front has.
    const Pos dot = text.find(u'.', sites.at + 1);
    const bool truncated_copy =
        text.find(u'.', sites.at_in_brackets + 1) == kNone && dot != kNone && dot < sites.lt;
    if (truncated_copy) {
      name = NameInBrackets(after_lt, /*keep_first=*/false);
      rewrite = address.size() > 4 && name.size() < address.size() &&
                address.find(name) != std::u16string_view::npos;
    }
  }
  if (!rewrite) return false;

  std::u16string rewritten;
  if (name.empty()) {
    rewritten = address;
  } else {
    rewritten.reserve(name.size() + address.size() + 5);
    rewritten.append(u"\"").append(name).append(u"\" <").append(address).append(u">");
  }
  for (Pos p = rewritten.find(u"%20"); p != kNone; p = rewritten.find(u"%20", p)) {
    rewritten.replace(p, 3, 1, kBlank);
  }
  line = std::move(rewritten);
  return true;
}

// Chooses the working text W and returns the index where it starts. A line
// that begins (after blanks) with a quoted name works on the text after the
// name; a quoted address becomes the whole line; a quoted local part loses
// its quotes. Every other line is W as a whole.
Pos ChooseWorkingText(std::u16string& line) {
  const Pos open = line.find_first_not_of(kBlank);
  if (open == kNone || line[open] != u'"') return 0;
  const Pos close = FindUnit(line, u'"', open + 1);
  if (close != kNone && close + 1 < line.size() && line[close + 1] == kBlank) {
    if (FindUnit(line, u'@', close) == kNone && FindUnit(line, u'@') != kNone) {
      // "\"john@example.org\" more text" -> "john@example.org".
      line.resize(close);
      line.erase(open, 1);
      return line.size();
    }
    return close + 2;
  }
  // "\"john\"@example.org" -> "john@example.org". The quote before the "@"
  // is looked for after the opening quote: "\"@example.org" has no quoted
  // local part, and deleting the opening quote twice would delete the "@".
  const Pos quote_at = FindText(line, u"\"@", open + 1);
  if (quote_at != kNone && FindUnit(line, u'@', quote_at + 2) == kNone) {
    line.erase(quote_at, 1);
    line.erase(open, 1);
    return open;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The working text.

// True when the ";" at `semicolon` ends one of the HTML entities that the
// decoration removal decodes later ("&quot;", "&gt;", "&lt;", "&nbsp;").
bool EndsEntity(std::u16string_view w, Pos semicolon) {
  static constexpr std::array<std::u16string_view, 4> kEntities = {u"&quot;", u"&gt;", u"&lt;",
                                                                   u"&nbsp;"};
  const std::u16string_view head = w.substr(0, semicolon + 1);
  return std::any_of(kEntities.begin(), kEntities.end(),
                     [head](std::u16string_view entity) { return EndsWithNoCase(head, entity); });
}

// The first ";" that separates (not the end of an entity), else the first ",".
Pos FindSeparator(std::u16string_view w) {
  for (Pos p = FindUnit(w, u';'); p != kNone; p = FindUnit(w, u';', p + 1)) {
    if (!EndsEntity(w, p)) return p;
  }
  return FindUnit(w, u',');
}

// Two parts separated by ";" or "," with an at sign after the separator: keep
// the part that holds the address. A short first part or a quoted name in
// front gives way to the second part; a long description in front of a short
// address keeps its first unit (a bracket or quote) in front of the address,
// but never a letter or digit, which would become part of the address;
// otherwise the first part stays, unless it holds no at sign at all
// ("Smith, John <john@...>"), in which case the second part stays.
void SplitSeparatedAddresses(std::u16string& w) {
  const Pos separator = FindSeparator(w);
  if (separator == kNone || FindUnit(w, u'@', separator + 1) == kNone) return;
  const std::u16string second = w.substr(separator + 1);
  w.resize(separator);
  const std::size_t first_length = w.size();
  const std::size_t second_length = second.size();
  const bool first_quoted = Contains(w, u'"');
  const bool second_quoted = Contains(second, u'"');

  const bool either_long = second_length >= 5 || first_length <= 5;
  if (first_length < 5 && second_length > 5) {
    w = second;
  } else if (either_long && first_quoted && !second_quoted) {
    w = second;
  } else if (either_long && (!second_quoted || first_quoted) && first_length > 20 &&
             second_length < 20) {
    // A unit that could join the local part of the address is not kept, nor
    // a letter or digit of another script, which would be glued to it.
    w.resize(IsAddressLocalUnit(w.front()) || IsLetterOrDigit(w.front()) ? 0 : 1);
    w += second;
  } else if (!Contains(w, u'@')) {
    w = second;
  }
  if (!w.empty() && w.front() == u'<' && w.back() != u'>') w.push_back(u'>');
}

void CleanWorkingText(std::u16string& w) {
  SplitSeparatedAddresses(w);
  RemoveDecorations(w);
  RemoveFakeSuffix(w);
  CollapseBlanks(w);
}

// Runs `edit` on the tail of the line from `start` (clamped to the line) and
// puts the result back in its place. `w` is a reusable buffer; a tail that is
// the whole line is edited in place.
template <typename Edit>
void EditTail(std::u16string& line, Pos start, std::u16string& w, Edit edit) {
  if (start == 0) {
    edit(line);
    return;
  }
  start = std::min(start, line.size());
  w.assign(line, start);
  edit(w);
  line.replace(start, kNone, w);
}

// ---------------------------------------------------------------------------
// Whole line, after the repair, when no rule asked for another pass.

// Two or more at signs and no angle brackets: an address written twice.
// "jane@example.org john@example.org" keeps its last word when that word's
// "@domain" occurred earlier; "john@example.orgjane@example.org" ends after
// the first occurrence of the last "@domain".
void DropRepeatedAddresses(std::u16string& line) {
  const std::size_t at_signs = CountUnit(line, u'@');
  const bool brackets = FindUnit(line, u'<') != kNone || FindUnit(line, u'>') != kNone;
  if (at_signs < 2 || brackets) return;
  const Pos last_blank = line.rfind(kBlank);
  if (last_blank != kNone) {
    Pos scan = last_blank + 1;
    while (scan < line.size() && IsLocalPartChar(line[scan])) ++scan;
    if (scan == line.size() || line[scan] != u'@') return;
    const std::u16string_view domain = std::u16string_view(line).substr(scan);
    if (FindText(line, domain) < scan) line.erase(0, last_blank + 1);
    return;
  }
  const Pos last_at = line.rfind(u'@');
  const std::u16string_view domain = std::u16string_view(line).substr(last_at);
  const Pos first = FindText(line, domain);
  if (first < last_at) line.resize(first + domain.size());
}

// "john@example.org ?subject=Hi&body=Hello" -> "john@example.org ": with an
// "&" in the line, the "?" nearest after the last "@" ends the line; when a
// ">" follows the "@" as well, the "?" becomes the closing ">".
void CutSubject(std::u16string& line, const RecoveryOptions& options) {
  if (!options.remove_subject) return;
  const Pos amp = line.rfind(u'&');
  const Pos at = line.rfind(u'@');
  if (amp == kNone || amp == 0 || at == kNone) return;
  Pos question = kNone;
  Pos closing = kNone;
  for (Pos i = line.size(); i-- > at + 1;) {
    if (line[i] == u'?') question = i;
    if (line[i] == u'>') closing = i;
  }
  if (question == kNone) return;
  if (closing != kNone) {
    line[question] = u'>';
    line.resize(question + 1);
  } else {
    line.resize(question);
  }
}

// The host that a bracketed web or domain address names, lower-cased: the
// text after "http://www." or "http://", the text after a leading "www.", or
// the text itself when it looks like a domain. None when it names no host.
std::optional<std::u16string> HostInBrackets(std::u16string_view inside) {
  std::u16string d = ToLower(inside);
  static constexpr std::array<std::u16string_view, 2> kSchemes = {u"http://www.", u"http://"};
  for (const std::u16string_view scheme : kSchemes) {
    const Pos found = d.find(scheme);
    if (found != kNone) return d.substr(found + scheme.size());
  }
  if (d.starts_with(u"www.")) return d.substr(4);
  if (LooksLikeDomain(d)) return d;
  return std::nullopt;
}

// A line without "@" that names only a domain gets the user's mailbox:
// "example.org" -> "info@example.org", "Shop <http://www.example.org>" ->
// "Shop <info@example.org>". A result that would not fit the work buffer is
// not made. Returns true when the line was rewritten.
bool AddMailboxToBareDomain(std::u16string& line, const RecoveryOptions& options) {
  if (!options.add_mailbox || FindUnit(line, u'@') != kNone) return false;
  if (line.size() < 5 || line.size() >= kWorkBufferUnits) return false;
  const std::u16string_view text(line);
  const std::u16string_view mailbox(options.mailbox);
  const Pos lt = text.find(u'<');
  std::u16string rewritten;
  if (lt != kNone && text.back() == u'>') {
    const std::optional<std::u16string> host =
        HostInBrackets(text.substr(lt + 1, text.size() - lt - 2));
    if (!host || lt + mailbox.size() + host->size() + 3 >= kWorkBufferUnits) return false;
    rewritten.append(text.substr(0, lt)).append(u"<").append(mailbox);
    rewritten.append(u"@").append(*host).append(u">");
  } else if (lt == kNone && text.back() != u'>' && text.find(kBlank, 1) == kNone) {
    if (!LooksLikeDomain(text) || mailbox.size() + 1 + text.size() >= kWorkBufferUnits) {
      return false;
    }
    rewritten.append(mailbox).append(u"@").append(text);
  } else {
    return false;
  }
  line = std::move(rewritten);
  return true;
}

// ---------------------------------------------------------------------------
// Lines that no rule changes.
//
// Most lines of a list are already clean: a bare address, or an address in
// angle brackets after a plain or quoted name. For these shapes every rule
// can be shown to leave the line as it is, so the recovery answers them
// after one look instead of running the pass:
//
//   address           local@domain
//   bracketed         <local@domain>, Name <local@domain>, "Name" <local@domain>
//
// with the local part of letters, digits and . _ + - ~ ' ; the domain of
// letters, digits, . and -, with a dot, ending in a letter or digit; a name
// that starts with no blank, holds no double blank and none of the units
// below, and is followed by exactly one blank before the "<"; a quoted name
// without quotes of its own. What every rule then finds:
//   - custom text: must not occur (checked);
//   - web address: one after the "@" lies inside the domain, which runs to the
//     end of the address, so the cut falls where the address ends anyway;
//   - "%40", address in front of the brackets, separators, spelled
//     separators, subject and mailbox: their units ("%", ";", ",", "&", a
//     second "@", an "@" before the "<") are not there;
//   - leading quoted name: a plain name has no quote; after a quoted name the
//     working text is exactly "<local@domain>";
//   - decorations: each row needs a unit the line lacks (# | ! : & / % = or a
//     second "@"; "@ldp_no_spam." needs a "_" after the "@");
//   - fake suffix: must not match (checked);
//   - repair: one or no pair of brackets around one "@" with nothing to
//     delete or blank; the text glued after a .com, .net or .org is looked
//     for in the last label, which must not be a longer label starting with
//     those letters (checked); nothing trails the address.

// What each ASCII unit may be in a clean line, worked out at compile time.
enum PlainUnit : std::uint8_t { kPlainLocal = 1, kPlainDomain = 2, kPlainName = 4 };

constexpr std::array<std::uint8_t, 128> MakePlainUnitTable() {
  std::array<std::uint8_t, 128> table{};
  for (char16_t c = 0; c < 128; ++c) {
    const bool alnum = IsAsciiAlnum(c);
    std::uint8_t kinds = 0;
    // Local part: letters, digits and . _ + - ~ '
    if (alnum || std::u16string_view(u"._+-~'").find(c) != std::u16string_view::npos) {
      kinds |= kPlainLocal;
    }
    // Domain: letters, digits, . and -
    if (alnum || c == u'.' || c == u'-') kinds |= kPlainDomain;
    // Plain name: letters, digits, blanks (single), dots, hyphens, apostrophes
    if (alnum || c == kBlank || c == u'.' || c == u'-' || c == u'\'') kinds |= kPlainName;
    table[c] = kinds;
  }
  return table;
}

constexpr std::array<std::uint8_t, 128> kPlainUnits = MakePlainUnitTable();

bool IsPlainLocalUnit(char16_t c) { return c < 128 && (kPlainUnits[c] & kPlainLocal) != 0; }
bool IsPlainDomainUnit(char16_t c) { return c < 128 && (kPlainUnits[c] & kPlainDomain) != 0; }
// A name may also hold every unit from 0x80 up.
bool IsPlainNameUnit(char16_t c) { return c >= 128 || (kPlainUnits[c] & kPlainName) != 0; }

// Whether `address` is local@domain as described above, and its last label
// is no longer label that starts with "com", "net" or "org".
bool IsPlainAddress(std::u16string_view address) {
  Pos at = kNone;
  Pos last_dot = kNone;
  for (Pos i = 0; i < address.size(); ++i) {
    const char16_t c = address[i];
    if (at == kNone) {
      if (c == u'@') {
        if (i == 0) return false;
        at = i;
      } else if (!IsPlainLocalUnit(c)) {
        return false;
      }
    } else if (!IsPlainDomainUnit(c)) {
      return false;  // a second "@" included
    } else if (c == u'.') {
      last_dot = i;
    }
  }
  if (last_dot == kNone || !IsAsciiAlnum(address.back())) return false;
  const std::u16string_view label = address.substr(last_dot + 1);
  if (label.size() > 3) {
    const std::u16string_view zone = label.substr(0, 3);
    if (EqualsNoCase(zone, u"com") || EqualsNoCase(zone, u"net") || EqualsNoCase(zone, u"org")) {
      return false;
    }
  }
  return true;
}

// Whether the name in front of " <" is plain: no blank first or last, no two
// blanks in a row, only IsPlainNameUnit units.
bool IsPlainName(std::u16string_view name) {
  if (name.empty() || name.front() == kBlank || name.back() == kBlank) return false;
  for (Pos i = 0; i < name.size(); ++i) {
    if (!IsPlainNameUnit(name[i])) return false;
    if (name[i] == kBlank && i > 0 && name[i - 1] == kBlank) return false;
  }
  return true;
}

// Whether a quoted name (without its quotes) is harmless: no quote, "<",
// ">", "@" or "&", no control unit.
bool IsPlainQuotedName(std::u16string_view name) {
  return std::none_of(name.begin(), name.end(), [](char16_t c) {
    return c == u'"' || c == u'<' || c == u'>' || c == u'@' || c == u'&' || c < 0x20;
  });
}

// Whether RunPass would leave `line` unchanged and ask for no other pass.
bool LeftAsIs(std::u16string_view line, const RecoveryOptions& options) {
  if (options.remove_custom && !options.custom.empty() && FindText(line, options.custom) != kNone) {
    return false;
  }
  if (line.back() != u'>') return IsPlainAddress(line) && FakeSuffixLength(line) == 0;

  // "<address>" after nothing, a plain name and a blank, or a quoted name
  // and a blank.
  const Pos lt = line.rfind(u'<');
  if (lt == kNone) return false;
  const std::u16string_view address = line.substr(lt + 1, line.size() - lt - 2);
  if (!IsPlainAddress(address)) return false;
  std::u16string_view working = line;  // the text the working-text rules see
  if (lt > 0) {
    if (line[lt - 1] != kBlank) return false;
    const std::u16string_view name = line.substr(0, lt - 1);
    if (name.front() == u'"') {
      if (name.size() < 2 || name.back() != u'"') return false;
      if (!IsPlainQuotedName(name.substr(1, name.size() - 2))) return false;
      working = line.substr(lt);
    } else if (!IsPlainName(name)) {
      return false;
    }
  }
  return FakeSuffixLength(working) == 0;
}

// ---------------------------------------------------------------------------

// How one pass ended: the line is done, a rule asked for another pass, or a
// rule would have removed a letter or digit from the address.
enum class PassEnd { kDone, kAgain, kRefused };

// Runs one pass over a line of at least four units.
PassEnd RunPass(std::u16string& line, const RecoveryOptions& options, std::u16string& w) {
  RemoveCustomSubstring(line, options);
  if (!CutWebAddressAfterMail(line)) return PassEnd::kRefused;
  const BracketSites sites = DecodeEncodedAtSign(line);
  bool restart = MoveAddressIntoBrackets(line, sites);
  const Pos w_start = ChooseWorkingText(line);
  EditTail(line, w_start, w, CleanWorkingText);
  if (DecodeSpelledSeparators(line)) restart = true;
  bool repaired = true;
  EditTail(line, w_start, w,
           [&repaired](std::u16string& text) { repaired = RepairStructure(text); });
  if (!repaired) return PassEnd::kRefused;
  if (restart) return PassEnd::kAgain;

  DropRepeatedAddresses(line);
  CutSubject(line, options);
  return AddMailboxToBareDomain(line, options) ? PassEnd::kAgain : PassEnd::kDone;
}

}  // namespace

int RecoverLineCountingPasses(std::u16string& line, const RecoveryOptions& options, bool* refused) {
  if (line.size() >= 4 && LeftAsIs(line, options)) {
    if (refused != nullptr) *refused = false;
    return 1;
  }
  return RecoverLineByRules(line, options, refused);
}

int RecoverLineByRules(std::u16string& line, const RecoveryOptions& options, bool* refused) {
  if (refused != nullptr) *refused = false;
  if (line.size() < 4) return 0;
  // The line as given, put back when a rule refuses: the passes before that
  // rule may have changed it already.
  const std::u16string given = line;
  std::u16string w;
  int passes = 0;
  while (passes < kMaxRecoveryPasses && line.size() >= 4) {
    ++passes;
    const PassEnd end = RunPass(line, options, w);
    if (end == PassEnd::kRefused) {
      line = given;
      if (refused != nullptr) *refused = true;
      break;
    }
    if (end == PassEnd::kDone) break;
  }
  return passes;
}

bool RecoverLine(std::u16string& line, const RecoveryOptions& options) {
  bool refused = false;
  RecoverLineCountingPasses(line, options, &refused);
  return !refused;
}

}  // namespace plk
