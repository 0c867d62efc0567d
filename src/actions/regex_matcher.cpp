#include "actions/regex_matcher.h"

#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include <algorithm>
#include <new>
#include <optional>

#include "actions/expression_translator.h"

namespace plk {
namespace {

// The budget of the fallback match running on this thread (null when none:
// the traits are also used while compiling).
struct FallbackBudget {
  std::int64_t left = 0;
  std::uint32_t until_check = RegexMatcher::kStopCheckInterval;
  const std::function<bool()>* stopped = nullptr;
};
thread_local FallbackBudget* current_budget = nullptr;

struct BudgetExhausted {};
struct MatchStopped {};

// Installs a budget for the duration of one fallback match.
class BudgetScope {
 public:
  explicit BudgetScope(FallbackBudget& budget) { current_budget = &budget; }
  ~BudgetScope() { current_budget = nullptr; }
  BudgetScope(const BudgetScope&) = delete;
  BudgetScope& operator=(const BudgetScope&) = delete;
};

// Depth (interpreter only), heap and JIT stack of one PCRE2 match.
constexpr std::uint32_t kPcre2DepthLimit = 10'000;
constexpr std::uint32_t kPcre2HeapLimitKb = 16 * 1024;
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 1024 * 1024;

}  // namespace

void CountingRegexTraits::Step() {
  FallbackBudget* budget = current_budget;
  if (budget == nullptr) return;
  if (--budget->left < 0) throw BudgetExhausted();
  if (--budget->until_check == 0) {
    budget->until_check = RegexMatcher::kStopCheckInterval;
    if (budget->stopped != nullptr && *budget->stopped && (*budget->stopped)()) {
      throw MatchStopped();
    }
  }
}

struct RegexMatcher::Pcre2 {
  pcre2_code* code = nullptr;
  pcre2_match_data* data = nullptr;
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* jit_stack = nullptr;

  ~Pcre2() {
    pcre2_jit_stack_free(jit_stack);
    pcre2_match_context_free(context);
    pcre2_match_data_free(data);
    pcre2_code_free(code);
  }

  // False when PCRE2 refuses the pattern or memory runs out.
  bool Compile(const std::u32string& pattern, bool anchored) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                         (anchored ? PCRE2_ANCHORED : 0) | PCRE2_NEVER_UTF | PCRE2_NEVER_UCP,
                         &error, &offset, nullptr);
    if (code == nullptr) return false;
    // Without JIT (not built for this machine) the interpreter runs it.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    data = pcre2_match_data_create(1, nullptr);
    context = pcre2_match_context_create(nullptr);
    jit_stack = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
    if (data == nullptr || context == nullptr || jit_stack == nullptr) return false;
    pcre2_set_match_limit(context, kPcre2MatchLimit);
    pcre2_set_depth_limit(context, kPcre2DepthLimit);
    pcre2_set_heap_limit(context, kPcre2HeapLimitKb);
    pcre2_jit_stack_assign(context, nullptr, jit_stack);
    return true;
  }

  // 1 match, 0 no match, -1 a limit (or another failure) was reached.
  int Match(std::wstring_view text) {
    static_assert(sizeof(wchar_t) == sizeof(PCRE2_UCHAR32));
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                               data, context);
    if (rc >= 0) return 1;
    return rc == PCRE2_ERROR_NOMATCH ? 0 : -1;
  }
};

RegexMatcher::RegexMatcher() = default;
RegexMatcher::~RegexMatcher() = default;

bool RegexMatcher::Compile(std::wstring_view expression) {
  const std::wstring wide(expression);
  // The fallback engine decides what is a valid expression, as std::wregex
  // did: the same grammar, the same checks.
  try {
    constexpr auto kFlags = std::regex_constants::ECMAScript | std::regex_constants::collate;
#if defined(__GLIBCXX__)
    // The library's breadth-first engine (polynomial time); it refuses
    // back-references, for which only the backtracking engine remains.
    try {
      fallback_ = std::make_unique<CountedRegex>(wide, kFlags | std::regex_constants::__polynomial);
    } catch (const std::regex_error& error) {
      if (error.code() != std::regex_constants::error_complexity) return false;
    }
#endif
    if (!fallback_) fallback_ = std::make_unique<CountedRegex>(wide, kFlags);
  } catch (...) {
    fallback_.reset();
    return false;
  }

  if (const std::optional<Pcre2Translation> translation = TranslateToPcre2(wide)) {
    pcre2_ = std::make_unique<Pcre2>();
    if (!pcre2_->Compile(translation->pattern, /*anchored=*/true)) {
      pcre2_.reset();
    } else if (translation->has_search) {
      pcre2_search_ = std::make_unique<Pcre2>();
      if (!pcre2_search_->Compile(translation->search_pattern, translation->search_anchored)) {
        pcre2_search_.reset();
      }
    }
  }
  return true;
}

namespace {
// Whether `text` holds a character that "." does not take.
bool HasLineTerminator(std::wstring_view text) {
  for (const wchar_t c : text) {
    if (c == L'\n' || c == L'\r' || c == 0x2028 || c == 0x2029) return true;
  }
  return false;
}
}  // namespace

MatchOutcome RegexMatcher::Match(std::wstring_view text) {
  fallback_steps_ = 0;
  if (pcre2_) {
    Pcre2& code = pcre2_search_ && !HasLineTerminator(text) ? *pcre2_search_ : *pcre2_;
    const int rc = code.Match(text);
    if (rc >= 0) return rc == 1 ? MatchOutcome::kMatch : MatchOutcome::kNoMatch;
    if (stopped_ && stopped_()) return MatchOutcome::kStopped;
  }
  return MatchFallback(text);
}

MatchOutcome RegexMatcher::MatchFallback(std::wstring_view text) {
  FallbackBudget budget;
  budget.left = kFallbackStepLimit;
  budget.stopped = &stopped_;
  MatchOutcome outcome = MatchOutcome::kNoMatch;
  {
    BudgetScope scope(budget);
    try {
      if (std::regex_match(text.begin(), text.end(), *fallback_)) outcome = MatchOutcome::kMatch;
    } catch (const BudgetExhausted&) {
      outcome = MatchOutcome::kTooCostly;
    } catch (const MatchStopped&) {
      outcome = MatchOutcome::kStopped;
    } catch (const std::bad_alloc&) {
      throw;  // out of memory: the job ends, no line is decided by it
    } catch (...) {
      // Another limit of the engine: no match, as before.
      outcome = MatchOutcome::kNoMatch;
    }
  }
  fallback_steps_ = kFallbackStepLimit - std::max<std::int64_t>(budget.left, 0);
  return outcome;
}

}  // namespace plk
