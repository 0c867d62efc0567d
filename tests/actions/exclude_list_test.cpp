/*
 * Checks the action that copies a source list without the lines whose address stands in a second,
 * exclude list. The exclude list is loaded first, through a loader that keeps a parsed cache
 * beside it; the source is then read line by line into a temporary file, which replaces the
 * destination only at the end. Tests write both files, run the action and compare the output, the
 * per-line details and the closing summary. For runs that fail or are stopped, a destination
 * filled with old text beforehand shows that nothing was overwritten.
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

constexpr int kExclude = 3;

class ExcludeListTest : public ActionFixture {
 protected:
  ExcludeListTest() { settings_.SetInt("EnableLog", 1); }
  // Writes the list and points the setting at it in one step, so a test that needs the file to be
  // missing has to set the path itself.
  void UseExclude(std::string_view bytes) {
    settings_.SetString("Exclude", File("exclude.txt", bytes));
  }
  std::string ExcludePath() const { return (dir_ / "exclude.txt").string(); }
};

TEST_F(ExcludeListTest, DropsTheLinesWhoseAddressIsInTheExcludeList) {
  UseSource(testing::CrLfLines("a@example.org\nb@example.org\nc@example.org\n"));
  // The case differs from the source on purpose: addresses match regardless of case, and the log
  // shows the source's spelling.
  UseExclude("B@Example.org\n");
  EXPECT_TRUE(Run(kExclude));
  EXPECT_EQ(Read("out.txt"), "a@example.org\r\nc@example.org\r\n");
  EXPECT_EQ(reporter_.Details(), (std::vector<std::string>{"EXC: Line#2: b@example.org"}));
  EXPECT_EQ(SummaryLogs(reporter_),
            (std::vector<std::string>{"2 lines are saved successfully",
                                      "1 lines was excluded (was present in exclude file)"}));
  // The exclude file goes through the loader, the source through the pass.
  const std::vector<std::string> logs = reporter_.Logs();
  // Gives the index of the first log line that starts with the prefix, or -1. As -1 is below any
  // real index, a message that is missing fails the comparison in which it stands on the right.
  const auto at = [&](std::string_view prefix) {
    for (std::size_t i = 0; i < logs.size(); ++i) {
      if (logs[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    }
    return -1;
  };
  EXPECT_EQ(logs[at("Caching file '")], "Caching file '" + ExcludePath() + "'");
  // The chain fixes the order of the work: the exclude list is read before the source is touched,
  // and the temporary file is created only after both.
  EXPECT_LT(at("Caching file '"), at("Processing the source file '"));
  EXPECT_LT(at("Processing the source file '"), at("Temporary file is created"));
  EXPECT_LT(at("Temporary file is created"), at("Saving to the temporary file..."));
  EXPECT_LT(at("Saving to the temporary file..."), at("Process time "));
  const std::vector<std::string> statuses = reporter_.Statuses();
  // This status is passing, replaced by "Complete!" at the end, so it is looked for in the whole
  // history.
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Saving result file"), statuses.end());
  EXPECT_EQ(reporter_.LastStatus(), "Complete!");
  EXPECT_EQ(TempFilesLeft(), 0u);
}

TEST_F(ExcludeListTest, Cases) {
  const struct {
    const char* what;
    std::string source;
    std::string exclude;
    std::string output;
    std::vector<std::string> details;  // the pass's own (the exclude list is clean)
    // The invalid count is expected only when it is not zero, while an exclusion count of zero has
    // a sentence of its own.
    std::vector<std::string> summary;
  } cases[] = {
      {"nothing shared",
       "a@example.org\n  Ann <b@example.org>  \n",
       "x@example.org\n",
       "a@example.org\r\nAnn <b@example.org>\r\n",
       {},
       {"2 lines are saved successfully",
        "No emails was excluded, emails from exclude list are not found"}},
      {"duplicates in the source stay; names play no part",
       "a@example.org\nd@example.org\nA@EXAMPLE.ORG\nJo <d@example.org>\n\"Jo\" <a@example.org>\n",
       "Someone <a@example.org>\n",
       "d@example.org\r\nJo <d@example.org>\r\n",
       {"EXC: Line#1: a@example.org", "EXC: Line#3: A@EXAMPLE.ORG",
        "EXC: Line#5: \"Jo\" <a@example.org>"},
       {"2 lines are saved successfully", "3 lines was excluded (was present in exclude file)"}},
      {"empty and addressless lines are skipped as invalid",
       "\r\nfirst@example.org\r\n   \r\nno address\r\nsecond@example.org\r\n",
       "second@example.org\n",
       "first@example.org\r\n",
       {"INV: Line#1: ", "INV: Line#3:    ", "INV: Line#4: no address",
        "EXC: Line#5: second@example.org"},
       {"1 lines are saved successfully", "1 lines was excluded (was present in exclude file)",
        "3 invalid line(s) from source file was skipped"}},
      {"nothing excluded, invalid lines skipped",
       "a@example.org\nfoo\n",
       "b@example.org\n",
       "a@example.org\r\n",
       {"INV: Line#2: foo"},
       {"1 lines are saved successfully",
        "No emails was excluded, emails from exclude list are not found",
        "1 invalid line(s) from source file was skipped"}},
  };
  // The cases share one exclude path, so a cache left by the case before must not be taken for the
  // new list.
  for (const auto& c : cases) {
    UseSource(testing::CrLfLines(c.source));
    UseExclude(c.exclude);
    EXPECT_TRUE(Run(kExclude)) << c.what;
    EXPECT_EQ(Read("out.txt"), c.output) << c.what;
    EXPECT_EQ(reporter_.Details(), c.details) << c.what;
    EXPECT_EQ(SummaryLogs(reporter_), c.summary) << c.what;
  }
}

TEST_F(ExcludeListTest, OnlyTheDistinctValidAddressesOfTheExcludeListCount) {
  UseSource(testing::CrLfLines("a@example.org\nb@example.org\nc@example.org\n"));
  UseExclude("junk line\nc@example.org\n\nC@example.ORG\nAnn <c@example.org>\n");
  EXPECT_TRUE(Run(kExclude));
  EXPECT_EQ(Read("out.txt"), "a@example.org\r\nb@example.org\r\n");
  EXPECT_TRUE(reporter_.LogContains("Total loaded: 1, skipped: 2"));
  EXPECT_EQ(SummaryLogs(reporter_)[1], "1 lines was excluded (was present in exclude file)");
}

TEST_F(ExcludeListTest, ExcludeFileEqualToTheSourceCommitsAnEmptyResult) {
  UseSource(testing::CrLfLines("a@example.org\nBob <b@example.org>\nnothing\n"));
  // With one file in both roles, each valid line excludes itself and only "nothing" is left, which
  // is invalid.
  settings_.SetString("Exclude", dir_.U16Path("source.txt"));
  // Old content tells an empty result that was committed from a destination that was never
  // written.
  testing::WriteBytes(dir_ / "out.txt", "old\r\n");
  EXPECT_TRUE(Run(kExclude));
  EXPECT_TRUE(Exists("out.txt"));
  EXPECT_EQ(Read("out.txt"), "");
  EXPECT_EQ(SummaryLogs(reporter_),
            (std::vector<std::string>{"0 lines are saved successfully",
                                      "2 lines was excluded (was present in exclude file)",
                                      "1 invalid line(s) from source file was skipped"}));
}

TEST_F(ExcludeListTest, UnusableExcludeFileOrSourceFailsWithoutOutput) {
  const struct {
    const char* what;
    // Separates a file that does not exist from one that exists with no bytes; the two give
    // different messages.
    bool write_exclude;
    std::string exclude;
    std::string source;
    std::string message;
  } cases[] = {
      {"exclude file missing", false, "", "a@example.org\n",
       "Unable to open file for cache: '" + ExcludePath() + "'"},
      {"exclude file empty", true, "", "a@example.org\n", "Empty file '" + ExcludePath() + "'"},
      {"exclude file without a valid address", true, "nothing\n\nhere\n", "a@example.org\n",
       "Total loaded: 0, skipped: 3"},
      {"source empty", true, "a@example.org\n", "",
       "Empty source file '" + (dir_ / "source.txt").string() + "'"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir_ / "exclude.txt");
    // The cache goes too, so that no case can draw on a list parsed earlier. Removing a file that
    // is not there is no error.
    std::filesystem::remove(dir_ / "exclude.txt.plkcache");
    UseSource(testing::CrLfLines(c.source));
    if (c.write_exclude) {
      UseExclude(c.exclude);
    } else {
      settings_.SetString("Exclude", dir_.U16Path("exclude.txt"));
    }
    testing::WriteBytes(dir_ / "out.txt", "old\r\n");
    EXPECT_FALSE(Run(kExclude)) << c.what;
    EXPECT_TRUE(reporter_.LogContains(c.message)) << c.what;
    EXPECT_EQ(Read("out.txt"), "old\r\n") << c.what;
    EXPECT_FALSE(reporter_.LogContains("lines are saved successfully")) << c.what;
    EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!") << c.what;
    EXPECT_EQ(TempFilesLeft(), 0u) << c.what;
  }
}

TEST_F(ExcludeListTest, SecondRunTakesTheExcludeListFromItsCache) {
  UseSource(testing::CrLfLines("a@example.org\nb@example.org\nc@example.org\n"));
  UseExclude("c@example.org\nnothing\nA@example.org\n");
  ASSERT_TRUE(Run(kExclude));
  const std::string first = Read("out.txt");
  EXPECT_EQ(first, "b@example.org\r\n");
  EXPECT_TRUE(Exists("exclude.txt.plkcache"));
  EXPECT_FALSE(Exists("source.txt.plkcache"));  // the source is only streamed

  // The first run wrote the cache and this one must use it: the reporter holds the latest run
  // only, so "Caching file" may not appear in it.
  ASSERT_TRUE(Run(kExclude));
  EXPECT_TRUE(reporter_.LogContains("Loading the file cache '" + ExcludePath() + ".plkcache'"));
  EXPECT_TRUE(reporter_.LogContains("2 hashes loaded, 0 duplicates"));
  EXPECT_FALSE(reporter_.LogContains("Caching file '"));
  EXPECT_EQ(Read("out.txt"), first);
  // Details follow the order of the source, although the exclude list names c before a.
  EXPECT_EQ(reporter_.Details(),
            (std::vector<std::string>{"EXC: Line#1: a@example.org", "EXC: Line#3: c@example.org"}));
}

TEST_F(ExcludeListTest, AddressesThatOnlyShareTheirKeyNeverExcludeEachOther) {
  // The two addresses must share a key, or the cases below would pass without testing a collision.
  ASSERT_EQ(AddressKey(u"ahlkraftgs@example.org"), AddressKey(u"oagctxirrm@example.org"));
  // Lines 1 and 3 hold one address of the pair, lines 2 and 4 the other.
  const std::string pair =
      testing::ReadBytes(std::filesystem::path(PLK_TEST_DATA_DIR) / "crc_collision.txt");
  const struct {
    std::string exclude;
    std::string output;
    std::vector<std::string> details;
  } cases[] = {
      {"ahlkraftgs@example.org\n",
       "Ann <OAGCTXIRRM@example.org>\r\noagctxirrm@example.org\r\n",
       {"EXC: Line#1: ahlkraftgs@example.org", "EXC: Line#3: AHLKRAFTGS@EXAMPLE.ORG"}},
      {"Zed <OAGCTXIRRM@EXAMPLE.ORG>\n",
       "ahlkraftgs@example.org\r\nAHLKRAFTGS@EXAMPLE.ORG\r\n",
       {"EXC: Line#2: Ann <OAGCTXIRRM@example.org>", "EXC: Line#4: oagctxirrm@example.org"}},
  };
  for (const auto& c : cases) {
    UseSource(testing::CrLfLines(pair));
    UseExclude(c.exclude);
    // The same files are run twice, so the full addresses have to be compared both after parsing
    // and when the list comes from its cache.
    for (const char* run : {"parsed", "cached"}) {
      ASSERT_TRUE(Run(kExclude)) << run;
      EXPECT_EQ(Read("out.txt"), c.output) << c.exclude << run;
      EXPECT_EQ(reporter_.Details(), c.details) << c.exclude << run;
    }
    EXPECT_TRUE(reporter_.LogContains("Loading the file cache"));
  }
}

TEST_F(ExcludeListTest, StopLeavesTheDestinationAndNoTemporaryFile) {
  UseSource(testing::CrLfLines(testing::ManyAddresses(30000)));
  UseExclude(testing::ManyAddresses(100, "other"));
  testing::WriteBytes(dir_ / "out.txt", "old\r\n");
  // The stop is requested from inside the run at 10000 of 30000 lines, when the temporary file is
  // already partly written.
  OnStatus("Processing file: 10000 ", [](JobRun& job) { job.RequestStop(); });
  EXPECT_FALSE(Run(kExclude));
  EXPECT_EQ(Read("out.txt"), "old\r\n");
  EXPECT_EQ(TempFilesLeft(), 0u);
  EXPECT_TRUE(reporter_.LogContains("Process time "));
  // A stopped run still logs its time but must not report any counts.
  EXPECT_EQ(SummaryLogs(reporter_), std::vector<std::string>{});
  EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
}

TEST_F(ExcludeListTest, ExcludeListChangedDuringThePassIsNotCommitted) {
  UseSource(testing::CrLfLines("a@example.org\nb@example.org\n"));
  UseExclude("b@example.org\n");
  testing::WriteBytes(dir_ / "out.txt", "old\r\n");
  // The change falls after the pass and before the commit. Both versions of the exclude list have
  // the same length, so a comparison of sizes alone would not notice it.
  hook_ = [this](JobRun&, const Report& report) {
    if (report.kind == testing::ReportKind::kStatus && report.text == u"Saving result file") {
      testing::WriteBytes(dir_ / "exclude.txt", "a@example.org\n");
    }
  };
  EXPECT_FALSE(Run(kExclude));
  EXPECT_TRUE(reporter_.LogContains("The file '" + ExcludePath() +
                                    "' was changed while it was being processed"));
  EXPECT_FALSE(reporter_.LogContains("lines are saved successfully"));
  EXPECT_EQ(Read("out.txt"), "old\r\n");
  // The result is kept aside for the user, and the log says where.
  const std::filesystem::path kept = KeptResult();
  // The path is needed for the message below. Unlike after a stop, a temporary file is meant to
  // remain here, because it holds the finished result.
  ASSERT_FALSE(kept.empty());
  EXPECT_TRUE(
      reporter_.LogContains("The results are kept in the temporary file '" + kept.string() + "'"));
}

}  // namespace
}  // namespace plk
