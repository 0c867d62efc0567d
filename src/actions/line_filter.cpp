#include "actions/line_filter.h"

#include <time.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>

#include "app/text.h"

namespace plk {

namespace {

constexpr char16_t kItemSeparators[] = u" ,";

// The processor time the calling thread has used. A match is timed by it,
// not by the clock on the wall: what a match costs is the same however busy
// the machine is and however many workers share its cores.
std::chrono::nanoseconds ThreadCpuTime() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Bit sets of text positions 0..n for WildcardMatch: n + 1 bits in whole
// 64-bit words. Texts up to kMaxExaminedLength units stay on the stack.
class PositionSets {
 public:
  explicit PositionSets(std::size_t bits) : words_(bits / 64 + 1) {
    if (words_ * 3 > kInline) {
      heap_ = std::make_unique<std::uint64_t[]>(words_ * 3);
      data_ = heap_.get();
    } else {
      data_ = inline_.data();
    }
    std::fill(data_, data_ + words_ * 3, 0);
  }
  std::size_t words() const { return words_; }
  std::uint64_t* set(int i) { return data_ + words_ * i; }

 private:
  static constexpr std::size_t kInline = 3 * (kMaxExaminedLength / 64 + 1);
  std::size_t words_;
  std::array<std::uint64_t, kInline> inline_;
  std::unique_ptr<std::uint64_t[]> heap_;
  std::uint64_t* data_;
};

void SetBit(std::uint64_t* set, std::size_t bit) {
  set[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

}  // namespace

PatternList::PatternList(std::u16string_view list) {
  std::size_t i = 0;
  while (i < list.size()) {
    const std::size_t start = list.find_first_not_of(kItemSeparators, i);
    if (start == std::u16string_view::npos) break;
    std::size_t end = list.find_first_of(kItemSeparators, start);
    if (end == std::u16string_view::npos) end = list.size();
    items_.push_back(ToLower(list.substr(start, end - start)));
    const std::u16string& item = items_.back();
    if (item.size() == 1) {
      // Any second unit (or the end of the text) may follow.
      for (char16_t c1 = 0; c1 < 64; ++c1) SetStart(item[0], c1);
    } else {
      SetStart(item[0], item[1]);
    }
    i = end;
  }
}

void PatternList::SetStart(char16_t c0, char16_t c1) {
  const unsigned bit = StartHash(c0, c1);
  starts_[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

// One pass over the text for all items: only where some item may begin are
// the items compared.
bool MatchSubstrings(std::u16string_view text, const PatternList& list) {
  const std::vector<std::u16string>& items = list.items();
  if (items.size() == 1) return text.find(items.front()) != std::u16string_view::npos;
  for (std::size_t j = 0; j < text.size(); ++j) {
    if (!list.MayStartWith(text[j], j + 1 < text.size() ? text[j + 1] : 0)) continue;
    const std::u16string_view rest = text.substr(j);
    for (const std::u16string& item : items) {
      if (rest.starts_with(item)) return true;
    }
  }
  return false;
}

void Utf16ToWide(std::u16string_view text, std::wstring& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      const char32_t code = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                            (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      out.push_back(static_cast<wchar_t>(code));
      ++i;
    } else {
      out.push_back(static_cast<wchar_t>(c));
    }
  }
}

bool MatchRegex(std::wstring_view text, const std::wregex& expression) {
  try {
    return std::regex_match(text.begin(), text.end(), expression);
  } catch (const std::bad_alloc&) {
    throw;  // out of memory: the job ends, no line is dropped for it
  } catch (...) {
    // A complexity limit of the engine: no match.
    return false;
  }
}

bool MatchRegex(std::u16string_view text, const std::wregex& expression) {
  std::wstring wide;
  Utf16ToWide(text, wide);
  return MatchRegex(std::wstring_view(wide), expression);
}

bool MatchWildcards(std::u16string_view text, const PatternList& list) {
  for (const std::u16string& item : list.items()) {
    if (WildcardMatch(item, text)) return true;
  }
  return false;
}

// The positions the pattern prefix can reach are a set P of text positions,
// starting with {0}. Each pattern character maps every j in P by the rules:
// a character equal to text[j] gives j + 1 (so a "*" meeting a "*" is
// literal and gives only j + 1); else "?" gives j + 1 when j < n; else "*"
// gives every position from j to n; else nothing. The pattern matches when n
// is in the final set. Since a "*" that is not literal reaches all of [j, n],
// only the smallest such j matters for it.
bool WildcardMatch(std::u16string_view pattern, std::u16string_view text) {
  const std::size_t n = text.size();
  PositionSets sets(n + 1);
  const std::size_t words = sets.words();
  std::uint64_t* current = sets.set(0);
  std::uint64_t* next = sets.set(1);
  std::uint64_t* stars = sets.set(2);  // positions j < n where text[j] is "*"
  bool stars_ready = false;
  SetBit(current, 0);

  for (const char16_t raw : pattern) {
    std::fill(next, next + words, 0);
    if (raw == u'*') {
      if (!stars_ready) {
        for (std::size_t j = 0; j < n; ++j) {
          if (text[j] == u'*') SetBit(stars, j);
        }
        stars_ready = true;
      }
      std::uint64_t carry = 0;
      std::size_t first_wild = n + 1;
      for (std::size_t w = 0; w < words; ++w) {
        const std::uint64_t literal = current[w] & stars[w];
        next[w] = (literal << 1) | carry;
        carry = literal >> 63;
        const std::uint64_t wild = current[w] & ~stars[w];
        if (wild != 0 && first_wild > n) first_wild = w * 64 + std::countr_zero(wild);
      }
      if (first_wild <= n) {
        // Every position from first_wild to n.
        for (std::size_t w = first_wild / 64; w < words; ++w) {
          std::uint64_t bits = ~std::uint64_t{0};
          if (w == first_wild / 64) bits <<= first_wild % 64;
          next[w] |= bits;
        }
        const std::size_t tail = (n + 1) % 64;
        if (tail != 0) next[words - 1] &= (std::uint64_t{1} << tail) - 1;
      }
    } else if (raw == u'?') {
      // Any character (equal or not) steps both; at the end of the text nothing.
      std::uint64_t carry = 0;
      for (std::size_t w = 0; w < words; ++w) {
        next[w] = (current[w] << 1) | carry;
        carry = current[w] >> 63;
      }
      const std::size_t tail = (n + 1) % 64;
      if (tail != 0) next[words - 1] &= (std::uint64_t{1} << tail) - 1;
    } else {
      const char16_t c = ToLowerUnit(raw);
      for (std::size_t w = 0; w < words; ++w) {
        std::uint64_t bits = current[w];
        while (bits != 0) {
          const std::size_t j = w * 64 + std::countr_zero(bits);
          bits &= bits - 1;
          if (j < n && ToLowerUnit(text[j]) == c) SetBit(next, j + 1);
        }
      }
    }
    std::swap(current, next);
    if (std::all_of(current, current + words, [](std::uint64_t w) { return w == 0; })) {
      return false;
    }
  }
  return (current[n / 64] >> (n % 64)) & 1;
}

bool ExpressionWithinLimits(std::u16string_view expression) {
  if (expression.size() > kMaxExpressionLength) return false;
  int depth = 0;
  bool in_class = false;
  for (std::size_t i = 0; i < expression.size(); ++i) {
    const char16_t c = expression[i];
    if (c == u'\\') {
      ++i;  // an escaped character is never structure
    } else if (in_class) {
      if (c == u']') in_class = false;
    } else if (c == u'[') {
      in_class = true;
    } else if (c == u'(') {
      if (++depth > kMaxExpressionNesting) return false;
    } else if (c == u')') {
      if (depth > 0) --depth;
    }
  }
  return true;
}

std::optional<std::wregex> CompileExpression(std::u16string_view expression) {
  if (!ExpressionWithinLimits(expression)) return std::nullopt;
  std::wstring wide;
  Utf16ToWide(expression, wide);
  try {
#if defined(__GLIBCXX__)
    // libstdc++'s polynomial mode runs the expression on its breadth-first
    // engine: no exponential backtracking. It refuses back-references, for
    // which the backtracking engine below is the only one.
    try {
      return std::wregex(wide,
                         std::regex_constants::ECMAScript | std::regex_constants::__polynomial);
    } catch (const std::regex_error& error) {
      if (error.code() != std::regex_constants::error_complexity) return std::nullopt;
    }
#endif
    return std::wregex(wide, std::regex_constants::ECMAScript);
  } catch (...) {
    return std::nullopt;
  }
}

const std::u16string LineFilter::kNoExpression;

bool LineFilter::Init(PatternFilter& filter, bool on, int mode, const std::u16string& patterns,
                      Failure& failure, std::u16string& failed_expression) {
  filter = PatternFilter();
  if (!on) return true;
  switch (mode) {
    case static_cast<int>(PatternKind::kSubstrings):
    case static_cast<int>(PatternKind::kWildcards):
      filter.list = PatternList(patterns);
      break;
    case static_cast<int>(PatternKind::kRegularExpression):
      if (!ExpressionWithinLimits(patterns)) {
        failure = Failure::kExpressionTooComplex;
        failed_expression = patterns;
        return false;
      }
      Utf16ToWide(patterns, wide_);
      filter.expression = patterns;
      filter.matcher = std::make_unique<RegexMatcher>();
      if (!filter.matcher->Compile(wide_)) {
        failure = Failure::kInvalidExpression;
        failed_expression = patterns;
        return false;
      }
      break;
    default:
      return true;  // an unknown mode never deletes a line
  }
  filter.on = true;
  filter.mode = static_cast<PatternKind>(mode);
  return true;
}

bool LineFilter::Init(const LineFilterSettings& settings, Failure& failure,
                      std::u16string& failed_expression) {
  failure = Failure::kNone;
  failed_expression.clear();
  delete_digits_ = settings.delete_digits;
  whole_line_ = settings.whole_line;
  wide_.reserve(kMaxExaminedLength + 1);
  return Init(contain_, settings.delete_containing, settings.contain_mode, settings.contain,
              failure, failed_expression) &&
         Init(not_contain_, settings.delete_not_containing, settings.not_contain_mode,
              settings.not_contain, failure, failed_expression);
}

MatchOutcome LineFilter::Matches(const PatternFilter& filter, std::u16string_view text) {
  switch (filter.mode) {
    case PatternKind::kSubstrings:
      return MatchSubstrings(text, filter.list) ? MatchOutcome::kMatch : MatchOutcome::kNoMatch;
    case PatternKind::kWildcards:
      return MatchWildcards(text, filter.list) ? MatchOutcome::kMatch : MatchOutcome::kNoMatch;
    case PatternKind::kRegularExpression: {
      if (!wide_ready_) {
        Utf16ToWide(text, wide_);
        wide_ready_ = true;
      }
      const std::chrono::nanoseconds start = ThreadCpuTime();
      const MatchOutcome outcome = filter.matcher->Match(wide_);
      if (outcome == MatchOutcome::kTooCostly) {
        too_costly_ = true;
        given_up_expression_ = &filter.expression;
        given_up_time_ += ThreadCpuTime() - start;
      }
      return outcome;
    }
  }
  return MatchOutcome::kNoMatch;
}

void LineFilter::SetStopTest(const std::function<bool()>& stopped) {
  if (contain_.matcher) contain_.matcher->SetStopTest(stopped);
  if (not_contain_.matcher) not_contain_.matcher->SetStopTest(stopped);
}

bool LineFilter::PassesPatterns(std::u16string_view source) {
  if (!contain_.on && !not_contain_.on) return true;
  std::size_t length = std::min(source.size(), kMaxExaminedLength);
  // Never keep half of a surrogate pair at the cut.
  if (length < source.size() && length > 0 && IsHighSurrogate(source[length - 1]) &&
      IsLowSurrogate(source[length])) {
    --length;
  }
  for (std::size_t i = 0; i < length; ++i) text_[i] = ToLowerUnit(source[i]);
  const std::u16string_view text(text_.data(), length);
  wide_ready_ = false;
  // A match given up decides nothing: the line then stays, whatever the
  // other filter finds short of a match of the contain filter (which is
  // tried first).
  bool given_up = false;
  if (contain_.on) {
    const MatchOutcome outcome = Matches(contain_, text);
    if (outcome == MatchOutcome::kMatch) return false;
    given_up = outcome == MatchOutcome::kTooCostly;
  }
  if (not_contain_.on) {
    const MatchOutcome outcome = Matches(not_contain_, text);
    if (outcome == MatchOutcome::kTooCostly) return true;
    if (outcome != MatchOutcome::kMatch && !given_up) return false;
  }
  return true;
}

bool LineFilter::Keep(std::u16string_view line, const AddressLine& record) {
  const std::u16string_view address = AddressText(record, line);
  if (!PassesPatterns(whole_line_ ? line : address)) return false;
  if (delete_digits_) {
    int digits = 0;
    for (const char16_t c : address) {
      if (c == u'@') break;
      if (c >= u'0' && c <= u'9' && ++digits > 5) return false;
    }
  }
  return true;
}

}  // namespace plk
