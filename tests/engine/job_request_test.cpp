/*
 * Pins down how a job's settings are stored and read back: the names, the number or text behind
 * each value, and the defaults used where nothing is stored. The tests fill a settings store in
 * memory, pass it through ReadJobRequest or ReadActionOptions, and write the result into a second
 * store, which Stored turns into text lines for comparison. Two sets of defaults run through the
 * tests, those an action's page shows and those the action itself runs with. As settings files
 * hold these names and numbers, a failure here usually means that existing files would be read
 * differently.
 */
#include "engine/job_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app_settings.h"
#include "app/text.h"

namespace plk {
namespace {

// The stored form of a store's values: "Name=int:N" or "Name=str:TEXT".
std::vector<std::string> Stored(const SettingsStore& store) {
  // Lines come out in the order of ReadAll and are compared as a whole list, so the expected lists
  // have to follow the same order. Only the second half of the key, the name, is shown.
  std::vector<std::string> out;
  for (const auto& [key, value] : store.ReadAll()) {
    if (std::holds_alternative<std::int32_t>(value)) {
      out.push_back(key.second + "=int:" + std::to_string(std::get<std::int32_t>(value)));
    } else {
      out.push_back(key.second + "=str:" + Utf16ToUtf8(std::get<std::u16string>(value)));
    }
  }
  return out;
}

// Every option of every action written from the defaults: the names, types
// and values in the settings file stay what the wizard always stored. Each
// stored value is named once, with what the page's defaults and the action's
// defaults write for it.
TEST(JobRequest, DefaultsAreStoredUnderTheirNames) {
  struct StoredValue {
    const char* name;
    const char* page;    // "int:N" or "str:TEXT" written from the page's defaults
    const char* action;  // and from the action's defaults
  };
  // Rows are sorted by character code, not alphabetically: NContainS stands before NameAdd because
  // a capital C sorts before a small a. A new option needs a row in its sorted place, or the
  // comparison of the whole lists fails.
  const std::vector<StoredValue> values = {
      {"AddMailbox", "int:1", "int:0"},
      {"AnotherDest", "int:1", "int:0"},
      {"ApplyEmail", "int:0", "int:0"},
      {"BackToFirst", "int:1", "int:1"},
      {"ChangeType", "int:0", "int:0"},
      {"ConcatType", "int:1", "int:0"},
      {"Contain", "int:0", "int:0"},
      {"ContainS", "str:SPAM, REMOVE", "str:"},
      {"Custom", "str:", "str:"},
      {"DelContain", "int:0", "int:0"},
      {"DelDigits", "int:0", "int:0"},
      {"DelInvalid", "int:1", "int:0"},
      {"DelNContain", "int:0", "int:0"},
      {"DelNoMail", "int:0", "int:0"},
      {"Deobfuscate", "int:0", "int:0"},
      {"Destination", "str:", "str:"},
      {"DestinationDir", "str:", "str:"},
      {"DnsCacheDays", "int:7", "int:7"},
      {"DnsParallel", "int:64", "int:64"},
      {"DnsRefresh", "int:0", "int:0"},
      {"DnsServer", "str:", "str:"},
      {"DnsTimeout", "int:2000", "int:2000"},
      {"DnsTries", "int:2", "int:2"},
      {"DnsUnknownMinutes", "int:60", "int:60"},
      {"Donor", "str:", "str:"},
      {"EnableLog", "int:0", "int:0"},
      {"Exclude", "str:", "str:"},
      {"FileAdd", "str:", "str:"},
      {"FirstLevel", "int:1", "int:0"},
      {"FixDomainTypos", "int:0", "int:0"},
      {"IntlAddresses", "int:0", "int:0"},
      {"KnownDomains", "int:1", "int:0"},
      {"Mailbox", "str:info", "str:"},
      {"MemoryLimit", "int:0", "int:0"},
      {"NContain", "int:1", "int:0"},
      {"NContainS", "str:.*com$", "str:"},
      {"NameAdd", "int:0", "int:0"},
      {"OpType", "int:0", "int:0"},
      {"RemoveCustom", "int:0", "int:0"},
      {"RemoveIt", "int:0", "int:0"},
      {"RemoveSubject", "int:1", "int:0"},
      {"ReportCheckMail", "int:0", "int:0"},
      {"SortRemoveDupes", "int:1", "int:0"},
      {"SortReverse", "int:0", "int:0"},
      {"SortType", "int:2", "int:0"},
      {"Source", "str:", "str:"},
      {"SplitCriterion", "int:0", "int:0"},
      {"SplitParam", "int:250", "int:0"},
      {"Threads", "int:0", "int:0"},
      {"TypoMailCheck", "int:0", "int:0"},
  };
  // One round for each column of the table, with a fresh store so that no value of the first round
  // can hide a missing one in the second.
  for (const JobDefaults defaults : {JobDefaults::kPage, JobDefaults::kAction}) {
    std::vector<std::string> expected;
    for (const StoredValue& value : values) {
      expected.push_back(std::string(value.name) + "=" +
                         (defaults == JobDefaults::kPage ? value.page : value.action));
    }
    MemorySettingsStore store;
    // Reading from an empty store yields nothing but defaults.
    JobRequest job_request = ReadJobRequest(MemorySettingsStore(), defaults);
    // Without a mask this writes the shared values too, such as Source, Threads and OpType.
    EXPECT_TRUE(WriteJobRequest(job_request, store));
    // The options of the actions pile up in the one store. A name that several actions use is
    // written several times and must end with the single value its row gives.
    for (int action = 0; action < kActionCount; ++action) {
      job_request.action = static_cast<Action>(action);
      job_request.options = DefaultOptionsOf(job_request.action, defaults);
      // The mask leaves out the action's number, which is why OpType is still 0 at the end
      // although the loop has gone through every action.
      EXPECT_TRUE(WriteJobRequest(job_request, store, kJobOptions));
    }
    EXPECT_EQ(Stored(store), expected) << (defaults == JobDefaults::kPage ? "page" : "action");
  }
}

// The report's dry runs take correct and filter as a run of them would (the
// action defaults for what was never stored), whatever defaults the report's
// own values are read with; writing the report's options writes its own only.
TEST(JobRequest, ReportCarriesTheStoredCorrectAndFilterOptions) {
  MemorySettingsStore store;
  AppSettings settings(&store);
  settings.SetInt("ReportCheckMail", 1);
  // Stored once, but read twice: the report's own domain check and the filter nested in it both
  // have to see 4.
  settings.SetInt("DnsTries", 4);
  settings.SetInt("DelContain", 1);
  settings.SetString("ContainS", u"spam");
  settings.SetInt("KnownDomains", 1);
  // The kPage round is the telling one. AddMailbox and DelInvalid are 1 in the page's defaults and
  // 0 in the action's, and the nested options must read them as off in both rounds.
  for (const JobDefaults defaults : {JobDefaults::kAction, JobDefaults::kPage}) {
    const ReportOptions report = ReadActionOptions<ReportOptions>(store, defaults);
    EXPECT_TRUE(report.check_mail_domains);
    EXPECT_EQ(report.dns_tries, 4);
    EXPECT_TRUE(report.filter.del_contain);
    EXPECT_EQ(report.filter.contain, u"spam");
    EXPECT_EQ(report.filter.dns_tries, 4);
    EXPECT_TRUE(report.correct.known_domains);
    // Never stored: as the actions run it, not as their pages show it.
    EXPECT_FALSE(report.correct.add_mailbox);
    EXPECT_FALSE(report.filter.del_invalid);
  }
  ReportOptions report;
  // Set only to show that they are not written: neither AddMailbox nor DelDigits may appear in the
  // list below.
  report.correct.add_mailbox = true;
  report.filter.del_digits = true;
  MemorySettingsStore written;
  ASSERT_TRUE(WriteActionOptions(report, written));
  EXPECT_EQ(Stored(written), (std::vector<std::string>{
                                 "DnsCacheDays=int:7", "DnsParallel=int:64", "DnsRefresh=int:0",
                                 "DnsServer=str:", "DnsTimeout=int:2000", "DnsTries=int:2",
                                 "DnsUnknownMinutes=int:60", "ReportCheckMail=int:0"}));
}

TEST(JobRequest, ReadsWhatTheStoreHolds) {
  MemorySettingsStore store;
  // 7 is the stored number of the filter, so the options are read as FilterOptions.
  store.Write("", "OpType", SettingValue(7));
  store.Write("", "Source", SettingValue(std::u16string(u"/l/a.txt")));
  store.Write("", "AnotherDest", SettingValue(5));  // any non-zero number is on
  store.Write("", "Destination", SettingValue(std::u16string(u"/l/b.txt")));
  // A stored empty text is a value of its own. In the page round it must not be replaced by that
  // page's default, "SPAM, REMOVE".
  store.Write("", "ContainS", SettingValue(std::u16string()));      // stays empty
  store.Write("", "NContain", SettingValue(std::u16string(u"2")));  // wrong type: default
  // Shared between actions: the filter reads it here and the correction reads the same value at
  // the end of the test.
  store.Write("", "DelInvalid", SettingValue(1));
  store.Write("", "EnableLog", SettingValue(1));
  store.Write("", "Threads", SettingValue(3));
  store.Write("", "MemoryLimit", SettingValue(512));
  store.Write("", "IntlAddresses", SettingValue(2));  // any non-zero number is on
  for (JobDefaults defaults : {JobDefaults::kAction, JobDefaults::kPage}) {
    const JobRequest job_request = ReadJobRequest(store, defaults);
    EXPECT_EQ(job_request.action, Action::kFilter);
    EXPECT_EQ(job_request.source, u"/l/a.txt");
    EXPECT_TRUE(job_request.another_dest);
    EXPECT_EQ(job_request.destination, u"/l/b.txt");
    EXPECT_TRUE(job_request.enable_log);
    EXPECT_EQ(job_request.threads, 3);
    EXPECT_EQ(job_request.memory_limit, 512);
    EXPECT_EQ(job_request.memory_limit_bytes, 0u);  // never stored
    EXPECT_TRUE(job_request.intl_addresses);
    const auto* filter = std::get_if<FilterOptions>(&job_request.options);
    // get_if gives null when the variant holds the options of another action, so the test has to
    // stop before the pointer is used.
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->contain, u"");
    // The text "2" is not converted to the number 2. The default of the round applies instead: 1,
    // a regular expression, for the page and 0, substrings, for the action.
    EXPECT_EQ(filter->not_contain_kind, defaults == JobDefaults::kPage
                                            ? PatternKind::kRegularExpression
                                            : PatternKind::kSubstrings);
    // NContainS was never stored, so it too differs between the rounds.
    EXPECT_EQ(filter->not_contain, defaults == JobDefaults::kPage ? u".*com$" : u"");
    EXPECT_TRUE(filter->del_invalid);
  }
  // The correction reads the same shared values.
  EXPECT_TRUE(ReadActionOptions<CorrectOptions>(store).del_invalid);
  // With no defaults named, the action's apply: FirstLevel is absent and reads as off, where the
  // page's default would be on.
  EXPECT_FALSE(ReadActionOptions<CorrectOptions>(store).first_level);
}

TEST(JobRequest, NumbersOfNoActionKeepTheirValueAndHaveNoOptions) {
  // None of these is the number of an action. The number passes through the enum unchanged instead
  // of falling back to action 0, so code that receives a request must expect an action without a
  // name, and the options then hold monostate.
  for (std::int32_t number : {10, -1, 1000}) {
    MemorySettingsStore store;
    store.Write("", "OpType", SettingValue(number));
    const JobRequest job_request = ReadJobRequest(store);
    EXPECT_EQ(static_cast<std::int32_t>(job_request.action), number);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(job_request.options));
  }
}

