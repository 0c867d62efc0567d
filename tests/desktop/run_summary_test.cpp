/*
 * Checks the summary text of a run, built from stored settings. Each case fills a
 * MemorySettingsStore, wraps it in AppSettings, and compares the whole result of BuildRunSummary
 * with the expected text, so line order, line ends and a line too many all count. The first test
 * covers actions 0 to 9 and the settings that add, hide or change lines; the second feeds index
 * values that have no entry in their lists. No job is run, and the paths in the settings are only
 * names.
 */
#include "desktop/run_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/action_table.h"
#include "app/settings_store.h"
#include "app/text.h"

namespace plk {
namespace {

// A setting left out of values is absent from the store, so a case also fixes its default: without
// AnotherDest the destination reads as the same, and a missing switch counts as No.
struct SummaryCase {
  const char* name;
  SettingMap values;
  std::string expected;  // UTF-8
};

// Returns a finished map entry, so a case can list its settings in braces. The key is a pair whose
// first part is the same for every setting here.
SettingMap::value_type Int(const char* name, std::int32_t value) {
  return {{"", name}, SettingValue(value)};
}
// Takes UTF-8 and stores UTF-16, the form in which the summary is compared too.
SettingMap::value_type Str(const char* name, const char* value) {
  return {{"", name}, SettingValue(U16(value))};
}

// Builds the three lines that open the expected summary, each ending in CRLF. A report has no
// Destination line, so its cases spell the text out instead. The destination is passed as it
// should be shown, which may differ from the stored path: the words "the same" when no other file
// applies, or the folder for a split.
std::string Header(const std::string& destination, const std::string& operation,
                   const std::string& source = "/l/src.txt") {
  return "Source: " + source + "\r\nDestination: " + destination + "\r\nOperation: " + operation +
         "\r\n";
}

// The destination line depends on the action first and the settings second. A split names
// DestinationDir even when AnotherDest is 1 and Destination is filled, and a report names none.
// Otherwise Destination counts only while AnotherDest is 1, and a path equal to the source apart
// from case, /L/SRC.TXT for /l/src.txt, still reads as the same. The line for international
// addresses comes between this header and the action's own lines.
TEST(RunSummaryTest, SummaryByAction) {
  // Stored values that do not apply stay out of the text. SplitParam 5000 is shown for criterion 1
  // but left blank for criterion 2; Mailbox and Custom need AddMailbox and RemoveCustom, ContainS
  // and NContainS need DelContain and DelNContain, and TypoMailCheck shows only beside
  // FixDomainTypos. DelInvalid has two labels, unrecovered emails when correcting and invalid
  // emails when filtering. Concatenate, exclude and make rich end without CRLF. A path holding %s
  // or %n has to come through unchanged, so it must not be used as a format string.
  const std::vector<SummaryCase> cases = {
      {"empty store: remove duplicates, nothing named",
       {},
       "Source: \r\nDestination: the same\r\nOperation: Remove duplicated emails\r\n"},
      {"dedupe to another file",
       {Int("OpType", 0), Str("Source", "/l/src.txt"), Int("AnotherDest", 1),
        Str("Destination", "/l/out.txt")},
       Header("/l/out.txt", "Remove duplicated emails")},
      {"destination equal to the source in another case is the same",
       {Int("OpType", 5), Str("Source", "/l/src.txt"), Int("AnotherDest", 1),
        Str("Destination", "/L/SRC.TXT")},
       Header("the same", "Make the list poor (remove user names)")},
      {"AnotherDest 0 ignores a stored destination",
       {Int("OpType", 5), Str("Source", "/l/src.txt"), Int("AnotherDest", 0),
        Str("Destination", "/l/out.txt")},
       Header("the same", "Make the list poor (remove user names)")},
      {"split shows the folder whatever the destination holds",
       {Int("OpType", 1), Str("Source", "/l/src.txt"), Int("AnotherDest", 1),
        Str("Destination", "/l/out.txt"), Str("DestinationDir", "/parts"), Int("SplitCriterion", 1),
        Int("SplitParam", 5000), Int("NameAdd", 3)},
       Header("/parts", "Split mailing list") +
           "Criterion: output file should contain emails, number\r\nParameter: 5000\r\n"
           "Naming: mailbox of the first email in file\r\n"},
      {"split by domain takes no parameter",
       {Int("OpType", 1), Str("Source", "/l/src.txt"), Str("DestinationDir", "/parts"),
        Int("SplitCriterion", 2), Int("SplitParam", 5000), Int("NameAdd", 1)},
       Header("/parts", "Split mailing list") +
           "Criterion: when the first-level domain is changed\r\nParameter: \r\n"
           "Naming: 1st-level domain of the first email in file\r\n"},
      {"concatenate",
       {Int("OpType", 2), Str("Source", "/l/src.txt"), Int("ConcatType", 2),
        Str("FileAdd", "/l/more.txt")},
       Header("the same", "Concatenate two lists") +
           "Concatenate (6 symbols or more): /l/more.txt"},
      {"exclude",
       {Int("OpType", 3), Str("Source", "/l/src.txt"), Str("Exclude", "/l/ex.txt")},
       Header("the same", "Exclude emails from list") + "Exclude: /l/ex.txt"},
      {"report with the mail-domain check",
       {Int("OpType", 9), Str("Source", "/l/src.txt"), Int("ReportCheckMail", 1)},
       "Source: /l/src.txt\r\n"
       "Operation: Report on the list: what it holds and what cleaning would do\r\n"
       "Check that the domains can receive mail: Yes\r\n"},
      {"report names no destination left by an earlier job",
       {Int("OpType", 9), Str("Source", "/l/src.txt"), Int("AnotherDest", 1),
        Str("Destination", "/l/out.txt"), Str("DestinationDir", "/parts")},
       "Source: /l/src.txt\r\n"
       "Operation: Report on the list: what it holds and what cleaning would do\r\n"
       "Check that the domains can receive mail: No\r\n"},
      {"make rich",
       {Int("OpType", 4), Str("Source", "/l/src.txt"), Int("ChangeType", 1),
        Str("Donor", "/l/names.txt")},
       Header("the same", "Make the list rich (add user names)") + "Donor (longest): /l/names.txt"},
      {"correct without mailbox and custom substring: five lines",
       {Int("OpType", 6), Str("Source", "/l/src.txt"), Int("RemoveSubject", 1),
        Int("KnownDomains", 0), Int("RemoveIt", 1), Int("FirstLevel", 0), Int("DelInvalid", 1),
        Str("Mailbox", "info"), Str("Custom", "X")},
       Header("the same", "Correct emails syntax") +
           "Remove ?subject= from emails: Yes\r\nRecovery by known domains list: No\r\n"
           "Remove known substrings: Yes\r\nFirst-level domain check: No\r\n"
           "Delete unrecovered emails: Yes\r\n"},
      {"correct with mailbox and custom substring: seven lines",
       {Int("OpType", 6), Str("Source", "/l/src.txt"), Int("AddMailbox", 1),
        Str("Mailbox", "webmaster"), Int("RemoveCustom", 1), Str("Custom", "NOSPAM")},
       Header("the same", "Correct emails syntax") +
           "Remove ?subject= from emails: No\r\nAdd mailbox: webmaster\r\n"
           "Remove substring: NOSPAM\r\nRecovery by known domains list: No\r\n"
           "Remove known substrings: No\r\nFirst-level domain check: No\r\n"
           "Delete unrecovered emails: No\r\n"},
      {"correct with the opt-in repairs: a line for each that is on",
       {Int("OpType", 6), Str("Source", "/l/src.txt"), Int("Deobfuscate", 1),
        Int("FixDomainTypos", 1), Int("TypoMailCheck", 1)},
       Header("the same", "Correct emails syntax") +
           "Remove ?subject= from emails: No\r\nRecovery by known domains list: No\r\n"
           "Remove known substrings: No\r\nFirst-level domain check: No\r\n"
           "Repair written-out at signs: Yes\r\n"
           "Correct typing errors in mail domains: Yes\r\n"
           "Confirm domain corrections by DNS: Yes\r\n"
           "Delete unrecovered emails: No\r\n"},
      {"correct: the DNS confirmation without the typo correction is not named",
       {Int("OpType", 6), Str("Source", "/l/src.txt"), Int("TypoMailCheck", 1)},
       Header("the same", "Correct emails syntax") +
           "Remove ?subject= from emails: No\r\nRecovery by known domains list: No\r\n"
           "Remove known substrings: No\r\nFirst-level domain check: No\r\n"
           "Delete unrecovered emails: No\r\n"},
      {"filter without patterns: the four Yes/No lines",
       {Int("OpType", 7), Str("Source", "/l/src.txt"), Int("ApplyEmail", 1), Int("DelDigits", 1),
        Str("ContainS", "SPAM"), Str("NContainS", ".*com$")},
       Header("the same", "Filter emails by mask or by regular expression") +
           "Apply to whole email: Yes\r\nFirst-level domain check: No\r\n"
           "Delete invalid emails: No\r\n"
           "Delete emails with 5+ numeric characters in mailbox: Yes\r\n"},
      {"filter with both patterns",
       {Int("OpType", 7), Str("Source", "/l/src.txt"), Int("DelContain", 1), Int("Contain", 2),
        Str("ContainS", "*spam*"), Int("DelNContain", 1), Int("NContain", 1),
        Str("NContainS", ".*com$"), Int("FirstLevel", 1), Int("DelInvalid", 1)},
       Header("the same", "Filter emails by mask or by regular expression") +
           "Delete emails which contain (wildcard): *spam*\r\n"
           "Delete emails which not contain (regular expression): .*com$\r\n"
           "Apply to whole email: No\r\nFirst-level domain check: Yes\r\n"
           "Delete invalid emails: Yes\r\n"
           "Delete emails with 5+ numeric characters in mailbox: No\r\n"},
      {"filter with the mail-domain check: its line follows the first-level check",
       {Int("OpType", 7), Str("Source", "/l/src.txt"), Int("DelNoMail", 1), Int("DelInvalid", 1)},
       Header("the same", "Filter emails by mask or by regular expression") +
           "Apply to whole email: No\r\nFirst-level domain check: No\r\n"
           "Delete emails whose domain cannot receive mail: Yes\r\n"
           "Delete invalid emails: Yes\r\n"
           "Delete emails with 5+ numeric characters in mailbox: No\r\n"},
      {"sort",
       {Int("OpType", 8), Str("Source", "/l/src.txt"), Int("SortType", 4), Int("SortReverse", 1),
        Int("SortRemoveDupes", 0)},
       Header("the same", "Sort emails in mailing list") +
           "Criterion: sort emails by second-level domain\r\nReverse: Yes\r\n"
           "Remove duplicates: No\r\n"},
      {"international addresses are named after the header, for any action",
       {Int("OpType", 3), Str("Source", "/l/src.txt"), Str("Exclude", "/l/ex.txt"),
        Int("IntlAddresses", 1)},
       Header("the same", "Exclude emails from list") +
           "Accept international addresses (letters of every script, IDN domains): Yes\r\n"
           "Exclude: /l/ex.txt"},
      {"international addresses off add no line",
       {Int("OpType", 0), Str("Source", "/l/src.txt"), Int("IntlAddresses", 0)},
       Header("the same", "Remove duplicated emails")},
      {"a percent sign in a path is shown as it is",
       {Int("OpType", 3), Str("Source", "/l/100%s.txt"), Str("Exclude", "/l/%d%n.txt")},
       Header("the same", "Exclude emails from list", "/l/100%s.txt") + "Exclude: /l/%d%n.txt"},
  };
  // Expectations, not assertions, are used in the loop, so one mismatch does not hide the cases
  // after it.
  for (const SummaryCase& c : cases) {
    // A new store for each case keeps the settings of one case from reaching the next. It is a
    // named variable because AppSettings is given only a pointer to it.
    MemorySettingsStore store(c.values);
    EXPECT_EQ(BuildRunSummary(AppSettings(&store), StandardActions()), U16(c.expected)) << c.name;
  }
}

// Indexes outside their lists (a damaged store) give empty texts, never a
// neighbouring string of the table.
TEST(RunSummaryTest, IndexesOutsideTheirListsGiveEmptyTexts) {
  // The indexes lie past either end of their lists: actions 10 and -1, concatenate mode 3, split
  // criterion 5, naming -2 and sort key 5. Only the looked-up text turns empty; its label and the
  // lines around it stay, so mode 3 gives "Concatenate (): /l/more.txt". An unknown action keeps
  // the header with a blank operation and adds no lines of its own. The split case stores no
  // DestinationDir, and its destination is then blank, not "the same", because a split does not
  // fall back to the source.
  const std::vector<SummaryCase> cases = {
      {"unknown action", {Int("OpType", 10), Str("Source", "/l/src.txt")}, Header("the same", "")},
      {"negative action", {Int("OpType", -1), Str("Source", "/l/src.txt")}, Header("the same", "")},
      {"unknown concatenate mode",
       {Int("OpType", 2), Str("Source", "/l/src.txt"), Int("ConcatType", 3),
        Str("FileAdd", "/l/more.txt")},
       Header("the same", "Concatenate two lists") + "Concatenate (): /l/more.txt"},
      {"unknown split criterion and naming",
       {Int("OpType", 1), Str("Source", "/l/src.txt"), Int("SplitCriterion", 5),
        Int("NameAdd", -2)},
       Header("", "Split mailing list") + "Criterion: \r\nParameter: \r\nNaming: \r\n"},
      {"unknown sort key",
       {Int("OpType", 8), Str("Source", "/l/src.txt"), Int("SortType", 5)},
       Header("the same", "Sort emails in mailing list") +
           "Criterion: \r\nReverse: No\r\nRemove duplicates: No\r\n"},
  };
  for (const SummaryCase& c : cases) {
    MemorySettingsStore store(c.values);
    EXPECT_EQ(BuildRunSummary(AppSettings(&store), StandardActions()), U16(c.expected)) << c.name;
  }
}

}  // namespace
}  // namespace plk
