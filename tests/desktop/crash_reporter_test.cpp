/*
 * Checks the crash reporter by letting child processes die for real. Each death test installs the
 * reporter in the child, crashes there, and expects the child to end by the original signal, so
 * the reporter must not swallow it. The first crash test then reads the report from a folder whose
 * path the parent fixed before the fork, which is how the two processes share a result.
 */
#include "desktop/crash_reporter.h"

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "test_support/temp_dir.h"

namespace plk {
namespace {

using testing::ReadBytes;
using testing::TempDir;

constexpr char kAppName[] = "plk64_v4_4_426";

// A folder that is missing or cannot be opened gives an empty list, because the constructor stores
// the error in ec instead of throwing.
std::vector<std::filesystem::path> Reports(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> reports;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; ++it) {
    reports.push_back(it->path());
  }
  return reports;
}

// Both are volatile so that the compiler cannot fold the zero or the limit into the code and drop
// the crash.
volatile int g_zero = 0;
volatile int g_depth_limit = 1 << 30;

void Segfault() {
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

void DivideByZero() {
  volatile int n = 1;
  n = n / g_zero;
}

int Recurse(int depth) {
  // Each call holds at least 512 bytes and still has an addition to do after the inner call. The
  // limit of 2^30 calls would need 512 GiB, so the stack runs out first.
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth >= g_depth_limit) return frame[0];
  return Recurse(depth + 1) + frame[0];
}

void ThrowInAThread() {
  // The exception must leave a thread's function to reach std::terminate; thrown in the death test
  // statement itself, it would be caught by GoogleTest.
  std::thread([] { throw std::runtime_error("the worker failed"); }).join();
}

TEST(CrashReporterTest, AppName) {
  EXPECT_EQ(CrashReportAppName("plk"), kAppName);
  EXPECT_EQ(CrashReportAppName("/usr/bin/plk"), kAppName);
  EXPECT_EQ(CrashReportAppName("plk.exe"), kAppName);
  EXPECT_EQ(CrashReportAppName("plk-cli"), "plk-cli64_v4_4_426");
}

// Each case dies in a child process; the report it left is checked here.
TEST(CrashReporterTest, WritesAReportAndEndsWithTheSignal) {
  // The fast style forks at the statement, so the child writes into the parent's TempDir; the
  // threadsafe style would run the test again from its start and make another one.
  GTEST_FLAG_SET(death_test_style, "fast");
  struct Case {
    const char* name;
    void (*crash)();
    int signal;
    const char* expected;
  };
  const Case cases[] = {
      {"invalid memory access", &Segfault, SIGSEGV, "Signal: 11 SIGSEGV"},
      {"stack overflow", [] { Recurse(0); }, SIGSEGV, "Signal: 11 SIGSEGV"},
      {"division by zero", &DivideByZero, SIGFPE, "Signal: 8 SIGFPE"},
      {"illegal instruction", [] { raise(SIGILL); }, SIGILL, "Signal: 4 SIGILL"},
      {"bus error", [] { raise(SIGBUS); }, SIGBUS, "Signal: 7 SIGBUS"},
      {"abort", [] { std::abort(); }, SIGABRT, "Signal: 6 SIGABRT"},
      {"uncaught exception in a thread", &ThrowInAThread, SIGABRT,
       "Reason: std::terminate: the worker failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::filesystem::path folder = dir / "Quillfen" / "Postlark" / "BugTrap";
    EXPECT_EXIT(
        {
          InstallCrashReporter(folder, kAppName);
          c.crash();
        },
        ::testing::KilledBySignal(c.signal), "report: ");

    const auto reports = Reports(folder);
    ASSERT_EQ(reports.size(), 1u);  // one report, also when terminate aborts
    const std::string name = reports[0].filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(plk64_v4_4_426_\d{8}-\d{6}_\d+\.txt)")))
        << name;
    struct stat st;
    ASSERT_EQ(::stat(reports[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string report = ReadBytes(reports[0]);
    EXPECT_NE(report.find("Program: plk64_v4_4_426\n"), std::string::npos) << report;
    EXPECT_NE(report.find(c.expected), std::string::npos) << report;
    EXPECT_TRUE(
        std::regex_search(report, std::regex(R"(Time: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC)")))
        << report;
    // A backtrace with at least one frame.
    const std::size_t trace = report.find("Backtrace:\n");
    ASSERT_NE(trace, std::string::npos) << report;
    // The heading with its newline is 11 characters, so a size above trace + 12 means at least two
    // more characters follow it.
    EXPECT_GT(report.size(), trace + 12) << report;
  }
}

TEST(CrashReporterTest, WithoutAReportFolderTheProcessStillEnds) {
  GTEST_FLAG_SET(death_test_style, "fast");
  TempDir dir;
  testing::WriteBytes(dir / "file", "x");
  // The folder cannot be made (a file is in the way): no report, same end.
  EXPECT_EXIT(
      {
        InstallCrashReporter(dir / "file" / "BugTrap", kAppName);
        Segfault();
      },
      ::testing::KilledBySignal(SIGSEGV), "invalid memory access");
}

}  // namespace
}  // namespace plk