TEST(JobRequest, WritesOnlyTheChosenParts) {
  // Fields not set here, such as enable_log, keep their initial values, which is why the EnableLog
  // case expects 0.
  JobRequest job_request;
  job_request.action = Action::kSort;
  job_request.source = u"/l/a.txt";
  job_request.another_dest = true;
  job_request.destination = u"/l/b.txt";
  job_request.options =
      SortOptions{.sort_type = SortKey::kSecondLevel, .reverse = true, .remove_dupes = false};
  job_request.threads = 1;
  job_request.memory_limit = 2048;
  // A value for the running job only. It shows up in none of the cases below and comes back as 0
  // after the full write.
  job_request.memory_limit_bytes = 12345;
  job_request.intl_addresses = true;
  struct Case {
    unsigned parts;
    std::vector<std::string> expected;
  };
  // The parts are bits and can be combined. The expected lines follow the store's order, so
  // AnotherDest comes before Source although the mask names them the other way round. In the
  // options case kSecondLevel is stored as 4.
  const std::vector<Case> cases = {
      {kJobAction, {"OpType=int:8"}},
      {kJobSource | kJobAnotherDest, {"AnotherDest=int:1", "Source=str:/l/a.txt"}},
      {kJobOptions, {"SortRemoveDupes=int:0", "SortReverse=int:1", "SortType=int:4"}},
      {kJobEnableLog, {"EnableLog=int:0"}},
      {kJobThreads, {"Threads=int:1"}},
      {kJobMemoryLimit, {"MemoryLimit=int:2048"}},
      {kJobIntlAddresses, {"IntlAddresses=int:1"}},
  };
  // A new store for each case, so a value written outside the chosen parts shows up as an extra
  // line.
  for (const Case& c : cases) {
    MemorySettingsStore store;
    EXPECT_TRUE(WriteJobRequest(job_request, store, c.parts));
    EXPECT_EQ(Stored(store), c.expected) << c.parts;
  }
  MemorySettingsStore store;
  // Without a mask all the stored parts are written, enough to read the same job back.
  EXPECT_TRUE(WriteJobRequest(job_request, store));
  const JobRequest back = ReadJobRequest(store);
  EXPECT_EQ(back.destination, job_request.destination);
  ASSERT_TRUE(std::holds_alternative<SortOptions>(back.options));
  EXPECT_EQ(std::get<SortOptions>(back.options).sort_type, SortKey::kSecondLevel);
  EXPECT_TRUE(std::get<SortOptions>(back.options).reverse);
  EXPECT_EQ(back.threads, 1);
  EXPECT_EQ(back.memory_limit, 2048);
  EXPECT_EQ(back.memory_limit_bytes, 0u);
  // --threads writes the count alone; a missing value reads as 0, every core.
  MemorySettingsStore threads_only;
  // Read before anything is written, to check the value that stands for a missing setting; the
  // write that follows must add one line and nothing else.
  EXPECT_EQ(ReadJobRequest(threads_only).threads, 0);
  EXPECT_TRUE(WriteJobThreads(2, threads_only));
  EXPECT_EQ(Stored(threads_only), std::vector<std::string>{"Threads=int:2"});
  // The memory budget too; missing, it reads as 0, automatic.
  MemorySettingsStore memory_only;
  EXPECT_EQ(ReadJobRequest(memory_only).memory_limit, 0);
  EXPECT_TRUE(WriteJobMemoryLimit(300, memory_only));
  EXPECT_EQ(Stored(memory_only), std::vector<std::string>{"MemoryLimit=int:300"});
  // --international likewise; a missing value reads as off.
  MemorySettingsStore intl_only;
  EXPECT_FALSE(ReadJobRequest(intl_only).intl_addresses);
  EXPECT_TRUE(WriteJobIntlAddresses(true, intl_only));
  EXPECT_EQ(Stored(intl_only), std::vector<std::string>{"IntlAddresses=int:1"});
  EXPECT_TRUE(ReadJobRequest(intl_only).intl_addresses);
}

