#include "address/known_substrings.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "address/unit_search.h"
#include "app/text.h"

namespace plk {
namespace {

using Index = std::ptrdiff_t;  // signed: a window's end can drop below its start

// ---------------------------------------------------------------------------
// Tables

// Well-known trap substrings, tried in this order against the window.
struct SpamTrap {
  std::u16string_view text;  // lower case; matched case-insensitively
  bool eats_marks;           // also remove every "!", "-" or "_" right after it
  // A unit of the text that has no other letter case (a digit or ASCII
  // punctuation: no other unit lower-cases to it). A search text without it
  // cannot hold the trap, so the search is skipped.
  char16_t anchor;
};
constexpr std::array<SpamTrap, 7> kSpamTraps = {{
    {u"nospam4me", false, u'4'},
    {u"stop_spam", false, u'_'},
    {u"spam=death", false, u'='},
    {u"spam_death", false, u'_'},
    {u"luncheon_meat", false, u'_'},
    {u"remove_this", false, u'_'},
    {u"!spam", true, u'!'},
}};

// Words that mark a capital-letter run as a trap (matched case-sensitively).
constexpr std::array<std::u16string_view, 4> kCapitalWords = {u"REMOVE", u"DELETE", u"SPAM",
                                                              u"PLEASE"};
// Words that a candidate token must hold (matched case-insensitively).
constexpr std::array<std::u16string_view, 6> kTrapWords = {u"not", u"spam",   u"stop",
                                                           u"del", u"remove", u"fuck"};

// ---------------------------------------------------------------------------
// Runs

enum RunClass : std::uint8_t {
  kLower = 1,       // a-z
  kUpper = 2,       // A-Z
  kDigit = 3,       // 0-9
  kAt = 4,          // @
  kDot = 5,         // .
  kUnderscore = 6,  // _
  kMark = 7,        // | ! # *
  kOpen = 8,        // ( [ {
  kClose = 9,       // ) ] }
  kHyphen = 10,     // -
  kOther = 11,      // anything else, and the end of the line inside a window
  kEndMarker = 127  // closes the run list; never a character
};

// A maximal sequence of adjacent characters of one class. Lines are at most
// 90 units long, so length and index fit their fields.
struct Run {
  std::uint8_t cls;
  std::uint8_t length;
  std::uint16_t index;  // of the run's first character in the line
};

// The runs of one window, which always ends with one kEndMarker run. A window
// holds at most kKnownSubstringsMaxLine units plus the end of the line, one
// run each at most, so the list lives in a fixed array: no allocation.
class RunList {
 public:
  static constexpr std::size_t kCapacity = kKnownSubstringsMaxLine + 2;

  // Adds a run; one slot is always kept for the end marker, so a run beyond
  // the capacity (impossible for a window within the length limit) is
  // dropped rather than written out of bounds.
  void push_back(const Run& run) {
    if (size_ + (run.cls == kEndMarker ? 0 : 1) < kCapacity) runs_[size_++] = run;
  }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  Run& back() { return runs_[size_ - 1]; }
  const Run& operator[](std::size_t i) const { return runs_[i]; }
  const Run* begin() const { return runs_.data(); }
  const Run* end() const { return runs_.data() + size_; }

