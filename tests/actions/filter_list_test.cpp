#include "actions/filter_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/text.h"
#include "test_support/action_fixture.h"

namespace plk {
namespace {

using testing::ActionFixture;
using testing::Report;

constexpr int kFilter = 7;
constexpr int kSubstrings = 0;
constexpr int kRegex = 1;
constexpr int kWildcards = 2;

class FilterListTest : public ActionFixture {
 protected:
  FilterListTest() {
    settings_.SetInt("EnableLog", 1);
    // Only what each test switches on.
    settings_.SetInt("FirstLevel", 0);
    settings_.SetInt("DelInvalid", 0);
  }
  void DeleteContaining(int mode, std::string_view patterns) {
    settings_.SetInt("DelContain", 1);
    settings_.SetInt("Contain", mode);
    settings_.SetString("ContainS", U16(patterns));
  }
  void DeleteNotContaining(int mode, std::string_view patterns) {
    settings_.SetInt("DelNContain", 1);
    settings_.SetInt("NContain", mode);
    settings_.SetString("NContainS", U16(patterns));
  }
  // Runs and expects success; returns the result file.
  std::string Filter() {
    EXPECT_TRUE(Run(kFilter)) << ::testing::PrintToString(reporter_.Logs());
    EXPECT_EQ(TempFilesLeft(), 0u);
    return Read("out.txt");
  }
  // Runs and expects a failure before any file was opened.
  void ExpectFailureBeforeOpening(const std::string& message) {
    testing::WriteBytes(dir_ / "out.txt", "old\r\n");
    EXPECT_FALSE(Run(kFilter));
    const std::vector<std::string> logs = reporter_.Logs();
    ASSERT_EQ(logs.size(), 2u) << ::testing::PrintToString(logs);
    EXPECT_EQ(logs[0], message);
    EXPECT_EQ(logs[1].rfind("Total time ", 0), 0u);  // the job's own last message
    EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
    EXPECT_EQ(Read("out.txt"), "old\r\n");
    EXPECT_EQ(TempFilesLeft(), 0u);
  }
};

TEST_F(FilterListTest, ContainListRemovesSpamAndWritesTheRestExactlyAsRead) {
  UseSource(
      "john.spam@example.org\r\n"
      "  Mary <mary@example.org>  ; a comment\r\n"
      "Remove.Me@example.org\r\n"
      "\r\n"
      "no address here\n"
      "bob@example.org (Bob)");
  DeleteContaining(kSubstrings, "SPAM, REMOVE");
  EXPECT_EQ(Filter(),
            "  Mary <mary@example.org>  ; a comment\r\n"
            "\r\n"
            "no address here\r\n"
            "bob@example.org (Bob)\r\n");
  EXPECT_EQ(reporter_.Details(), (std::vector<std::string>{"FIL: Line#1: john.spam@example.org",
                                                           "FIL: Line#3: Remove.Me@example.org"}));
  const std::string source = (dir_ / "source.txt").string();
  const std::vector<std::string> logs = reporter_.Logs();
  ASSERT_EQ(logs.size(), 6u) << ::testing::PrintToString(logs);
  EXPECT_EQ(logs[0], "Processing the source file '" + source + "'");
  EXPECT_EQ(logs[1], "Temporary file is created");
  EXPECT_EQ(logs[2].rfind("Process time ", 0), 0u);
  EXPECT_EQ(logs[3], "4 line(s) saved successfully, 2 email(s) filtered out");
  EXPECT_EQ(logs[4], "Moving temporary file to '" + (dir_ / "out.txt").string() + "'");
  EXPECT_EQ(reporter_.LastStatus(), "Complete!");
}

TEST_F(FilterListTest, NotContainExpressionKeepsOnlyWholeMatches) {
  const std::string list =
      "a@example.com\r\n"
      "Ann <b@example.com>\r\n"
      "c@example.org\r\n"
      "not an address\r\n";
  UseSource(list);
  DeleteNotContaining(kRegex, ".*com$");
  EXPECT_EQ(Filter(), "a@example.com\r\nAnn <b@example.com>\r\nnot an address\r\n");
  EXPECT_EQ(reporter_.Details(), (std::vector<std::string>{"FIL: Line#3: c@example.org"}));

  // "com" alone must match the whole address: no valid line stays.
  DeleteNotContaining(kRegex, "com");
  EXPECT_EQ(Filter(), "not an address\r\n");
  EXPECT_TRUE(reporter_.LogContains("1 line(s) saved successfully, 3 email(s) filtered out"));
}

TEST_F(FilterListTest, EmptyNotContainListFiltersEveryValidLine) {
  UseSource("a@example.com\r\n\r\nJo <b@example.org>\r\n");
  for (int mode : {kSubstrings, kWildcards}) {
    DeleteNotContaining(mode, " , ");
    EXPECT_EQ(Filter(), "\r\n") << mode;
    EXPECT_EQ(reporter_.Details(), (std::vector<std::string>{"FIL: Line#1: a@example.com",
                                                             "FIL: Line#3: Jo <b@example.org>"}));
  }
}

TEST_F(FilterListTest, WildcardsAndWholeLine) {
  UseSource(
      "a@example.org\r\n"
      "user@example.com\r\n"
      "John <john@example.net>\r\n"
      "jhn@example.net\r\n");
  DeleteContaining(kWildcards, "*@EXAMPLE.ORG, j?hn@*");
  EXPECT_EQ(Filter(), "user@example.com\r\njhn@example.net\r\n");

  // A name triggers the filters only with the whole-line switch.
  DeleteContaining(kSubstrings, "john");
  settings_.SetString("Source", File("source.txt", "John <a@example.org>\r\nb@example.org\r\n"));
  EXPECT_EQ(Filter(), "John <a@example.org>\r\nb@example.org\r\n");
  settings_.SetInt("ApplyEmail", 1);
  EXPECT_EQ(Filter(), "b@example.org\r\n");
}

TEST_F(FilterListTest, DigitsBeforeTheAtSign) {
  UseSource(
      "user123456@example.org\r\n"
      "user12345@example.org\r\n"
      "user@example123456.org\r\n");
  settings_.SetInt("DelDigits", 1);
  EXPECT_EQ(Filter(), "user12345@example.org\r\nuser@example123456.org\r\n");
  EXPECT_EQ(reporter_.Details(), (std::vector<std::string>{"FIL: Line#1: user123456@example.org"}));
}

TEST_F(FilterListTest, FirstLevelCheckAndInvalidLines) {
  // .zz is no zone of the shipped Zones.txt; .org is.
  const std::string list =
      "a@example.org\r\n"
      "b@example.zz\r\n"
      "\r\n"
      "no address\r\n";
  UseSource(list);
  // Without DelInvalid every line is written, valid or not.
  settings_.SetInt("FirstLevel", 1);
  EXPECT_EQ(Filter(), list);
  EXPECT_TRUE(reporter_.Details().empty());
  EXPECT_TRUE(reporter_.LogContains("4 line(s) saved successfully, 0 email(s) filtered out"));

  // With DelInvalid the unknown zone, the empty line and the addressless line go.
  settings_.SetInt("DelInvalid", 1);
  EXPECT_EQ(Filter(), "a@example.org\r\n");
  EXPECT_EQ(reporter_.Details(),
            (std::vector<std::string>{"FIL: Line#2: b@example.zz",
                                      "FIL: Line#3: ", "FIL: Line#4: no address"}));
  EXPECT_TRUE(reporter_.LogContains("1 line(s) saved successfully, 3 email(s) filtered out"));

  // Without the first-level check .zz is a valid address.
  settings_.SetInt("FirstLevel", 0);
  EXPECT_EQ(Filter(), "a@example.org\r\nb@example.zz\r\n");
}

TEST_F(FilterListTest, SummaryCountsEveryLineNotWritten) {
  UseSource("spam@example.org\r\nok@example.org\r\n\r\nx\r\nuser1234567@example.org\r\n");
  DeleteContaining(kSubstrings, "spam");
  settings_.SetInt("DelDigits", 1);
  settings_.SetInt("DelInvalid", 1);
  EXPECT_EQ(Filter(), "ok@example.org\r\n");
  EXPECT_TRUE(reporter_.LogContains("1 line(s) saved successfully, 4 email(s) filtered out"));
}

TEST_F(FilterListTest, MissingFirstLevelListFailsBeforeOpeningAnything) {
  UseSource("a@example.org\r\n");
  settings_.SetInt("FirstLevel", 1);
  std::filesystem::remove(DataFolder() / "Zones.txt");
  ExpectFailureBeforeOpening("Unable to load first-level domains list (ZONES.TXT)");
  // A list without a single zone line is no better.
  testing::WriteBytes(DataFolder() / "Zones.txt", "# zones\r\norg\r\n .com\r\n");
  ExpectFailureBeforeOpening("Unable to load first-level domains list (ZONES.TXT)");
}

TEST_F(FilterListTest, InvalidExpressionFailsBeforeOpeningAnything) {
  UseSource("a@example.org\r\n");
  DeleteContaining(kRegex, "([a-");
  ExpectFailureBeforeOpening("Invalid regular expression: ([a-");

  DeleteContaining(kRegex, ".*spam.*");
  DeleteNotContaining(kRegex, "(?<");
  ExpectFailureBeforeOpening("Invalid regular expression: (?<");

  DeleteNotContaining(kRegex, std::string(101, '(') + "a" + std::string(101, ')'));
  ExpectFailureBeforeOpening(
      "Regular expression too long or too deeply nested (at most 2048 characters, 100 nested "
      "groups): " +
      std::string(101, '(') + "a" + std::string(101, ')'));
}

TEST_F(FilterListTest, InvalidExpressionOfASwitchedOffFilterIsNoFailure) {
  UseSource("a@example.org\r\nspam@example.org\r\n");
  settings_.SetInt("DelContain", 0);
  settings_.SetInt("Contain", kRegex);
  settings_.SetString("ContainS", u"([a-");
  // Switched on, but read as substrings: "(" is just a character.
  DeleteNotContaining(kSubstrings, "(, @");
  EXPECT_EQ(Filter(), "a@example.org\r\nspam@example.org\r\n");
  // A mode the filters do not know never deletes a line.
  DeleteContaining(7, "spam");
  EXPECT_EQ(Filter(), "a@example.org\r\nspam@example.org\r\n");
}

TEST_F(FilterListTest, LongLinesWithTheWholeLineSwitch) {
  const std::string long_name(1000, 'n');
  const std::string huge(70000, 'x');                // longer than any line a record can describe
  UseSource(long_name + " <a@example.org>\r\n" +     // address beyond the first 255 units
            "b@example.org " + long_name + "\r\n" +  // address within them
            huge + "@example.org\r\n" + "(a*)*b\r\n");
  settings_.SetInt("ApplyEmail", 1);
  DeleteNotContaining(kRegex, ".*@example\\.org.*");
  EXPECT_EQ(Filter(),
            "b@example.org " + long_name + "\r\n" + huge + "@example.org\r\n" + "(a*)*b\r\n");
  EXPECT_EQ(reporter_.Details(),
            (std::vector<std::string>{"FIL: Line#1: " + long_name + " <a@example.org>"}));
  // A backtracking-heavy expression over long lines ends and filters normally.
  DeleteNotContaining(kRegex, "(n*)*a");
  settings_.SetInt("DelInvalid", 1);
  EXPECT_EQ(Filter(), "");
  EXPECT_TRUE(reporter_.LogContains("0 line(s) saved successfully, 4 email(s) filtered out"));
}

TEST_F(FilterListTest, ResultReplacesTheSourceWithoutAnotherDestination) {
  UseSource("spam@example.org\r\nok@example.org\r\n");
  settings_.SetInt("AnotherDest", 0);
  DeleteContaining(kSubstrings, "spam");
  EXPECT_TRUE(Run(kFilter));
  EXPECT_EQ(Read("source.txt"), "ok@example.org\r\n");
  EXPECT_FALSE(Exists("out.txt"));
  EXPECT_FALSE(Exists("source.txt.plkcache"));  // no list is loaded, so no cache
}

TEST_F(FilterListTest, StopLeavesTheDestinationAndNoTemporaryFile) {
  std::string list;
  for (int i = 0; i < 30000; ++i) list += "user" + std::to_string(i) + "@example.org\n";
  UseSource(list);
  testing::WriteBytes(dir_ / "out.txt", "old\r\n");
  DeleteContaining(kSubstrings, "7");
  hook_ = [](JobRun& job, const Report& report) {
    if (report.kind == testing::ReportKind::kLog && report.detail) job.RequestStop();
  };
  EXPECT_FALSE(Run(kFilter));
  EXPECT_EQ(Read("out.txt"), "old\r\n");
  EXPECT_EQ(TempFilesLeft(), 0u);
  EXPECT_EQ(reporter_.Details().size(), 1u);  // the loop ended after that line
  EXPECT_TRUE(reporter_.LogContains("Process time "));
  EXPECT_FALSE(reporter_.LogContains("saved successfully"));  // no summary after a stop
  EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
}

// A back-reference expression that takes exponential time on these lines
// (minutes per line without a bound).
constexpr char kCostlyExpression[] = "((a+)+)\\2x";
constexpr char kCostlyLine[] = "aaaaaaaaaa <aaaaaaaaaaaaaaaaaaaa@example0.com>";

TEST_F(FilterListTest, LinesWhoseMatchIsGivenUpAreKeptByEitherFilterAndLogged) {
  // The addresses of lines 2 and 3 make the expression's work explode; a
  // match that could not be decided must never cost a line.
  const std::string list = std::string("a@example.org\r\n") + kCostlyLine +
                           "\r\naaaaaaaaaaaaaaaaaaaa@example0.com\r\nb@example.org\r\n";
  const struct {
    const char* what;
    bool contain;
    const char* expression;
    const char* kept;
    const char* summary;
  } cases[] = {
      {"contain", true, kCostlyExpression, nullptr,
       "4 line(s) saved successfully, 0 email(s) filtered out"},
      {"not contain", false, kCostlyExpression, "\r\naaaaaaaaaaaaaaaaaaaa@example0.com\r\n",
       "2 line(s) saved successfully, 2 email(s) filtered out"},
      // Matches a@example.org and b@example.org at once; on lines 2 and 3 the
      // first alternative's work explodes before the second is tried.
      {"not contain, second alternative", false, "((a+)+)\\2b@example\\.com|[ab]@example\\.org",
       nullptr, "4 line(s) saved successfully, 0 email(s) filtered out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UseSource(list);
    settings_.SetInt("DelContain", 0);
    settings_.SetInt("DelNContain", 0);
    if (c.contain) {
      DeleteContaining(kRegex, c.expression);
    } else {
      DeleteNotContaining(kRegex, c.expression);
    }
    EXPECT_EQ(Filter(), c.kept != nullptr ? std::string(kCostlyLine) + c.kept : list);
    std::vector<std::string> told;
    for (const std::string& log : reporter_.Logs()) {
      if (log.find("too costly") != std::string::npos) told.push_back(log);
    }
    EXPECT_EQ(told, (std::vector<std::string>{
                        "Regular expression too costly on line 2; the line is kept",
                        "Regular expression too costly on line 3; the line is kept"}));
    EXPECT_TRUE(reporter_.LogContains(c.summary)) << ::testing::PrintToString(reporter_.Logs());
    EXPECT_EQ(reporter_.Details().size(), c.kept != nullptr ? 2u : 0u);
  }
}

TEST_F(FilterListTest, RunEndsWhenTooManyMatchesAreGivenUp) {
  // Long runs of letters: every line's match is given up. Unbounded, each of
  // these runs takes minutes.
  std::string list;
  for (int i = 0; i < 4000; ++i) list += std::string(30 + i % 40, 'a') + "\n";
  for (const char* expression : {"((a+)+)\\2x", "((a|aa)+)+\\1c"}) {
    SCOPED_TRACE(expression);
    UseSource(list);
    testing::WriteBytes(dir_ / "out.txt", "old\r\n");
    settings_.SetInt("ApplyEmail", 1);
    DeleteNotContaining(kRegex, expression);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Run(kFilter));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 60.0);  // a hang detector, not a speed measurement
    EXPECT_EQ(Read("out.txt"), "old\r\n");
    EXPECT_EQ(TempFilesLeft(), 0u);
    EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
    EXPECT_FALSE(reporter_.LogContains("saved successfully"));
    EXPECT_FALSE(reporter_.LogContains("Stopped by the user"));
    // The reason names the expression and the lines given up so far: past
    // the count bound, or fewer when their time ran out first.
    const std::string prefix = std::string("The regular expression '") + expression +
                               "' is too costly: its match was given up on ";
    int lines = -1;
    int told = 0;
    for (const std::string& log : reporter_.Logs()) {
      if (log.rfind(prefix, 0) == 0) {
        lines = std::atoi(log.c_str() + prefix.size());
        EXPECT_TRUE(log.ends_with(" line(s). Please simplify it.")) << log;
      }
      if (log.find("; the line is kept") != std::string::npos) ++told;
    }
    EXPECT_GE(lines, 1) << ::testing::PrintToString(reporter_.Logs());
    EXPECT_LE(lines, kMaxGivenUpLines + 1);
    EXPECT_GE(told, 1);
    EXPECT_LE(told, kMaxGivenUpLines + 4);  // and a few the other workers met meanwhile
  }
}

TEST_F(FilterListTest, StopEndsEveryWorkerMidChunkAndMidMatch) {
  // Lines whose every match runs long (the first engine's whole budget, then
  // the second engine's answer), a chunk for each worker: a worker that
  // looked at the stop flag only between chunks would keep the run going for
  // minutes.
  std::string list;
  for (int i = 0; i < 40000; ++i) list += std::string(40, 'a') + "\n";
  UseSource(list);
  testing::WriteBytes(dir_ / "out.txt", "old\r\n");
  settings_.SetInt("ApplyEmail", 1);
  settings_.SetInt("Threads", 2);
  DeleteNotContaining(kRegex, "(a|aa)*(b|c)");
  std::thread stopper;
  std::atomic<std::int64_t> stop_time{0};
  OnStatus("Loading source file", [&stopper, &stop_time](JobRun& job) {
    stopper = std::thread([&job, &stop_time] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      stop_time = std::chrono::steady_clock::now().time_since_epoch().count();
      job.RequestStop();
    });
  });
  EXPECT_FALSE(Run(kFilter));
  const std::int64_t end = std::chrono::steady_clock::now().time_since_epoch().count();
  stopper.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::duration(end - stop_time.load()))
          .count();
  // Well under a second on an idle machine; generous for a loaded one.
  EXPECT_LT(seconds, 5.0);
  EXPECT_EQ(Read("out.txt"), "old\r\n");
  EXPECT_EQ(TempFilesLeft(), 0u);
  EXPECT_TRUE(reporter_.LogContains("Stopped by the user"));
  EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
}

