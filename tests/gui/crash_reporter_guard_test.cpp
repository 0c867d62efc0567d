// The crash reporter together with the engine's guard for reads from mapped
// files: both handle SIGBUS.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "desktop/crash_reporter.h"
#include "lists/guarded_memory.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

using testing::ReadBytes;
using testing::TempDir;

// Maps two pages of a file, then cuts the file to nothing: reading the
// mapping raises SIGBUS.
const char* TruncatedMapping(const std::filesystem::path& file) {
  const long page = ::sysconf(_SC_PAGESIZE);
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ::ftruncate(fd, 2 * page) != 0) return nullptr;
  void* map = ::mmap(nullptr, 2 * page, PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED || ::ftruncate(fd, 0) != 0) return nullptr;
  ::close(fd);
  return static_cast<const char*>(map);
}

const char* Outcome(bool read) { return read ? "read" : "failed"; }

std::size_t ReportCount(const std::filesystem::path& folder) {
  std::size_t n = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; ++it) ++n;
  return n;
}

TEST(CrashReporterGuardTest, GuardedReadsSurviveAndOtherBusErrorsAreReported) {
  GTEST_FLAG_SET(death_test_style, "fast");
  TempDir dir;
  const std::filesystem::path folder = dir / "BugTrap";
  // The program's order: the reporter first, the guard on its first use.
  EXPECT_EXIT(
      {
        InstallCrashReporter(folder, "plk64_v4_4_426");
        const char* map = TruncatedMapping(dir / "list.txt");
        char buffer[16];
        const bool first = GuardedCopy(buffer, map, sizeof buffer);
        const bool second = GuardedCopy(buffer, map + 100, sizeof buffer);
        std::fprintf(stderr, "guarded reads: %s %s\n", Outcome(first), Outcome(second));
        raise(SIGBUS);  // outside any guarded read
      },
      ::testing::KilledBySignal(SIGBUS), "guarded reads: failed failed");
  ASSERT_EQ(ReportCount(folder), 1u);
  const auto report = std::filesystem::directory_iterator(folder)->path();
  EXPECT_NE(ReadBytes(report).find("Signal: 7 SIGBUS"), std::string::npos);
}

TEST(CrashReporterGuardTest, AGuardInstalledBeforeTheReporterStillWorks) {
  GTEST_FLAG_SET(death_test_style, "fast");
  TempDir dir;
  EXPECT_EXIT(
      {
        char buffer[16] = "ok";
        GuardedCopy(buffer, "fine", 4);  // installs the guard
        InstallCrashReporter(dir / "BugTrap", "plk64_v4_4_426");
        const char* map = TruncatedMapping(dir / "list.txt");
        const bool first = GuardedCopy(buffer, map, sizeof buffer);
        const bool second = GuardedCopy(buffer, map + 100, sizeof buffer);
        std::fprintf(stderr, "guarded reads: %s %s\n", Outcome(first), Outcome(second));
        raise(SIGBUS);
      },
      ::testing::KilledBySignal(SIGBUS), "guarded reads: failed failed");
}

}  // namespace
}  // namespace plk
