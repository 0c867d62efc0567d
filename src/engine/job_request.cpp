/*
 * Moves job descriptions between the settings store and typed structs. VisitFields and
 * VisitCommonFields form one table of stored names, fields and defaults, and the same table drives
 * both directions: Reader fills fields from the store, Writer stores them. Reading a job takes the
 * common values first, because the action number among them decides which options type is read
 * next. ForOptionsOf makes that step from a run-time number to a compile-time type.
 */
#include "engine/job_request.h"

#include <concepts>
#include <string_view>
#include <type_traits>
#include <utility>

namespace plk {
namespace {

// ---- The table of job settings ----
//
// Each line: stored name, the member it fills, the action default, the page
// default. The visitor is called once per line, in this order.

template <typename S, typename O>
concept OptionsOf = std::same_as<std::remove_const_t<S>, O>;

// These actions have no settings of their own, but the generic read and write code calls
// VisitFields for them too, so an empty overload must exist.
template <typename S, typename V>
requires OptionsOf<S, DedupeOptions> || OptionsOf<S, PoorOptions>
void VisitFields(S&, V&&) {}

template <typename S, typename V>
requires OptionsOf<S, SplitOptions>
void VisitFields(S& o, V&& v) {
  v("SplitCriterion", o.criterion, SplitCriterion::kBySize, SplitCriterion::kBySize);
  // Shows how the two defaults differ: with no stored value, JobDefaults::kPage gives 250 and the
  // action default gives 0.
  v("SplitParam", o.param, 0, 250);
  v("NameAdd", o.naming, SplitNaming::kNumber, SplitNaming::kNumber);
  v("DestinationDir", o.folder, u"", u"");  // the page proposes the source's folder
}

template <typename S, typename V>
requires OptionsOf<S, ConcatOptions>
void VisitFields(S& o, V&& v) {
  v("FileAdd", o.second, u"", u"");
  v("ConcatType", o.mode, ConcatMode::kAllLines, ConcatMode::kNonEmptyLines);
}

template <typename S, typename V>
requires OptionsOf<S, ExcludeOptions>
void VisitFields(S& o, V&& v) { v("Exclude", o.exclude, u"", u""); }

template <typename S, typename V>
requires OptionsOf<S, RichOptions>
void VisitFields(S& o, V&& v) {
  v("Donor", o.donor, u"", u"");
  v("ChangeType", o.change_type, NameChange::kOnlyUnnamed, NameChange::kOnlyUnnamed);
}

template <typename S, typename V>
requires OptionsOf<S, CorrectOptions>
void VisitFields(S& o, V&& v) {
  v("RemoveSubject", o.remove_subject, false, true);
  v("AddMailbox", o.add_mailbox, false, true);
  v("Mailbox", o.mailbox, u"", u"info");
  v("RemoveCustom", o.remove_custom, false, false);
  v("Custom", o.custom, u"", u"");
  v("KnownDomains", o.known_domains, false, true);
  v("RemoveIt", o.remove_it, false, false);
  // FilterOptions uses this name and "DelInvalid" as well. Names are read and written in one
  // section, so the two actions share the stored values, and saving one changes what the other
  // reads.
  v("FirstLevel", o.first_level, false, true);
  v("DelInvalid", o.del_invalid, false, true);
}

template <typename S, typename V>
requires OptionsOf<S, FilterOptions>
void VisitFields(S& o, V&& v) {
  v("DelContain", o.del_contain, false, false);
  v("ContainS", o.contain, u"", u"SPAM, REMOVE");
  v("Contain", o.contain_kind, PatternKind::kSubstrings, PatternKind::kSubstrings);
  v("DelNContain", o.del_not_contain, false, false);
  v("NContainS", o.not_contain, u"", u".*com$");
  // The page default has to match that of "NContainS" above: ".*com$" is a regular expression and
  // would be taken literally as a substring.
  v("NContain", o.not_contain_kind, PatternKind::kSubstrings, PatternKind::kRegularExpression);
  v("ApplyEmail", o.whole_line, false, false);
  v("FirstLevel", o.first_level, false, true);
  v("DelInvalid", o.del_invalid, false, true);
  v("DelDigits", o.del_digits, false, false);
  v("DelNoMail", o.del_no_mail, false, false);
  v("DnsServer", o.dns_server, u"", u"");
  v("DnsParallel", o.dns_parallel, 64, 64);
  v("DnsTimeout", o.dns_timeout, 2000, 2000);
  v("DnsTries", o.dns_tries, 2, 2);
  v("DnsCacheDays", o.dns_cache_days, 7, 7);
  v("DnsUnknownMinutes", o.dns_unknown_minutes, 60, 60);
  v("DnsRefresh", o.dns_refresh, false, false);
}

template <typename S, typename V>
requires OptionsOf<S, SortOptions>
void VisitFields(S& o, V&& v) {
  v("SortType", o.sort_type, SortKey::kLine, SortKey::kDomain);
  v("SortReverse", o.reverse, false, false);
  v("SortRemoveDupes", o.remove_dupes, false, true);
}

// The values every job has, with the part of the job description each
// belongs to. The action is stored as its number.
template <typename S, typename V>
requires std::same_as<std::remove_const_t<S>, JobRequest>
void VisitCommonFields(S& job_request, std::int32_t& action, V&& v) {
  // The first argument is the part bit that WriteJobRequest tests against its mask; ReadJobRequest
  // ignores it. The action travels as a separate integer, which the callers convert from or to
  // Action.
  v(kJobAction, "OpType", action, 0, 0);
  v(kJobSource, "Source", job_request.source, u"", u"");
  v(kJobAnotherDest, "AnotherDest", job_request.another_dest, false, true);
  v(kJobDestination, "Destination", job_request.destination, u"", u"");
  v(kJobEnableLog, "EnableLog", job_request.enable_log, false, false);
  v(kJobBackToFirst, "BackToFirst", job_request.back_to_first, true, true);
  v(kJobThreads, "Threads", job_request.threads, 0, 0);
  v(kJobMemoryLimit, "MemoryLimit", job_request.memory_limit, 0, 0);
}

// ---- Reading and writing one value ----

void ReadValue(const SettingsStore& store, std::string_view name, std::int32_t& out,
               std::int32_t fallback) {
  const auto value = store.Read("", name);
  // A value of another type counts as missing: a text "5" stored under "Threads" gives the
  // fallback, not 5.
  out = value && std::holds_alternative<std::int32_t>(*value) ? std::get<std::int32_t>(*value)
                                                              : fallback;
}

void ReadValue(const SettingsStore& store, std::string_view name, bool& out, bool fallback) {
  std::int32_t number = 0;
  ReadValue(store, name, number, fallback ? 1 : 0);
  // Any number but 0 is true, so a stored 2 reads as true and is written back as 1.
  out = number != 0;
}

// A choice is stored as its number; any number reads back as it was stored.
template <typename E>
requires std::is_enum_v<E>
void ReadValue(const SettingsStore& store, std::string_view name, E& out, E fallback) {
  std::int32_t number = 0;
  ReadValue(store, name, number, static_cast<std::int32_t>(fallback));
  // No range check is made, so the result may match no enumerator, and code that switches on it
  // must expect that.
  out = static_cast<E>(number);
}

void ReadValue(const SettingsStore& store, std::string_view name, std::u16string& out,
               std::u16string_view fallback) {
  const auto value = store.Read("", name);
  // An empty stored text is a value, not a missing one: with "Mailbox" stored empty, the page gets
  // an empty field and not "info".
  if (value && std::holds_alternative<std::u16string>(*value)) {
    out = std::get<std::u16string>(*value);
  } else {
    out = std::u16string(fallback);
  }
}

SettingValue Stored(std::int32_t value) { return SettingValue(value); }
SettingValue Stored(bool value) { return SettingValue(std::int32_t{value ? 1 : 0}); }
SettingValue Stored(const std::u16string& value) { return SettingValue(value); }
template <typename E>
requires std::is_enum_v<E> SettingValue Stored(E value) {
  // ReadValue and Stored pass choices through std::int32_t; a wider enum could lose bits on the
  // way, so it must not compile.
  static_assert(std::is_same_v<std::underlying_type_t<E>, std::int32_t>);
  return SettingValue(static_cast<std::int32_t>(value));
}

// Visitor that fills each field from the store. The field's type picks the ReadValue overload, and
// the defaults chosen at construction decide which fallback goes with it.
class Reader {
 public:
  Reader(const SettingsStore& store, JobDefaults defaults) : store_(store), defaults_(defaults) {}
  template <typename T, typename A, typename P>
  void operator()(const char* name, T& field, const A& action_default, const P& page_default) {
    if (defaults_ == JobDefaults::kPage) {
      ReadValue(store_, name, field, page_default);
    } else {
      ReadValue(store_, name, field, action_default);
    }
  }