 private:
  std::array<Run, kCapacity> runs_;
  std::size_t size_ = 0;
};

// The class of every ASCII unit, worked out once at compile time; every
// other unit is kOther.
constexpr std::array<RunClass, 128> MakeClassTable() {
  std::array<RunClass, 128> table{};
  for (char16_t c = 0; c < 128; ++c) {
    RunClass cls = kOther;
    if (c >= u'a' && c <= u'z') {
      cls = kLower;
    } else if (c >= u'A' && c <= u'Z') {
      cls = kUpper;
    } else if (c >= u'0' && c <= u'9') {
      cls = kDigit;
    } else {
      switch (c) {
        case u'@':
          cls = kAt;
          break;
        case u'.':
          cls = kDot;
          break;
        case u'_':
          cls = kUnderscore;
          break;
        case u'|':
        case u'!':
        case u'#':
        case u'*':
          cls = kMark;
          break;
        case u'(':
        case u'[':
        case u'{':
          cls = kOpen;
          break;
        case u')':
        case u']':
        case u'}':
          cls = kClose;
          break;
        case u'-':
          cls = kHyphen;
          break;
        default:
          break;
      }
    }
    table[c] = cls;
  }
  return table;
}

constexpr std::array<RunClass, 128> kClassTable = MakeClassTable();

RunClass ClassOf(char16_t c) { return c < 128 ? kClassTable[c] : kOther; }

bool IsOneOf(std::uint8_t cls, std::initializer_list<RunClass> classes) {
  return std::find(classes.begin(), classes.end(), cls) != classes.end();
}

// The inclusive range of the line that the analysis looks at.
struct Window {
  Index start = 0;
  Index end = -1;
};

// The token chosen for removal: runs [first, first + count) of the run list,
// and the class that started it (its "kind").
struct Token {
  std::size_t first = 0;
  std::size_t count = 0;
  std::uint8_t kind = 0;
};

// ---------------------------------------------------------------------------
// Steps

bool IsLeadingBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\v'; }
bool IsTrailingJunk(char16_t c) { return IsLeadingBlank(c) || c == u'.' || c == u';'; }

// Removes leading blanks, tabs and vertical tabs, and trailing blanks, tabs,
// vertical tabs, dots and semicolons. In place: no allocation.
void TrimEnds(std::u16string& line) {
  std::size_t last = line.size();
  while (last > 0 && IsTrailingJunk(line[last - 1])) --last;
  line.erase(last);
  std::size_t first = 0;
  while (first < line.size() && IsLeadingBlank(line[first])) ++first;
  line.erase(0, first);
}

// Decides whether the line is shaped like one address and, if so, which part
// of it to analyse: the whole line for a bare address, the text between the
// last "<" and the last ">" for a bracketed one.
std::optional<Window> ChooseWindow(std::u16string_view line) {
  int specials = 0;  // "<", "@" and ">" together
  int blanks = 0;
  Index last_lt = -1, last_at = -1, last_gt = -1;
  for (std::size_t i = 0; i < line.size(); ++i) {
    switch (line[i]) {
      case u'<':
        ++specials;
        last_lt = static_cast<Index>(i);
        break;
      case u'@':
        ++specials;
        last_at = static_cast<Index>(i);
        break;
      case u'>':
        ++specials;
        last_gt = static_cast<Index>(i);
        break;
      case u' ':
        ++blanks;
        break;
      default:
        break;
    }
  }
  const Index n = static_cast<Index>(line.size());

  Window window;
  switch (specials) {
    case 1:
      if (blanks != 0 || last_at < 1) return std::nullopt;
      window = {0, n - 1};
      break;
    case 3:
      if (last_lt == -1 || last_at == 0 || last_gt == 0) return std::nullopt;
      window = {last_lt + 1, last_gt - 1};
      break;
    case 4:
      if (!(last_lt < last_at - 1 && last_gt > last_at + 3)) return std::nullopt;
      window = {last_lt + 1, last_gt - 1};
      break;
    default:
      return std::nullopt;
  }
  if (n > static_cast<Index>(kKnownSubstringsMaxLine)) return std::nullopt;
  return window;
}

// The text searched for trap substrings: from the window's start, one unit
// longer than the window (so it includes the closing ">"), cut at the end of
// the line; when that length is negative, the rest of the line.
std::u16string_view TrapSearchText(std::u16string_view line, const Window& window) {
  const std::size_t from = std::min(static_cast<std::size_t>(window.start), line.size());
  const Index length = window.end - window.start + 2;
  std::u16string_view text = line.substr(from);
  if (length >= 0) text = text.substr(0, static_cast<std::size_t>(length));
  return text;
}

// Deletes the well-known trap substrings from the window, one at a time, the
// first of the table that occurs each time, until none is left. The window's
// end moves left with every deletion.
void RemoveSpamTraps(std::u16string& line, Window& window) {
  for (;;) {
    const std::u16string_view text = TrapSearchText(line, window);
    const AsciiUnitSet present(text);
    std::size_t offset = std::u16string_view::npos;
    std::size_t count = 0;
    for (const SpamTrap& trap : kSpamTraps) {
      if (!present.Has(trap.anchor)) continue;
      offset = FindNoCase(text, trap.text);
      if (offset == std::u16string_view::npos) continue;
      count = trap.text.size();
      if (trap.eats_marks) {
        while (offset + count < text.size() &&
               (text[offset + count] == u'!' || text[offset + count] == u'-' ||
                text[offset + count] == u'_')) {
          ++count;
        }
      }
      break;
    }
    if (offset == std::u16string_view::npos) return;
    const std::size_t at = static_cast<std::size_t>(window.start) + offset;
    line.erase(at, count);
    window.end -= static_cast<Index>(count);
  }
}

// Replaces every "@." by "@", left to right, going on after each replacement.
void CollapseAtDot(std::u16string& line) {
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    if (line[i] == u'@' && line[i + 1] == u'.') line.erase(i + 1, 1);
  }
}

// Cuts the window into runs. The window may reach past the end of a line that
// has become shorter since it was chosen: the end of the line then counts as
// one character of class kOther, and the window stops there.
RunList BuildRuns(std::u16string_view line, const Window& window) {
  RunList runs;
  const Index size = static_cast<Index>(line.size());
  for (Index i = window.start; i <= window.end && i <= size; ++i) {
    const std::uint8_t cls = (i == size) ? kOther : ClassOf(line[static_cast<std::size_t>(i)]);
    if (!runs.empty() && runs.back().cls == cls) {
      ++runs.back().length;
    } else {
      runs.push_back({cls, 1, static_cast<std::uint16_t>(i)});
    }
  }
  const std::uint16_t end_index =
      static_cast<std::uint16_t>(std::clamp<Index>(window.end + 1, 0, size));
  runs.push_back({kEndMarker, 0, end_index});
  return runs;
}

struct RunCounts {
  int single_open = 0;    // opening-bracket runs of length 1
  int single_close = 0;   // closing-bracket runs of length 1
  int small_words = 0;    // small-letter runs longer than 2
  int capital_words = 0;  // capital-letter runs longer than 2
};

RunCounts CountRuns(const RunList& runs) {
  RunCounts counts;
  for (const Run& run : runs) {
    if (run.cls == kOpen && run.length == 1) ++counts.single_open;
    if (run.cls == kClose && run.length == 1) ++counts.single_close;
    if (run.cls == kLower && run.length > 2) ++counts.small_words;
    if (run.cls == kUpper && run.length > 2) ++counts.capital_words;
  }
  return counts;
}

// The text of runs [first, first + count), cut at the end of the line.
std::u16string_view RunsText(std::u16string_view line, const RunList& runs, std::size_t first,
                             std::size_t count) {
  std::size_t length = 0;
  for (std::size_t r = first; r < first + count; ++r) length += runs[r].length;
  const std::size_t from = std::min<std::size_t>(runs[first].index, line.size());
  return line.substr(from, length);
}

// Index of the first run of class `cls` longer than `min_length`, if any.
std::optional<std::size_t> FirstRun(const RunList& runs, std::uint8_t cls, std::size_t min_length) {
  for (std::size_t r = 0; r + 1 < runs.size(); ++r) {
    if (runs[r].cls == cls && runs[r].length > min_length) return r;
  }
  return std::nullopt;
}

// The bracket pair: the single opening bracket and the runs up to and
// including the first single closing bracket after it.
std::optional<Token> BracketToken(const RunList& runs) {
  std::size_t open = 0;
  while (open + 1 < runs.size() && !(runs[open].cls == kOpen && runs[open].length == 1)) ++open;
  for (std::size_t r = open + 1; r + 1 < runs.size(); ++r) {
    if (runs[r].cls == kClose && runs[r].length == 1) return Token{open, r - open + 1, kOpen};
  }
  return std::nullopt;
}

bool HoldsCapitalWord(std::u16string_view text) {
  return std::any_of(kCapitalWords.begin(), kCapitalWords.end(), [&](std::u16string_view word) {
    return text.find(word) != std::u16string_view::npos;
  });
}

// Picks the one token that may be a trap word, by the shape of the window:
// a lone small-letter word among capitals, a lone capital word among small
// letters, a single bracket pair, or a lone capital word holding one of the
// capital trap words.
std::optional<Token> ChooseCandidate(std::u16string_view line, const RunList& runs) {
  const RunCounts counts = CountRuns(runs);
  if (counts.small_words == 1 && counts.capital_words >= 3) {
    const std::optional<std::size_t> r = FirstRun(runs, kLower, 2);
    if (!r) return std::nullopt;
    return Token{*r, 1, kLower};
  }
  if (counts.small_words >= 3 && counts.capital_words == 1) {
    const std::optional<std::size_t> r = FirstRun(runs, kUpper, 3);
    if (!r) return std::nullopt;
    return Token{*r, 1, kUpper};
  }
  if (counts.single_open == 1 && counts.single_close == 1) return BracketToken(runs);
  if (counts.capital_words == 1) {
    const std::optional<std::size_t> r = FirstRun(runs, kUpper, 2);
    if (!r || !HoldsCapitalWord(RunsText(line, runs, *r, 1))) return std::nullopt;
    return Token{*r, 1, kUpper};
  }
  return std::nullopt;
}

// A token that is the whole mailbox (directly followed by "@"), or the domain
// right after the "@" at the end of the window, is never removed.
bool GuardsRefuse(const RunList& runs, const Token& token) {
  const std::size_t after = token.first + token.count;
  if (token.first == 0 && runs[after].cls == kAt) return true;
  const std::size_t end_marker = runs.size() - 1;
  return token.first >= 2 && runs[token.first - 1].cls == kAt && end_marker - after <= 2;
}

bool HoldsTrapWord(std::u16string_view text) {
  return std::any_of(kTrapWords.begin(), kTrapWords.end(), [&](std::u16string_view word) {
    return FindNoCase(text, word) != std::u16string_view::npos;
  });
}

// Widens the token over the separators around it. Both directions are tested
// against the token as it stands at the start of each round, and rounds go on
// until neither direction applies. The end marker never joins the token.
void Grow(const RunList& runs, Token& token) {
  for (;;) {
    const std::uint8_t next = runs[token.first + token.count].cls;  // run after the token
    const std::uint8_t last = runs[token.first + token.count - 1].cls;
    bool grew = false;
    if (token.first > 0) {
      const std::uint8_t before = runs[token.first - 1].cls;
      const std::uint8_t first = runs[token.first].cls;
      if (IsOneOf(before, {kDot, kUnderscore, kMark, kOpen}) || IsOneOf(next, {kHyphen, kOther}) ||
          (IsOneOf(first, {kUnderscore, kOther}) && before == token.kind)) {
        --token.first;
        ++token.count;
        grew = true;
      }
    }
    if (next != kEndMarker &&
        (IsOneOf(next, {kDot, kUnderscore, kMark, kClose, kHyphen, kOther}) ||
         (IsOneOf(last, {kUnderscore, kMark, kHyphen, kOther}) && next == token.kind))) {
      ++token.count;
      grew = true;
    }
    if (!grew) return;
  }
}

// A token that grew over separators on both sides gives back a dot at its
// end, so that "a_TRAP.b" keeps the dot; not when the token follows an "@"
// directly, where that dot would otherwise start the domain.
void DropTrailingDot(const RunList& runs, Token& token) {
  if (token.count > 2 && token.first > 0 && runs[token.first + token.count - 1].cls == kDot &&
      runs[token.first - 1].cls != kAt) {
    --token.count;
  }
}

// Deletes the token's characters. The runs may include the end of the line
// (see BuildRuns), so the deletion is cut at the end of the line.
void RemoveToken(std::u16string& line, const RunList& runs, const Token& token) {
  const std::u16string_view text = RunsText(line, runs, token.first, token.count);
  const std::size_t from = std::min<std::size_t>(runs[token.first].index, line.size());
  line.erase(from, text.size());
}

}  // namespace

void RemoveKnownSubstrings(std::u16string& line) {
  if (line.empty()) return;
  TrimEnds(line);

  std::optional<Window> window = ChooseWindow(line);
  if (!window) return;  // also refuses lines over kKnownSubstringsMaxLine

  RemoveSpamTraps(line, *window);
  CollapseAtDot(line);

  const RunList runs = BuildRuns(line, *window);
  std::optional<Token> token = ChooseCandidate(line, runs);
  if (!token || GuardsRefuse(runs, *token)) return;
  if (!HoldsTrapWord(RunsText(line, runs, token->first, token->count))) return;

  Grow(runs, *token);
  DropTrailingDot(runs, *token);
  RemoveToken(line, runs, *token);
}

}  // namespace plk
