#include "engine/memory_budget.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

#include "app/text.h"
#include "engine/stale_temp_files.h"
#include "lists/spill_file.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

constexpr std::uint64_t kK = std::uint64_t{1} << 10;
constexpr std::uint64_t kM = std::uint64_t{1} << 20;
constexpr std::uint64_t kG = std::uint64_t{1} << 30;

TEST(MemoryBudget, ParsesSizesAndRefusesTheRest) {
  const struct {
    const char* text;
    std::optional<std::uint64_t> bytes;
  } cases[] = {
      {"512M", 512 * kM},
      {"4G", 4 * kG},
      {"300K", 300 * kK},
      {"300k", 300 * kK},
      {"2g", 2 * kG},
      {"64", 64 * kM},  // a plain number is megabytes
      {"0", 0},         // automatic
      {"0K", 0},
      {"1048576G", std::uint64_t{1} << 50},
      {"1048577G", std::nullopt},  // beyond 2^50 bytes
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"M", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"1.5G", std::nullopt},
      {"12T", std::nullopt},
      {"1MB", std::nullopt},
      {" 1M", std::nullopt},
      {"1M ", std::nullopt},
      {"many", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseMemorySize(c.text), c.bytes) << "'" << c.text << "'";
  }
}

// Bytes given win over the stored megabytes, which win over the automatic
// budget; zero or a negative stored value is automatic.
TEST(MemoryBudget, TheRequestChoosesTheBudget) {
  const std::uint64_t automatic = AutomaticMemoryBudget();
  EXPECT_GE(automatic, kM);
  const struct {
    std::int32_t megabytes;
    std::uint64_t bytes;
    std::uint64_t budget;
  } cases[] = {
      {0, 0, automatic},
      {-5, 0, automatic},
      {64, 0, 64 * kM},
      {64, 300 * kK, 300 * kK},
      {0, 3 * kG, 3 * kG},
      {std::numeric_limits<std::int32_t>::max(), 0,
       std::uint64_t{std::numeric_limits<std::int32_t>::max()} * kM},
  };
  for (const auto& c : cases) {
    JobRequest job_request;
    job_request.memory_limit = c.megabytes;
    job_request.memory_limit_bytes = c.bytes;
    EXPECT_EQ(MemoryBudget(job_request), c.budget) << c.megabytes << " " << c.bytes;
  }
}

// The automatic budget is half of the physical memory, and never more than
// the address space the process may take (checked in a child, whose limit
// ends with it).
TEST(MemoryBudget, AutomaticIsHalfThePhysicalMemoryCappedByTheAddressSpace) {
  const std::uint64_t physical = static_cast<std::uint64_t>(::sysconf(_SC_PHYS_PAGES)) *
                                 static_cast<std::uint64_t>(::sysconf(_SC_PAGE_SIZE));
  rlimit space{};
  ASSERT_EQ(::getrlimit(RLIMIT_AS, &space), 0);
  if (space.rlim_cur == RLIM_INFINITY) EXPECT_EQ(AutomaticMemoryBudget(), physical / 2);
  for (const std::uint64_t limit : {std::uint64_t{256} * kM, std::uint64_t{4} * kG}) {
    const std::uint64_t expected = std::min(physical / 2, limit);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const rlimit lower{limit, limit};
      if (::setrlimit(RLIMIT_AS, &lower) != 0) ::_exit(2);
      ::_exit(AutomaticMemoryBudget() == expected ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << limit;
  }
}

TEST(MemoryBudget, TellsWhenTheTablesWouldNotFit) {
  EXPECT_EQ(InMemoryTableBytes(1000, 78), 78000u);
  EXPECT_FALSE(ExceedsMemoryBudget(1000, 78, 78000));
  EXPECT_TRUE(ExceedsMemoryBudget(1001, 78, 78000));
  EXPECT_FALSE(ExceedsMemoryBudget(0, 78, 1));
  // No wrap-around for absurd lengths.
  EXPECT_EQ(InMemoryTableBytes(std::numeric_limits<std::uint64_t>::max() / 2, 78),
            std::numeric_limits<std::uint64_t>::max());
  EXPECT_TRUE(ExceedsMemoryBudget(std::numeric_limits<std::uint64_t>::max() / 2, 78,
                                  std::numeric_limits<std::uint64_t>::max() - 1));
}

// A spill file of a process killed with SIGKILL is taken away by the next
// run's clean-up of the temporary folder; one in use is not.
TEST(MemoryBudget, SpillFilesOfAKilledRunAreCleanedUp) {
  testing::TempDir dir;
  const char* old_tmpdir = ::getenv("TMPDIR");
  const std::string kept_tmpdir = old_tmpdir != nullptr ? old_tmpdir : "";
  ::setenv("TMPDIR", dir.path().c_str(), 1);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ends[0]);
    SpillFile spill(RealFileSystem(), 8);
    if (spill.Create() != 0 || spill.Append("12345678") != 0 || spill.StartReading() != 0) {
      ::_exit(1);
    }
    const char ready = 'r';
    if (::write(ends[1], &ready, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ASSERT_GT(pid, 0);
  ::close(ends[1]);
  char ready = 0;
  ASSERT_EQ(::read(ends[0], &ready, 1), 1);
  ::close(ends[0]);
  // In use: kept.
  EXPECT_TRUE(RemoveStaleTempFiles(dir.path()).empty());
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (old_tmpdir != nullptr) {
    ::setenv("TMPDIR", kept_tmpdir.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_EQ(RemoveStaleTempFiles(dir.path()).size(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace plk
