#include "app/run_summary.h"

#include <cstdint>
#include <string_view>

#include "app/message_format.h"
#include "app/string_table.h"
#include "app/text.h"

namespace plk {
namespace {

// Texts of the lists the summary names by index.
constexpr int kOperationNames = 193;  // 9 entries, by OpType
constexpr int kOperationCount = 9;
constexpr int kSplitCriteria = 223;  // 5 entries, by SplitCriterion
constexpr int kSplitCriterionCount = 5;
constexpr int kSplitNaming = 180;  // 4 entries, by NameAdd
constexpr int kSplitNamingCount = 4;
constexpr int kConcatModes = 149;   // 3 entries, by ConcatType
constexpr int kDonorModes = 134;    // 3 entries, by ChangeType
constexpr int kPatternKinds = 154;  // 3 entries, by Contain / NContain
constexpr int kSortCriteria = 217;  // 5 entries, by SortType
constexpr int kThreeEntries = 3;
constexpr int kSortCriterionCount = 5;

constexpr int kYes = 271;
constexpr int kNo = 188;
constexpr int kTheSame = 132;
constexpr int kHeaderFormat = 229;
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

// The entry `index` of the list of `count` texts starting at `first`, or ""
// when the index is outside the list.
std::u16string_view ListText(int first, int count, std::int32_t index) {
  if (index < 0 || index >= count) return std::u16string_view();
  return LoadText(first + index);
}

std::u16string_view YesNo(std::int32_t value) { return LoadText(value != 0 ? kYes : kNo); }

class SummaryBuilder {
 public:
  explicit SummaryBuilder(const JobSettings& settings) : settings_(settings) {}

  std::int32_t Int(std::string_view name) const { return settings_.GetInt(name, 0); }
  std::u16string String(std::string_view name) const { return settings_.GetString(name); }

  // Appends a one-argument line whose argument is Yes or No after `name`.
  void YesNoLine(int format, std::string_view name) {
    text_ += FormatMessage(LoadText(format), YesNo(Int(name)));
  }

  std::u16string& text() { return text_; }

 private:
  const JobSettings& settings_;
  std::u16string text_;
};

void AppendSplit(SummaryBuilder& b) {
  const std::u16string_view criterion =
      ListText(kSplitCriteria, kSplitCriterionCount, b.Int("SplitCriterion"));
  // The criteria that take a parameter are the ones whose text holds a comma
  // ("output file should be less than, KB"); the split page uses the same
  // mark. The others show an empty parameter.
  std::u16string parameter;
  if (criterion.find(u',') != std::u16string_view::npos) {
    parameter = U16(std::to_string(static_cast<std::uint32_t>(b.Int("SplitParam"))));
  }
  b.text() += FormatMessage(LoadText(kSplitFormat), criterion, parameter,
                            ListText(kSplitNaming, kSplitNamingCount, b.Int("NameAdd")));
}

void AppendCorrect(SummaryBuilder& b) {
  b.YesNoLine(kRemoveSubjectLine, "RemoveSubject");
  if (b.Int("AddMailbox") != 0) {
    b.text() += FormatMessage(LoadText(kAddMailboxLine), b.String("Mailbox"));
  }
  if (b.Int("RemoveCustom") != 0) {
    b.text() += FormatMessage(LoadText(kRemoveCustomLine), b.String("Custom"));
  }
  b.YesNoLine(kKnownDomainsLine, "KnownDomains");
  b.YesNoLine(kRemoveKnownLine, "RemoveIt");
  b.YesNoLine(kFirstLevelLine, "FirstLevel");
  b.YesNoLine(kDeleteUnrecoveredLine, "DelInvalid");
}

void AppendFilter(SummaryBuilder& b) {
  if (b.Int("DelContain") != 0) {
    b.text() += FormatMessage(LoadText(kDeleteContainLine),
                              ListText(kPatternKinds, kThreeEntries, b.Int("Contain")),
                              b.String("ContainS"));
  }
  if (b.Int("DelNContain") != 0) {
    b.text() += FormatMessage(LoadText(kDeleteNotContainLine),
                              ListText(kPatternKinds, kThreeEntries, b.Int("NContain")),
                              b.String("NContainS"));
  }
  b.YesNoLine(kApplyEmailLine, "ApplyEmail");
  b.YesNoLine(kFirstLevelLine, "FirstLevel");
  // Only when switched on, so that the summaries of other runs stay as they were.
  if (b.Int("DelNoMail") != 0) b.YesNoLine(kDeleteNoMailLine, "DelNoMail");
  b.YesNoLine(kDeleteInvalidLine, "DelInvalid");
  b.YesNoLine(kDeleteDigitsLine, "DelDigits");
}

}  // namespace

std::u16string BuildRunSummary(const JobSettings& settings) {
  SummaryBuilder b(settings);
  const std::int32_t op_type = b.Int("OpType");
  const std::u16string source = b.String("Source");

  std::u16string destination;
  if (op_type == 1) {
    destination = b.String("DestinationDir");
  } else {
    destination = b.String("Destination");
    if (b.Int("AnotherDest") == 0 || EqualsNoCase(destination, source)) {
      destination = std::u16string(LoadText(kTheSame));
    }
  }
  b.text() = FormatMessage(LoadText(kHeaderFormat), source, destination,
                           ListText(kOperationNames, kOperationCount, op_type));

  switch (op_type) {
    case 1:
      AppendSplit(b);
      break;
    case 2:
      b.text() += FormatMessage(LoadText(kConcatFormat),
                                ListText(kConcatModes, kThreeEntries, b.Int("ConcatType")),
                                b.String("FileAdd"));
      break;
    case 3:
      b.text() += FormatMessage(LoadText(kExcludeFormat), b.String("Exclude"));
      break;
    case 4:
      b.text() += FormatMessage(LoadText(kDonorFormat),
                                ListText(kDonorModes, kThreeEntries, b.Int("ChangeType")),
                                b.String("Donor"));
      break;
    case 6:
      AppendCorrect(b);
      break;
    case 7:
      AppendFilter(b);
      break;
    case 8:
      b.text() += FormatMessage(LoadText(kSortFormat),
                                ListText(kSortCriteria, kSortCriterionCount, b.Int("SortType")),
                                YesNo(b.Int("SortReverse")), YesNo(b.Int("SortRemoveDupes")));
      break;
    default:  // 0 and 5 have no options; other values name no action
      break;
  }
  return std::move(b.text());
}

}  // namespace plk
