// End-to-end tests of plk-cli filter: the real program with its own settings
// and data folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support/cli_fixture.h"

namespace plk {
namespace {

using testing::ProgramResult;
using testing::ReadBytes;
using testing::TempDir;

class FilterCommandTest : public testing::CliFixture {
 protected:
  FilterCommandTest() {
    testing::WriteBytes(dir_ / "list.txt",
                        "a@example.com\n"
                        "Spam Lover <spam@example.com>\n"
                        "John <j@example.org>\n"
                        "user1234567@example.net\n"
                        "b@example.zz\n"
                        "\n"
                        "no address\n");
  }
  // Filters list.txt into out.txt with `options`; returns out.txt.
  std::string Filter(std::vector<std::string> options, int exit_code = 0) {
    std::vector<std::string> args = {"filter", List(), "-o", (dir_ / "out.txt").string()};
    args.insert(args.end(), options.begin(), options.end());
    last_ = Run(args);
    EXPECT_EQ(last_.exit_code, exit_code) << last_.out << last_.err;
    return std::filesystem::exists(dir_ / "out.txt") ? ReadBytes(dir_ / "out.txt") : "";
  }
  std::string List() const { return (dir_ / "list.txt").string(); }

  ProgramResult last_;
};

TEST_F(FilterCommandTest, HelpShowsThePageDefaults) {
  const ProgramResult help = Run({"filter", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  for (const char* text :
       {"--contain", "SPAM, REMOVE", "--contain-mode", "substring", "--not-contain", ".*com$",
        "regex", "wildcard", "--whole-line", "--no-check-tld", "--keep-invalid", "--delete-digits",
        "default: on", "default: off"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text << "\n" << help.out;
  }
}

TEST_F(FilterCommandTest, DefaultsCheckZonesAndDeleteInvalidLinesOnly) {
  EXPECT_EQ(Filter({}),
            "a@example.com\n"
            "Spam Lover <spam@example.com>\n"
            "John <j@example.org>\n"
            "user1234567@example.net\n");
  EXPECT_NE(last_.out.find("4 line(s) saved successfully, 3 email(s) filtered out"),
            std::string::npos)
      << last_.out;
  // Both switched off: every line, written as read.
  EXPECT_EQ(Filter({"--no-check-tld", "--keep-invalid"}),
            "a@example.com\nSpam Lover <spam@example.com>\nJohn <j@example.org>\n"
            "user1234567@example.net\nb@example.zz\n\nno address\n");
  // Without the zone check .zz is valid; invalid lines still go.
  EXPECT_EQ(Filter({"--no-check-tld"}),
            "a@example.com\nSpam Lover <spam@example.com>\nJohn <j@example.org>\n"
            "user1234567@example.net\nb@example.zz\n");
  // The explicit forms win when given last.
  EXPECT_EQ(Filter({"--no-check-tld", "--check-tld", "--keep-invalid", "--delete-invalid"}),
            Filter({}));
}

TEST_F(FilterCommandTest, PatternFiltersAndSwitches) {
  const struct {
    std::vector<std::string> options;
    std::string out;
  } cases[] = {
      {{"--contain", "SPAM, REMOVE"},
       "a@example.com\nJohn <j@example.org>\nuser1234567@example.net\n"},
      {{"--contain", "john", "--whole-line"},
       "a@example.com\nSpam Lover <spam@example.com>\nuser1234567@example.net\n"},
      {{"--not-contain", ".*com$"}, "a@example.com\nSpam Lover <spam@example.com>\n"},
      {{"--not-contain", "*.org, ?@*", "--not-contain-mode", "wildcard"},
       "a@example.com\nJohn <j@example.org>\n"},
      {{"--contain", ".*[0-9].*", "--contain-mode", "REGEX"},
       "a@example.com\nSpam Lover <spam@example.com>\nJohn <j@example.org>\n"},
      {{"--delete-digits"}, "a@example.com\nSpam Lover <spam@example.com>\nJohn <j@example.org>\n"},
      // A mode alone switches nothing on.
      {{"--contain-mode", "wildcard"},
       "a@example.com\nSpam Lover <spam@example.com>\nJohn <j@example.org>\n"
       "user1234567@example.net\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Filter(c.options), c.out) << ::testing::PrintToString(c.options);
  }
}

TEST_F(FilterCommandTest, UsageErrorsAndInvalidExpressions) {
  Filter({"--contain-mode", "fuzzy"}, 2);
  Filter({"--not-contain"}, 2);  // the patterns are required
  const ProgramResult r = Run({"filter", List(), "-o", (dir_ / "out.txt").string(), "--contain",
                               "(unclosed", "--contain-mode", "regex"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Invalid regular expression: (unclosed"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Processing the source file"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.txt"));
}

TEST_F(FilterCommandTest, SaveWritesEveryFilterSetting) {
  EXPECT_EQ(Run({"filter", List(), "--in-place", "--save", "--quiet", "--contain", "x@*, y",
                 "--contain-mode", "wildcard", "--keep-invalid", "--delete-digits"})
                .exit_code,
            0);
  const ProgramResult shown = Run({"settings", "show"});
  for (const char* line :
       {"OpType = 7 (integer)", "FirstLevel = 1 (integer)", "DelInvalid = 0 (integer)",
        "DelContain = 1 (integer)", "Contain = 2 (integer)", "ContainS = \"x@*, y\" (string)",
        "DelNContain = 0 (integer)", "NContain = 1 (integer)", "NContainS = \".*com$\" (string)",
        "ApplyEmail = 0 (integer)", "DelDigits = 1 (integer)"}) {
    EXPECT_NE(shown.out.find(line), std::string::npos) << line << "\n" << shown.out;
  }
  // The stored job runs again as it was given.
  testing::WriteBytes(dir_ / "list.txt", "x@example.org\nx\nuser1234567@example.org\nz@a.org\n");
  EXPECT_EQ(Run({"run"}).exit_code, 0);
  EXPECT_EQ(ReadBytes(dir_ / "list.txt"), "x\nz@a.org\n");
}

// The processor time process `pid` has used, in clock ticks (-1 when it
// cannot be read).
long ProcessTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long utime = 0;
  long stime = 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

// The bound on given-up matches counts what they cost, not how long the
// machine made them wait: a run held still for longer than the bound (as a
// loaded machine or a stopped process would) in the middle of its matches
// still keeps every given-up line and completes.
TEST_F(FilterCommandTest, TimeAMatchWaitedCountsNotAgainstTheBound) {
  std::string list;
  for (int i = 0; i < 5; ++i) list += "aaaaaaaaaaaaaaaaaaaa@example0.com\n";
  testing::WriteBytes(dir_ / "list.txt", list);
  const std::string out_path = (dir_ / "messages").string();
  const testing::ChildArguments child(
      PLK_CLI_PATH,
      {"filter", List(), "-o", (dir_ / "out.txt").string(), "--contain", "((a+)+)\\2x",
       "--contain-mode", "regex", "--threads", "1"},
      Environment());
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0) ::_exit(126);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execve(PLK_CLI_PATH, child.argv(), child.envp());
    ::_exit(127);
  }
  // Once it has worked a little (it is then inside the matches, which take
  // nearly all its time), the program is held still for longer than the
  // bound on given-up matches.
  const long tick = ::sysconf(_SC_CLK_TCK);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  long ticks = 0;
  while ((ticks = ProcessTicks(pid)) >= 0 && ticks < tick / 5 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGSTOP);
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  ::kill(pid, SIGCONT);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  const std::string messages = ReadBytes(out_path);
  ASSERT_TRUE(WIFEXITED(status)) << messages;
  EXPECT_EQ(WEXITSTATUS(status), 0) << messages;
  for (int line = 1; line <= 5; ++line) {
    const std::string told = "Regular expression too costly on line " + std::to_string(line);
    EXPECT_NE(messages.find(told), std::string::npos) << told << "\n" << messages;
  }
  EXPECT_EQ(ReadBytes(dir_ / "out.txt"), list);
}

}  // namespace
}  // namespace plk