TEST_F(FilterListTest, StopEndsACostlyMatchInProgress) {
  UseSource(std::string(kCostlyLine) + "\r\n" + kCostlyLine + "\r\n");
  testing::WriteBytes(dir_ / "out.txt", "old\r\n");
  DeleteContaining(kRegex, kCostlyExpression);
  // The stop comes before the first line; the loop only looks at it after
  // the line, so it is the match that must end on it.
  OnStatus("Loading source file", [](JobRun& job) { job.RequestStop(); });
  EXPECT_FALSE(Run(kFilter));
  // Had the match run to its budget, it would have been told as too costly.
  EXPECT_FALSE(reporter_.LogContains("too costly"));
  EXPECT_EQ(Read("out.txt"), "old\r\n");
  EXPECT_EQ(TempFilesLeft(), 0u);
  EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
}

TEST_F(FilterListTest, WholeLineFiltersWithAndWithoutAddresses) {
  // With the whole-line switch a line's text decides the pattern filters;
  // whether it holds an address still decides, with DelInvalid, its fate.
  const std::string list = "spam here\r\nno address\r\nspam@example.org\r\nok@example.org\r\n";
  const struct {
    bool contain;
    int delete_invalid;
    const char* kept;
  } cases[] = {
      {true, 0, "spam here\r\nno address\r\nok@example.org\r\n"},
      {true, 1, "ok@example.org\r\n"},
      {false, 0, "spam here\r\nno address\r\nspam@example.org\r\n"},
      {false, 1, "spam@example.org\r\n"},
  };
  for (const auto& c : cases) {
    UseSource(list);
    settings_.SetInt("DelContain", 0);
    settings_.SetInt("DelNContain", 0);
    if (c.contain) {
      DeleteContaining(kSubstrings, "spam");
    } else {
      DeleteNotContaining(kRegex, ".*spam.*");
    }
    settings_.SetInt("ApplyEmail", 1);
    settings_.SetInt("DelInvalid", c.delete_invalid);
    EXPECT_EQ(Filter(), c.kept) << c.contain << c.delete_invalid;
  }
}

TEST_F(FilterListTest, SettingsAreReadWithTheEngineDefaults) {
  MemorySettingsStore empty;
  const LineFilterSettings s = ReadLineFilterSettings(AppSettings(&empty));
  EXPECT_FALSE(s.delete_containing);
  EXPECT_FALSE(s.delete_not_containing);
  EXPECT_FALSE(s.delete_digits);
  EXPECT_FALSE(s.whole_line);
  EXPECT_EQ(s.contain_mode, 0);
  EXPECT_EQ(s.not_contain_mode, 0);
  EXPECT_EQ(s.contain, u"");
  EXPECT_EQ(s.not_contain, u"");
  // With no filter switched on the action copies every line.
  settings_.SetString("Source", File("source.txt", "a@example.org\r\n\r\nx\r\n"));
  settings_.SetInt("AnotherDest", 1);
  settings_.SetString("Destination", dir_.U16Path("out.txt"));
  EXPECT_EQ(Filter(), "a@example.org\r\n\r\nx\r\n");
}

}  // namespace
}  // namespace plk
