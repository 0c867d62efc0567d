/*
 * Drives the action that cuts each line down to its bare address, through whole runs on real
 * files. A test writes source.txt, runs the job, then compares the output file and the messages
 * the reporter collected. A line without a valid address is not dropped but copied as it stands
 * and reported, so source and output have the same number of lines. Runs that fail or are stopped
 * must leave an existing destination as it was, with no temporary file behind.
 */
#include <gtest/gtest.h>

#include "actions/action_logs.h"
#include "test_support/action_fixture.h"

namespace plk {
namespace {

using testing::ActionFixture;
using testing::Report;
using testing::SummaryLogs;

constexpr int kPoor = 5;

class MakePoorTest : public ActionFixture {
 protected:
  MakePoorTest() { settings_.SetInt("EnableLog", 1); }
};

// The rows become one source of nine lines, so a row's place in the table is its line number in
// the INV details. Five rows are valid and four are not, john@example among them, which gives the
// 5 and 4 of the summary.
TEST_F(MakePoorTest, EveryLineBecomesItsBareAddressOrStaysAsItWas) {
  const struct {
    std::string in;
    std::string out;
    bool invalid;
  } lines[] = {
      {"\"Smith, John\" <John.Smith@Example.org>", "John.Smith@Example.org", false},
      {"Mary Jones <MARY@example.com> (work)", "MARY@example.com", false},
      {"a@example.org, b@example.org", "a@example.org", false},  // the first address only
      {"   ", "   ", true},
      {"", "", true},
      {"no address here", "no address here", true},
      {"  x@example.org  ", "x@example.org", false},
      {"<bare@example.net>", "bare@example.net", false},
      {"john@example", "john@example", true},
  };
  std::string source;
  std::string expected;
  std::vector<std::string> details;
  int number = 0;
  for (const auto& l : lines) {
    source += l.in + "\r\n";
    expected += l.out + "\r\n";
    ++number;
    if (l.invalid) details.push_back("INV: Line#" + std::to_string(number) + ": " + l.in);
  }
  UseSource(testing::CrLfLines(source));
  EXPECT_TRUE(Run(kPoor));
  EXPECT_EQ(Read("out.txt"), expected);
  EXPECT_EQ(reporter_.Details(), details);
  EXPECT_EQ(SummaryLogs(reporter_),
            std::vector<std::string>{
                "5 lines are saved successfully and 4 line(s) with errors are saved as is\r\n"
                "Maybe you should clean source file at first"});
  // No loader and no cache.
  EXPECT_FALSE(reporter_.LogContains("Caching file"));
  EXPECT_FALSE(Exists("source.txt.plkcache"));
  EXPECT_EQ(reporter_.LastStatus(), "Complete!");
  EXPECT_EQ(TempFilesLeft(), 0u);
}

TEST_F(MakePoorTest, LineCountsAndSummaries) {
  const struct {
    const char* what;
    std::string source;
    std::string output;
    std::string summary;
  } cases[] = {
      {"all valid, LF and a last line without its end",
       "Ann <a@example.org>\nb@example.org\n\"C\" <c@example.org>",
       "a@example.org\r\nb@example.org\r\nc@example.org\r\n", "3 lines are saved successfully"},
      {"one invalid line switches to the long summary", "Ann <a@example.org>\n\nb@example.org\n",
       "a@example.org\r\n\r\nb@example.org\r\n",
       "2 lines are saved successfully and 1 line(s) with errors are saved as is\r\n"
       "Maybe you should clean source file at first"},
      {"nothing valid at all", "one\ntwo\n", "one\r\ntwo\r\n",
       "0 lines are saved successfully and 2 line(s) with errors are saved as is\r\n"
       "Maybe you should clean source file at first"},
      {"an empty line alone", "\n", "\r\n",
       "0 lines are saved successfully and 1 line(s) with errors are saved as is\r\n"
       "Maybe you should clean source file at first"},
  };
  // Output lines end in CR LF, the last one too, even where the table leaves its end out. The
  // fixture is reused, so comparing the whole summary list also shows that no message of the
  // previous row is left.
  for (const auto& c : cases) {
    UseSource(testing::CrLfLines(c.source));
    EXPECT_TRUE(Run(kPoor)) << c.what;
    EXPECT_EQ(Read("out.txt"), c.output) << c.what;
    EXPECT_EQ(SummaryLogs(reporter_), std::vector<std::string>{c.summary}) << c.what;
  }
}

TEST_F(MakePoorTest, ResultReplacesTheSourceInPlace) {
  UseSource(testing::CrLfLines("Ann <a@example.org>\r\n"));
  // With AnotherDest at 0 the result goes back over source.txt and no second file appears.
  settings_.SetInt("AnotherDest", 0);
  EXPECT_TRUE(Run(kPoor));
  EXPECT_EQ(Read("source.txt"), "a@example.org\r\n");
  EXPECT_FALSE(Exists("out.txt"));
}

TEST_F(MakePoorTest, UnusableSourceFailsWithoutOutput) {
  UseSource(testing::CrLfLines(""));
  // Stands for an earlier result, which both failing runs below must leave alone.
  testing::WriteBytes(dir_ / "out.txt", "old\r\n");
  EXPECT_FALSE(Run(kPoor));
  EXPECT_TRUE(reporter_.LogContains("Empty source file '" + (dir_ / "source.txt").string() + "'"));
  // No file of this name was written, so this run fails at opening, where the first one failed on
  // an empty file.
  settings_.SetString("Source", dir_.U16Path("missing.txt"));
  EXPECT_FALSE(Run(kPoor));
  EXPECT_TRUE(reporter_.LogContains("Unable to open source file '"));
  EXPECT_EQ(Read("out.txt"), "old\r\n");
  EXPECT_EQ(TempFilesLeft(), 0u);
}

TEST_F(MakePoorTest, StopLeavesTheDestinationAndNoTemporaryFile) {
  UseSource(testing::CrLfLines(testing::ManyAddresses(30000)));
  testing::WriteBytes(dir_ / "out.txt", "old\r\n");
  // The stop is requested from inside the job at 10000 of 30000 lines, so the pass is interrupted
  // halfway and not merely refused at the start.
  OnStatus("Processing file: 10000 ", [](JobRun& job) { job.RequestStop(); });
  EXPECT_FALSE(Run(kPoor));
  EXPECT_EQ(Read("out.txt"), "old\r\n");
  EXPECT_EQ(TempFilesLeft(), 0u);
  EXPECT_TRUE(reporter_.LogContains("Process time "));
  // A stopped run logs its time but no counts, which would describe only part of the source.
  EXPECT_EQ(SummaryLogs(reporter_), std::vector<std::string>{});
  EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
}

}  // namespace
}  // namespace plk
