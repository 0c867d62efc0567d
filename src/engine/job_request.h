// JobRequest: the typed description of one job - which action, on which lists,
// with which options - and the one table that maps it to the named settings
// of the settings store.
//
// The settings store keeps a job as named values (OpType, Source,
// SortType, ...). job_request.cpp holds the only list of those names, with the
// type of each value and its two defaults:
//   - the action default (JobDefaults::kAction), used when a job is read to be
//     run or summarised: a value that was never written is off, zero or empty;
//   - the page default (JobDefaults::kPage), used when the wizard or a command
//     line subcommand first shows the value to the user (SortType 2,
//     DelInvalid on, Mailbox "info", ...).
// The two differ on purpose: every run goes through a page or a subcommand
// that writes the value first.
//
// Reading follows the store's rules: a value that is missing or has the other
// type reads as the default; a stored empty string reads as empty; a flag is
// on when its integer is non-zero. Writing stores flags as 1 or 0. Nothing
// else in the program names a setting of a job.
//
// Plain values and pure functions over a store; thread-safe as far as the
// store is. Writes return false when the store did not take every value.
#ifndef PLK_ENGINE_JOB_REQUEST_H_
#define PLK_ENGINE_JOB_REQUEST_H_

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "app/settings_store.h"

namespace plk {

// The actions, by their stored number. A stored number that names no action
// is kept as it is (Action is only a typed number) and runs nothing.
enum class Action : std::int32_t {
  kRemoveDuplicates = 0,
  kSplit = 1,
  kConcatenate = 2,
  kExclude = 3,
  kMakeRich = 4,
  kMakePoor = 5,
  kCorrect = 6,
  kFilter = 7,
  kSort = 8,
};

enum class JobDefaults { kAction, kPage };

// ---- The options of each action ----

struct DedupeOptions {
  static constexpr Action kAction = Action::kRemoveDuplicates;
};

// The choices of the options, by their stored numbers. A stored number that
// names no choice is kept as it is (each enum is only a typed number): the
// actions treat it as they always did and the run summary shows an empty
// text for it.

// How split forms its output files.
enum class SplitCriterion : std::int32_t {
  kBySize = 0,   // output files of less than `param` KB
  kByCount = 1,  // output files of `param` addresses
  kByFirstLevel = 2,
  kBySecondLevel = 3,
  kByMailbox = 4,
};
inline constexpr int kSplitCriterionCount = 5;

// What split adds to the source's name to name each output file.
enum class SplitNaming : std::int32_t {
  kNumber = 0,
  kFirstLevel = 1,
  kSecondLevel = 2,
  kMailbox = 3,
};
inline constexpr int kSplitNamingCount = 4;

// Whether split criterion `criterion` uses the parameter (a size or a count).
constexpr bool SplitCriterionTakesParameter(SplitCriterion criterion) {
  return criterion == SplitCriterion::kBySize || criterion == SplitCriterion::kByCount;
}

struct SplitOptions {
  static constexpr Action kAction = Action::kSplit;
  SplitCriterion criterion = SplitCriterion::kBySize;
  std::int32_t param = 0;  // KB for kBySize, addresses for kByCount
  SplitNaming naming = SplitNaming::kNumber;
  std::u16string folder;  // where the output files go
};

// Which lines of the two lists concatenation copies.
enum class ConcatMode : std::int32_t {
  kAllLines = 0,
  kNonEmptyLines = 1,
  kLongLines = 2,  // lines of 6 characters or more
};

struct ConcatOptions {
  static constexpr Action kAction = Action::kConcatenate;
  std::u16string second;  // the list appended to the source
  ConcatMode mode = ConcatMode::kAllLines;
};

struct ExcludeOptions {
  static constexpr Action kAction = Action::kExclude;
  std::u16string exclude;  // the list of addresses to leave out
};

// Which names of the donor list replace those of the source.
enum class NameChange : std::int32_t {
  kOnlyUnnamed = 0,  // only addresses without a name get one
  kLongerName = 1,   // the donor's name where it is longer
  kReplaceAll = 2,
};

struct RichOptions {
  static constexpr Action kAction = Action::kMakeRich;
  std::u16string donor;  // the list the names come from
  NameChange change_type = NameChange::kOnlyUnnamed;
};

struct PoorOptions {
  static constexpr Action kAction = Action::kMakePoor;
};

struct CorrectOptions {
  static constexpr Action kAction = Action::kCorrect;
  bool remove_subject = false;
  bool add_mailbox = false;
  std::u16string mailbox;
  bool remove_custom = false;
  std::u16string custom;
  bool known_domains = false;
  bool remove_it = false;
  bool first_level = false;  // shared with FilterOptions::first_level
  bool del_invalid = false;  // shared with FilterOptions::del_invalid
};

// How the filter reads a list of patterns.
enum class PatternKind : std::int32_t {
  kSubstrings = 0,
  kRegularExpression = 1,
  kWildcards = 2,
};

struct FilterOptions {
  static constexpr Action kAction = Action::kFilter;
  bool del_contain = false;
  std::u16string contain;
  PatternKind contain_kind = PatternKind::kSubstrings;
  bool del_not_contain = false;
  std::u16string not_contain;
  PatternKind not_contain_kind = PatternKind::kSubstrings;
  bool whole_line = false;
  bool first_level = false;
  bool del_invalid = false;
  bool del_digits = false;
  // Delete addresses whose domain cannot receive mail, and how DNS is asked.
  bool del_no_mail = false;
  // address[:port], several separated by commas; empty: the system's resolvers
  std::u16string dns_server;
  std::int32_t dns_parallel = 64;
  std::int32_t dns_timeout = 2000;  // milliseconds
  std::int32_t dns_tries = 2;
  std::int32_t dns_cache_days = 7;        // 0: no cache
  std::int32_t dns_unknown_minutes = 60;  // how long an unanswered domain is not asked again
  bool dns_refresh = false;               // ask every domain again, whatever the cache holds
};

// The key sort orders the lines by.
enum class SortKey : std::int32_t {
  kLine = 0,
  kAddress = 1,
  kDomain = 2,
  kFirstLevel = 3,
  kSecondLevel = 4,
};
inline constexpr int kSortKeyCount = 5;

struct SortOptions {
  static constexpr Action kAction = Action::kSort;
  SortKey sort_type = SortKey::kLine;
  bool reverse = false;
  bool remove_dupes = false;
};

// The options of the job's action; std::monostate for a number that names
// none of the nine actions.
using ActionOptions =
    std::variant<std::monostate, DedupeOptions, SplitOptions, ConcatOptions, ExcludeOptions,
                 RichOptions, PoorOptions, CorrectOptions, FilterOptions, SortOptions>;

// The number of actions: alternative K + 1 of ActionOptions is the options
// struct of action K.
inline constexpr int kActionCount = static_cast<int>(std::variant_size_v<ActionOptions>) - 1;

namespace job_request_internal {
template <std::size_t... K>
constexpr bool OptionsInActionOrder(std::index_sequence<K...>) {
  return ((std::variant_alternative_t<K + 1, ActionOptions>::kAction == static_cast<Action>(K)) &&
          ...);
}
}  // namespace job_request_internal
static_assert(job_request_internal::OptionsInActionOrder(std::make_index_sequence<kActionCount>()),
              "ActionOptions lists one options struct per action, in the order of their numbers");

struct JobRequest {
  Action action = Action::kRemoveDuplicates;
  std::u16string source;
  // True: the result goes to `destination`; false: it replaces the source.
  // Split writes a folder of files and always stores false.
  bool another_dest = false;
  std::u16string destination;
  ActionOptions options;
  bool enable_log = false;     // the detailed log of every line
  bool back_to_first = false;  // the wizard opens again after the run
  // Worker threads for the loader, the line passes and the sort: 0 every
  // core, 1 the single-threaded path (see engine/thread_count.h).
  std::int32_t threads = 0;
  // The memory budget of the job's tables, in megabytes (MemoryLimit); 0
  // automatic: half of the physical memory, capped by RLIMIT_AS (see
  // engine/memory_budget.h).
  std::int32_t memory_limit = 0;
  // The budget in bytes when not 0 (plk-cli's --memory, which may give
  // kilobytes); it overrides memory_limit and is never stored.
  std::uint64_t memory_limit_bytes = 0;
};

// The parts of a JobRequest that a writer stores; a page or a subcommand writes
// only the values it shows.
enum JobParts : unsigned {
  kJobAction = 1u << 0,       // OpType
  kJobSource = 1u << 1,       // Source
  kJobAnotherDest = 1u << 2,  // AnotherDest
  kJobDestination = 1u << 3,  // Destination
  kJobOptions = 1u << 4,      // every option of the job's action
  kJobEnableLog = 1u << 5,    // EnableLog
  kJobBackToFirst = 1u << 6,  // BackToFirst
  kJobThreads = 1u << 7,      // Threads
  kJobMemoryLimit = 1u << 8,  // MemoryLimit
  kJobAll = 0x1FFu,
};

// The whole job, options of its action included.
JobRequest ReadJobRequest(const SettingsStore& store, JobDefaults defaults = JobDefaults::kAction);
bool WriteJobRequest(const JobRequest& job_request, SettingsStore& store, unsigned parts = kJobAll);

// The options of one action, whatever action the store names. Defined for
// each alternative of ActionOptions.
template <typename Options>
Options ReadActionOptions(const SettingsStore& store, JobDefaults defaults = JobDefaults::kAction);
template <typename Options>
bool WriteActionOptions(const Options& options, SettingsStore& store);
// The defaults alone (as read from an empty store).
template <typename Options>
Options DefaultActionOptions(JobDefaults defaults);

// The empty options of `action` with the given defaults; std::monostate for
// a number that names no action.
ActionOptions DefaultOptionsOf(Action action, JobDefaults defaults);

// The detailed-log flag alone (the command line's --log).
bool WriteJobLogging(bool enable_log, SettingsStore& store);
// The number of worker threads alone (the command line's --threads).
bool WriteJobThreads(std::int32_t threads, SettingsStore& store);
// The memory budget alone, in megabytes (0: automatic).
bool WriteJobMemoryLimit(std::int32_t megabytes, SettingsStore& store);

}  // namespace plk

#endif  // PLK_ENGINE_JOB_REQUEST_H_