 private:
  const SettingsStore& store_;
  JobDefaults defaults_;
};

class Writer {
 public:
  explicit Writer(SettingsStore& store) : store_(store) {}
  template <typename T, typename A, typename P>
  void operator()(const char* name, const T& field, const A&, const P&) {
    // A failed write is remembered but does not stop the visit, so the values after it are still
    // tried.
    if (!store_.Write("", name, Stored(field))) ok_ = false;
  }
  bool ok() const { return ok_; }

 private:
  SettingsStore& store_;
  bool ok_ = true;
};

// Calls `f(Options{})` for the alternative of ActionOptions whose action is
// `action`; returns false when no alternative has it.
template <typename F, std::size_t... I>
bool ForOptionsOf(Action action, F&& f, std::index_sequence<I...>) {
  bool found = false;
  // Called once for each index by the fold below. The comma fold cannot stop early, so `found`
  // keeps a second match from calling `f` again.
  auto one = [&]<std::size_t K>() {
    using O = std::variant_alternative_t<K, ActionOptions>;
    // std::monostate has no kAction, so its branch must be discarded at compile time.
    if constexpr (!std::is_same_v<O, std::monostate>) {
      if (!found && O::kAction == action) {
        found = true;
        // The object only carries its type, which callers recover with decltype. `f` must compile
        // for every options type, since the action is known only at run time.
        f(O{});
      }
    }
  };
  (one.template operator()<I>(), ...);
  return found;
}

template <typename F>
bool ForOptionsOf(Action action, F&& f) {
  return ForOptionsOf(action, std::forward<F>(f),
                      std::make_index_sequence<std::variant_size_v<ActionOptions>>());
}

}  // namespace

template <typename Options>
Options ReadActionOptions(const SettingsStore& store, JobDefaults defaults) {
  Options options;
  VisitFields(options, Reader(store, defaults));
  return options;
}

template <typename Options>
bool WriteActionOptions(const Options& options, SettingsStore& store) {
  Writer writer(store);
  // Passed as an lvalue so that the visit works on this very writer; a copy would keep the failure
  // flag to itself.
  VisitFields(options, writer);
  return writer.ok();
}

template <typename Options>
Options DefaultActionOptions(JobDefaults defaults) {
  // A fresh store holds no values, so every field takes its default. For SplitOptions with kPage,
  // `param` becomes 250.
  return ReadActionOptions<Options>(MemorySettingsStore(), defaults);
}

// The template bodies are in this source file, so other files can link only to the instantiations
// made here. A new options type needs a line below as well as a VisitFields overload.
#define PLK_INSTANTIATE_OPTIONS(O)                                    \
  template O ReadActionOptions<O>(const SettingsStore&, JobDefaults); \
  template bool WriteActionOptions<O>(const O&, SettingsStore&);      \
  template O DefaultActionOptions<O>(JobDefaults);
PLK_INSTANTIATE_OPTIONS(DedupeOptions)
PLK_INSTANTIATE_OPTIONS(SplitOptions)
PLK_INSTANTIATE_OPTIONS(ConcatOptions)
PLK_INSTANTIATE_OPTIONS(ExcludeOptions)
PLK_INSTANTIATE_OPTIONS(RichOptions)
PLK_INSTANTIATE_OPTIONS(PoorOptions)
PLK_INSTANTIATE_OPTIONS(CorrectOptions)
PLK_INSTANTIATE_OPTIONS(FilterOptions)
PLK_INSTANTIATE_OPTIONS(SortOptions)
#undef PLK_INSTANTIATE_OPTIONS

ActionOptions DefaultOptionsOf(Action action, JobDefaults defaults) {
  ActionOptions options;
  ForOptionsOf(action,
               [&](auto empty) { options = DefaultActionOptions<decltype(empty)>(defaults); });
  // When no options type has this action, the variant is returned as it was default-constructed.
  return options;
}

JobRequest ReadJobRequest(const SettingsStore& store, JobDefaults defaults) {
  JobRequest job_request;
  std::int32_t action = 0;
  Reader reader(store, defaults);
  VisitCommonFields(
      job_request, action,
      [&](unsigned, const char* name, auto& field, const auto& action_default,
          const auto& page_default) { reader(name, field, action_default, page_default); });
  // An unknown number is kept as it is; ForOptionsOf then finds no match and the options stay at
  // their initial state.
  job_request.action = static_cast<Action>(action);
  ForOptionsOf(job_request.action, [&](auto empty) {
    job_request.options = ReadActionOptions<decltype(empty)>(store, defaults);
  });
  return job_request;
}

// Writes only the values whose bits are set in `parts` and leaves the others in the store
// untouched. True when every write that was tried succeeded.
bool WriteJobRequest(const JobRequest& job_request, SettingsStore& store, unsigned parts) {
  Writer writer(store);
  std::int32_t action = static_cast<std::int32_t>(job_request.action);
  VisitCommonFields(job_request, action,
                    [&](unsigned part, const char* name, const auto& field,
                        const auto& action_default, const auto& page_default) {
                      if ((parts & part) != 0) writer(name, field, action_default, page_default);
                    });
  // WriteActionOptions uses a writer of its own, so its result has to be merged into this one.
  bool ok = writer.ok();
  if ((parts & kJobOptions) != 0) {
    // Follows the options type the variant holds, not `action`: if the two disagree, the held
    // options are the ones written.
    std::visit(
        [&](const auto& options) {
          using O = std::decay_t<decltype(options)>;
          if constexpr (!std::is_same_v<O, std::monostate>) {
            if (!WriteActionOptions(options, store)) ok = false;
          }
        },
        job_request.options);
  }
  return ok;
}

// The other fields of the temporary request hold mere initial values. The kJobEnableLog mask keeps
// them out of the store, so a saved "Source", for example, survives. The two functions below work
// the same way.
bool WriteJobLogging(bool enable_log, SettingsStore& store) {
  JobRequest job_request;
  job_request.enable_log = enable_log;
  return WriteJobRequest(job_request, store, kJobEnableLog);
}

bool WriteJobThreads(std::int32_t threads, SettingsStore& store) {
  JobRequest job_request;
  job_request.threads = threads;
  return WriteJobRequest(job_request, store, kJobThreads);
}

bool WriteJobMemoryLimit(std::int32_t megabytes, SettingsStore& store) {
  JobRequest job_request;
  job_request.memory_limit = megabytes;
  // With `megabytes` 512, the one write made is "MemoryLimit" = 512.
  return WriteJobRequest(job_request, store, kJobMemoryLimit);
}

}  // namespace plk