// A store that refuses every write.
class ReadOnlyStore : public MemorySettingsStore {
 public:
  // Reading still works as in the base class; only writing fails, without an exception, so the
  // refusal can reach a caller through return values alone.
  bool Write(std::string_view, std::string_view, const SettingValue&) override { return false; }
};

TEST(JobRequest, AFailedWriteIsReported) {
  ReadOnlyStore store;
  JobRequest job_request;
  // Gives the request real options, so that the full write has an action's values to store as
  // well.
  job_request.options = CorrectOptions{};
  EXPECT_FALSE(WriteJobRequest(job_request, store));
  // The writers of single values must pass the refusal on too, since the caller has no other sign
  // that a setting was lost.
  EXPECT_FALSE(WriteActionOptions(CorrectOptions{}, store));
  EXPECT_FALSE(WriteJobLogging(true, store));
  EXPECT_FALSE(WriteJobThreads(1, store));
  EXPECT_FALSE(WriteJobMemoryLimit(1, store));
  EXPECT_FALSE(WriteJobIntlAddresses(true, store));
}

// Every choice keeps the number a settings file holds for it: each number of
// each choice reads as its named value and is written back as the same
// number; a number no choice has (a damaged or newer file) is kept as it is.
TEST(JobRequest, ChoicesKeepTheirStoredNumbers) {
  struct Case {
    const char* setting;
    std::int32_t number;
    // A plain function pointer. The lambdas below convert to it only because they capture nothing.
    std::int32_t (*read)(const SettingsStore& store);
    std::int32_t expected;  // the number of the named value expected
  };
  // Each reader turns its choice back into a number, so named values and numbers without a name
  // can be compared in the same way.
  auto criterion = [](const SettingsStore& s) {
    return static_cast<std::int32_t>(ReadActionOptions<SplitOptions>(s).criterion);
  };
  auto naming = [](const SettingsStore& s) {
    return static_cast<std::int32_t>(ReadActionOptions<SplitOptions>(s).naming);
  };
  auto concat = [](const SettingsStore& s) {
    return static_cast<std::int32_t>(ReadActionOptions<ConcatOptions>(s).mode);
  };
  auto names = [](const SettingsStore& s) {
    return static_cast<std::int32_t>(ReadActionOptions<RichOptions>(s).change_type);
  };
  auto contain = [](const SettingsStore& s) {
    return static_cast<std::int32_t>(ReadActionOptions<FilterOptions>(s).contain_kind);
  };
  auto not_contain = [](const SettingsStore& s) {
    return static_cast<std::int32_t>(ReadActionOptions<FilterOptions>(s).not_contain_kind);
  };
  auto sort = [](const SettingsStore& s) {
    return static_cast<std::int32_t>(ReadActionOptions<SortOptions>(s).sort_type);
  };
  // Most rows tie a number to its named value, so reordering an enum breaks them. The rows with 7,
  // -1, 3 and 9 use numbers without a name, which have to come back unchanged: SplitCriterion=7 is
  // read as 7, not as the default 0.
  const std::vector<Case> cases = {
      {"SplitCriterion", 0, criterion, static_cast<std::int32_t>(SplitCriterion::kBySize)},
      {"SplitCriterion", 1, criterion, static_cast<std::int32_t>(SplitCriterion::kByCount)},
      {"SplitCriterion", 2, criterion, static_cast<std::int32_t>(SplitCriterion::kByFirstLevel)},
      {"SplitCriterion", 3, criterion, static_cast<std::int32_t>(SplitCriterion::kBySecondLevel)},
      {"SplitCriterion", 4, criterion, static_cast<std::int32_t>(SplitCriterion::kByMailbox)},
      {"SplitCriterion", 7, criterion, 7},
      {"NameAdd", 0, naming, static_cast<std::int32_t>(SplitNaming::kNumber)},
      {"NameAdd", 1, naming, static_cast<std::int32_t>(SplitNaming::kFirstLevel)},
      {"NameAdd", 2, naming, static_cast<std::int32_t>(SplitNaming::kSecondLevel)},
      {"NameAdd", 3, naming, static_cast<std::int32_t>(SplitNaming::kMailbox)},
      {"NameAdd", -1, naming, -1},
      {"ConcatType", 0, concat, static_cast<std::int32_t>(ConcatMode::kAllLines)},
      {"ConcatType", 1, concat, static_cast<std::int32_t>(ConcatMode::kNonEmptyLines)},
      {"ConcatType", 2, concat, static_cast<std::int32_t>(ConcatMode::kLongLines)},
      {"ChangeType", 0, names, static_cast<std::int32_t>(NameChange::kOnlyUnnamed)},
      {"ChangeType", 1, names, static_cast<std::int32_t>(NameChange::kLongerName)},
      {"ChangeType", 2, names, static_cast<std::int32_t>(NameChange::kReplaceAll)},
      {"ChangeType", 3, names, 3},
      {"Contain", 0, contain, static_cast<std::int32_t>(PatternKind::kSubstrings)},
      {"Contain", 1, contain, static_cast<std::int32_t>(PatternKind::kRegularExpression)},
      {"Contain", 2, contain, static_cast<std::int32_t>(PatternKind::kWildcards)},
      {"NContain", 1, not_contain, static_cast<std::int32_t>(PatternKind::kRegularExpression)},
      {"NContain", 2, not_contain, static_cast<std::int32_t>(PatternKind::kWildcards)},
      {"SortType", 0, sort, static_cast<std::int32_t>(SortKey::kLine)},
      {"SortType", 1, sort, static_cast<std::int32_t>(SortKey::kAddress)},
      {"SortType", 2, sort, static_cast<std::int32_t>(SortKey::kDomain)},
      {"SortType", 3, sort, static_cast<std::int32_t>(SortKey::kFirstLevel)},
      {"SortType", 4, sort, static_cast<std::int32_t>(SortKey::kSecondLevel)},
      {"SortType", 9, sort, 9},
  };
  // Says which action owns a setting. A setting added to the cases needs an entry here as well, or
  // its job would be read with action 0.
  const std::vector<std::pair<const char*, Action>> action_of = {
      {"SplitCriterion", Action::kSplit},   {"NameAdd", Action::kSplit},
      {"ConcatType", Action::kConcatenate}, {"ChangeType", Action::kMakeRich},
      {"Contain", Action::kFilter},         {"NContain", Action::kFilter},
      {"SortType", Action::kSort}};
  for (const Case& c : cases) {
    const std::string where = std::string(c.setting) + "=" + std::to_string(c.number);
    MemorySettingsStore store;
    store.Write("", c.setting, SettingValue(c.number));
    // Checked before OpType is stored: ReadActionOptions is told the type of the options and does
    // not need the action's number.
    EXPECT_EQ(c.read(store), c.expected) << where;
    // The job read from that file writes the same number under the same name.
    for (const auto& [setting, action] : action_of) {
      if (std::string_view(setting) == c.setting) {
        // ReadJobRequest picks the type of the options by this number. For SortType=9 the sort
        // action is stored beside it, so the job carries SortOptions and the 9 travels inside
        // them.
        store.Write("", "OpType", SettingValue(static_cast<std::int32_t>(action)));
      }
    }
    // A separate store, so the number found in it can only have come through the JobRequest.
    MemorySettingsStore back;
    ASSERT_TRUE(WriteJobRequest(ReadJobRequest(store), back, kJobOptions)) << where;
    const std::vector<std::string> stored = Stored(back);
    const std::string expected = std::string(c.setting) + "=int:" + std::to_string(c.number);
    // Searched for rather than compared as a whole, because the other options of the same action
    // are written along with it.
    EXPECT_NE(std::find(stored.begin(), stored.end(), expected), stored.end()) << where;
  }
}

TEST(JobRequest, SplitCriteriaWithAParameter) {
  // Indexed by the stored number: only splitting by size (0) and by count (1) takes a parameter.
  // If the count of criteria grows, the new element is false here until it is given a value.
  const bool expected[kSplitCriterionCount] = {true, true, false, false, false};
  for (int c = 0; c < kSplitCriterionCount; ++c) {
    EXPECT_EQ(SplitCriterionTakesParameter(static_cast<SplitCriterion>(c)), expected[c]) << c;
  }
  // Numbers just outside both ends of the range. A settings file can hold such numbers, and they
  // reach this function as criteria, so they must give false.
  EXPECT_FALSE(SplitCriterionTakesParameter(static_cast<SplitCriterion>(-1)));
  EXPECT_FALSE(SplitCriterionTakesParameter(static_cast<SplitCriterion>(kSplitCriterionCount)));
}

}  // namespace
}  // namespace plk
