/*
 * Runs the correction action on whole lists and checks three results together: the bytes written,
 * the SRC, NEW and INV detail lines, and the counts in the summary. A test writes its source, and
 * where needed its own Zones.txt or domains.txt, sets the options and then calls Run, after which
 * the reporter and the files are read. SRC and NEW show a line before and after repair, INV a line
 * that is still no valid address. The last test leaves the action out and reads the recovery
 * options straight from a settings store.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "actions/correct_list.h"
#include "test_support/action_fixture.h"
#include "test_support/faulty_file_system.h"

namespace plk {
namespace {

using testing::ActionFixture;
using testing::Report;

constexpr int kCorrect = 6;

class CorrectListTest : public ActionFixture {
 protected:
  // Most expectations below compare detail lines, which need detailed logging.
  CorrectListTest() { settings_.SetInt("EnableLog", 1); }

  // The values the correction page stores when the user changes nothing.
  void UsePageDefaults() {
    // These values differ from what the action assumes when nothing is stored, which is every
    // recovery option off. A test that does not call this helper runs with those, apart from the
    // options it sets itself.
    settings_.SetInt("RemoveSubject", 1);
    settings_.SetInt("AddMailbox", 1);
    settings_.SetString("Mailbox", u"info");
    settings_.SetInt("RemoveCustom", 0);
    settings_.SetString("Custom", u"");
    settings_.SetInt("KnownDomains", 1);
    settings_.SetInt("RemoveIt", 0);
    settings_.SetInt("FirstLevel", 1);
    settings_.SetInt("DelInvalid", 1);
  }

  // Reads a list kept with the tests, as raw bytes so that its line ends and odd characters reach
  // the comparison unchanged.
  std::string Data(const std::string& name) const {
    return testing::ReadBytes(std::filesystem::path(PLK_TEST_DATA_DIR) / name);
  }
  // The messages quote the full path of the source, not its bare name.
  std::string SourceFile() const { return (dir_ / "source.txt").string(); }
};

// The names, the quotes and the comma inside them have to come through untouched, and the whole
// log is fixed message by message.
TEST_F(CorrectListTest, CleanListIsWrittenNormalisedWithNothingCorrected) {
  UsePageDefaults();
  UseSource(
      testing::CrLfLines("john.smith@example.org\r\n"
                         "Mary Jones <mary@example.com>\r\n"
                         "\"Doe, Jane\" <jane@example.net>\r\n"));
  EXPECT_TRUE(Run(kCorrect));
  EXPECT_EQ(Read("out.txt"),
            "john.smith@example.org\r\n"
            "Mary Jones <mary@example.com>\r\n"
            "\"Doe, Jane\" <jane@example.net>\r\n");
  EXPECT_TRUE(reporter_.Details().empty());
  // The two messages with times are taken from the log itself, so they match whatever they say;
  // the other six are compared in full and in order. at() throws when the log is shorter, which
  // fails the test instead of reading past the end.
  EXPECT_EQ(reporter_.Logs(),
            (std::vector<std::string>{
                "Processing the source file '" + SourceFile() + "'", "Temporary file is created",
                "Processing the source file '" + SourceFile() + "'",
                reporter_.Logs().at(3),  // Process time, whatever it took
                "3 lines are saved successfully", "0 line(s) was corrected (0.00%)",
                "Moving temporary file to '" + (dir_ / "out.txt").string() + "'",
                reporter_.Logs().at(7),  // Total time
            }));
  // The comparison above accepts anything in this place, so the start of the message is checked
  // here.
  EXPECT_TRUE(reporter_.Logs().at(3).starts_with("Process time "));
  EXPECT_EQ(reporter_.LastStatus(), "Complete!");
  const std::vector<std::string> statuses = reporter_.Statuses();
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Processing source file"), statuses.end());
  EXPECT_EQ(TempFilesLeft(), 0u);
}

// Trailing blanks alone make a line differ from what was read, so it gets SRC and NEW lines and
// counts: 1 of 4 is 25.00%.
TEST_F(CorrectListTest, LineThatOnlyLosesTrailingBlanksCountsAsCorrected) {
  UseSource(testing::CrLfLines(
      "a@example.org\r\nb@example.org   \r\nc@example.org\r\nd@example.org\r\n"));
  EXPECT_TRUE(Run(kCorrect));
  EXPECT_EQ(Read("out.txt"),
            "a@example.org\r\nb@example.org\r\nc@example.org\r\nd@example.org\r\n");
  EXPECT_EQ(reporter_.Details(), (std::vector<std::string>{"SRC: Line#2: b@example.org   ",
                                                           "NEW: Line#2: b@example.org"}));
  EXPECT_TRUE(reporter_.LogContains("4 lines are saved successfully"));
  EXPECT_TRUE(reporter_.LogContains("1 line(s) was corrected (25.00%)"));
}

TEST_F(CorrectListTest, InvalidLinesAreDroppedOrWrittenExactlyAsRead) {
  // The invalid line is changed by the recovery (its blanks collapse), but it
  // is written as it was read, and INV shows it as the recovery left it.
  const std::string list = "a@example.org\r\nnot   an  address\r\nJo <b@example.org>\r\n";
  // DelInvalid decides only whether the invalid line is written and how the summary is worded;
  // details and corrected count are the same in both cases.
  const struct {
    int del_invalid;
    std::string output;
    std::string summary;
  } cases[] = {
      {1, "a@example.org\r\nJo <b@example.org>\r\n",
       "2 line(s) saved successfully, 1 line(s) with error(s) not saved"},
      {0, "a@example.org\r\nnot   an  address\r\nJo <b@example.org>\r\n",
       "2 line(s) saved successfully and 1 line(s) with error(s) saved as is"},
  };
  for (const auto& c : cases) {
    UseSource(testing::CrLfLines(list));
    settings_.SetInt("DelInvalid", c.del_invalid);
    EXPECT_TRUE(Run(kCorrect)) << c.del_invalid;
    EXPECT_EQ(Read("out.txt"), c.output) << c.del_invalid;
    EXPECT_TRUE(reporter_.LogContains(c.summary)) << c.del_invalid;
    EXPECT_FALSE(reporter_.LogContains("lines are saved successfully")) << c.del_invalid;
    // The invalid line is the one counted, because the recovery changed its text, even though that
    // text is never written: 1 of 3 is 33.33%.
    EXPECT_TRUE(reporter_.LogContains("1 line(s) was corrected (33.33%)")) << c.del_invalid;
    EXPECT_EQ(reporter_.Details(), (std::vector<std::string>{"SRC: Line#2: not   an  address",
                                                             "NEW: Line#2: not an address",
                                                             "INV: Line#2: not an address"}))
        << c.del_invalid;
  }
}

// A letter or digit of any script in the address: no repair may delete it
// (and with it the ASCII letters around it), and the parser's cut of an
// ASCII piece out of such a word is no address either. The line is then
// invalid as read: written byte for byte or dropped, with INV showing it as
// read and no SRC or NEW. ASCII lines next to them are repaired as ever.
TEST_F(CorrectListTest, LettersOfAnyScriptAreNeverRemovedFromTheAddress) {
  const std::vector<std::pair<const char*, std::string>> scripts = {
      {"Latin with diacritics", "J\xC3\xBCrgen"},
      {"Cyrillic", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD"},
      {"Greek", "\xCE\x93\xCE\xB9\xCF\x8E\xCF\x81\xCE\xB3\xCE\xBF\xCF\x82"},
      {"Arabic", "\xD9\x85\xD8\xAD\xD9\x85\xD8\xAF"},
      {"Hebrew", "\xD7\x93\xD7\x95\xD7\x93"},
      {"Devanagari", "\xE0\xA4\xB0\xE0\xA4\xBE\xE0\xA4\xAE"},
      {"Chinese", "\xE7\x94\xA8\xE6\x88\xB7"},
      {"Japanese", "\xE3\x83\xA6\xE3\x83\xBC\xE3\x82\xB6\xE3\x83\xBC"},
      {"Korean", "\xEC\x82\xAC\xEC\x9A\xA9\xEC\x9E\x90"},
      {"Thai", "\xE0\xB8\xAA\xE0\xB8\xA1\xE0\xB8\x8A\xE0\xB8\xB2\xE0\xB8\xA2"},
  };
  std::vector<std::string> unrepaired;
  for (const auto& [name, x] : scripts) {
    // Six shapes per script put the word at the start of the mailbox, inside it, in angle brackets
    // with blanks around the @, at the end of a host name, as the last part of the domain, and
    // everywhere. Ten scripts make 60 lines.
    for (const std::string& line :
         {x + "1@example.org", "j" + x + "gen@example.org", "Name <" + x + "1 @ example.org>",
          "user@mail" + x + ".org", "user@example." + x, x + "@" + x + "." + x}) {
      unrepaired.push_back(line);
    }
  }
  // Two repaired lines lead the list; the unrepaired ones follow.
  std::string list = "john @ example.org\r\nJ\xC3\xBCrgen <jm @ example.de>\r\n";
  const std::string repaired = "john@example.org\r\nJ\xC3\xBCrgen <jm@example.de>\r\n";
  std::string kept = repaired;
  for (const std::string& line : unrepaired) {
    list += line + "\r\n";
    kept += line + "\r\n";
  }
  std::vector<std::string> details = {
      "SRC: Line#1: john @ example.org", "NEW: Line#1: john@example.org",
      "SRC: Line#2: J\xC3\xBCrgen <jm @ example.de>", "NEW: Line#2: J\xC3\xBCrgen <jm@example.de>"};
  for (std::size_t i = 0; i < unrepaired.size(); ++i) {
    details.push_back("INV: Line#" + std::to_string(i + 3) + ": " + unrepaired[i]);
  }
  const std::string invalid = std::to_string(unrepaired.size());
  for (const int del_invalid : {0, 1}) {
    SCOPED_TRACE(del_invalid);
    UseSource(list);
    settings_.SetInt("DelInvalid", del_invalid);
    ASSERT_TRUE(Run(kCorrect));
    // Dropping invalid lines leaves just the two repaired ones; otherwise the 60 others follow
    // with their bytes as read.
    EXPECT_EQ(Read("out.txt"), del_invalid ? repaired : kept);
    EXPECT_EQ(reporter_.Details(), details);
    EXPECT_TRUE(reporter_.LogContains(del_invalid ? "2 line(s) saved successfully, " + invalid +
                                                        " line(s) with error(s) not saved"
                                                  : "2 line(s) saved successfully and " + invalid +
                                                        " line(s) with error(s) saved as is"));
  }
}

// UTF-16LE with byte-order mark.
std::string Utf16Le(std::u16string_view text) {
  // The mark comes first, then each 16-bit unit with its low byte before its high byte.
  std::string out = "\xFF\xFE";
  for (const char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// The rule is about letters, whatever bytes the list gives them: a
// windows-1252 list with "ü" and a UTF-16 list with Korean letters.
TEST_F(CorrectListTest, LettersOfCodePageAndUtf16ListsAreNeverRemoved) {
  // The source and the result hold bytes of the list's encoding and the chosen code page, while
  // the details are always compared as UTF-8. The UTF-16 list is thus expected back as UTF-8, code
  // page 65001. Some literals are split after a hex escape because a following "c" or "1" would be
  // read as part of it.
  const struct {
    const char* what;
    int code_page;
    std::string source;
    std::string kept;  // DelInvalid off
    std::string details;
  } cases[] = {
      {"windows-1252", 1252,
       "j\xFCrgen@b\xFC"
       "cher.de\r\nJ\xFCrgen <jm @ example.de>\r\nj\xF6hn@example.org\r\n",
       "j\xFCrgen@b\xFC"
       "cher.de\r\nJ\xFCrgen <jm@example.de>\r\nj\xF6hn@example.org\r\n",
       "INV: Line#1: j\xC3\xBCrgen@b\xC3\xBC"
       "cher.de|SRC: Line#2: J\xC3\xBCrgen <jm @ example.de>|"
       "NEW: Line#2: J\xC3\xBCrgen <jm@example.de>|INV: Line#3: j\xC3\xB6hn@example.org|"},
      {"UTF-16LE", 65001, Utf16Le(u"\uC0AC\uC6A9\uC7901@example.org\r\na @ example.org\r\n"),
       "\xEC\x82\xAC\xEC\x9A\xA9\xEC\x9E\x90"
       "1@example.org\r\na@example.org\r\n",
       "INV: Line#1: \xEC\x82\xAC\xEC\x9A\xA9\xEC\x9E\x90"
       "1@example.org|"
       "SRC: Line#2: a @ example.org|NEW: Line#2: a@example.org|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UseSource(c.source);
    settings_.SetInt("CodePage", c.code_page);
    settings_.SetInt("DelInvalid", 0);
    ASSERT_TRUE(Run(kCorrect)) << ::testing::PrintToString(reporter_.Logs());
    EXPECT_EQ(Read("out.txt"), c.kept);
    // Joins the details with a bar after each, the form in which the table holds them.
    std::string details;
    for (const std::string& detail : reporter_.Details()) details += detail + "|";
    EXPECT_EQ(details, c.details);
  }
}

// The tab at the end of the line stays as well: nothing is trimmed from a line that is kept as
// read.
TEST_F(CorrectListTest, InvalidLineKeptAsIsKeepsItsBytes) {
  // Bytes that are not UTF-8 survive the round trip through the line text.
  UseSource(testing::CrLfLines("a@example.org\nno\xE9 \xFF address\t\n"));
  settings_.SetInt("DelInvalid", 0);
  EXPECT_TRUE(Run(kCorrect));
  EXPECT_EQ(Read("out.txt"), "a@example.org\r\nno\xE9 \xFF address\t\r\n");
}

// A domain list is required only when its option is on, and it must hold at least one usable
// entry. The action loads the lists before it opens anything else, so a failure leaves a single
// message and no result.
TEST_F(CorrectListTest, MissingDomainListsStopTheActionBeforeAnyOutput) {
  const std::string known = (DataFolder() / "domains.txt").string();
  // In the second row neither "org", which has no dot, nor " .com", which starts with a blank,
  // counts as a zone. In the fourth ".uk" only opens a group, and a group without domains leaves
  // the list empty.
  const struct {
    const char* what;
    const char* zones;    // null: no Zones.txt
    const char* domains;  // null: no domains.txt
    int known_domains;
    int first_level;
    std::string message;
  } cases[] = {
      {"no Zones.txt", nullptr, "", 0, 1, "Unable to load first-level domains list (ZONES.TXT)"},
      {"Zones.txt without a zone", "# only a comment\r\norg\r\n .com\r\n", "", 0, 1,
       "Unable to load first-level domains list (ZONES.TXT)"},
      {"no domains.txt", ".org\r\n", nullptr, 1, 0, "Unable to load known domains list: " + known},
      {"domains.txt without an entry", ".org\r\n", "# comment\r\n.uk\r\n\r\n", 1, 0,
       "No domains found in known domains list (DOMAINS.TXT)"},
      // The known domains are loaded first: their message alone.
      {"both missing", nullptr, nullptr, 1, 1, "Unable to load known domains list: " + known},
  };
  for (const auto& c : cases) {
    // Both files go first, so that a row with a null pointer does not find the file of an earlier
    // row.
    std::filesystem::remove(DataFolder() / "Zones.txt");
    std::filesystem::remove(DataFolder() / "domains.txt");
    if (c.zones) testing::WriteBytes(DataFolder() / "Zones.txt", c.zones);
    if (c.domains) testing::WriteBytes(DataFolder() / "domains.txt", c.domains);
    UseSource(testing::CrLfLines("a@example.org\r\n"));
    settings_.SetInt("KnownDomains", c.known_domains);
    settings_.SetInt("FirstLevel", c.first_level);
    EXPECT_FALSE(Run(kCorrect)) << c.what;
    const std::vector<std::string> logs = reporter_.Logs();
    // Ends the test on a wrong count, because the first message is read next.
    ASSERT_EQ(logs.size(), 2u) << c.what;  // the message, then the total time
    EXPECT_EQ(logs[0], c.message) << c.what;
    EXPECT_FALSE(Exists("out.txt")) << c.what;
    EXPECT_EQ(TempFilesLeft(), 0u) << c.what;
    EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!") << c.what;
  }
}

TEST_F(CorrectListTest, FirstLevelCheckRejectsUnknownZones) {
  testing::WriteBytes(DataFolder() / "Zones.txt", ".org\r\n.com\r\n");
  UseSource(testing::CrLfLines("a@example.org\r\nb@example.xyz\r\nc@example.com\r\n"));
  settings_.SetInt("FirstLevel", 1);
  settings_.SetInt("DelInvalid", 1);
  EXPECT_TRUE(Run(kCorrect));
  EXPECT_EQ(Read("out.txt"), "a@example.org\r\nc@example.com\r\n");
  EXPECT_EQ(reporter_.Details(), (std::vector<std::string>{"INV: Line#2: b@example.xyz"}));
}

// "yahoo.co" is completed to "yahoo.co.uk" whatever its letter case, and the domain is then
// written as the list has it, while "yahoo.com" needs nothing. Two of three lines change, 66.67%.
TEST_F(CorrectListTest, KnownDomainsCompleteTheDomain) {
  UseSource(testing::CrLfLines("John <john@Yahoo.CO>\r\nmary@hotmail.co\r\nann@yahoo.com\r\n"));
  settings_.SetInt("KnownDomains", 1);
  EXPECT_TRUE(Run(kCorrect));
  EXPECT_EQ(Read("out.txt"), "John <john@yahoo.co.uk>\r\nmary@hotmail.co.uk\r\nann@yahoo.com\r\n");
  EXPECT_TRUE(reporter_.LogContains("2 line(s) was corrected (66.67%)"));
  // Off: the lines stay as they are.
  settings_.SetInt("KnownDomains", 0);
  EXPECT_TRUE(Run(kCorrect));
  EXPECT_EQ(Read("out.txt"), "John <john@Yahoo.CO>\r\nmary@hotmail.co\r\nann@yahoo.com\r\n");
}

TEST_F(CorrectListTest, RemoveItRunsBeforeTheRecoveryAndAgainWhenNothingChanged) {
  // A group "." holds example.net: the known-domain completion puts back the
  // trailing dot that the recovery removed from line 2, so the line equals the
  // line as read again, and only the second pass of RemoveKnownSubstrings
  // (which trims trailing dots) changes it.
  testing::WriteBytes(DataFolder() / "domains.txt", ".\r\nexample.net\r\n");
  UseSource(testing::CrLfLines("john.smith.REMOVE@example.org\r\nann@example.net.\r\n"));
  settings_.SetInt("KnownDomains", 1);

  settings_.SetInt("RemoveIt", 0);
  EXPECT_TRUE(Run(kCorrect));
  EXPECT_EQ(Read("out.txt"), "john.smith.REMOVE@example.org\r\nann@example.net\r\n");
  EXPECT_TRUE(reporter_.Details().empty());
  EXPECT_TRUE(reporter_.LogContains("0 line(s) was corrected (0.00%)"));

  settings_.SetInt("RemoveIt", 1);
  EXPECT_TRUE(Run(kCorrect));
  EXPECT_EQ(Read("out.txt"), "john.smith@example.org\r\nann@example.net\r\n");
  EXPECT_EQ(reporter_.Details(),
            (std::vector<std::string>{
                "SRC: Line#1: john.smith.REMOVE@example.org", "NEW: Line#1: john.smith@example.org",
                "SRC: Line#2: ann@example.net.", "NEW: Line#2: ann@example.net"}));
  EXPECT_TRUE(reporter_.LogContains("2 line(s) was corrected (100.00%)"));
}

TEST_F(CorrectListTest, RecoveryOptionsComeFromTheAppSettings) {
  // One line for each option: a custom text inside the mailbox, a domain without a mailbox, and an
  // address with mail parameters behind it.
  UseSource(
      testing::CrLfLines("joXYZhn@example.org\r\n"
                         "example.com\r\n"
                         "ann@example.net ?subject=Hi&body=Hello\r\n"));
  settings_.SetInt("DelInvalid", 1);
  const struct {
    const char* what;
    bool store;
    std::string output;
    std::vector<std::string> details;
  } cases[] = {
      // The action's defaults (nothing stored): every option off.
      {"defaults",
       false,
       "joXYZhn@example.org\r\nann@example.net\r\n",
       {"INV: Line#2: example.com"}},
      {"all on",
       true,
       "john@example.org\r\nsales@example.com\r\nann@example.net\r\n",
       {"SRC: Line#1: joXYZhn@example.org", "NEW: Line#1: john@example.org",
        "SRC: Line#2: example.com", "NEW: Line#2: sales@example.com",
        "SRC: Line#3: ann@example.net ?subject=Hi&body=Hello", "NEW: Line#3: ann@example.net "}},
  };
  for (const auto& c : cases) {
    // Stored options stay for later rows, so the row with the defaults has to come first.
    if (c.store) {
      settings_.SetInt("RemoveCustom", 1);
      settings_.SetString("Custom", u"XYZ");
      settings_.SetInt("AddMailbox", 1);
      settings_.SetString("Mailbox", u"sales");
      settings_.SetInt("RemoveSubject", 1);
    }
    EXPECT_TRUE(Run(kCorrect)) << c.what;
    EXPECT_EQ(Read("out.txt"), c.output) << c.what;
    EXPECT_EQ(reporter_.Details(), c.details) << c.what;
  }
}

// The list has 22 lines, 20 saved and 2 invalid, and 18 of 22 is 81.82%. A change to the repair
// rules may need new numbers here as well as a new expected file.
TEST_F(CorrectListTest, DamagedListEndToEnd) {
  UsePageDefaults();
  UseSource(testing::CrLfLines(Data("correct_damaged.txt")));
  EXPECT_TRUE(Run(kCorrect));
  EXPECT_EQ(Read("out.txt"), Data("correct_damaged_expected.txt"));
  EXPECT_TRUE(
      reporter_.LogContains("20 line(s) saved successfully, 2 line(s) with error(s) not saved"));
  EXPECT_TRUE(reporter_.LogContains("18 line(s) was corrected (81.82%)"));
  EXPECT_EQ(reporter_.LastStatus(), "Complete!");
}

// Without another destination the repaired list takes the place of the source, and no second file
// appears.
TEST_F(CorrectListTest, ResultReplacesTheSourceWithoutAnotherDestination) {
  UseSource(testing::CrLfLines("  a@example.org\r\n"));
  settings_.SetInt("AnotherDest", 0);
  EXPECT_TRUE(Run(kCorrect));
  EXPECT_EQ(Read("source.txt"), "a@example.org\r\n");
  EXPECT_FALSE(Exists("out.txt"));
}

TEST_F(CorrectListTest, EmptySourceFailsWithoutOutput) {
  UseSource(testing::CrLfLines(""));
  EXPECT_FALSE(Run(kCorrect));
  EXPECT_TRUE(reporter_.LogContains("Empty source file '" + SourceFile() + "'"));
  EXPECT_FALSE(Exists("out.txt"));
  EXPECT_EQ(TempFilesLeft(), 0u);
}

TEST_F(CorrectListTest, StopLeavesTheDestinationAndNoTemporaryFile) {
  std::string list;
  // The blank before each line end makes every line a corrected one, so the first line already
  // sends a detail at which the hook stops the job. The 30000 lines leave plenty of work undone at
  // that moment.
  for (int i = 0; i < 30000; ++i) list += "user" + std::to_string(i) + "@example.org \n";
  UseSource(testing::CrLfLines(list));
  testing::WriteBytes(dir_ / "out.txt", "old\r\n");
  hook_ = [](JobRun& job, const Report& report) {
    if (report.kind == testing::ReportKind::kLog && report.detail) job.RequestStop();
  };
  EXPECT_FALSE(Run(kCorrect));
  EXPECT_EQ(Read("out.txt"), "old\r\n");
  EXPECT_EQ(TempFilesLeft(), 0u);
  // A stopped run sends no summary.
  EXPECT_FALSE(reporter_.LogContains("saved successfully"));
  EXPECT_FALSE(reporter_.LogContains("was corrected"));
  // The time of the pass is still reported after a stop; only the counts are held back.
  EXPECT_TRUE(reporter_.LogContains("Process time"));
  EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
}

TEST_F(CorrectListTest, FailedWriteIsNeverCommitted) {
  UseSource(testing::CrLfLines("a@example.org\r\nb@example.org\r\n"));
  testing::WriteBytes(dir_ / "out.txt", "old\r\n");
  testing::FaultyFileSystem fs;
  // The result would take 30 bytes, far more than this budget, so the write fails and the old
  // destination has to survive.
  fs.write_budget = 5;
  fs_ = &fs;
  EXPECT_FALSE(Run(kCorrect));
  EXPECT_TRUE(reporter_.LogContains("Unable to write to file '"));
  EXPECT_EQ(Read("out.txt"), "old\r\n");
  EXPECT_EQ(TempFilesLeft(), 0u);
}

// Reads the options without running a job. With an empty store the flags are off and the texts
// empty, unlike the values the correction page stores.
TEST(ReadRecoveryOptions, ActionDefaultsAndStoredValues) {
  MemorySettingsStore store;
  AppSettings settings(&store);
  RecoveryOptions options = ReadRecoveryOptions(settings);
  EXPECT_FALSE(options.remove_custom);
  EXPECT_TRUE(options.custom.empty());
  EXPECT_FALSE(options.remove_subject);
  EXPECT_FALSE(options.add_mailbox);
  EXPECT_TRUE(options.mailbox.empty());

  settings.SetInt("RemoveCustom", 1);
  settings.SetString("Custom", u"NOSPAM");
  // A stored number other than 0 and 1 also switches an option on.
  settings.SetInt("RemoveSubject", 7);
  settings.SetInt("AddMailbox", 1);
  settings.SetString("Mailbox", u"info");
  // The options are a copy made at the time of the call, so they have to be read again to see the
  // new settings.
  options = ReadRecoveryOptions(settings);
  EXPECT_TRUE(options.remove_custom);
  EXPECT_EQ(options.custom, u"NOSPAM");
  EXPECT_TRUE(options.remove_subject);
  EXPECT_TRUE(options.add_mailbox);
  EXPECT_EQ(options.mailbox, u"info");
}

}  // namespace
}  // namespace plk
