#include "desktop/run_summary.h"

#include <cstdint>
#include <string_view>
#include <variant>

#include "app/message_format.h"
#include "app/string_table.h"
#include "app/text.h"

namespace plk {
namespace {

// Texts of the lists the summary names by index.
constexpr int kSplitCriteria = 223;  // 5 entries, by SplitCriterion
constexpr int kSplitNaming = 180;    // 4 entries, by NameAdd
constexpr int kConcatModes = 149;    // 3 entries, by ConcatType
constexpr int kDonorModes = 134;     // 3 entries, by ChangeType
constexpr int kPatternKinds = 154;   // 3 entries, by Contain / NContain
constexpr int kSortCriteria = 217;   // 5 entries, by SortType
constexpr int kThreeEntries = 3;

constexpr int kYes = 271;
constexpr int kNo = 188;
constexpr int kTheSame = 132;
constexpr int kHeaderFormat = 229;
constexpr int kHeaderWithoutDestinationFormat = 630;
constexpr int kSplitFormat = 228;
constexpr int kConcatFormat = 126;
constexpr int kExcludeFormat = 147;
constexpr int kDonorFormat = 212;
constexpr int kSortFormat = 222;
constexpr int kRemoveSubjectLine = 209;
constexpr int kAddMailboxLine = 120;
constexpr int kRemoveCustomLine = 207;
constexpr int kKnownDomainsLine = 206;
constexpr int kRemoveKnownLine = 208;
constexpr int kFirstLevelLine = 123;
constexpr int kDeleteUnrecoveredLine = 131;
constexpr int kDeleteContainLine = 157;
constexpr int kDeleteNotContainLine = 153;
constexpr int kApplyEmailLine = 121;
constexpr int kDeleteInvalidLine = 130;
constexpr int kDeleteDigitsLine = 129;
constexpr int kDeleteNoMailLine = 385;
constexpr int kDeobfuscateLine = 535;
constexpr int kFixTyposLine = 536;
constexpr int kTypoMailLine = 537;
constexpr int kIntlAddressesLine = 510;
constexpr int kReportCheckMailLine = 558;

// The entry `index` of the list of `count` texts starting at `first`, or ""
// when the index is outside the list.
template <typename Choice>
std::u16string_view ListText(int first, int count, Choice choice) {
  const auto index = static_cast<std::int32_t>(choice);
  if (index < 0 || index >= count) return std::u16string_view();
  return LoadText(first + index);
}

std::u16string_view YesNo(bool value) { return LoadText(value ? kYes : kNo); }

// Appends a one-argument line whose argument is Yes or No.
void YesNoLine(std::u16string& text, int format, bool value) {
  text += FormatMessage(LoadText(format), YesNo(value));
}

void AppendSplit(std::u16string& text, const SplitOptions& o) {
  // The other criteria show an empty parameter.
  std::u16string parameter;
  if (SplitCriterionTakesParameter(o.criterion)) {
    parameter = U16(std::to_string(static_cast<std::uint32_t>(o.param)));
  }
  text += FormatMessage(LoadText(kSplitFormat),
                        ListText(kSplitCriteria, kSplitCriterionCount, o.criterion), parameter,
                        ListText(kSplitNaming, kSplitNamingCount, o.naming));
}

void AppendCorrect(std::u16string& text, const CorrectOptions& o) {
  YesNoLine(text, kRemoveSubjectLine, o.remove_subject);
  if (o.add_mailbox) text += FormatMessage(LoadText(kAddMailboxLine), o.mailbox);
  if (o.remove_custom) text += FormatMessage(LoadText(kRemoveCustomLine), o.custom);
  YesNoLine(text, kKnownDomainsLine, o.known_domains);
  YesNoLine(text, kRemoveKnownLine, o.remove_it);
  YesNoLine(text, kFirstLevelLine, o.first_level);
  // Only when switched on, so that the summaries of other runs stay as they were.
  if (o.deobfuscate) YesNoLine(text, kDeobfuscateLine, true);
  if (o.fix_typos) YesNoLine(text, kFixTyposLine, true);
  if (o.fix_typos && o.typo_mail_check) YesNoLine(text, kTypoMailLine, true);
  YesNoLine(text, kDeleteUnrecoveredLine, o.del_invalid);
}

void AppendFilter(std::u16string& text, const FilterOptions& o) {
  if (o.del_contain) {
    text += FormatMessage(LoadText(kDeleteContainLine),
                          ListText(kPatternKinds, kThreeEntries, o.contain_kind), o.contain);
  }
  if (o.del_not_contain) {
    text +=
        FormatMessage(LoadText(kDeleteNotContainLine),
                      ListText(kPatternKinds, kThreeEntries, o.not_contain_kind), o.not_contain);
  }
  YesNoLine(text, kApplyEmailLine, o.whole_line);
  YesNoLine(text, kFirstLevelLine, o.first_level);
  // Only when switched on, so that the summaries of other runs stay as they were.
  if (o.del_no_mail) YesNoLine(text, kDeleteNoMailLine, o.del_no_mail);
  YesNoLine(text, kDeleteInvalidLine, o.del_invalid);
  YesNoLine(text, kDeleteDigitsLine, o.del_digits);
}

// The options part of the summary: one overload per alternative of
// ActionOptions, so that an options struct without its lines fails to build.
// The actions without options, and a number that names no action, add
// nothing.
void AppendOptions(std::u16string&, const std::monostate&) {}
void AppendOptions(std::u16string&, const DedupeOptions&) {}
void AppendOptions(std::u16string&, const PoorOptions&) {}
void AppendOptions(std::u16string& text, const SplitOptions& o) { AppendSplit(text, o); }
void AppendOptions(std::u16string& text, const ConcatOptions& o) {
  text += FormatMessage(LoadText(kConcatFormat), ListText(kConcatModes, kThreeEntries, o.mode),
                        o.second);
}
void AppendOptions(std::u16string& text, const ExcludeOptions& o) {
  text += FormatMessage(LoadText(kExcludeFormat), o.exclude);
}
void AppendOptions(std::u16string& text, const RichOptions& o) {
  text += FormatMessage(LoadText(kDonorFormat), ListText(kDonorModes, kThreeEntries, o.change_type),
                        o.donor);
}
void AppendOptions(std::u16string& text, const CorrectOptions& o) { AppendCorrect(text, o); }
void AppendOptions(std::u16string& text, const FilterOptions& o) { AppendFilter(text, o); }
void AppendOptions(std::u16string& text, const SortOptions& o) {
  text += FormatMessage(LoadText(kSortFormat), ListText(kSortCriteria, kSortKeyCount, o.sort_type),
                        YesNo(o.reverse), YesNo(o.remove_dupes));
}

void AppendOptions(std::u16string& text, const ReportOptions& o) {
  YesNoLine(text, kReportCheckMailLine, o.check_mail_domains);
}

}  // namespace

std::u16string BuildRunSummary(const JobRequest& job_request, const ActionRegistry& actions) {
  const ActionRow* action = actions.Find(job_request.action);
  const std::u16string_view title =
      action != nullptr && action->title_id != 0 ? LoadText(action->title_id) : u"";
  std::u16string text;
  if (std::holds_alternative<ReportOptions>(job_request.options)) {
    // The report writes no list: a destination left stored by an earlier
    // job is not this job's.
    text = FormatMessage(LoadText(kHeaderWithoutDestinationFormat), job_request.source, title);
  } else {
    std::u16string destination;
    if (const auto* split = std::get_if<SplitOptions>(&job_request.options)) {
      destination = split->folder;
    } else {
      destination = job_request.destination;
      if (!job_request.another_dest || EqualsNoCase(destination, job_request.source)) {
        destination = std::u16string(LoadText(kTheSame));
      }
    }
    text = FormatMessage(LoadText(kHeaderFormat), job_request.source, destination, title);
  }
  // Only when switched on, so that the summaries of other runs stay as they
  // were; after the header, as it holds for every action.
  if (job_request.intl_addresses) YesNoLine(text, kIntlAddressesLine, true);
  std::visit([&text](const auto& options) { AppendOptions(text, options); }, job_request.options);
  return text;
}

std::u16string BuildRunSummary(const AppSettings& settings, const ActionRegistry& actions) {
  if (settings.store() == nullptr) {
    return BuildRunSummary(ReadJobRequest(MemorySettingsStore()), actions);
  }
  return BuildRunSummary(ReadJobRequest(*settings.store()), actions);
}

}  // namespace plk
