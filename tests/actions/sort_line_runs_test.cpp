#include "actions/sort_line_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "test_support/faulty_file_system.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

struct TestEntry {
  std::uint32_t number;
  std::string key;
  std::string line;
  bool operator==(const TestEntry&) const = default;
};

// Entries numbered 1, 2, ... with many equal keys, keys that are prefixes of
// one another (the empty key too), bytes of every value and lines of any
// length (none too).
std::vector<TestEntry> MakeEntries(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  const std::string pieces[] = {
      "a",     "ab", "abc", "B",          "\xc3\xa9", std::string("\x00\xff", 2),
      "z.org", "",   "@",   "example.org"};
  std::vector<TestEntry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    TestEntry entry{static_cast<std::uint32_t>(i + 1), "", ""};
    const std::size_t parts = random() % 4;
    for (std::size_t p = 0; p < parts; ++p) entry.key += pieces[random() % std::size(pieces)];
    if (random() % 16 == 0) entry.key += std::string(200 + random() % 200, 'k');
    entry.line = "Line " + std::to_string(i) + std::string(random() % 300, 'x');
    if (random() % 50 == 0) entry.line.clear();
    if (random() % 4 == 0) entry.line = entry.key;  // stored once
    entries.push_back(entry);
  }
  return entries;
}

bool Before(const TestEntry& a, const TestEntry& b, bool descending) {
  const int c = descending ? b.key.compare(a.key) : a.key.compare(b.key);
  // std::string compares chars as unsigned bytes through char_traits.
  return c != 0 ? c < 0 : a.number < b.number;
}

class SortLineRunsTest : public ::testing::Test {
 protected:
  std::size_t FilesLeft() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir_.path()),
                                                  std::filesystem::directory_iterator()));
  }

  // Writes the entries as runs of `run` consecutive ones (each sorted) and
  // reads the merged order back.
  static bool RunOrder(SortLineRuns& runs, const std::vector<TestEntry>& entries, std::size_t run,
                       bool descending, std::vector<TestEntry>& order) {
    auto never = [] { return false; };
    for (std::size_t begin = 0; begin < entries.size(); begin += run) {
      std::vector<TestEntry> piece(
          entries.begin() + static_cast<std::ptrdiff_t>(begin),
          entries.begin() + static_cast<std::ptrdiff_t>(std::min(entries.size(), begin + run)));
      std::sort(piece.begin(), piece.end(), [descending](const TestEntry& a, const TestEntry& b) {
        return Before(a, b, descending);
      });
      auto at = [&piece](std::size_t i, SortLineRuns::Entry& entry) {
        entry = SortLineRuns::Entry{piece[i].number, piece[i].key, piece[i].line};
      };
      if (!runs.AddRun(piece.size(), at, never)) return false;
    }
    if (!runs.StartMerge()) return false;
    order.clear();
    for (;;) {
      SortLineRuns::Entry entry;
      bool done = false;
      if (!runs.Next(entry, &done)) return false;
      if (done) return true;
      order.push_back(TestEntry{entry.number, std::string(entry.key), std::string(entry.line)});
    }
  }

  testing::TempDir dir_;
  testing::ScopedEnv tmp_env_{"TMPDIR", dir_.path().string()};
};

TEST_F(SortLineRunsTest, MergedRunsGiveTheOrderOfOneSortWithTheirLines) {
  const struct {
    std::size_t entries;
    std::size_t run;       // entries per run
    std::size_t max_runs;  // runs kept before some are merged
    std::size_t fan_in;    // runs merged then
    std::size_t buffer;
  } cases[] = {
      {5000, 5000, 128, 32, 1 << 20},  // one run
      {5000, 700, 128, 32, 1 << 20},   // several runs, one merge
      {5000, 300, 4, 3, 1 << 20},      // 17 runs: merged while they are written
      {1000, 1, 3, 2, 1 << 20},        // an entry a run
      {20000, 999, 5, 5, 0},           // the smallest buffers: entries cross them
  };
  for (const auto& c : cases) {
    for (const bool descending : {false, true}) {
      SCOPED_TRACE(std::to_string(c.entries) + " entries in runs of " + std::to_string(c.run) +
                   ", at most " + std::to_string(c.max_runs) + (descending ? ", descending" : ""));
      const std::vector<TestEntry> entries = MakeEntries(c.entries, static_cast<unsigned>(c.run));
      std::vector<TestEntry> expected = entries;
      std::stable_sort(expected.begin(), expected.end(),
                       [descending](const TestEntry& a, const TestEntry& b) {
                         return Before(a, b, descending);
                       });
      SortLineRuns runs(RealFileSystem(), c.buffer, descending, c.max_runs, c.fan_in);
      std::vector<TestEntry> order;
      ASSERT_TRUE(RunOrder(runs, entries, c.run, descending, order)) << runs.error();
      EXPECT_EQ(runs.entries(), c.entries);
      EXPECT_LE(runs.runs(), c.max_runs);
      EXPECT_EQ(FilesLeft(), runs.runs());
      EXPECT_TRUE(order == expected);
      runs.Close();
      EXPECT_EQ(FilesLeft(), 0u);
    }
  }
}

