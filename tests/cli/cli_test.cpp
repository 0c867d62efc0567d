// End-to-end tests of plk-cli: the real program with its own settings folder.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "cli/setting_assignment.h"
#include "test_support/cli_fixture.h"

namespace plk {
namespace {

using testing::ProgramResult;
using testing::ReadBytes;
using testing::TempDir;

// Adds nothing to the fixture; it gives these tests their suite name. Run, SettingsFile and dir_
// come from the base class.
class CliTest : public testing::CliFixture {
 protected:
};

// Both values are well-formed integers, so they get past the command line and the job itself
// fails: exit code 1, not the 2 of a usage error.
TEST_F(CliTest, RunWithUnknownOpTypeEndsAborted) {
  for (const char* op : {"OpType=9", "OpType=-3"}) {
    const ProgramResult r = Run({"run", "--set", op});
    EXPECT_EQ(r.exit_code, 1) << op;
    // The total goes to standard output and the final status to standard error, even for a job
    // that did nothing.
    EXPECT_NE(r.out.find("Total time 0.00 second(s)"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Operation aborted!"), std::string::npos) << r.err;
  }
  // --set never writes the settings file.
  EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
}

TEST_F(CliTest, LastStatusLineEndsWithALineFeedWhenStandardErrorIsNoTerminal) {
  // Standard error is a pipe here: no progress line, only the last status,
  // a whole line of its own.
  testing::WriteBytes(dir_ / "list.txt", "a@example.org\nb@example.org\na@example.org\n");
  const ProgramResult done =
      Run({"dedupe", (dir_ / "list.txt").string(), "-o", (dir_ / "dest.txt").string()});
  EXPECT_EQ(done.exit_code, 0);
  // The whole stream is compared, so a single progress update or carriage return before the status
  // would fail here.
  EXPECT_EQ(done.err, "Complete!\n");
  const ProgramResult aborted = Run({"run", "--set", "OpType=9"});
  EXPECT_EQ(aborted.exit_code, 1);
  EXPECT_EQ(aborted.err, "Operation aborted!\n");
}

TEST_F(CliTest, QuietPrintsOnlyWhatWentWrong) {
  const ProgramResult r = Run({"run", "--quiet", "--set", "OpType=9"});
  EXPECT_EQ(r.exit_code, 1);
  // Without --quiet the same job prints its total time here; the abort message must survive the
  // option.
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Operation aborted!"), std::string::npos);
}

TEST_F(CliTest, LogFileHoldsEveryMessage) {
  const auto log = dir_ / "run.log";
  const ProgramResult r = Run({"run", "--set", "OpType=9", "--log", log.string()});
  EXPECT_EQ(r.exit_code, 1);
  // The log takes the messages of standard output. The status "Operation aborted!" is not among
  // them, hence the exact comparison.
  EXPECT_EQ(ReadBytes(log), "Total time 0.00 second(s)\n");
}

TEST_F(CliTest, LogFileHasLfLineEndsAlsoWithinAMessage) {
  testing::WriteBytes(dir_ / "list.txt", "a@example.org\r\n");
  std::filesystem::create_directory(dir_ / "parts");
  const auto log = dir_ / "run.log";
  // Each closed part is one message of two lines ("File '...' closed.\r\n...").
  const ProgramResult r = Run({"split", (dir_ / "list.txt").string(), "--dir",
                               (dir_ / "parts").string(), "--log", log.string()});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::string bytes = ReadBytes(log);
  // The message has "\r\n" between its two lines, so finding "\n" directly after "closed." shows
  // that the inner line end was converted too, not just the one that ends the message.
  EXPECT_NE(bytes.find("' closed.\n"), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find('\r'), std::string::npos);
}

TEST_F(CliTest, SettingsSetShowUnset) {
  // Plain digits are stored as an integer, the "str:" prefix keeps digits as a string, and other
  // text is a string anyway. A dot in the name separates the section from the setting.
  EXPECT_EQ(Run({"settings", "set", "OpType", "3"}).exit_code, 0);
  EXPECT_EQ(Run({"settings", "set", "Mailbox", "str:250"}).exit_code, 0);
  EXPECT_EQ(Run({"settings", "set", "Source", "/data/my list.txt"}).exit_code, 0);
  EXPECT_EQ(Run({"settings", "set", "ProgressPageDialog.LastDir", "/home"}).exit_code, 0);
  ProgramResult shown = Run({"settings", "show"});
  EXPECT_EQ(shown.exit_code, 0);
  EXPECT_NE(shown.out.find("OpType = 3 (integer)"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("Mailbox = \"250\" (string)"), std::string::npos);
  EXPECT_NE(shown.out.find("Source = \"/data/my list.txt\" (string)"), std::string::npos);
  EXPECT_NE(shown.out.find("ProgressPageDialog.LastDir = \"/home\" (string)"), std::string::npos);
  EXPECT_EQ(Run({"settings", "unset", "OpType"}).exit_code, 0);
  shown = Run({"settings", "show"});
  // None of the other stored names or values contains "OpType", so a plain search is enough to
  // show it is gone.
  EXPECT_EQ(shown.out.find("OpType"), std::string::npos);
  struct stat st;
  ASSERT_EQ(::stat(SettingsFile().c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for anyone else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The job reads the stored values.
  EXPECT_EQ(Run({"settings", "set", "OpType", "42"}).exit_code, 0);
  // No operation has the number 42, so exit code 1 shows that the job took its type from the
  // settings file.
  EXPECT_EQ(Run({"run"}).exit_code, 1);
}

TEST_F(CliTest, CleanUpInAnySpellingDeletesTheSettings) {
  for (const char* flag : {"--CleanUp", "-cleanup", "/CleanUp", "/CLEANUP"}) {
    ASSERT_EQ(Run({"settings", "set", "SortType", "1"}).exit_code, 0);
    // Each round stores a setting anew, because the round before deleted the file. Without this
    // check the deletion below could pass on a file that never existed.
    ASSERT_TRUE(std::filesystem::exists(SettingsFile()));
    const ProgramResult r = Run({flag});
    EXPECT_EQ(r.exit_code, 0) << flag;
    EXPECT_FALSE(std::filesystem::exists(SettingsFile())) << flag;
  }
}

// Exit code 2 is kept for command lines that cannot be understood: no subcommand, an unknown one,
// an assignment without '=', or a number too large for a 32-bit integer.
TEST_F(CliTest, UsageErrorsExitWithTwo) {
  EXPECT_EQ(Run({}).exit_code, 2);
  EXPECT_EQ(Run({"frobnicate"}).exit_code, 2);
  EXPECT_EQ(Run({"run", "--set", "NoEqualsSign"}).exit_code, 2);
  EXPECT_EQ(Run({"run", "--set", "OpType=99999999999"}).exit_code, 2);
  const ProgramResult help = Run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("run"), std::string::npos);
  EXPECT_NE(help.out.find("settings"), std::string::npos);
  EXPECT_NE(help.out.find("CleanUp"), std::string::npos);
}

TEST_F(CliTest, DedupeTheSampleListTwiceTheSecondTimeFromTheCache) {
  const auto sample = std::filesystem::path(PLK_SOURCE_DIR) / "examples" / "sample-list.txt";
  // The list is copied because its cache is written beside it, and the source tree must stay as it
  // was.
  std::filesystem::copy_file(sample, dir_ / "sample.txt");
  ProgramResult r =
      Run({"dedupe", (dir_ / "sample.txt").string(), "-o", (dir_ / "out.txt").string()});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::string expected =
      "john.smith@example.org\n"
      "Mary Jones <mary.jones@example.com>\n"
      "ann.lee@example.net\n"
      "Bob <bob+news@mail.example.com>\n"
      "\"Carol White\" <carol.white@example.org>\n"
      "dave_1979@example.co.uk\n"
      "Eve Adams <eve.adams@example.net>\n"
      "grace.hopper@example.edu\n"
      "heidi@example.info\n";
  EXPECT_EQ(ReadBytes(dir_ / "out.txt"), expected);
  // The shipped domain lists were placed in the data folder on the way.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "data" / "Quillfen" / "Postlark" / "Zones.txt"));

  r = Run({"dedupe", (dir_ / "sample.txt").string(), "-o", (dir_ / "out2.txt").string()});
  EXPECT_EQ(r.exit_code, 0);
  // Equal output alone would not show where the addresses came from; this message proves that the
  // second run loaded the cache left by the first.
  EXPECT_NE(r.out.find("Loading the file cache '" + (dir_ / "sample.txt.plkcache").string() + "'"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(ReadBytes(dir_ / "out2.txt"), expected);
}

TEST_F(CliTest, DedupeDestinationOptions) {
  testing::WriteBytes(dir_ / "list.txt", "a@example.org\nA@example.org\n");
  const std::string list = (dir_ / "list.txt").string();
  // Exactly one destination is required: neither --in-place nor -o is a usage error, and so are
  // both together. A missing source is found only when the job runs, so it gives 1.
  EXPECT_EQ(Run({"dedupe", list}).exit_code, 2);
  EXPECT_EQ(Run({"dedupe", list, "--in-place", "-o", (dir_ / "x.txt").string()}).exit_code, 2);
  EXPECT_EQ(Run({"dedupe", (dir_ / "missing.txt").string(), "--in-place"}).exit_code, 1);
  ProgramResult r = Run({"dedupe", list, "--in-place", "--save", "--quiet"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  // The two addresses differ only in case, so they count as duplicates and the first spelling
  // stays.
  EXPECT_EQ(ReadBytes(dir_ / "list.txt"), "a@example.org\n");
  // --save stored the job for the wizard (and for `plk-cli run`).
  const ProgramResult shown = Run({"settings", "show"});
  EXPECT_NE(shown.out.find("OpType = 0 (integer)"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("AnotherDest = 0 (integer)"), std::string::npos);
  EXPECT_NE(shown.out.find("Source = \"" + list + "\""), std::string::npos);
  // With new contents in the same file, the bare run has to take source, operation and destination
  // from the saved settings, and must not reuse what it knew of the old contents.
  testing::WriteBytes(dir_ / "list.txt", "b@example.org\nB@example.org\n");
  EXPECT_EQ(Run({"run"}).exit_code, 0);
  EXPECT_EQ(ReadBytes(dir_ / "list.txt"), "b@example.org\n");
}

TEST(SettingAssignment, TypesAndNames) {
  std::string error;
  auto a = ParseSettingAssignment("SplitParam=250", error);
  ASSERT_TRUE(a);
  EXPECT_EQ(std::get<std::int32_t>(a->value), 250);
  a = ParseSettingAssignment("Mailbox=str:250", error);
  EXPECT_EQ(std::get<std::u16string>(a->value), u"250");
  // Text that is not a number needs no prefix to become a string, even with pattern characters in
  // it.
  a = ParseSettingAssignment("NContainS=.*com$", error);
  EXPECT_EQ(std::get<std::u16string>(a->value), u".*com$");
  // Nothing after '=' is a valid, empty string; nothing before it, as in "=1" below, is an error.
  a = ParseSettingAssignment("Custom=", error);
  EXPECT_EQ(std::get<std::u16string>(a->value), u"");
  a = ParseSettingAssignment("Offset=-12", error);
  EXPECT_EQ(std::get<std::int32_t>(a->value), -12);
  // The split is at the first '=', so the second one stays in the value "/x=y".
  a = ParseSettingAssignment("ProgressPageDialog.LastDir=/x=y", error);
  EXPECT_EQ(a->section, "ProgressPageDialog");
  EXPECT_EQ(std::get<std::u16string>(a->value), u"/x=y");
  EXPECT_FALSE(ParseSettingAssignment("=1", error));
  // 2147483647 is the largest 32-bit signed integer. One more is refused, not stored as a string.
  EXPECT_FALSE(ParseSettingAssignment("A=2147483648", error));
  EXPECT_TRUE(ParseSettingAssignment("A=2147483647", error));
}

// --threads on every subcommand: any count gives the same result; a count
// that is not a number of threads is a usage error with a message.
TEST_F(CliTest, ThreadsOptionGivesTheSameResultAndRejectsBadCounts) {
  const auto sample = std::filesystem::path(PLK_SOURCE_DIR) / "examples" / "sample-list.txt";
  std::filesystem::copy_file(sample, dir_ / "sample.txt");
  std::string first;
  for (const char* threads : {"1", "2", "0"}) {
    SCOPED_TRACE(threads);
    // The cache of the round before is removed, so every thread count has to read the list itself.
    std::filesystem::remove(dir_ / "sample.txt.plkcache");
    const std::string out = (dir_ / (std::string("out-") + threads + ".txt")).string();
    const ProgramResult r =
        Run({"sort", (dir_ / "sample.txt").string(), "-o", out, "--threads", threads});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // The first round sets the reference and later rounds are compared with it. The check after
    // the loop rules out that all of them agree on an empty file.
    if (first.empty()) first = ReadBytes(out);
    EXPECT_EQ(ReadBytes(out), first);
  }
  EXPECT_FALSE(first.empty());
  // 100000 is a proper number but above the accepted range; the other two are a negative count and
  // a word.
  for (const char* bad : {"-1", "many", "100000"}) {
    SCOPED_TRACE(bad);
    const ProgramResult r = Run({"poor", (dir_ / "sample.txt").string(), "-o",
                                 (dir_ / "poor.txt").string(), "--threads", bad});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("--threads"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "poor.txt"));
  }
  // Exit code 1 means that run accepted the option and then failed on the unknown operation; a
  // refused option would give 2.
  EXPECT_EQ(Run({"run", "--threads", "2", "--set", "OpType=99"}).exit_code, 1);
}

// --memory on every subcommand: a size with K, M or G, or megabytes; any
// budget gives the same result. Anything else is a usage error that names
// the option, and nothing is written.
TEST_F(CliTest, MemoryOptionTakesSizesAndRejectsTheRest) {
  const auto sample = std::filesystem::path(PLK_SOURCE_DIR) / "examples" / "sample-list.txt";
  std::filesystem::copy_file(sample, dir_ / "sample.txt");
  std::string first;
  int n = 0;
  for (const char* size : {"0", "512M", "4G", "300K", "64", "1m"}) {
    SCOPED_TRACE(size);
    // The counter gives each round its own output file, so a result left by an earlier size cannot
    // pass for the new one.
    const std::string out = (dir_ / ("out-" + std::to_string(n++) + ".txt")).string();
    const ProgramResult r =
        Run({"dedupe", (dir_ / "sample.txt").string(), "-o", out, "--memory", size});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    if (first.empty()) first = ReadBytes(out);
    EXPECT_EQ(ReadBytes(out), first);
  }
  EXPECT_FALSE(first.empty());
  // A size is whole digits with at most one unit letter, so "1MB", "1.5G" and a bare "M" fail.
  // "99999999999G" has the right form but comes to about 10^20 bytes, more than 64 bits can hold
  // (about 1.8 x 10^19).
  for (const char* bad : {"-1", "1.5G", "12T", "1MB", "M", "", "lots", "99999999999G"}) {
    SCOPED_TRACE(bad);
    for (const char* command : {"poor", "sort"}) {
      const ProgramResult r = Run({command, (dir_ / "sample.txt").string(), "-o",
                                   (dir_ / "bad.txt").string(), "--memory", bad});
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_NE(r.err.find("--memory"), std::string::npos) << r.err;
      EXPECT_FALSE(std::filesystem::exists(dir_ / "bad.txt"));
    }
  }
  // The same pair for run: a good size reaches the job, which fails with 1, and a bad unit stops
  // at the command line with 2.
  EXPECT_EQ(Run({"run", "--memory", "2G", "--set", "OpType=99"}).exit_code, 1);
  EXPECT_EQ(Run({"run", "--memory", "2X"}).exit_code, 2);
}

}  // namespace
}  // namespace plk
