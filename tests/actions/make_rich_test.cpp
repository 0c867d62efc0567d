/*
 * Checks the action that gives source addresses the names a donor file holds for them. A run loads
 * the donor, from its text or from the .plkcache file beside it, then goes through the source and,
 * for a match, reads the donor line again from the donor file. ChangeType decides when the donor's
 * name replaces the source line. Because the donor is opened twice, some tests change it between
 * two steps through hook_, and the run must then fail instead of lending a wrong name. A run that
 * names nobody also counts as aborted and leaves the destination alone.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "actions/action_logs.h"
#include "address/address_line.h"
#include "test_support/action_fixture.h"

namespace plk {
namespace {

using testing::ActionFixture;
using testing::Report;
using testing::SummaryLogs;

constexpr int kRich = 4;
// A single log message of two lines. Tests compare the whole summary list with it, so no count may
// be logged beside it.
const char kNoNewNames[] =
    "No new names were found in the donor file\r\nNothing to do, output file was not created";

class MakeRichTest : public ActionFixture {
 protected:
  MakeRichTest() { settings_.SetInt("EnableLog", 1); }
  // Writes donor.txt anew and points the settings at it. The view carries its length, so the zero
  // bytes of a UTF-16 donor do not cut it short.
  void UseDonor(std::string_view bytes, int change_type = 0) {
    settings_.SetString("Donor", File("donor.txt", bytes));
    settings_.SetInt("ChangeType", change_type);
  }
  std::string DonorPath() const { return (dir_ / "donor.txt").string(); }
};

TEST_F(MakeRichTest, ChangeTypes) {
  const struct {
    const char* what;
    int change_type;
    std::string source;
    std::string donor;
    std::string output;
    // In the order sent. The donor is loaded before the source pass, so "INV: Line#1: junk" means
    // a donor line in the jane row but a source line in the last row. CHN shows the source line as
    // it was before the change.
    std::vector<std::string> details;
    // The third message counts invalid source lines only: the jane row, whose junk line is in the
    // donor, does not have it.
    std::vector<std::string> summary;
  } cases[] = {
      {"0: names only the addresses without a name",
       0,
       "a@example.org\nBob <b@example.org>\nc@example.org\n",
       "Ann <A@Example.org>\nRobert <b@example.org>\nc@example.org\n",
       "Ann <A@Example.org>\r\nBob <b@example.org>\r\nc@example.org\r\n",
       {"CHN: Line#1: a@example.org"},
       {"1 email(s) now became rich", "3 lines are saved successfully"}},
      {"1: the longer name wins, ties keep the source",
       1,
       "Al <a@example.org>\nAlice <b@example.org>\nAlice <c@example.org>\nd@example.org\n",
       "Alice <A@EXAMPLE.ORG>\nAlice <B@EXAMPLE.ORG>\nAl <C@EXAMPLE.ORG>\nDi <D@EXAMPLE.ORG>\n",
       "Alice <A@EXAMPLE.ORG>\r\nAlice <b@example.org>\r\nAlice <c@example.org>\r\n"
       "Di <D@EXAMPLE.ORG>\r\n",
       {"CHN: Line#1: Al <a@example.org>", "CHN: Line#4: d@example.org"},
       {"2 email(s) now became rich", "4 lines are saved successfully"}},
      {"2: every named donor line replaces, equal names too; a nameless one never",
       2,
       "Alice <a@example.org>\nBob <b@example.org>\nCy <c@example.org>\n",
       "\"Alice\" <A@example.org>\nRob <b@example.org>\nc@example.org\n",
       "\"Alice\" <A@example.org>\r\nRob <b@example.org>\r\nCy <c@example.org>\r\n",
       {"CHN: Line#1: Alice <a@example.org>", "CHN: Line#2: Bob <b@example.org>"},
       {"2 email(s) now became rich", "3 lines are saved successfully"}},
      {"the donor's letter case and form win",
       0,
       "  jane@example.org  \n",
       "junk\n\"Doe, Jane\"    <JANE@Example.ORG> (home)\n",
       "\"Doe, Jane\" <JANE@Example.ORG>\r\n",
       {"INV: Line#1: junk", "CHN: Line#1:   jane@example.org  "},
       {"1 email(s) now became rich", "1 lines are saved successfully"}},
      {"a donor address listed twice: only the first line counts",
       1,
       "Al <a@example.org>\nb@example.org\n",
       "Ann <a@example.org>\nAnna-Maria <A@example.org>\nb@example.org\nBea <b@example.org>\n",
       "Ann <a@example.org>\r\nb@example.org\r\n",
       {"CHN: Line#1: Al <a@example.org>"},
       {"1 email(s) now became rich", "2 lines are saved successfully"}},
      {"CHN lines carry source line numbers; invalid lines are left out",
       0,
       "junk\n\nann@example.org\nnothing here\nbob@example.org\ncy@example.org\n",
       "Bob <BOB@example.org>\nAnn <ann@example.org>\n",
       "Ann <ann@example.org>\r\nBob <BOB@example.org>\r\ncy@example.org\r\n",
       {"INV: Line#1: junk", "INV: Line#2: ", "CHN: Line#3: ann@example.org",
        "INV: Line#4: nothing here", "CHN: Line#5: bob@example.org"},
       {"2 email(s) now became rich", "3 lines are saved successfully",
        "3 invalid line(s) from source file was skipped"}},
  };
  for (const auto& c : cases) {
    UseSource(testing::CrLfLines(c.source));
    UseDonor(c.donor, c.change_type);
    EXPECT_TRUE(Run(kRich)) << c.what;
    EXPECT_EQ(Read("out.txt"), c.output) << c.what;
    EXPECT_EQ(reporter_.Details(), c.details) << c.what;
    EXPECT_EQ(SummaryLogs(reporter_), c.summary) << c.what;
    EXPECT_EQ(reporter_.LastStatus(), "Complete!") << c.what;
  }
}

TEST_F(MakeRichTest, UnicodeDonorLendsItsNames) {
  // A UTF-16 donor with a byte-order mark: its first line begins at 0 and is
  // read again past the mark; names outside ASCII come through.
  std::string donor = "\xFF\xFE";
  // Each UTF-16 unit is stored low byte first, as the FF FE mark announces: U+00E9 becomes E9 00.
  // Splitting the units by hand gives the same bytes whatever the machine's own byte order.
  for (char16_t c :
       std::u16string(u"Jos\u00E9 <jose@example.org>\r\n\u00C5sa <asa@example.org>\r\n")) {
    donor.push_back(static_cast<char>(c & 0xFF));
    donor.push_back(static_cast<char>(c >> 8));
  }
  UseSource(testing::CrLfLines("jose@example.org\nasa@example.org\n"));
  UseDonor(donor);
  ASSERT_TRUE(Run(kRich));
  // The output is UTF-8 although the donor was not: U+00E9 is written as C3 A9 and U+00C5 as C3
  // 85.
  EXPECT_EQ(Read("out.txt"), "Jos\xC3\xA9 <jose@example.org>\r\n\xC3\x85sa <asa@example.org>\r\n");
}

TEST_F(MakeRichTest, MessagesInOrder) {
  UseSource(testing::CrLfLines("a@example.org\n"));
  UseDonor("Ann <a@example.org>\n");
  ASSERT_TRUE(Run(kRich));
  std::vector<std::string> logs = reporter_.Logs();
  // From the source pass on; the loader's messages come before.
  const auto first = std::find_if(logs.begin(), logs.end(), [](const std::string& s) {
    // With position 0, rfind can match only at the very start, which makes this a prefix test.
    return s.rfind("Processing the source file", 0) == 0;
  });
  // The test has to end here if the message is missing, because the erase below would then empty
  // the list.
  ASSERT_NE(first, logs.end());
  logs.erase(logs.begin(), first);
  // Fatal on a mismatch, since the lines below index up to logs[7]. logs[0] is the message just
  // searched for.
  ASSERT_EQ(logs.size(), 8u);
  EXPECT_EQ(logs[1], "Temporary file is created");
  EXPECT_EQ(logs[2], "Saving to the temporary file...");
  // Only the beginning is compared, because a measured time follows.
  EXPECT_EQ(logs[3].rfind("Process time ", 0), 0u);
  EXPECT_EQ(logs[4], "1 email(s) now became rich");
  EXPECT_EQ(logs[5], "1 lines are saved successfully");
  EXPECT_EQ(logs[6], "Moving temporary file to '" + (dir_ / "out.txt").string() + "'");
  EXPECT_EQ(logs[7].rfind("Total time ", 0), 0u);
}

// Change types outside 0 to 2 are not reported as errors: with 3 or -1 nothing is replaced, and
// the run ends like one without a matching name. In the fourth row the nameless first donor line
// counts for the address and hides Ann on the second.
TEST_F(MakeRichTest, NothingMadeRichLeavesTheDestinationAndAborts) {
  const struct {
    const char* what;
    int change_type;
    std::string source;
    std::string donor;
  } cases[] = {
      {"every source line has a name", 0, "Al <a@example.org>\n", "Alice <a@example.org>\n"},
      {"the donor line has no name", 2, "a@example.org\n", "A@example.org\n"},
      {"no address in common", 2, "a@example.org\n", "Bo <b@example.org>\n"},
      {"the first donor line of the address has no name", 0, "a@example.org\n",
       "a@example.org\nAnn <a@example.org>\n"},
      {"an unknown change type", 3, "a@example.org\n", "Ann <a@example.org>\n"},
      {"a negative change type", -1, "a@example.org\n", "Ann <a@example.org>\n"},
  };
  for (const auto& c : cases) {
    UseSource(testing::CrLfLines(c.source));
    UseDonor(c.donor, c.change_type);
    // Written again for each row, so that one row's result cannot influence the check of the next.
    testing::WriteBytes(dir_ / "out.txt", "old\r\n");
    EXPECT_FALSE(Run(kRich)) << c.what;
    EXPECT_EQ(Read("out.txt"), "old\r\n") << c.what;
    EXPECT_EQ(SummaryLogs(reporter_), std::vector<std::string>{kNoNewNames}) << c.what;
    EXPECT_FALSE(reporter_.LogContains("Moving temporary file")) << c.what;
    EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!") << c.what;
    EXPECT_EQ(TempFilesLeft(), 0u) << c.what;
  }
}

TEST_F(MakeRichTest, AddressesThatOnlyShareTheirKeyNeverLendEachOtherNames) {
  // The test means something only while these two keys are equal, so a changed key function shows
  // up here first. With equal keys a lookup by key cannot tell the two apart; the addresses
  // themselves have to be compared.
  ASSERT_EQ(AddressKey(u"ahlkraftgs@example.org"), AddressKey(u"oagctxirrm@example.org"));
  // The donor: ahlkraftgs without a name first, then "Ann <OAGCTXIRRM@...>".
  UseSource(testing::CrLfLines("ahlkraftgs@example.org\noagctxirrm@example.org\n"));
  settings_.SetInt("ChangeType", 0);
  // A copy, so that the cache does not land beside the shared fixture.
  const std::filesystem::path donor = dir_ / "pair.txt";
  std::filesystem::copy_file(std::filesystem::path(PLK_TEST_DATA_DIR) / "crc_collision.txt", donor);
  settings_.SetString("Donor", PathToUtf16(donor));
  // The first run parses the donor and the second takes it from the cache; both ways must keep the
  // pair apart.
  for (const char* run : {"parsed", "cached"}) {
    ASSERT_TRUE(Run(kRich)) << run;
    // The first address finds its own donor line, which has no name, and stays bare. Ann goes to
    // the second address only, in the donor's capitals.
    EXPECT_EQ(Read("out.txt"), "ahlkraftgs@example.org\r\nAnn <OAGCTXIRRM@example.org>\r\n") << run;
    EXPECT_EQ(reporter_.Details().back(), "CHN: Line#2: oagctxirrm@example.org") << run;
  }
  EXPECT_TRUE(reporter_.LogContains("Loading the file cache"));

  // A donor that names only one of the pair gives the other nothing.
  UseSource(testing::CrLfLines("oagctxirrm@example.org\n"));
  // ChangeType 2 replaces most readily, so if the shared key alone decided, Bob would be given to
  // oagctxirrm here.
  UseDonor("Bob <ahlkraftgs@example.org>\n", 2);
  for (const char* run : {"parsed", "cached"}) {
    EXPECT_FALSE(Run(kRich)) << run;
    EXPECT_EQ(SummaryLogs(reporter_), std::vector<std::string>{kNoNewNames}) << run;
  }
}

TEST_F(MakeRichTest, SecondRunTakesTheDonorFromItsCache) {
  UseSource(testing::CrLfLines("a@example.org\nb@example.org\n"));
  // The invalid line makes Bob the second valid entry but the third line of the donor, so the
  // cached list must still lead back to the right line.
  UseDonor("Ann <a@example.org>\nno address\nBob <B@example.org>\n");
  ASSERT_TRUE(Run(kRich));
  const std::string first = Read("out.txt");
  ASSERT_TRUE(Run(kRich));
  EXPECT_TRUE(reporter_.LogContains("Loading the file cache '" + DonorPath() + ".plkcache'"));
  EXPECT_EQ(Read("out.txt"), first);
  // The fixed text is compared as well, because two runs could agree on the same wrong result.
  EXPECT_EQ(first, "Ann <a@example.org>\r\nBob <B@example.org>\r\n");
}

TEST_F(MakeRichTest, UnusableDonorFailsWithoutOutput) {
  const struct {
    const char* what;
    std::string donor;  // empty: no file at all
    std::string message;
  } cases[] = {
      {"missing", "", "Unable to open file for cache: '" + DonorPath() + "'"},
      {"without a valid address", "nobody\nnowhere\n", "Total loaded: 0, skipped: 2"},
  };
  for (const auto& c : cases) {
    // The rows share one directory, and a donor left there would spoil the "missing" case.
    // Removing a file that does not exist is no error.
    std::filesystem::remove(dir_ / "donor.txt");
    UseSource(testing::CrLfLines("a@example.org\n"));
    if (c.donor.empty()) {
      settings_.SetString("Donor", dir_.U16Path("donor.txt"));
    } else {
      UseDonor(c.donor);
    }
    testing::WriteBytes(dir_ / "out.txt", "old\r\n");
    EXPECT_FALSE(Run(kRich)) << c.what;
    EXPECT_TRUE(reporter_.LogContains(c.message)) << c.what;
    EXPECT_EQ(Read("out.txt"), "old\r\n") << c.what;
    EXPECT_EQ(TempFilesLeft(), 0u) << c.what;
  }
}

TEST_F(MakeRichTest, DonorGoneOrEmptiedBeforeItIsOpenedAgain) {
  // Between the load and the second opening of the donor.
  const struct {
    const char* what;
    bool remove;
    std::string message;
  } cases[] = {
      {"removed", true, "Unable to open donor file '" + DonorPath() + "'"},
      {"emptied", false, "Empty donor file '" + DonorPath() + "'"},
  };
  for (const auto& c : cases) {
    UseSource(testing::CrLfLines("a@example.org\n"));
    UseDonor("Ann <a@example.org>\n");
    testing::WriteBytes(dir_ / "out.txt", "old\r\n");
    // Called while the job reports, so the donor changes at a known step: after the load and
    // before the second opening. The hook refers to the row c, so each row installs its own before
    // Run().
    hook_ = [&](JobRun&, const Report& report) {
      if (report.kind == testing::ReportKind::kLog && report.text == u"Temporary file is created") {
        if (c.remove) {
          std::filesystem::remove(dir_ / "donor.txt");
        } else {
          testing::WriteBytes(dir_ / "donor.txt", "");
        }
      }
    };
    EXPECT_FALSE(Run(kRich)) << c.what;
    EXPECT_TRUE(reporter_.LogContains(c.message)) << c.what;
    // The donor is opened again before saving begins, so a lost or emptied one ends the run ahead
    // of the source pass.
    EXPECT_FALSE(reporter_.LogContains("Saving to the temporary file...")) << c.what;
    EXPECT_EQ(Read("out.txt"), "old\r\n") << c.what;
    EXPECT_EQ(TempFilesLeft(), 0u) << c.what;
    EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!") << c.what;
  }
}

TEST_F(MakeRichTest, DonorChangedUnderTheJobNeverGivesWrongNames) {
  // The same bytes in another order: every position now holds another line.
  const std::string donor = "Ann <a@example.org>\nBob <b@example.org>\n";
  // Both lines are 20 bytes long, so the swapped file again has 40 bytes and lines starting at 0
  // and 20. Neither the size nor the line starts give the change away.
  const std::string swapped = "Bob <b@example.org>\nAnn <a@example.org>\n";
  const struct {
    const char* what;
    const char16_t* when;  // the log message after which the donor changes
    bool replace;          // a new file under the name, or the old one rewritten
    std::size_t changed;   // CHN lines sent before the change is found
  } cases[] = {
      // Read again through the changed file, no address matches any more.
      {"rewritten during the pass", u"Saving to the temporary file...", false, 0},
      // The loaded list still matches, but the donor line read again holds
      // another address: the pass ends there.
      {"replaced before it is opened again", u"Temporary file is created", true, 0},
      // Both readings see the old file; only the check at the end finds it.
      {"replaced during the pass", u"Saving to the temporary file...", true, 2},
  };
  for (const auto& c : cases) {
    UseSource(testing::CrLfLines("a@example.org\nb@example.org\n"));
    // Puts the original order back, since the row before left the donor swapped.
    UseDonor(donor);
    testing::WriteBytes(dir_ / "out.txt", "old\r\n");
    hook_ = [&](JobRun&, const Report& report) {
      if (report.kind != testing::ReportKind::kLog || report.text != c.when) return;
      // A rename puts another file under the name, while a handle opened earlier goes on reading
      // the old one. Rewriting donor.txt instead changes what such a handle reads next. That is
      // why the same swap is noticed at different points.
      if (c.replace) {
        testing::WriteBytes(dir_ / "new-donor.txt", swapped);
        std::filesystem::rename(dir_ / "new-donor.txt", dir_ / "donor.txt");
      } else {
        testing::WriteBytes(dir_ / "donor.txt", swapped);
      }
    };
    EXPECT_FALSE(Run(kRich)) << c.what;
    // The message is the same for all three rows, wherever in the run the change is noticed.
    EXPECT_TRUE(reporter_.LogContains("The file '" + DonorPath() +
                                      "' was changed while it was being processed"))
        << c.what;
    EXPECT_FALSE(reporter_.LogContains("now became rich")) << c.what;
    // Details go out while lines are processed and are not taken back: in the last row both CHN
    // lines are sent before the check at the end fails the run, although no output is kept.
    EXPECT_EQ(reporter_.Details().size(), c.changed) << c.what;
    EXPECT_EQ(Read("out.txt"), "old\r\n") << c.what;
    EXPECT_EQ(TempFilesLeft(), 0u) << c.what;
  }
}

TEST_F(MakeRichTest, StopLeavesTheDestinationAndNoTemporaryFile) {
  UseSource(testing::CrLfLines(testing::ManyAddresses(30000)));
  std::string donor;
  // Names every third address, from user0 to user29997, which makes 10000 donor lines.
  for (int i = 0; i < 30000; i += 3)
    donor += "Name " + std::to_string(i) + " <user" + std::to_string(i) + "@example.org>\n";
  UseDonor(donor, 0);
  testing::WriteBytes(dir_ / "out.txt", "old\r\n");
  // Stops the job from inside at 10000, well before the 30000 source lines are through.
  OnStatus("Processing file: 10000 ", [](JobRun& job) { job.RequestStop(); });
  EXPECT_FALSE(Run(kRich));
  EXPECT_EQ(Read("out.txt"), "old\r\n");
  EXPECT_EQ(TempFilesLeft(), 0u);
  EXPECT_TRUE(reporter_.LogContains("Process time "));
  // Empty, and not kNoNewNames: a stopped run has not seen the whole source, so it must not claim
  // that the donor held no new names.
  EXPECT_EQ(SummaryLogs(reporter_), std::vector<std::string>{});
  EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
}

}  // namespace
}  // namespace plk