TEST_F(SortLineRunsTest, FailuresAndStopsAreReportedAndLeaveNoFile) {
  const std::vector<TestEntry> entries = MakeEntries(30000, 1);
  // A full temporary folder while the runs are written, and while some of
  // them are merged.
  for (const long long room : {0LL, 1000LL, 1000000LL, 4000000LL}) {
    SCOPED_TRACE("room " + std::to_string(room));
    testing::FaultyFileSystem fs;
    fs.write_budget = room;
    {
      SortLineRuns runs(fs, 1 << 16, false, 4, 4);
      std::vector<TestEntry> order;
      EXPECT_FALSE(RunOrder(runs, entries, 1000, false, order));
      EXPECT_EQ(runs.error(), ENOSPC);
      EXPECT_EQ(std::filesystem::path(Utf16ToUtf8(runs.path())).parent_path(), dir_.path());
      EXPECT_FALSE(runs.stopped());
    }
    EXPECT_EQ(FilesLeft(), 0u);
  }
  // A run cut short: its read fails in the merge.
  {
    SortLineRuns runs(RealFileSystem(), 1 << 12, false);
    auto at = [&entries](std::size_t i, SortLineRuns::Entry& entry) {
      entry = SortLineRuns::Entry{entries[i].number, "", entries[i].line};
    };
    ASSERT_TRUE(runs.AddRun(entries.size(), at, [] { return false; }));
    ASSERT_TRUE(runs.StartMerge());  // the run is on disk now
    for (const auto& file : std::filesystem::directory_iterator(dir_.path())) {
      std::filesystem::resize_file(file.path(), std::filesystem::file_size(file.path()) / 2);
    }
    SortLineRuns::Entry entry;
    bool done = false;
    bool ok = true;
    std::size_t got = 0;
    while (ok && !done) {
      ok = runs.Next(entry, &done);
      got += ok && !done ? 1 : 0;
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(runs.error(), EIO);
    EXPECT_LT(got, entries.size());
  }
  EXPECT_EQ(FilesLeft(), 0u);
  // A stop while a run is written, and inside the merge of two runs.
  {
    auto at = [&entries](std::size_t i, SortLineRuns::Entry& entry) {
      entry = SortLineRuns::Entry{entries[i].number, "k", entries[i].line};
    };
    SortLineRuns runs(RealFileSystem(), 1 << 16, false, 2, 2);
    int asked = 0;
    EXPECT_FALSE(runs.AddRun(entries.size(), at, [&asked] { return ++asked == 1; }));
    EXPECT_TRUE(runs.stopped());
    EXPECT_EQ(runs.error(), 0);
  }
  EXPECT_EQ(FilesLeft(), 0u);
  {
    auto at = [&entries](std::size_t i, SortLineRuns::Entry& entry) {
      entry = SortLineRuns::Entry{entries[i].number, "k", entries[i].line};
    };
    SortLineRuns runs(RealFileSystem(), 1 << 16, false, 2, 2);
    bool armed = false;
    int asked = 0;
    auto stop = [&armed, &asked] { return armed && ++asked == 2; };
    ASSERT_TRUE(runs.AddRun(entries.size(), at, stop));
    ASSERT_TRUE(runs.AddRun(entries.size(), at, stop));
    armed = true;
    EXPECT_FALSE(runs.AddRun(entries.size(), at, stop));
    EXPECT_TRUE(runs.stopped());
    EXPECT_EQ(asked, 2);  // within the merge, before the new run
  }
  EXPECT_EQ(FilesLeft(), 0u);
}

}  // namespace
}  // namespace plk
